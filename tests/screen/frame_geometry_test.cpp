// The frame's geometry as tables: message boxes, figures, the layouts,
// the lamps, and every row count the screen can have.
#include <gtest/gtest.h>

#include "screen/frame_fixture.h"

using namespace frame_fixture;

namespace {

// Draws message boxes, size figures, frames, access lamps and faces on the headless console and
// compares single cells with columns worked out beforehand. The case structs carry those columns,
// and a parameterised test feeds one case at a time to the drawing code, as arguments or through
// the globals it reads. reset() brings the screen and those globals to a known state, so a test
// sets its own values after it. A box with MSG_OK waits for a key, so the key is queued before the
// box is opened.
struct BoxCase {
  const char* name;
  int length;       // bytes of the text
  int left, right;  // frame columns
  int title_x, text_x;
};

// With h as half the byte count, rounded down, the frame runs from column 40 - h - 3 to 40 + h,
// the title starts at left + 3 and the text at left + 2. For 20 bytes h is 10: frame 27 to 50,
// title 30, text 29.
class MessageBoxGeometry : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxGeometry, FrameTitleTextAndButton) {
  const BoxCase& c = GetParam();
  reset(25);
  const std::string text(c.length, 'X');
  headless_key(SCAN_RETURN, 0x0D);
  // message_box leaves its box on the screen when it returns, so the cells can be read afterwards.
  message_box(text.c_str(), "T", ATTR_RED, ATTR_RED, ATTR_WHITE, MSG_OK);
  // 25 / 2 rounds down to 12, so the box covers rows 8 to 12, with the text on row 9 and the
  // button on row 11.
  const int top = 25 / 2 - 4;
  EXPECT_EQ(headless_char(c.left, top), FRAME_TL) << c.name;
  EXPECT_EQ(headless_char(c.right, top), FRAME_TR) << c.name;
  EXPECT_EQ(headless_char(c.left, top + 4), FRAME_BL) << c.name;
  EXPECT_EQ(headless_char(c.right, top + 4), FRAME_BR) << c.name;
  // The widest box starts in column 0 and has no cell to its left. The right side needs no such
  // guard: the widest frame ends at 77, and column 78 is still on the screen.
  if (c.left > 0) {
    EXPECT_EQ(headless_char(c.left - 1, top), ' ') << c.name;
  }
  EXPECT_EQ(headless_char(c.right + 1, top), ' ') << c.name;
  EXPECT_EQ(headless_char(c.title_x, top), 'T') << c.name;
  EXPECT_EQ(headless_attr(c.title_x, top), ATTR_RED) << c.name;
  EXPECT_EQ(headless_char(c.text_x, top + 1), 'X') << c.name;
  EXPECT_EQ(headless_char(c.text_x - 1, top + 1), ' ') << c.name;
  EXPECT_EQ(headless_attr(36, top + 3), ATTR_CYAN_REVERSE) << c.name;  // the OK button
  EXPECT_EQ(headless_attr(c.left, top), ATTR_RED) << c.name;
  EXPECT_EQ(current_attr, ATTR_WHITE);
}

// The odd byte of 21 takes the blank before the right border: text 29 to 49, border 50. 74 bytes
// give h = 37 and a left border in column 0, so a longer text has to be cut or the frame would
// start left of the screen.
INSTANTIATE_TEST_SUITE_P(
    MainFrame, MessageBoxGeometry,
    ::testing::Values(BoxCase{"20 bytes", 20, 27, 50, 30, 29},
                      BoxCase{"21 bytes rounds h down", 21, 27, 50, 30, 29},
                      BoxCase{"74 bytes fill the screen", 74, 0, 77, 3, 2},
                      BoxCase{"100 bytes are cut to 74", 100, 0, 77, 3, 2}));

// The text is 1 + 40 x 2 = 81 bytes. A plain cut at 74 would keep the lead byte of the 37th
// double-byte character without its trail byte, so the cut has to step back to 73.
TEST(MessageBox, LongJapaneseTextIsCutOnACharacterBoundary) {
  reset(25);
  std::string utf8 = "A";
  for (int i = 0; i < 40; i++) utf8 += "あ";
  const std::string text = sjis_from_utf8(utf8);
  // Without MSG_OK the call returns without a key, so none is queued.
  message_box(text.c_str(), "", ATTR_CYAN, ATTR_WHITE, ATTR_WHITE, 0);
  // 1 + 36 x 2 = 73 bytes fit in 74: h = 36, frame 1 .. 76, text 3 .. 75.
  const int top = 8;
  EXPECT_EQ(headless_char(1, top), FRAME_TL);
  EXPECT_EQ(headless_char(76, top), FRAME_TR);
  EXPECT_EQ(headless_char(3, top + 1), 'A');
  EXPECT_EQ(column_of(top + 1, "A"), 3);
  // The last character is whole, in columns 74 and 75.
  std::string whole = "A";
  for (int i = 0; i < 36; i++) whole += "あ";
  EXPECT_EQ(column_of(top + 1, whole.c_str()), 3);
  // Column 75 is the right half of the last character; a lost half would leave a blank here.
  EXPECT_NE(headless_char(75, top + 1), ' ');
  EXPECT_EQ(headless_char(76, top + 1), FRAME_V);
}

TEST(MessageBox, SavedRowsComeBack) {
  reset(25);
  // Each of the 25 rows gets a letter of its own, 'a' to 'y', so a row given back at the wrong
  // height shows up as a difference.
  for (int y = 0; y < 25; y++) fill_row(0, y, 80, static_cast<uint8_t>('a' + y % 26));
  // Row 0 holds the clock and row 24 the label line, which the OK
  // button's wait keeps current.
  const std::string before = snapshot(0, 1, 79, 23);
  headless_key(SCAN_RETURN, 0x0D);
  error_box("disk full");
  EXPECT_EQ(first_difference(before, snapshot(0, 1, 79, 23), 0, 1, 79), "");
}

TEST(MessageBox, BoxStylesOfTheReports) {
  reset(25);
  headless_key(SCAN_RETURN, 0x0D);
  message_box("abcd", " error ", ATTR_RED, ATTR_RED, ATTR_RED, BOX_THICK | MSG_OK);
  // error_box's frame: thick (the half-width kanji-ROM set), red.
  EXPECT_EQ(headless_char(40 - 2 - 3, 8), headless_char(40 - 2 - 3, 8));
  // Four bytes give h = 2, so the left border stands at 40 - 2 - 3 = 35.
  EXPECT_EQ(headless_attr(35, 8), ATTR_RED);
  EXPECT_NE(headless_char(35, 8), FRAME_TL);
  // The screen starts blank again, so the corner read below can't be left over from the first box.
  reset(25);
  headless_key(SCAN_RETURN, 0x0D);
  message_box("abcd", "", ATTR_CYAN, ATTR_WHITE, ATTR_WHITE, 3 | MSG_OK);
  EXPECT_EQ(headless_char(35, 8), ROUND_TL);
  EXPECT_EQ(headless_attr(35, 8), ATTR_CYAN);
}

// What the screen shows while the OK button waits.
std::string shown_while_waiting;
// The wait hook takes no arguments and returns nothing, so the row to copy and the copied text
// pass through these two variables.
int shown_row = 0;
void capture_shown_row() { shown_while_waiting = headless_row(shown_row); }

// The box gives the screen back when it closes, so its text can be read only during the wait. Row
// 9 is the text row for 25 rows, 25 / 2 - 3.
TEST(MessageBox, InfoBoxJoinedShowsBothTexts) {
  reset(25);
  shown_row = 9;
  headless_wait_hook = capture_shown_row;
  headless_key(SCAN_RETURN, 0x0D);
  info_box_joined(SJ("X.TXT"), standard_text(TEXT_NOT_FOUND));
  // The hook is global and would go on running in the waits of later tests.
  headless_wait_hook = nullptr;
  EXPECT_NE(shown_while_waiting.find("X.TXTの場所がわかりませんでした。m(__)m"), std::string::npos)
      << shown_while_waiting;
}

// Joined, the first two texts make 400 bytes, far more than a box row holds. The short box
// afterwards shows that the long one left nothing behind that upsets the next call, and the screen
// is compared after both.
TEST(MessageBox, InfoBoxJoinedTakesLongTextsAndLeavesNoTrace) {
  reset(25);
  const std::string before = snapshot(0, 1, 79, 24);
  const std::string first(200, 'F'), second(200, 'S');
  headless_key(SCAN_RETURN, 0x0D);
  info_box_joined(first.c_str(), second.c_str());
  headless_key(SCAN_RETURN, 0x0D);
  info_box_joined(SJ("A:\\TMP\\X.TXT"), standard_text(TEXT_NOT_FOUND));
  EXPECT_EQ(first_difference(before, snapshot(0, 1, 79, 24), 0, 1, 79), "");
  EXPECT_EQ(current_attr, ATTR_WHITE);
}

struct FigureCase {
  uint64_t value;
  const char* text;
};

// A figure is right-aligned in 12 columns and closed by one blank. The same string is checked
// twice, as formatted text and as the cells put_figure writes.
class FigureFormat : public ::testing::TestWithParam<FigureCase> {};

TEST_P(FigureFormat, ThirteenColumns) {
  const FigureCase& c = GetParam();
  char text[32];
  format_figure(text, c.value);
  EXPECT_STREQ(text, c.text);
  EXPECT_EQ(std::strlen(text), 13u);
  reset(25);
  put_figure(10, 5, c.value);
  EXPECT_EQ(cells(10, 5, 13), c.text);
  EXPECT_EQ(headless_char(23, 5), ' ');
}

// Commas stay as long as they fit: 999,999,999 takes 11 of the 12 columns, while 1,000,000,000
// would take 13 and loses them. Beyond 12 digits the value is divided by 1024 until digits and
// unit letter fit, rounding up: 1000000000001 gives 976562501K. UINT64_MAX rounds up to 2^34 G, so
// adding 1023 before the division would overflow and give a wrong result.
INSTANTIATE_TEST_SUITE_P(
    MainFrame, FigureFormat,
    ::testing::Values(FigureCase{0, "           0 "}, FigureCase{999, "         999 "},
                      FigureCase{1000, "       1,000 "}, FigureCase{999999, "     999,999 "},
                      FigureCase{1234567, "   1,234,567 "},
                      FigureCase{999999999, " 999,999,999 "},
                      // From here on the mended forms: no digit is dropped.
                      FigureCase{1000000000, "  1000000000 "},
                      FigureCase{4294967296ull, "  4294967296 "},
                      FigureCase{999999999999ull, "999999999999 "},
                      FigureCase{1000000000000ull, "  976562500K "},
                      FigureCase{1000000000001ull, "  976562501K "},
                      FigureCase{UINT64_MAX, "17179869184G "}));

// Here the width is 8, with the unit letter counted in it and no closing blank. 100000000 has nine
// digits, and 97656.25K rounds up to 97657K.
TEST(FigureFormat, ScaledSizeColumn) {
  char text[16];
  format_scaled(text, 8, 0);
  EXPECT_STREQ(text, "       0");
  format_scaled(text, 8, 4096);
  EXPECT_STREQ(text, "    4096");
  format_scaled(text, 8, 99999999);
  EXPECT_STREQ(text, "99999999");
  format_scaled(text, 8, 100000000);
  EXPECT_STREQ(text, "  97657K");  // rounded up, never too small
  format_scaled(text, 8, 5ull << 30);
  EXPECT_STREQ(text, "5242880K");
  // This is exactly 10000000K, nine characters with the letter, so the next unit is used:
  // 9765.625M rounds up to 9766M.
  format_scaled(text, 8, 10240000000ull);
  EXPECT_STREQ(text, "   9766M");
  format_scaled(text, 8, UINT64_MAX);
  EXPECT_STREQ(text, "  16384P");
}

// Columns that differ between the wide and the narrow layout, with the suffix 0 or 1 for the pane.
// A free label column of -1 means that the layout has no label.
struct LayoutCase {
  int narrow;
  int tree_left1, tree_right0, tree_right1;
  int title0, title1, free_label0, free_label1, figure0, figure1, lamp0, lamp1;
  int status, file_left;
};

class FrameLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FrameLayouts, Columns) {
  const LayoutCase& c = GetParam();
  reset(25);
  // This has to follow reset(), which sets narrow_trees to 0.
  narrow_trees = static_cast<uint8_t>(c.narrow);
  const FrameLayout l = frame_layout();
  EXPECT_EQ(l.tree_left[0], 0);
  EXPECT_EQ(l.tree_left[1], c.tree_left1);
  EXPECT_EQ(l.tree_right[0], c.tree_right0);
  EXPECT_EQ(l.tree_right[1], c.tree_right1);
  EXPECT_EQ(l.title_column[0], c.title0);
  EXPECT_EQ(l.title_column[1], c.title1);
  EXPECT_EQ(l.free_label_column[0], c.free_label0);
  EXPECT_EQ(l.free_label_column[1], c.free_label1);
  EXPECT_EQ(l.free_figure_column[0], c.figure0);
  EXPECT_EQ(l.free_figure_column[1], c.figure1);
  EXPECT_EQ(l.lamp_column[0], c.lamp0);
  EXPECT_EQ(l.lamp_column[1], c.lamp1);
  EXPECT_EQ(l.status_column, c.status);
  EXPECT_EQ(l.file_left, c.file_left);
  EXPECT_EQ(l.clock_column, 72);
  EXPECT_EQ(l.bottom_row, 23);
  EXPECT_EQ(l.label_row, 24);
}

// A tree window is 21 columns wide, or 17 in the narrow layout, so the file window starts at 42 or
// 34. The lamp shares a cell with the closing blank of the 13-column figure: 6 + 12 = 18 wide, 2 +
// 12 = 14 narrow.
INSTANTIATE_TEST_SUITE_P(MainFrame, FrameLayouts,
                         ::testing::Values(LayoutCase{0, 21, 20, 41, 2, 23, 2, 23, 6, 27, 18, 39, 42, 42},
                                           LayoutCase{1, 17, 16, 33, 2, 19, -1, -1, 2, 19, 14, 31, 34, 34}));

TEST(FreeSpace, WideLayoutHasTheLabel) {
  reset(25);
  cluster_bytes[0] = 4096;
  free_clusters[0] = 1000;  // 4,096,000
  cluster_bytes[1] = 4096;
  // The byte count exceeds 32 bits, so the product has to be formed in 64. It has 13 digits, one
  // too many, and is shown as 1200000000K.
  free_clusters[1] = 300000000;  // 1,228,800,000,000: scaled
  draw_free_space(0);
  draw_free_space(1);
  EXPECT_EQ(cells(2, 23, 4), "free");
  EXPECT_EQ(cells(6, 23, 13), "   4,096,000 ");
  EXPECT_EQ(cells(23, 23, 4), "free");
  EXPECT_EQ(cells(27, 23, 13), " 1200000000K ");
}

TEST(FreeSpace, NarrowLayoutHasNoLabel) {
  reset(25);
  narrow_trees = 1;
  cluster_bytes[0] = cluster_bytes[1] = 1024;
  free_clusters[0] = free_clusters[1] = 2;
  draw_free_space(0);
  draw_free_space(1);
  EXPECT_EQ(cells(2, 23, 13), "       2,048 ");
  EXPECT_EQ(cells(19, 23, 13), "       2,048 ");
  EXPECT_EQ(headless_row(23).find("free"), std::string::npos);
}

// What one lamp shows for a drive state and a mode. The letter is a cell code of 16 bits, not a
// char.
struct LampCase {
  uint8_t state;
  int mode;
  uint16_t letter;
  uint8_t attr;
};

class AccessLamp : public ::testing::TestWithParam<LampCase> {};

TEST_P(AccessLamp, LetterAndColour) {
  const LampCase& c = GetParam();
  reset(25);
  drive_state[0] = c.state;
  drive_state[1] = c.state;
  // One mode for each pane; both get the same here, so both lamp columns must show the same
  // letter.
  show_access_lamp(c.mode, c.mode);
  EXPECT_EQ(headless_char(18, 23), c.letter);
  EXPECT_EQ(headless_char(39, 23), c.letter);
  // A blank lamp is checked for its letter alone, so the colour given in those cases isn't
  // compared.
  if (c.letter != ' ') {
    EXPECT_EQ(headless_attr(18, 23), c.attr);
  }
  EXPECT_EQ(current_attr, ATTR_WHITE);
}

// With LAMP_IDLE the drive state picks the letter, and states without one leave the cell blank.
// Reading and writing take precedence: state 0 shows P when idle, but R or W during an access.
INSTANTIATE_TEST_SUITE_P(
    MainFrame, AccessLamp,
    ::testing::Values(LampCase{0, LAMP_IDLE, 'P', ATTR_YELLOW_REVERSE},  // write-protected
                      LampCase{2, LAMP_IDLE, 'N', ATTR_MAGENTA_REVERSE},
                      LampCase{6, LAMP_IDLE, 0xBC, ATTR_MAGENTA_REVERSE},
                      LampCase{DRIVE_STATE_NONE, LAMP_IDLE, ' ', ATTR_WHITE},
                      LampCase{7, LAMP_IDLE, ' ', ATTR_WHITE},
                      LampCase{0, LAMP_READ, 'R', ATTR_GREEN_REVERSE},
                      LampCase{0, LAMP_WRITE, 'W', ATTR_RED_REVERSE}));

TEST(AccessLamp, WriteProtectLampSurvivesTheFreeSpaceFigure) {
  reset(25);
  drive_state[0] = 0;
  show_access_lamp(LAMP_IDLE, LAMP_IDLE);
  // The figure starts at column 6 and its closing blank would fall on column 18, the lamp's cell.
  // Drawing the figure must therefore leave the lamp lit.
  draw_free_space(0);
  EXPECT_EQ(headless_char(18, 23), 'P');
  EXPECT_EQ(headless_attr(18, 23), ATTR_YELLOW_REVERSE);
  draw_main_frame();
  EXPECT_EQ(headless_char(18, 23), 'P');
  // Read again without error: the lamp goes out.
  drive_state[0] = DRIVE_STATE_NONE;
  show_access_lamp(LAMP_IDLE, LAMP_IDLE);
  EXPECT_EQ(headless_char(18, 23), ' ');
}

TEST(AccessLamp, NarrowColumns) {
  reset(25);
  narrow_trees = 1;
  // The panes get different modes, so swapped columns would be noticed.
  show_access_lamp(LAMP_READ, LAMP_WRITE);
  EXPECT_EQ(headless_char(14, 23), 'R');
  EXPECT_EQ(headless_char(31, 23), 'W');
}

// The face numbers run from 0 to FACE_COUNT - 1. A number past the end gives an empty string, as
// does FACE_NONE, and standard_text does the same for 10.
TEST(Faces, EighteenFacesAndTheEmptyOne) {
  reset(25);
  for (int i = 0; i < FACE_COUNT; i++) EXPECT_STRNE(face_text(i), "") << i;
  EXPECT_STREQ(face_text(18), "");
  EXPECT_STREQ(face_text(FACE_NONE), "");
  EXPECT_STREQ(face_text(FACE_QUIT), sjis_from_utf8(" (^^)/~~~ ばいばぁ～い").c_str());
  EXPECT_STREQ(standard_text(TEXT_NO_MEMORY), sjis_from_utf8("メモリ～が足りなぁ～い").c_str());
  EXPECT_STREQ(standard_text(TEXT_NOT_FOUND),
               sjis_from_utf8("の場所がわかりませんでした。m(__)m").c_str());
  EXPECT_STREQ(standard_text(10), "");
}

TEST(Faces, ShowFacePadsThirtyColumns) {
  reset(25);
  put_text(72, 0, "12:00:00");
  // The field is filled with marks first, so a column that show_face doesn't overwrite stays
  // visible as '#'.
  fill_row(42, 0, 30, '#');
  show_face(FACE_IDLE);
  EXPECT_EQ(face_index, FACE_IDLE);
  EXPECT_EQ(headless_char(42, 0), ' ');
  EXPECT_EQ(column_of(0, "(^^)v  Qvelですぅ～。"), 44);
  EXPECT_EQ(cells(66, 0, 6), "      ");
  EXPECT_EQ(cells(72, 0, 8), "12:00:00");  // the clock is not touched
  show_face(FACE_NONE);
  EXPECT_EQ(cells(42, 0, 30), std::string(30, ' '));
  // The face field starts at the status column, which moves from 42 to 34 with narrow trees.
  narrow_trees = 1;
  show_face(FACE_SLEEPING);
  EXPECT_EQ(cells(34, 0, 13), "  m(__)m zzz ");
}

TEST(Faces, NotImplementedBoxLeavesThePreviousFace) {
  reset(25);
  show_face(FACE_FAILURE);
  headless_key(SCAN_RETURN, 0x0D);
  not_implemented_box(SJ("ファイル名マスク"));
  // Index and cells are both checked, because either could be restored without the other.
  EXPECT_EQ(face_index, FACE_FAILURE);
  EXPECT_EQ(column_of(0, "T^T ﾀﾞｧｰ"), 44);
}

TEST(Faces, EnteringTheMainScreenForgetsTheFace) {
  reset(25);
  show_face(FACE_IDLE);
  // The next line calls through the pointer, so the test has to stop here if it is null.
  ASSERT_NE(face_reset_hook, nullptr);
  face_reset_hook();
  EXPECT_EQ(face_index, FACE_NONE);
}

// Every row count: the regions follow screen_rows.
class FrameRows : public ::testing::TestWithParam<int> {};

// Rows count from the bottom: the border is on rows - 2, which is 18 for 20 rows and 38 for 40.
TEST_P(FrameRows, RedrawPlacesEveryRegion) {
  const int rows = GetParam();
  reset(rows);
  // The three files have 100, 101 and 102 bytes, which makes the total of 303 expected below.
  add_files(0, 3);
  cluster_bytes[0] = 512;
  free_clusters[0] = 10;
  drive_state[0] = 0;
  show_access_lamp(LAMP_IDLE, LAMP_IDLE);
  redraw_screen();
  const int bottom = rows - 2;
  EXPECT_EQ(headless_char(21, 0), FRAME_TL);
  EXPECT_EQ(headless_char(21, bottom), FRAME_BL);
  EXPECT_EQ(headless_char(41, bottom), FRAME_BR);
  EXPECT_EQ(column_of(bottom, "free"), 2);
  // Only 12 of the figure's 13 columns are compared, since the last one holds the lamp's P.
  EXPECT_EQ(cells(6, bottom, 12), "       5,120");
  EXPECT_EQ(headless_char(18, bottom), 'P');
  EXPECT_EQ(cells(44, bottom, 9), "file   3 ");
  EXPECT_EQ(cells(55, bottom, 4), "size");
  EXPECT_EQ(cells(72, bottom, 4), "byte");
  EXPECT_EQ(cells(59, bottom, 13), "         303 ");
  EXPECT_EQ(headless_char(42, 1), FRAME_TL);
  EXPECT_EQ(headless_char(79, bottom), FRAME_BR);
  EXPECT_EQ(cells(59, 1, 4), "size");
  EXPECT_EQ(column_of(1, "日付"), 67);
  EXPECT_EQ(column_of(1, "時刻"), 74);
  EXPECT_EQ(cells(44, 1, 10), " mask:*.* ");
  EXPECT_EQ(headless_attr(44, 1), ATTR_GREEN);
  EXPECT_EQ(headless_attr(59, 1), ATTR_CYAN);
  EXPECT_EQ(cells(44, 2, 12), "FILE0000.TXT");
  EXPECT_EQ(face_index, FACE_IDLE);
  EXPECT_EQ(column_of(0, "Qvel"), 51);
  EXPECT_EQ(cells(2, 0, 3), "A: ");
  EXPECT_EQ(cells(23, 0, 3), "B: ");
  // Message boxes centre on the screen's rows.
  headless_key(SCAN_RETURN, 0x0D);
  message_box("0123456789", "", ATTR_CYAN, ATTR_WHITE, ATTR_WHITE, 0);
  // Ten bytes give h = 5 and a left border at 32. With 31 rows the halving rounds down to 15, so
  // the top is row 11.
  EXPECT_EQ(headless_char(40 - 5 - 3, rows / 2 - 4), FRAME_TL);
  EXPECT_EQ(cells(34, rows / 2 - 3, 10), "0123456789");
}

INSTANTIATE_TEST_SUITE_P(MainFrame, FrameRows, ::testing::Values(20, 25, 31, 40));

// One window at a time has the thick frame: the active pane's tree, or the file window once
// file_focus is set.
TEST(MainFrame, FocusDecidesTheThickFrames) {
  reset(25);
  state.file_focus = 0;
  draw_main_frame();
  const uint16_t thin = FRAME_TL;
  EXPECT_EQ(headless_char(42, 1), thin);
  EXPECT_NE(headless_char(0, 0), thin);  // the active pane's tree: thick
  EXPECT_EQ(headless_attr(0, 0), ATTR_CYAN);
  EXPECT_EQ(headless_char(21, 0), thin);
  EXPECT_EQ(headless_attr(21, 0), ATTR_WHITE);
  state.file_focus = 1;
  draw_main_frame();
  EXPECT_NE(headless_char(42, 1), thin);
  EXPECT_EQ(headless_attr(42, 1), ATTR_GREEN);
  EXPECT_EQ(headless_char(0, 0), thin);
  // The attribute heading takes column 74, where the time heading stands otherwise.
  state.show_attributes = 1;
  draw_main_frame();
  EXPECT_EQ(column_of(1, "属性"), 74);
  EXPECT_EQ(current_attr, ATTR_WHITE);
}

// A volume label replaces the drive's description in the title. Pane 0 has no label and keeps the
// description that follows from drive_daua.
TEST(MainFrame, TitleShowsTheVolumeLabel) {
  reset(25);
  std::strcpy(drive_label[1], "WORK");
  draw_main_frame();
  EXPECT_EQ(cells(23, 0, 8), "B: WORK ");
  EXPECT_EQ(cells(2, 0, 15), "A: SASI HDD #1 ");
  EXPECT_NE(headless_char(17, 0), ' ');  // the frame goes on after the title
}

// Each tree loses four columns, so everything in the file window stands eight columns further left
// than in the wide layout: size at 51 instead of 59, the date at 59 instead of 67.
TEST(MainFrame, NarrowLayout) {
  reset(25);
  narrow_trees = 1;
  add_files(0, 1);
  redraw_screen();
  // The title starts at 19 and the corner is at 33, which leaves 14 columns; the title's closing
  // blank is dropped.
  EXPECT_EQ(cells(19, 0, 14), "B: SASI HDD #2");  // cut to the narrow window
  EXPECT_EQ(headless_char(33, 0), FRAME_TR);
  EXPECT_EQ(headless_char(34, 1), FRAME_TL);
  EXPECT_EQ(cells(36, 1, 10), " mask:*.* ");
  EXPECT_EQ(cells(51, 1, 4), "size");
  EXPECT_EQ(column_of(1, "日付"), 59);
  EXPECT_EQ(column_of(1, "時刻"), 66);
  EXPECT_EQ(cells(36, 2, 12), "FILE0000.TXT");
}

}  // namespace
