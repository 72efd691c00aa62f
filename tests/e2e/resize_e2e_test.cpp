// A terminal resized while qvl runs: the main screen is laid out again for
// the new rows (every position follows them), with the cursor still on its
// directory, and a terminal too small gets a message until it grows.
#include <gtest/gtest.h>

#include <string>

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
};

TEST_F(ResizeE2E, TheScreenFollowsTheTerminalsRows) {
  Tmux t;
  ASSERT_TRUE(t.start(w.command("fix", "A=" + w.path("fix"))));
  ASSERT_TRUE(t.wait_for("Qvelですぅ")) << t.screen();
  // The bottom border is the row holding the free-space label.
  ASSERT_TRUE(t.wait_line(23, "free")) << t.screen();
  ASSERT_TRUE(t.press("Down", highlighted("ALPHA"))) << t.why();
  ASSERT_TRUE(t.press("Down", "ONE     .TXT")) << t.why();  // BETA, with its two files

  t.resize(80, 40);
  ASSERT_TRUE(t.wait_line(38, "free")) << t.screen();
  EXPECT_NE(t.line(39).find("Tree"), std::string::npos) << t.screen();
  EXPECT_NE(t.screen().find("ONE     .TXT"), std::string::npos) << "the cursor stays on BETA\n" << t.screen();

  t.resize(70, 30);
  ASSERT_TRUE(t.wait_for("80x20")) << t.screen();
  // Keys typed at the message act on nothing: not the hidden screen.
  t.text("l");
  t.keys("Escape");
  t.text("m");

  t.resize(80, 20);
  ASSERT_TRUE(t.wait_line(18, "free")) << t.screen();
  EXPECT_NE(t.screen().find("TWO     .TXT"), std::string::npos) << t.screen();
  EXPECT_EQ(t.screen().find("80x20"), std::string::npos) << t.screen();
  EXPECT_EQ(t.screen().find("Log Disk"), std::string::npos) << t.screen();
  EXPECT_EQ(t.screen().find("Qvelを終了します"), std::string::npos) << t.screen();
  EXPECT_EQ(t.screen().find(":Make Tree"), std::string::npos) << t.screen();
  quit_with_y(t);
}

}  // namespace
