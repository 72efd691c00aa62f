// The exit dialog's choice bar through the real terminal: arrow keys wrap
// both ways, RETURN decides, ESC cancels.
#include <gtest/gtest.h>

#include <string>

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
// keys typed ahead of it are dropped: each key waits for the choice it
// makes, drawn only once the dialog waits again.
TEST_F(DialogE2E, ExitChoiceBarWrapsAndCancels) {
  Tmux t;
  ASSERT_TRUE(t.start(command()));
  ASSERT_TRUE(t.wait_for("Qvelですぅ")) << t.screen();

  // Left from the first item wraps to the third, a second Left gives "N".
  ASSERT_TRUE(t.press("Escape", exit_dialog())) << t.why();
  EXPECT_TRUE(highlighted("Y.いい。").seen(t)) << t.screen();
  ASSERT_TRUE(t.press("Left", highlighted("Q.変更。"))) << t.why();
  ASSERT_TRUE(t.press("Left", highlighted("N.だめ。"))) << t.why();
  ASSERT_TRUE(t.press("Enter", gone(kQuestion))) << t.why();
  ASSERT_TRUE(t.wait_for("Qvelですぅ")) << t.screen();
  EXPECT_EQ(t.screen().find("rc="), std::string::npos) << "N keeps the program running";

  // ESC closes the bar without a choice.
  ASSERT_TRUE(t.press("Escape", exit_dialog())) << t.why();
  ASSERT_TRUE(t.press("Escape", gone(kQuestion))) << t.why();
  ASSERT_TRUE(t.wait_for("Qvelですぅ")) << t.screen();
  EXPECT_EQ(t.screen().find("rc="), std::string::npos) << "ESC keeps the program running";

  // Right three times wraps back to "Y": the program ends.
  ASSERT_TRUE(t.press("Escape", exit_dialog())) << t.why();
  ASSERT_TRUE(t.press("Right", highlighted("N.だめ。"))) << t.why();
  ASSERT_TRUE(t.press("Right", highlighted("Q.変更。"))) << t.why();
  ASSERT_TRUE(t.press("Right", highlighted("Y.いい。"))) << t.why();
  ASSERT_TRUE(t.press("Enter", "rc=0")) << t.why();
}

}  // namespace
