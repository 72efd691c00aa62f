// The file line, list, counter line and gauge: the columns and
// attributes of every field, the size column's mended forms, the notices
// of an empty list.
#include <gtest/gtest.h>

#include "screen/frame_fixture.h"

using namespace frame_fixture;

namespace {

// The 35 cells from here are the name (8), dot, extension (3), size (8), a blank, the date (8), a
// blank and the time (5). The mark star stands one column to the left, at X - 1.
constexpr int X = 44;  // first column of a file line, wide layout
// A DOS date word: years since 1980 from bit 9, the month from bit 5, the day below. 44 gives
// 2024.
constexpr uint16_t DATE_2024_03_07 = (44 << 9) | (3 << 5) | 7;
// A DOS time word: the hour from bit 11, the minute from bit 5. The low five bits, which count
// two-second steps, stay zero.
constexpr uint16_t TIME_09_05 = (9 << 11) | (5 << 5);

TEST(FileLine, Columns) {
  reset(25);
  add_file(0, "ABC", "TXT", 1234, DATE_2024_03_07, TIME_09_05);
  draw_file_line(0, 0, X, 2, 0);
  // The size is set to the right, and the hour is padded with a blank where the month and day keep
  // their leading zero.
  EXPECT_EQ(cells(X, 2, 35), "ABC     .TXT    1234 24/03/07  9:05");
}

TEST(FileLine, NoExtensionShowsTheDotAndThreeBlanks) {
  reset(25);
  add_file(0, "README", "", 7);
  draw_file_line(0, 0, X, 2, 0);
  EXPECT_EQ(cells(X, 2, 12), "README  .   ");
}

TEST(FileLine, YearsWrapAtTheCentury) {
  reset(25);
  // Year 10 is 1990 and year 125 is 2105, so only the last two digits, 90 and 05, reach the line.
  add_file(0, "OLD", "", 0, (10 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5));
  add_file(0, "NEW", "", 0, (125 << 9) | (1 << 5) | 1, 0);
  draw_file_line(0, 0, X, 2, 0);
  draw_file_line(0, 1, X, 3, 0);
  EXPECT_EQ(cells(X + 20, 2, 15), " 90/12/31 23:59");
  EXPECT_EQ(cells(X + 20, 3, 15), " 05/01/01  0:00");
}

struct SizeCase {
  uint64_t size;
  const char* column;
};

class FileSizeColumn : public ::testing::TestWithParam<SizeCase> {};

// A size that does not fit eight columns is divided by 1024 and rounded up, so the column never
// shows less than the file holds.
TEST_P(FileSizeColumn, EightColumnsNeverTooSmall) {
  const SizeCase& c = GetParam();
  reset(25);
  add_file(0, "BIG", "BIN", c.size);
  draw_file_line(0, 0, X, 2, 0);
  EXPECT_EQ(cells(X + 12, 2, 8), c.column);
  EXPECT_EQ(cells(X + 20, 2, 10), " 24/03/07 ");  // the date keeps its columns
}

// 99999999 is the last size shown in bytes. 100000000 / 1024 is 97656.25, hence 97657K. 1 << 40
// would be 1073741824K, too wide with its letter, so it moves on to M, and 1 << 50 to G for the
// same reason.
INSTANTIATE_TEST_SUITE_P(FileWindow, FileSizeColumn,
                         ::testing::Values(SizeCase{0, "       0"},
                                           SizeCase{99999999, "99999999"},
                                           SizeCase{100000000, "  97657K"},
                                           SizeCase{4294967295u, "4194304K"},
                                           SizeCase{4294967296ull, "4194304K"},
                                           SizeCase{5ull << 30, "5242880K"},
                                           SizeCase{1ull << 40, "1048576M"},
                                           SizeCase{1ull << 50, "1048576G"}));

TEST(FileSizeColumn, WithoutExactSizesTheEntrySizeIsUsed) {
  reset(25);
  add_file(0, "A", "", 123456789);
  // With no array of exact sizes the line falls back on the size in the file entry. 123456789 /
  // 1024 is 120563.3, rounded up to 120564K.
  file_exact_size[0] = nullptr;
  draw_file_line(0, 0, X, 2, 0);
  EXPECT_EQ(cells(X + 12, 2, 8), " 120564K");
}

TEST(FileLine, SkipFlagsLeaveTheirCells) {
  reset(25);
  add_file(0, "ABC", "TXT", 5);
  fill_row(X, 2, 35, '#');
  draw_file_line(0, 0, X, 2, SKIP_NAME | SKIP_DOT | SKIP_SIZE | SKIP_DATE);
  // The 18 untouched cells are the size's 8 and the date's 10: SKIP_DATE also leaves the blank on
  // either side of the date.
  EXPECT_EQ(cells(X, 2, 35), "#########TXT" + std::string(18, '#') + " 9:05");
  fill_row(X, 3, 35, '#');
  draw_file_line(0, 0, X, 3, SKIP_DOT | SKIP_EXTENSION);
  EXPECT_EQ(cells(X, 3, 12), "ABC     ####");
}

// The letters stand in the order R, H, S, A in the time's cells, with a half-width dot (0xA5) for
// each attribute that is not set.
TEST(FileLine, AttributeLetters) {
  reset(25);
  state.show_attributes = 1;
  add_file(0, "A", "", 0, DATE_2024_03_07, TIME_09_05, 0x21);  // read-only, archive
  add_file(0, "B", "", 0, DATE_2024_03_07, TIME_09_05, 0x06);  // hidden, system
  draw_file_line(0, 0, X, 2, 0);
  draw_file_line(0, 1, X, 3, 0);
  EXPECT_EQ(headless_char(X + 30, 2), 'R');
  EXPECT_EQ(headless_char(X + 31, 2), 0xA5);
  EXPECT_EQ(headless_char(X + 32, 2), 0xA5);
  EXPECT_EQ(headless_char(X + 33, 2), 'A');
  EXPECT_EQ(headless_char(X + 34, 2), ' ');
  EXPECT_EQ(column_of(2, "R･･A"), X + 30);
  EXPECT_EQ(column_of(3, "･HS･"), X + 30);
}

TEST(FileList, ExtensionColourOnNormalLinesOnly) {
  reset(25);
  ext_colour_table[0] = ExtColour{0x61, "exe"};
  ext_colour_table[1] = ExtColour{ATTR_RED, "txt"};
  // The table is filled before this call, and the list is drawn after it.
  ext_colour_prepare();
  add_file(0, "NORMAL", "TXT", 1);
  add_file(0, "CURSOR", "TXT", 1);
  add_file(0, "MARKED", "TXT", 1);
  add_file(0, "OTHER", "DOC", 1);
  // Marking by hand takes both steps: the entry's mark_order and the pane's mark_count.
  files[0][2].mark_order = 1;
  mark_count[0] = 1;
  state.file_focus = 1;
  // file_row counts from 1, so 2 is CURSOR, on screen row 3.
  file_row[0] = 2;
  draw_file_list();
  // A normal line: the table's text (lower case) in the table's colour.
  EXPECT_EQ(cells(X + 8, 2, 4), ".txt");
  // The colour covers the dot and the extension; the name and the size stay white.
  EXPECT_EQ(headless_attr(X + 8, 2), ATTR_RED);
  EXPECT_EQ(headless_attr(X + 9, 2), ATTR_RED);
  EXPECT_EQ(headless_attr(X, 2), ATTR_WHITE);
  EXPECT_EQ(headless_attr(X + 12, 2), ATTR_WHITE);
  // The cursor line: stored bytes, cursor colour.
  EXPECT_EQ(cells(X + 8, 3, 4), ".TXT");
  EXPECT_EQ(headless_attr(X + 9, 3), ATTR_YELLOW_REVERSE);
  // A marked normal line is white reverse, without extension colour.
  EXPECT_EQ(cells(X - 1, 4, 13), "*MARKED  .TXT");
  EXPECT_EQ(headless_attr(X + 9, 4), ATTR_WHITE_REVERSE);
  EXPECT_EQ(cells(X + 8, 5, 4), ".DOC");
  EXPECT_EQ(headless_attr(X + 9, 5), ATTR_WHITE);
  // The lookup ignores case and returns the table index plus one, which leaves 0 for an extension
  // without an entry.
  EXPECT_EQ(ext_colour_lookup("TXT"), 2);
  EXPECT_EQ(ext_colour_lookup("EXE"), 1);
  EXPECT_EQ(ext_colour_lookup("DOC"), 0);
  EXPECT_EQ(ext_colour_lookup(""), 0);
}

// The cursor's colour wins over the mark's, and only the star still tells that the line is marked.
// Hiding the cursor must bring back the marked look, not plain white.
TEST(FileList, MarkedCursorLineLooksLikeTheCursorLine) {
  reset(25);
  add_file(0, "ONE", "C", 1);
  files[0][0].mark_order = 1;
  mark_count[0] = 1;
  state.file_focus = 1;
  draw_file_list();
  EXPECT_EQ(headless_char(X - 1, 2), '*');
  EXPECT_EQ(headless_attr(X - 1, 2), ATTR_YELLOW_REVERSE);
  EXPECT_EQ(headless_attr(X, 2), ATTR_YELLOW_REVERSE);
  hide_file_cursor();
  EXPECT_EQ(headless_attr(X, 2), ATTR_WHITE_REVERSE);
  show_file_cursor();
  EXPECT_EQ(headless_attr(X, 2), ATTR_YELLOW_REVERSE);
  EXPECT_EQ(current_attr, ATTR_WHITE);
}

TEST(FileList, RowsPastTheEndAreBlank) {
  reset(25);
  // The filler covers the mark column and all list rows, so a cell the drawing skips would still
  // show '#'.
  for (int y = 2; y < 23; y++) fill_row(43, y, 36, '#');
  add_files(0, 3);
  draw_file_list();
  EXPECT_EQ(cells(43, 2, 13), " FILE0000.TXT");
  EXPECT_EQ(cells(43, 5, 36), std::string(36, ' '));
  EXPECT_EQ(cells(43, 22, 36), std::string(36, ' '));
}

TEST(FileList, NarrowLayoutBlanksItsWholeWidth) {
  reset(25);
  narrow_trees = 1;
  for (int y = 2; y < 23; y++) fill_row(35, y, 44, '#');
  add_files(0, 2);
  draw_file_list();
  EXPECT_EQ(cells(35, 2, 13), " FILE0000.TXT");
  // Mark column and line end at column 70; the narrow layout's list runs on to 78, and these eight
  // cells must be cleared too.
  EXPECT_EQ(cells(71, 2, 8), std::string(8, ' '));
  EXPECT_EQ(cells(35, 4, 44), std::string(44, ' '));
}

struct NoticeCase {
  uint8_t state;
  const char* text;
  int column;
  uint8_t attr;
};

class EmptyListNotice : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(EmptyListNotice, TextColumnAndColour) {
  const NoticeCase& c = GetParam();
  for (int rows : {20, 25, 40}) {
    reset(rows);
    for (int y = 2; y < rows - 2; y++) fill_row(43, y, 36, '#');
    drive_state[0] = c.state;
    draw_file_list();
    // The notice's row follows the screen height: 9, 11 and 19 for 20, 25 and 40 rows.
    const int row = rows / 2 - 1;
    EXPECT_EQ(column_of(row, c.text), c.column) << rows;
    EXPECT_EQ(headless_attr(c.column, row), c.attr) << rows;
    for (int y = 2; y < rows - 2; y++)
      if (y != row) {
        EXPECT_EQ(cells(43, y, 36), std::string(36, ' ')) << y;
      }
    EXPECT_EQ(current_attr, ATTR_WHITE);
  }
}

// Each text is centred in the 36 columns from 43. The first is 20 columns wide, so it starts at 43
// + (36 - 20) / 2 = 51.
INSTANTIATE_TEST_SUITE_P(
    FileWindow, EmptyListNotice,
    ::testing::Values(NoticeCase{1, "無効なドライブです。", 51, ATTR_MAGENTA_REVERSE},
                      NoticeCase{2, "ドライブの準備ができてないよ～", 46, ATTR_MAGENTA_REVERSE},
                      NoticeCase{DRIVE_STATE_NONE, "ファイルが無いよ～", 52, ATTR_CYAN_REVERSE}));

TEST(FileCounters, FileMarkAndIncomplete) {
  reset(25);
  add_files(0, 12);
  draw_file_counters();
  EXPECT_EQ(cells(44, 23, 32), std::string("file  12   size") + "       1,266 " + "byte");
  // Once anything is marked, the line shows the marked count and bytes in place of the totals.
  files[0][3].mark_order = 1;
  mark_count[0] = 1;
  marked_bytes[0] = 4096;
  draw_file_counters();
  EXPECT_EQ(cells(44, 23, 32), std::string("mark   1   size") + "       4,096 " + "byte");
  mark_count[0] = 0;
  file_count[0] = FILE_CAPACITY;
  list_incomplete[0] = 1;
  draw_file_counters();
  EXPECT_EQ(cells(44, 23, 9), "file1300+");
  mark_count[0] = FILE_CAPACITY;
  draw_file_counters();
  // list_incomplete is still set here: the plus belongs to the file count and is not shown with
  // the mark count.
  EXPECT_EQ(cells(44, 23, 9), "mark1300 ");
  mark_count[0] = 0;
  file_count[0] = 0;
  list_incomplete[0] = 0;
  draw_file_counters();
  EXPECT_EQ(cells(44, 23, 9), "file   0 ");
  total_bytes[0] = 6ull << 40;
  draw_file_counters();
  // 6 << 40 bytes are 6442450944K. With commas and the K that would take 14 columns, more than the
  // figure has, so the commas are dropped.
  EXPECT_EQ(cells(59, 23, 13), " 6442450944K ");
}

// A maximum of zero cannot be divided by, so the gauge is drawn without a thumb.
TEST(PositionGauge, MaximumZeroShowsTheEmptyGauge) {
  reset(25);
  show_position_gauge(0, 0, 1);
  EXPECT_EQ(headless_char(69, 24), 0x8E);
  EXPECT_EQ(headless_attr(69, 24), ATTR_GREEN);
  for (int x = 70; x < 79; x++) {
    EXPECT_EQ(headless_char(x, 24), ' ') << x;
    EXPECT_EQ(headless_attr(x, 24), ATTR_GREEN_REVERSE) << x;
  }
  EXPECT_EQ(headless_char(79, 24), 0x88);
  EXPECT_EQ(headless_attr(79, 24), ATTR_GREEN_REVERSE);
  EXPECT_EQ(current_attr, ATTR_WHITE);
}

// p / 8 is the thumb's cell, counted from column 73, and p % 8 its shift within the cell.
TEST(PositionGauge, ThumbMovesInEighths) {
  reset(25);
  state.fkey_label_width = 6;
  // width 6: p = position * 40 / maximum.
  show_position_gauge(0, 40, 0);
  EXPECT_EQ(headless_char(72, 24), 0x8E);
  EXPECT_EQ(headless_attr(72, 24), ATTR_CYAN);
  EXPECT_EQ(headless_attr(73, 24), ATTR_CYAN);  // the thumb at cell 0
  EXPECT_EQ(headless_attr(74, 24), ATTR_CYAN_REVERSE);
  show_position_gauge(11, 40, 0);  // p = 11: cell 1, glyph 0x87 + 3
  EXPECT_EQ(headless_char(74, 24), 0x8A);
  EXPECT_EQ(headless_attr(74, 24), ATTR_CYAN);
  // A shifted thumb spans two cells with the same glyph, normal in the first and reversed in the
  // second, which together make one cell's width.
  EXPECT_EQ(headless_char(75, 24), 0x8A);
  EXPECT_EQ(headless_attr(75, 24), ATTR_CYAN_REVERSE);
  // The cell the thumb has left must return to the background.
  EXPECT_EQ(headless_attr(73, 24), ATTR_CYAN_REVERSE);
  // p = 40 is 5 * 8 with no shift, so the thumb fills the last cell, column 78, and needs no
  // second one.
  show_position_gauge(40, 40, 0);  // the end: cell 5
  EXPECT_EQ(headless_attr(78, 24), ATTR_CYAN);
}

}  // namespace
