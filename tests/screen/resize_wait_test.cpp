// A resize while a menu or a message box waits: the main screen is laid
// out again underneath, the box drawn again for the new rows, and what it
// gives back when it closes is the new main screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "dispatch/mainscreen.h"
#include "screen/dialog.h"
#include "screen/frame_fixture.h"

namespace {

using namespace frame_fixture;

struct ResizeScript {
  static inline int waits = 0;
  static inline int rows_to = 0;
  static inline std::string seen_while_waiting;  // the screen at the wait after the resize
  static void hook() {
    ++waits;
    if (waits == 1) {
      console_resize_hook(rows_to);
      return;
    }
    if (waits == 2) {
      for (int y = 0; y < screen_rows; ++y) seen_while_waiting += headless_row(y) + "\n";
      headless_key(SCAN_RETURN, 0x0D);
    }
  }
};

class ResizeInWait : public ::testing::Test {
 protected:
  void SetUp() override {
    reset(25);
    add_files(0, 40);
    screen_watch_resize();
    screen_enter_main();
    redraw_screen();
    ResizeScript::waits = 0;
    ResizeScript::seen_while_waiting.clear();
    headless_wait_hook = ResizeScript::hook;
  }
  void TearDown() override {
    headless_wait_hook = nullptr;
    console_resize_hook = nullptr;
    screen_leave_main();
  }
  // The whole main screen as a fresh redraw draws it now.
  static std::string fresh_screen() {
    redraw_screen();
    return snapshot(0, 0, SCREEN_COLS - 1, screen_rows - 1);
  }
};

TEST_F(ResizeInWait, MenuIsDrawnAgainAndGivesBackTheNewScreen) {
  // The menu over the old bottom border; one that loses a row; one that
  // stays where the layouts agree.
  const struct { int rows, y, chosen; } cases[] = {{30, 20, 2}, {20, 17, 1}, {20, 5, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    SetUp();
    ResizeScript::rows_to = c.rows;
    char items[2 * 16] = {};
    items[0] = (char)ATTR_WHITE;
    std::strcpy(items + 1, "Alpha");
    items[16] = (char)ATTR_WHITE;
    std::strcpy(items + 17, "Beta");
    current_attr = ATTR_CYAN;
    EXPECT_EQ(select_menu(2, 16, 30, c.y, items, 2, MENU_SAVE, " Menu ", ""), c.chosen);
    EXPECT_EQ(screen_rows, c.rows);
    // While it waited after the resize, the menu stood on the new screen.
    EXPECT_NE(ResizeScript::seen_while_waiting.find("Alpha"), std::string::npos);
    const std::string after = snapshot(0, 0, SCREEN_COLS - 1, screen_rows - 1);
    EXPECT_EQ(first_difference(after, fresh_screen(), 0, 0, SCREEN_COLS - 1), "");
  }
}

TEST_F(ResizeInWait, MessageBoxMovesToTheNewMiddle) {
  ResizeScript::rows_to = 34;
  info_box("Hello");
  EXPECT_EQ(screen_rows, 34);
  // The box's text on the row of the new layout (rows / 2 - 3).
  const std::string& seen = ResizeScript::seen_while_waiting;
  const size_t at = seen.find("Hello");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(std::count(seen.begin(), seen.begin() + at, '\n'), 34 / 2 - 3);
  const std::string after = snapshot(0, 0, SCREEN_COLS - 1, screen_rows - 1);
  EXPECT_EQ(first_difference(after, fresh_screen(), 0, 0, SCREEN_COLS - 1), "");
}

TEST_F(ResizeInWait, AWaitWithoutTheFlagLeavesTheResizePending) {
  ResizeScript::rows_to = 30;
  headless_wait_hook = [] {
    if (++ResizeScript::waits == 1) {
      console_resize_hook(30);
      headless_key(SCAN_RETURN, 0x0D);
    }
  };
  wait_key(KEY_CLOCK);
  EXPECT_EQ(key_scan, SCAN_RETURN);
  EXPECT_EQ(screen_rows, 25);
  EXPECT_EQ(screen_take_resize(), 30);
}

}  // namespace
