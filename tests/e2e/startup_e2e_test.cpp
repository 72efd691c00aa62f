// qvl as a user starts it: in a tmux pane with private QVEL_HOME,
// QVEL_RUNTIME and HOME, on an empty directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "e2e/qvl_session.h"

namespace {

// Drives the real program in a tmux pane and judges it by the captured screen. Each test gets a
// fresh work directory from the fixture, builds its shell command there and starts it in its own
// Tmux. Keys go through press() and type(), which return once the expected change shows. The state
// test starts the program twice in one directory, so what the first run kept reaches the second.
const std::string kBin = QVL_BIN_DIR;

class StartupE2E : public ::testing::Test {
 protected:
  QvlWorkDir w{"startup-e2e"};
  void SetUp() override { w.mkdirs({"work"}); }
  std::string command(const std::string& program, const std::string& env = "") {
    return w.command("work", "", env, "", program);
  }
};

// Empty when the row holds no clock. The first digit may be a blank, so " 9:05:07" matches as well
// as "19:05:07".
std::string clock_of(const std::string& line0) {
  std::smatch m;
  static const std::regex clock("[ 12][0-9]:[0-5][0-9]:[0-5][0-9]");
  return std::regex_search(line0, m, clock) ? m.str() : "";
}

// The screen without the clock, which ticks between two captures.
std::string without_clock(std::string screen) {
  return std::regex_replace(screen, std::regex("[ 12][0-9]:[0-5][0-9]:[0-5][0-9]"), "--:--:--");
}


TEST_F(StartupE2E, StartsIdlesAsksAndLeaves) {
  Tmux t;
  ASSERT_TRUE(t.start(command(kBin + "/qvl")));
  ASSERT_TRUE(t.wait_for("Qvelですぅ")) << t.screen();
  std::string first = clock_of(t.line(0));
  ASSERT_FALSE(first.empty()) << t.line(0);
  EXPECT_TRUE(t.wait_until([&] { return clock_of(t.line(0)) != first; })) << "the clock ticks";
  std::string before = without_clock(t.screen());

  ASSERT_TRUE(t.press("Escape", exit_dialog())) << t.why();
  EXPECT_NE(t.screen().find("N.だめ。"), std::string::npos);
  EXPECT_NE(t.screen().find("Q.変更。"), std::string::npos);
  EXPECT_NE(t.screen().find("ばいばぁ"), std::string::npos) << "the quitting face";
  // Rows count from 0: 25 / 2 - 2 = 10, the eleventh row of the default 25-row pane.
  EXPECT_NE(t.line(25 / 2 - 2).find("Qvelを終了します。"), std::string::npos) << t.screen();

  ASSERT_TRUE(t.type("n", gone("Qvelを終了します。"))) << t.why();
  ASSERT_TRUE(t.wait_for("Qvelですぅ")) << t.screen();
  EXPECT_EQ(without_clock(t.screen()), before) << "N gives back the screen under the box";

  // A fatal failure inside a helper returns only from the helper; this macro ends the test too,
  // before the cursor is checked.
  ASSERT_NO_FATAL_FAILURE(quit_with_y(t));
  EXPECT_EQ(t.cursor_flag(), 1);
}

TEST_F(StartupE2E, WithoutEmsItSaysSoOnTheScreen) {
  Tmux t;
  ASSERT_TRUE(t.start(command(kBin + "/qvl", "QVEL_EMS_PAGES=0")));
  ASSERT_TRUE(t.wait_until([&] { return notice("現在、ＥＭＳ使用しないモードです").seen(t); })) << t.screen();
  // press() fails if its change already holds, and gone() holds before the notice is drawn, hence
  // the wait above.
  ASSERT_TRUE(t.press("Enter", gone("ＥＭＳ使用しないモード"))) << t.why();
  quit_with_y(t);
}

// A kept state of another version is refused with a box the user sees
// at once, not behind a blank terminal.
TEST_F(StartupE2E, AStateOfAnotherVersionIsSaidOnTheScreen) {
  {
    // The block ends this server before the state file is edited and the program started again.
    Tmux t;
    ASSERT_TRUE(t.start(command(kBin + "/qvl")));
    ASSERT_TRUE(t.wait_for("Qvelですぅ")) << t.screen();
    ASSERT_NO_FATAL_FAILURE(quit_with_y(t));
  }
  std::string state_file = w.path("rt/state.ems");
  std::string page;
  {
    std::ifstream in(state_file, std::ios::binary);
    page.assign(std::istreambuf_iterator<char>(in), {});
  }
  size_t tag = page.find("Qvel1.06");
  ASSERT_NE(tag, std::string::npos) << "the state was kept";
  // Both tags are eight bytes long, so nothing after them in the file shifts.
  page.replace(tag, 8, "Qvel0.99");
  // The temporary stream closes at the end of the statement, so the file is written before the
  // next start.
  std::ofstream(state_file, std::ios::binary) << page;

  Tmux t;
  ASSERT_TRUE(t.start(command(kBin + "/qvl")));
  ASSERT_TRUE(t.wait_for("EMS:SYS HEADER error", 5000)) << t.screen();
  ASSERT_TRUE(t.wait_until([&] { return notice("EMS:SYS HEADER error").seen(t); })) << t.screen();
  // The start goes on without the kept state, and says so.
  ASSERT_TRUE(t.press("Enter", notice("現在、ＥＭＳ使用しないモードです"))) << t.why();
  ASSERT_TRUE(t.press("Enter", gone("ＥＭＳ使用しないモード"))) << t.why();
  quit_with_y(t);
}

TEST_F(StartupE2E, QvlExeAloneRefusesToRun) {
  Tmux t;
  ASSERT_TRUE(t.start(command(kBin + "/QVL.EXE")));
  ASSERT_TRUE(t.wait_for("rc=1")) << t.screen();
  EXPECT_NE(t.screen().find("qvl.comが認識できませんでした。"), std::string::npos) << t.screen();
}

}  // namespace
