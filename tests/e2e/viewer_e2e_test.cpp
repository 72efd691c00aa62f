// The viewer as a user meets it: V on a file, paging, the ends, the help
// box, the position modes, a resize, ESC back to the same main screen; and
// a file full of terminal controls that must never reach the terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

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
  // Waits until row y begins with `prefix`.
  static bool row_starts(Tmux& t, int y, const std::string& prefix) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
      if (t.line(y).rfind(prefix, 0) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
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
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("Qvel")) << t.screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the cursor bar drawn
  const std::string main_screen = without_clock(t);

  t.text("v");
  ASSERT_TRUE(row_starts(t, 0, "line 0")) << t.screen();
  ASSERT_TRUE(row_starts(t, 24, "line 24")) << t.screen();
  t.keys("NPage");  // ROLL UP: half a page on
  ASSERT_TRUE(row_starts(t, 0, "line 12")) << t.screen();
  t.keys("PPage");  // ROLL DOWN
  ASSERT_TRUE(row_starts(t, 0, "line 0")) << t.screen();
  t.keys("C-NPage");  // the end: the last line above the title
  ASSERT_TRUE(row_starts(t, 24, " Pim : file Zura system")) << t.screen();
  EXPECT_TRUE(row_starts(t, 23, "line 99")) << t.screen();
  t.keys("C-PPage");  // the start
  ASSERT_TRUE(row_starts(t, 0, "line 0")) << t.screen();

  t.keys("End");  // HELP
  ASSERT_TRUE(t.wait_for("ぴむ、終了")) << t.screen();
  EXPECT_NE(t.screen().find("表示変更 2"), std::string::npos) << t.screen();
  t.text("x");
  ASSERT_TRUE(t.wait_gone("ぴむ、終了")) << t.screen();

  t.keys("Space");  // numbers
  ASSERT_TRUE(t.wait_for("25/100")) << t.screen();
  t.keys("Space");  // nothing
  ASSERT_TRUE(t.wait_gone("25/100")) << t.screen();
  t.keys("Space");  // the gauge again
  ASSERT_TRUE(t.wait_for("▉")) << t.screen();

  t.resize(80, 30);  // re-laid for 30 rows, the top line kept
  ASSERT_TRUE(row_starts(t, 29, "line 29")) << t.screen();
  EXPECT_TRUE(row_starts(t, 0, "line 0")) << t.screen();
  t.resize(80, 25);
  ASSERT_TRUE(row_starts(t, 24, "line 24")) << t.screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the main screen's resize is taken too

  ASSERT_TRUE(t.press("Escape", "Qvelですぅ")) << t.why();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(without_clock(t), main_screen);
  ASSERT_TRUE(t.press("Escape", "┌─ mask")) << t.why();  // out of the file window
  quit_with_y(t);
}

TEST_F(ViewerE2E, ControlBytesNeverReachTheTerminal) {
  Tmux t;
  ASSERT_TRUE(t.start(w.command("fix", "A=" + w.path("fix"), "TERM=xterm-256color")));
  ASSERT_TRUE(t.wait_for("file   2")) << t.screen();
  t.keys("Enter");
  t.keys("Down");
  ASSERT_TRUE(t.wait_for("B       .BIN")) << t.screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string log = w.path("out.log");
  t.pipe_output(log);
  t.text("v");
  ASSERT_TRUE(t.wait_for("PWNED")) << t.screen();
  EXPECT_TRUE(row_starts(t, 0, "^[]0;PWNED^G 9B31mRED^G ^[[2J^[c^[[?1049l tail")) << t.screen();
  std::string out;
  for (int i = 0; i < 100 && out.find("tail") == std::string::npos; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::ifstream f(log, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    out = ss.str();
  }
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
