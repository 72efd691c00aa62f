// The key table: which key reaches which operation, with the qualifiers
// SHIFT, CTRL and the focused window, and the activity and re-stamping
// rules around them.
#include "dispatch_fixture.h"

namespace {

// A: root with four files, SUB1 with three, EMPTY with none, and more
// directories than the window shows; B: two files.
class KeysTest : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    make_dir("a/SUB1", 3);
    make_dir("a/EMPTY");
    for (int i = 0; i < 30; ++i) make_dir("a/D" + std::to_string(10 + i));
    for (int i = 0; i < 4; ++i) touch("a/R" + std::to_string(i) + ".TXT");
    make_dir("b", 2);
    make_dir("c");
  }
  void start_ab() { start({"a", "b", "c"}); }
  void cursor_to(const char* path) {
    const int n = node_of(pane(), path);
    ASSERT_NE(n, 0) << path;
    tree_show_node(pane(), n);
    read_directory(pane(), n, READ_SYNC_TREE | READ_FILES);
    draw_file_list();
  }
};

TEST(PadDigits, BecomeTheMainRowDigits) {
  const struct { uint16_t pad, digit; } cases[] = {
      {SCAN_PAD_7, 0x07}, {SCAN_PAD_8, 0x08}, {SCAN_PAD_9, 0x09},
      {SCAN_PAD_4, 0x04}, {SCAN_PAD_5, 0x05}, {SCAN_PAD_6, 0x06},
      {SCAN_PAD_1, 0x01}, {SCAN_PAD_2, 0x02}, {SCAN_PAD_3, 0x03},
      {SCAN_PAD_0, SCAN_0},
      // what stays
      {SCAN_PAD_STAR, SCAN_PAD_STAR}, {SCAN_PAD_PLUS, SCAN_PAD_PLUS},
      {SCAN_PAD_EQUAL, SCAN_PAD_EQUAL}, {SCAN_PAD_MINUS, SCAN_PAD_MINUS},
      {SCAN_PAD_PERIOD, SCAN_PAD_PERIOD}, {SCAN_NFER, SCAN_NFER}, {SCAN_UP, SCAN_UP},
  };
  for (const auto& c : cases) EXPECT_EQ(dispatch_pad_to_digit(c.pad), c.digit) << c.pad;
}

TEST_F(KeysTest, TabLeftRightAndTheirCtrlFormsAllSwap) {
  start_ab();
  const struct { const char* name; uint16_t scan, shift; } keys[] = {
      {"TAB", SCAN_TAB, 0}, {"left", SCAN_LEFT, 0}, {"right", SCAN_RIGHT, 0},
      {"left again", SCAN_LEFT, 0}, {"CTRL+S", SCAN_S, SHIFT_CTRL}, {"CTRL+D", SCAN_D, SHIFT_CTRL},
  };
  for (const auto& k : keys) {
    const int before = pane();
    press(k.scan, 0, k.shift);
    EXPECT_EQ(pane(), 1 - before) << k.name;
    EXPECT_EQ((int)state_block->other_pane, before) << k.name;
  }
}

TEST_F(KeysTest, SwitchingKeepsTheFileFocusOnlyForAListWithFiles) {
  start({"a", "b", "c"});
  press(SCAN_RETURN);
  ASSERT_EQ(state_block->file_focus, 1);
  press(SCAN_TAB);  // B: has files
  EXPECT_EQ(pane(), 1);
  EXPECT_EQ(state_block->file_focus, 1);
  press(0x03);  // C: is empty: the drive change hands the focus back
  EXPECT_EQ(pane_drive[1], 2);
  press(SCAN_TAB);
  press(SCAN_RETURN);
  ASSERT_EQ(state_block->file_focus, 1);
  press(SCAN_RIGHT);  // into the empty C: pane
  EXPECT_EQ(pane(), 1);
  EXPECT_EQ(state_block->file_focus, 0);
}

TEST_F(KeysTest, CtrlLettersArriveAsCursorAndRollKeys) {
  start_ab();
  ctrl(SCAN_X);  // down one
  EXPECT_EQ(cursor(0), 1);
  ctrl(SCAN_C);  // SHIFT+down: a page
  EXPECT_EQ(cursor(0), 1 + screen_rows - 4);
  ctrl(SCAN_E);  // up one
  EXPECT_EQ(cursor(0), screen_rows - 4);
  ctrl(SCAN_W);  // ROLL DOWN, never the W command
  EXPECT_EQ(cursor(0), screen_rows - 4 - state_block->roll_step);
  EXPECT_FALSE(fs::exists(root + "/a/QVEL.DIR"));
  press(SCAN_W);
  EXPECT_TRUE(fs::exists(root + "/a/QVEL.DIR"));
  EXPECT_EQ(key_scan, SCAN_W);
}

TEST_F(KeysTest, DriveDigitsAndThePad) {
  std::vector<std::string> drives;
  for (int i = 0; i < 13; ++i) drives.push_back(make_dir("m" + std::to_string(i)).substr(root.size() + 1));
  start(drives);
  const struct { const char* name; uint16_t scan; int drive; } keys[] = {
      {"yen", SCAN_YEN, 12},  {"pad 0", SCAN_PAD_0, 9}, {"pad *", SCAN_PAD_STAR, 9},
      {"pad +", SCAN_PAD_PLUS, 9}, {"1", SCAN_1, 0},    {"pad 5", SCAN_PAD_5, 4},
      {"caret", SCAN_CARET, 11}, {"minus", SCAN_MINUS, 10}, {"0", SCAN_0, 9},
  };
  for (const auto& k : keys) {
    press(k.scan);
    EXPECT_EQ(pane_drive[0], k.drive) << k.name;
    EXPECT_EQ(pane_drive[1], 0) << k.name;
  }
}

TEST_F(KeysTest, ADigitBeyondTheLastDriveSaysNoDrive) {
  start_ab();  // A: B: C: and the program's own D:
  ScreenWatch watch("No drive.");
  press(0x05);  // E:
  EXPECT_TRUE(watch.seen);
  EXPECT_EQ(pane_drive[0], 0);
}

TEST_F(KeysTest, HomeClrMarksAllOrUnmarksAll) {
  start_ab();
  cursor_to("A:\\EMPTY");
  const std::string before = row(screen_rows / 2 - 1);
  press(SCAN_HOME);  // zero files all count as marked: unmark, nothing changes
  EXPECT_EQ(mark_count[0], 0);
  EXPECT_EQ(row(screen_rows / 2 - 1), before);

  cursor_to("A:\\SUB1");
  press(SCAN_HOME);
  EXPECT_EQ(mark_count[0], 3);
  EXPECT_EQ(mark_count[0], file_count[0]);
  press(SCAN_HOME);
  EXPECT_EQ(mark_count[0], 0);
}

TEST_F(KeysTest, ReturnEntersOnlyAListWithFiles) {
  start_ab();
  cursor_to("A:\\EMPTY");
  press(SCAN_RETURN);
  EXPECT_EQ(state_block->file_focus, 0);
  press(SCAN_V);  // no viewer in the tree window
  EXPECT_EQ(state_block->file_focus, 0);
  // A read cut short by a key leaves the list of the directory before.
  cursor_to("A:\\SUB1");
  tree_show_node(0, node_of(0, "A:\\EMPTY"));
  list_stale[0] = 2;
  press(SCAN_RETURN);
  EXPECT_EQ(state_block->file_focus, 0);
  EXPECT_EQ(file_count[0], 0);
  cursor_to("A:\\SUB1");
  press(SCAN_RETURN);
  EXPECT_EQ(state_block->file_focus, 1);
}

TEST_F(KeysTest, SpaceMarksInTheFileWindowOnly) {
  start_ab();
  cursor_to("A:\\SUB1");
  press(SCAN_SPACE);
  EXPECT_EQ(mark_count[0], 0);
  press(SCAN_RETURN);
  press(SCAN_SPACE);
  press(SCAN_SPACE);
  EXPECT_EQ(mark_count[0], 2);
  EXPECT_EQ(file_cursor_index(0), 2);
  press(SCAN_UP);
  press(SCAN_SPACE);  // unmarks the second again
  EXPECT_EQ(mark_count[0], 1);
  EXPECT_EQ(+file_table[0][0].mark_order, 1);
}

TEST_F(KeysTest, CursorKeysInTheFileWindow) {
  start_ab();
  press(SCAN_RETURN);
  ASSERT_EQ(state_block->file_focus, 1);
  const int last = file_count[0] - 1;
  press(SCAN_DOWN, 0, SHIFT_CTRL);
  EXPECT_EQ(file_cursor_index(0), last);
  press(SCAN_ROLL_DOWN, 0, SHIFT_CTRL);
  EXPECT_EQ(file_cursor_index(0), 0);
  press(SCAN_ROLL_UP);
  EXPECT_EQ(file_cursor_index(0), std::min(last, (int)state_block->roll_step));
  EXPECT_EQ(cursor(0), 0);  // the tree cursor stays
}

TEST_F(KeysTest, AMenuClosedWithEscIsNotEscOnTheMainScreen) {
  start_ab();
  headless_key(SCAN_ESC, 0x1B);
  press(SCAN_L);
  EXPECT_EQ(key_scan, SCAN_L);
  EXPECT_EQ(pane_drive[0], 0);
}

TEST_F(KeysTest, CMakesTheCursorDirectoryCurrent) {
  start_ab();
  cursor_to("A:\\SUB1");
  {
    ScreenWatch watch("カレントディレクトリーを移動しました。");
    press(SCAN_C);
    EXPECT_TRUE(watch.seen);
  }
  EXPECT_STREQ(state_block->pane_path[0], "A:\\SUB1");
  EXPECT_EQ(current_node[0], cursor(0));
  EXPECT_EQ(key_scan, SCAN_C);
  ScreenWatch again("カレントディレクトリーを移動しました。");
  press(SCAN_C);  // already current: nothing to say
  EXPECT_FALSE(again.seen);
}

TEST_F(KeysTest, OnlyOperationsCarriedOutNoteActivity) {
  start_ab();
  headless_set_clock(50000);
  activity_ms = 0;
  const uint16_t unbound[] = {SCAN_Q, SCAN_INS, SCAN_DEL, SCAN_PAD_STAR, 0x7F, SCAN_BS, 0};
  for (uint16_t scan : unbound) {
    press(scan);
    EXPECT_EQ(activity_ms, 0u) << scan;
  }
  press(SCAN_DOWN);
  EXPECT_GE(activity_ms, 50000u);
}

}  // namespace
