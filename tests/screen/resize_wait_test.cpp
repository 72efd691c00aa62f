// A resize while a menu or a message box waits: the main screen is laid
// out again underneath, the box drawn again for the new rows, and what it
// gives back when it closes is the new main screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "dispatch/mainscreen.h"
#include "screen/dialog.h"
#include "screen/editor.h"
#include "screen/frame_fixture.h"

namespace {

using namespace frame_fixture;

struct ResizeScript {
  static inline int waits = 0;
  static inline int rows_to = 0;
  static inline std::string seen_while_waiting;  // the screen at the wait after the resize
  static inline std::string cells_while_waiting;  // the same as a snapshot
  static void hook() {
    ++waits;
    if (waits == 1) {
      console_resize_hook(rows_to);
      return;
    }
    if (waits == 2) {
      for (int y = 0; y < screen_rows; ++y) seen_while_waiting += headless_row(y) + "\n";
      cells_while_waiting = frame_fixture::snapshot(0, 0, SCREEN_COLS - 1, screen_rows - 1);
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
    ResizeScript::cells_while_waiting.clear();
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

// The pieces whose box their caller drew: the box stays where it was over
// the new main screen, the piece is drawn again in it, and the loop they
// return to is told to draw everything afresh.
TEST_F(ResizeInWait, PiecesInTheirCallersBoxStayOverTheNewMainScreen) {
  struct Piece {
    const char* what;
    int (*run)();
    int answer;
    const char* shown;  // on row 11 while it waits
  };
  static char bar[2 * 12];
  const Piece pieces[] = {
      {"two-choice dialog", [] { return ask_yes_no(52, 12, ASK_ESC); }, 1, "Yes"},
      {"choice bar",
       [] {
         std::memset(bar, 0, sizeof bar);
         bar[0] = bar[12] = (char)ATTR_WHITE;
         bar[1] = 51, bar[13] = 60;
         bar[2] = SCAN_S, bar[14] = SCAN_G;
         std::strcpy(bar + 3, "Stay");
         std::strcpy(bar + 15, "Go");
         return choice_bar(2, 12, 11, bar, 0);
       },
       1, "Stay"},
      {"line editor",
       [] {
         std::strcpy(command_line, "edit me");
         return edit_line(51, 11, 0, 16, 16, EDIT_BRACKETS, ATTR_WHITE_UNDERLINE);
       },
       1, "[edit me"},
  };
  constexpr int X1 = 49, Y1 = 8, X2 = 69, Y2 = 12;
  for (int rows : {34, 20}) {
    for (const Piece& p : pieces) {
      SCOPED_TRACE(std::string(p.what) + " to " + std::to_string(rows) + " rows");
      SetUp();
      ResizeScript::rows_to = rows;
      current_attr = ATTR_CYAN;
      draw_box(X1, Y1, X2, Y2, BOX_THICK | BOX_CLEAR);
      reset_attr();
      put_text(51, 9, "Sure?");
      EXPECT_EQ(p.run(), p.answer);
      ASSERT_EQ(screen_rows, rows);
      const std::string& seen = ResizeScript::seen_while_waiting;
      ASSERT_GE(std::count(seen.begin(), seen.end(), '\n'), 12);
      auto row = [&](int y) {
        size_t at = 0;
        for (int i = 0; i < y; ++i) at = seen.find('\n', at) + 1;
        return seen.substr(at, seen.find('\n', at) - at);
      };
      EXPECT_NE(row(9).find("Sure?"), std::string::npos) << seen;
      EXPECT_NE(row(11).find(p.shown), std::string::npos) << seen;
      // Around the box, the new main screen (the clock aside).
      const std::string waiting = ResizeScript::cells_while_waiting;
      const std::string fresh = fresh_screen();
      ASSERT_EQ(waiting.size(), fresh.size());
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < SCREEN_COLS; ++x) {
          const bool in_box = x >= X1 && x <= X2 && y >= Y1 && y <= Y2;
          const bool clock = y == 0 && x >= 72;
          const size_t at = (size_t)(y * SCREEN_COLS + x) * 3;
          if (in_box || clock) continue;
          ASSERT_EQ(waiting.compare(at, 3, fresh, at, 3), 0) << "at " << x << "," << y << "\n" << seen;
        }
      EXPECT_EQ(screen_take_resize(), rows) << "the loop draws all again";
      EXPECT_EQ(screen_take_resize(), 0);
    }
  }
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
