// Cursor movement and scrolling: where the cursor stops, when
// the list scrolls, and that a scrolled window shows exactly what a full
// redraw would.
#include <gtest/gtest.h>

#include <algorithm>

#include "screen/frame_fixture.h"

using namespace frame_fixture;

namespace {

void focus_list(int rows, int count) {
  reset(rows);
  add_files(0, count);
  state.file_focus = 1;
  file_home(0);
  draw_file_list();
}

// The list area of the window against a fresh draw_file_list.
void expect_same_as_redraw(const char* where) {
  const FileWindowLayout l = file_window_layout();
  const int x2 = l.mark_column + FILE_LINE_COLUMNS - 1;
  const int y2 = l.first_row + l.list_rows - 1;
  const std::string moved = snapshot(l.mark_column, l.first_row, x2, y2);
  const std::string gauge = snapshot(69, screen_rows - 1, 79, screen_rows - 1);
  draw_file_list();
  EXPECT_EQ(first_difference(moved, snapshot(l.mark_column, l.first_row, x2, y2), l.mark_column,
                             l.first_row, x2),
            "")
      << where;
  EXPECT_EQ(first_difference(gauge, snapshot(69, screen_rows - 1, 79, screen_rows - 1), 69,
                             screen_rows - 1, 79),
            "")
      << where;
}

TEST(FileCursor, DownStopsAtRow16ThenScrollsThenWalksOn) {
  focus_list(25, 40);
  EXPECT_EQ(file_window_layout().list_rows, 21);
  for (int step = 1; step < 40; step++) {
    file_cursor_down(1);
    const int index = file_cursor_index(0);
    ASSERT_EQ(index, step);
    // Rows 1..16 first, then the list scrolls under row 16 until entry 39
    // is in row 21, then the cursor walks on down.
    const int expected_row = step < 16 ? step + 1 : (step <= 34 ? 16 : step - 18);
    EXPECT_EQ(file_row[0], expected_row) << "step " << step;
    EXPECT_EQ(file_top[0], step - expected_row + 1) << "step " << step;
    expect_same_as_redraw("down");
    ASSERT_TRUE(!HasFailure()) << "step " << step;
  }
  EXPECT_EQ(file_row[0], 21);
  EXPECT_EQ(file_top[0], 19);
  file_cursor_down(1);  // at the end: a click, nothing moves
  EXPECT_EQ(file_cursor_index(0), 39);
  EXPECT_EQ(file_row[0], 21);
}

TEST(FileCursor, UpScrollsAtRow6ThenWalksToRow1ThenBeeps) {
  focus_list(25, 40);
  file_place_cursor(0, 39, 16);
  draw_file_list();
  ASSERT_EQ(file_row[0], 21);
  ASSERT_EQ(file_top[0], 19);
  for (int index = 38; index >= 0; index--) {
    file_cursor_up(1);
    ASSERT_EQ(file_cursor_index(0), index);
    const int steps = 39 - index;
    // 21 down to 6 first, scrolling at 6 until file_top is 0, then on up.
    const int expected_row = steps <= 15 ? 21 - steps : (index >= 5 ? 6 : index + 1);
    EXPECT_EQ(file_row[0], expected_row) << "index " << index;
    expect_same_as_redraw("up");
    ASSERT_TRUE(!HasFailure()) << "index " << index;
  }
  EXPECT_EQ(file_row[0], 1);
  EXPECT_EQ(file_top[0], 0);
  file_cursor_up(1);  // at index 0: a click, nothing moves
  EXPECT_EQ(file_cursor_index(0), 0);
  EXPECT_EQ(file_row[0], 1);
}

TEST(FileCursor, MultiRowMovesAndMarksScrollCleanly) {
  focus_list(25, 60);
  for (int i = 0; i < 60; i += 3) {
    files[0][i].mark_order = static_cast<uint16_t>(++mark_count[0]);
  }
  draw_file_list();
  file_cursor_down(7);
  expect_same_as_redraw("down 7");
  file_cursor_down(30);
  expect_same_as_redraw("down 30");
  file_cursor_up(12);
  expect_same_as_redraw("up 12");
  file_cursor_up(100);
  expect_same_as_redraw("up 100");
  EXPECT_EQ(file_cursor_index(0), 0);
}

class FileCursorRows : public ::testing::TestWithParam<int> {};

TEST_P(FileCursorRows, ScrollsMatchARedrawOnEveryHeight) {
  const int rows = GetParam();
  focus_list(rows, 3 * rows);
  const int v = rows - 4;
  for (int k = 0; k < 3 * rows; k++) file_cursor_down(1);
  EXPECT_EQ(file_cursor_index(0), 3 * rows - 1);
  EXPECT_EQ(file_row[0], v);
  expect_same_as_redraw("bottom");
  for (int k = 0; k < 2 * rows; k++) file_cursor_up(1);
  expect_same_as_redraw("back up");
  EXPECT_EQ(file_row[0], 6);
}

INSTANTIATE_TEST_SUITE_P(FileWindow, FileCursorRows, ::testing::Values(20, 25, 31, 40));

TEST(FileCursor, NarrowLayoutScrollsItsOwnColumns) {
  reset(25);
  narrow_trees = 1;
  add_files(0, 50);
  state.file_focus = 1;
  draw_file_list();
  for (int k = 0; k < 30; k++) file_cursor_down(1);
  expect_same_as_redraw("narrow");
  EXPECT_EQ(file_window_layout().mark_column, 35);
}

struct PlaceCase {
  int rows, count, target, preferred;
  int row, top;
};

class FilePlaceCursor : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(FilePlaceCursor, RowAndTop) {
  const PlaceCase& c = GetParam();
  reset(c.rows);
  add_files(0, c.count);
  file_place_cursor(0, c.target, c.preferred);
  EXPECT_EQ(file_row[0], c.row);
  EXPECT_EQ(file_top[0], c.top);
  EXPECT_EQ(file_cursor_index(0), c.target);
}

INSTANTIATE_TEST_SUITE_P(
    FileWindow, FilePlaceCursor,
    ::testing::Values(PlaceCase{25, 30, 29, 16, 21, 9},   // thirty files, cursor on the last
                      PlaceCase{25, 30, 0, 16, 1, 0},
                      PlaceCase{25, 30, 10, 16, 11, 0},
                      PlaceCase{25, 100, 50, 16, 16, 35},
                      PlaceCase{25, 100, 50, 9, 9, 42},
                      PlaceCase{25, 22, 21, 16, 21, 1},
                      PlaceCase{20, 50, 40, 11, 11, 30},
                      PlaceCase{40, 200, 150, 31, 31, 120}));

TEST(FileCursor, HomeAndIndex) {
  reset(25);
  file_row[1] = 7;
  file_top[1] = 3;
  EXPECT_EQ(file_cursor_index(1), 9);
  file_home(1);
  EXPECT_EQ(file_row[1], 1);
  EXPECT_EQ(file_top[1], 0);
}

TEST(FileCursor, MoveRedrawsTwoLinesOnly) {
  focus_list(25, 40);
  // Paint the rows the move must not touch.
  for (int y = 5; y < 23; y++) put_cell(43, y, '#');
  file_cursor_down(1);
  EXPECT_EQ(headless_char(43, 2), ' ');
  EXPECT_EQ(headless_char(43, 3), ' ');
  for (int y = 5; y < 23; y++) EXPECT_EQ(headless_char(43, y), '#') << y;
}

// The loop of an operation on marked files: the cursor put on each marked
// file in turn, the one done unmarked.  After every step the window (all
// its columns) and the gauge must be what a full redraw shows.
struct StepCase {
  const char* name;
  int rows, count, every;  // every `every`-th file marked
  bool narrow, focused;
};

TEST(FileListStep, EveryStepShowsWhatARedrawShows) {
  const StepCase cases[] = {
      {"one file after another", 25, 60, 1, false, true},
      {"tree window focused: no cursor bar", 25, 60, 1, false, false},
      {"fewer files than rows", 25, 12, 1, false, true},
      {"jumps of three rows", 25, 80, 3, false, true},
      {"a jump of a page or more: redrawn whole", 25, 200, 25, false, true},
      {"narrow layout", 25, 60, 2, true, true},
      {"20 rows", 20, 50, 1, false, true},
      {"40 rows", 40, 90, 4, false, false},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset(c.rows);
    narrow_trees = c.narrow ? 1 : 0;
    add_files(0, c.count);
    state.file_focus = c.focused ? 1 : 0;
    for (int i = 0; i < c.count; i += c.every) set_mark(0, i, 1);
    file_home(0);
    draw_file_list();
    const FileWindowLayout l = file_window_layout();
    const int x2 = l.mark_column + l.blank_width - 1, y2 = l.first_row + l.list_rows - 1;
    bool first = true;
    for (int i = 0; i < c.count; i += c.every) {
      const int old_top = file_top[0], old_row = file_row[0];
      file_place_cursor(0, i, screen_rows / 2 - 1);
      if (first) draw_file_list();
      else file_list_step(old_top, old_row);
      first = false;
      const std::string window = snapshot(l.mark_column, l.first_row, x2, y2);
      const std::string gauge = snapshot(69, screen_rows - 1, 79, screen_rows - 1);
      draw_file_list();
      ASSERT_EQ(first_difference(window, snapshot(l.mark_column, l.first_row, x2, y2), l.mark_column,
                                 l.first_row, x2),
                "")
          << "file " << i;
      ASSERT_EQ(gauge, snapshot(69, screen_rows - 1, 79, screen_rows - 1)) << "file " << i;
      set_mark(0, i, 0);
    }
  }
}

TEST(FileListStep, DrawsOnlyTheRowsThatChanged) {
  reset(25);
  add_files(0, 60);
  state.file_focus = 1;
  set_all_marks(0, 1);
  file_place_cursor(0, 20, 11);
  draw_file_list();
  const int old_top = file_top[0], old_row = file_row[0];
  set_mark(0, 20, 0);
  // Paint the time column: a row drawn again loses the paint, a moved
  // one carries it one row up.
  for (int y = 2; y < 23; y++) put_cell(78, y, '#');
  file_place_cursor(0, 21, 11);
  ASSERT_EQ(file_top[0], old_top + 1);
  file_list_step(old_top, old_row);
  const int drawn[] = {old_row - 1, old_row, 21};  // the old and new cursor, the row scrolled in
  for (int r = 1; r <= 21; r++) {
    const bool redrawn = std::find(std::begin(drawn), std::end(drawn), r) != std::end(drawn);
    EXPECT_EQ(headless_char(78, r + 1) == '#', !redrawn) << "row " << r;
  }
}

}  // namespace
