// The exit dialog's choice bar through the real terminal: arrow keys wrap
// both ways, RETURN decides, ESC cancels.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "e2e/tmux.h"

namespace {

const std::string kBin = QVL_BIN_DIR;
const std::string kQuestion = "Qvelを終了します。";

class DialogE2E : public ::testing::Test {
 protected:
  std::string root;
  void SetUp() override {
    char path[] = "/tmp/qvel-dialog-e2e-XXXXXX";
    root = mkdtemp(path);
    for (const char* d : {"/work", "/home", "/run", "/cfg"}) mkdir((root + d).c_str(), 0700);
  }
  void TearDown() override {
    if (root.size() > 20) system(("rm -rf '" + root + "'").c_str());
  }
  std::string command() {
    return "cd '" + root + "/work' && env HOME='" + root + "/home' QVEL_HOME='" + root +
           "/cfg' QVEL_RUNTIME='" + root + "/run' '" + kBin + "/qvl'; echo \"rc=$?\"; sleep 30";
  }
};

TEST_F(DialogE2E, ExitChoiceBarWrapsAndCancels) {
  Tmux t;
  ASSERT_TRUE(t.start(command()));
  ASSERT_TRUE(t.wait_for("Qvelですぅ")) << t.screen();

  // Left from the first item wraps to the third, a second Left gives "N".
  t.keys("Escape");
  ASSERT_TRUE(t.wait_for(kQuestion)) << t.screen();
  t.keys("Left");
  t.keys("Left");
  t.keys("Enter");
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
  t.keys("Right");
  t.keys("Right");
  t.keys("Right");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("rc=0")) << t.screen();
}

}  // namespace
