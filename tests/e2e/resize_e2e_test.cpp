// A terminal resized while qvl runs: the main screen is laid out again for
// the new rows (every position follows them), with the cursor still on its
// directory, and a terminal too small gets a message until it grows.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/qvl_session.h"

namespace {

class ResizeE2E : public ::testing::Test {
 protected:
  QvlWorkDir w{"resize-e2e"};
  void SetUp() override {
    w.mkdirs({"fix/ALPHA", "fix/BETA/INNER", "fix/GAMMA"});
    w.touch("fix/BETA/ONE.TXT");
    w.touch("fix/BETA/TWO.TXT");
  }
  // The bottom border: the row whose text holds the free-space label.
  static bool border_on(Tmux& t, int row) {
    for (int i = 0; i < 50; i++) {
      if (t.line(row).find("free") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
};

TEST_F(ResizeE2E, TheScreenFollowsTheTerminalsRows) {
  Tmux t;
  ASSERT_TRUE(t.start(w.command("fix", "A=" + w.path("fix"))));
  ASSERT_TRUE(t.wait_for("Qvelですぅ")) << t.screen();
  ASSERT_TRUE(border_on(t, 23)) << t.screen();
  // The main loop takes only the newest waiting key: one at a time.
  t.keys("Down");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  t.keys("Down");  // BETA, with its two files
  ASSERT_TRUE(t.wait_for("ONE     .TXT")) << t.screen();

  t.resize(80, 40);
  ASSERT_TRUE(border_on(t, 38)) << t.screen();
  EXPECT_NE(t.line(39).find("Tree"), std::string::npos) << t.screen();
  EXPECT_NE(t.screen().find("ONE     .TXT"), std::string::npos) << "the cursor stays on BETA\n" << t.screen();

  t.resize(70, 30);
  ASSERT_TRUE(t.wait_for("80x20")) << t.screen();
  // Keys typed at the message act on nothing: not the hidden screen.
  t.text("l");
  t.keys("Escape");
  t.text("m");

  t.resize(80, 20);
  ASSERT_TRUE(border_on(t, 18)) << t.screen();
  EXPECT_NE(t.screen().find("TWO     .TXT"), std::string::npos) << t.screen();
  EXPECT_EQ(t.screen().find("80x20"), std::string::npos) << t.screen();
  EXPECT_EQ(t.screen().find("Log Disk"), std::string::npos) << t.screen();
  EXPECT_EQ(t.screen().find("Qvelを終了します"), std::string::npos) << t.screen();
  EXPECT_EQ(t.screen().find(":Make Tree"), std::string::npos) << t.screen();
  quit_with_y(t);
}

}  // namespace
