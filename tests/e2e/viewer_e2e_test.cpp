// The viewer as a user meets it: V on a file, paging, the ends, the help
// box, the position modes, a resize, ESC back to the same main screen; and
// a file full of terminal controls that must never reach the terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "e2e/qvl_session.h"

namespace {

class ViewerE2E : public ::testing::Test {
 protected:
  QvlWorkDir w{"viewer-e2e"};
  void SetUp() override {
    w.mkdirs({"fix"});
    std::string text;
    for (int i = 0; i < 100; i++) text += "line " + std::to_string(i) + "\r\n";
    w.touch("fix/A.TXT", text);
    w.touch("fix/B.BIN", "\x1b]0;PWNED\x07 \x9b" "31mRED\x07 \x1b[2J\x1b" "c\x1b[?1049l tail\n");
  }
  // Row y begins with `prefix`.
  static Change row_starts(int y, const std::string& prefix) {
    return {"row " + std::to_string(y) + " beginning with \"" + prefix + "\"",
            [y, prefix](Tmux& t) { return t.line(y).rfind(prefix, 0) == 0; }};
  }
  // The file window active with its cursor bar on A.TXT: the tree's frame
  // on top, the file window's on top and bottom, the bar.
  static Change file_window() {
    return all_of({row_starts(0, "┌─"), line_shows(1, "┏━ mask"), line_shows(23, "┗━file   2"),
                   highlighted("A       .TXT")});
  }
  // The view laid out for `rows` rows, `first` on top: the last row a
  // text line, the position gauge on the row above it.
  static Change view_of(int rows, int first) {
    return all_of({row_starts(0, "line " + std::to_string(first)),
                   row_starts(rows - 1, "line " + std::to_string(first + rows - 1)), line_shows(rows - 2, "▉")});
  }
  // The screen without the clock.
  static std::string without_clock(Tmux& t) {
    std::string s = t.screen();
    const size_t nl = s.find('\n');
    return s.substr(0, nl == std::string::npos ? 0 : nl > 8 ? nl - 8 : 0) + s.substr(nl == std::string::npos ? 0 : nl);
  }
};

TEST_F(ViewerE2E, PageEndsHelpModesResizeAndBack) {
  Tmux t;
  ASSERT_TRUE(t.start(w.command("fix", "A=" + w.path("fix"), "TERM=xterm-256color")));
  ASSERT_TRUE(t.wait_for("file   2")) << t.screen();
  ASSERT_TRUE(t.press("Enter", file_window())) << t.why();
  const std::string main_screen = without_clock(t);

  ASSERT_TRUE(t.type("v", all_of({row_starts(0, "line 0"), row_starts(24, "line 24")}))) << t.why();
  ASSERT_TRUE(t.press("NPage", row_starts(0, "line 12"))) << t.why();  // ROLL UP: half a page on
  ASSERT_TRUE(t.press("PPage", row_starts(0, "line 0"))) << t.why();  // ROLL DOWN
  // the end: the last line above the title
  ASSERT_TRUE(t.press("C-NPage", row_starts(24, " Pim : file Zura system"))) << t.why();
  EXPECT_TRUE(wait_change(t, row_starts(23, "line 99"))) << t.screen();
  ASSERT_TRUE(t.press("C-PPage", row_starts(0, "line 0"))) << t.why();  // the start

  // HELP: the box down to its bottom edge
  ASSERT_TRUE(t.press("End", all_of({shows("ぴむ、終了"), line_shows(20, "╰─")}))) << t.why();
  EXPECT_NE(t.screen().find("表示変更 2"), std::string::npos) << t.screen();
  ASSERT_TRUE(t.type("x", gone("ぴむ、終了"))) << t.why();

  ASSERT_TRUE(t.press("Space", shows("25/100"))) << t.why();  // numbers
  ASSERT_TRUE(t.press("Space", gone("25/100"))) << t.why();   // nothing
  ASSERT_TRUE(t.press("Space", shows("▉"))) << t.why();       // the gauge again

  // Re-laid for 30 rows, the top line kept; the gauge moves with the last
  // row, which the terminal alone would not do.
  t.resize(80, 30);
  ASSERT_TRUE(wait_change(t, row_starts(29, "line 29"))) << t.screen();
  EXPECT_TRUE(wait_change(t, view_of(30, 0))) << t.screen();
  t.resize(80, 25);
  ASSERT_TRUE(wait_change(t, view_of(25, 0))) << t.screen();

  ASSERT_TRUE(t.press("Escape", "Qvelですぅ")) << t.why();
  EXPECT_TRUE(t.wait_until([&] { return without_clock(t) == main_screen; }))
      << "before:\n" << main_screen << "after:\n" << without_clock(t);
  ASSERT_TRUE(t.press("Escape", "┌─ mask")) << t.why();  // out of the file window
  quit_with_y(t);
}

TEST_F(ViewerE2E, ControlBytesNeverReachTheTerminal) {
  Tmux t;
  ASSERT_TRUE(t.start(w.command("fix", "A=" + w.path("fix"), "TERM=xterm-256color")));
  ASSERT_TRUE(t.wait_for("file   2")) << t.screen();
  ASSERT_TRUE(t.press("Enter", file_window())) << t.why();
  ASSERT_TRUE(t.press("Down", highlighted("B       .BIN"))) << t.why();
  const std::string log = w.path("out.log");
  t.pipe_output(log);
  ASSERT_TRUE(t.type("v", "PWNED")) << t.why();
  EXPECT_TRUE(wait_change(t, row_starts(0, "^[]0;PWNED^G 9B31mRED^G ^[[2J^[c^[[?1049l tail"))) << t.screen();
  std::string out;
  EXPECT_TRUE(t.wait_until([&] {
    std::ifstream f(log, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return out.find("tail") != std::string::npos;
  }));
  t.pipe_output("");
  ASSERT_NE(out.find("tail"), std::string::npos);
  EXPECT_EQ(out.find('\x07'), std::string::npos) << "a bell reached the terminal";
  EXPECT_EQ(out.find("\x1b]"), std::string::npos) << "an OSC sequence reached the terminal";
  EXPECT_EQ(out.find("\x1b" "c"), std::string::npos) << "a terminal reset reached the terminal";
  EXPECT_EQ(out.find("\x1b[?1049l"), std::string::npos) << "a screen switch reached the terminal";
  EXPECT_EQ(out.find("\xc2\x9b"), std::string::npos) << "a C1 CSI reached the terminal";
  ASSERT_TRUE(t.press("Escape", "Qvelですぅ")) << t.why();
  ASSERT_TRUE(t.press("Escape", "┌─ mask")) << t.why();  // out of the file window
  quit_with_y(t);
}

}  // namespace
