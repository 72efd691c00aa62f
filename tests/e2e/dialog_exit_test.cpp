// The exit dialog's choice bar through the real terminal: arrow keys wrap
// both ways, RETURN decides, ESC cancels.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/qvl_session.h"

namespace {

const std::string kQuestion = "Qvelを終了します。";

class DialogE2E : public ::testing::Test {
 protected:
  QvlWorkDir w{"dialog-e2e"};
  void SetUp() override { w.mkdirs({"work"}); }
  std::string command() { return w.command("work"); }
};

// A dialog empties the key buffer before each wait, as on the PC-98, so
// keys typed ahead of it are dropped: give it time to take each one.
void key(Tmux& t, const char* name) {
  t.keys(name);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

TEST_F(DialogE2E, ExitChoiceBarWrapsAndCancels) {
  Tmux t;
  ASSERT_TRUE(t.start(command()));
  ASSERT_TRUE(t.wait_for("Qvelですぅ")) << t.screen();

  // Left from the first item wraps to the third, a second Left gives "N".
  t.keys("Escape");
  ASSERT_TRUE(t.wait_for(kQuestion)) << t.screen();
  key(t, "Left");
  key(t, "Left");
  key(t, "Enter");
  ASSERT_TRUE(t.wait_gone(kQuestion)) << t.screen();
  ASSERT_TRUE(t.wait_for("Qvelですぅ")) << t.screen();
  EXPECT_EQ(t.screen().find("rc="), std::string::npos) << "N keeps the program running";

  // ESC closes the bar without a choice.
  t.keys("Escape");
  ASSERT_TRUE(t.wait_for(kQuestion)) << t.screen();
  t.keys("Escape");
  ASSERT_TRUE(t.wait_gone(kQuestion)) << t.screen();
  ASSERT_TRUE(t.wait_for("Qvelですぅ")) << t.screen();
  EXPECT_EQ(t.screen().find("rc="), std::string::npos) << "ESC keeps the program running";

  // Right three times wraps back to "Y": the program ends.
  t.keys("Escape");
  ASSERT_TRUE(t.wait_for(kQuestion)) << t.screen();
  key(t, "Right");
  key(t, "Right");
  key(t, "Right");
  key(t, "Enter");
  ASSERT_TRUE(t.wait_for("rc=0")) << t.screen();
}

}  // namespace
