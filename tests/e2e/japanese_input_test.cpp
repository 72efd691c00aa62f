// Text typed through the terminal reaches the line editor as Shift JIS and
// leaves it as a real UTF-8 host name: a directory made with M and a
// Japanese name, typed the way an input method delivers it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/qvl_session.h"

namespace fs = std::filesystem;

namespace {

class JapaneseInputTest : public ::testing::Test {
 protected:
  QvlWorkDir w{"jinput"};
  void SetUp() override { w.mkdirs({"fix/DOCS"}); }
  std::string command() const {
    return w.command("fix", "A=" + w.path("fix"), "TERM=xterm-256color");
  }
};

TEST_F(JapaneseInputTest, MakeDirectoryWithAJapaneseName) {
  Tmux t;
  ASSERT_TRUE(t.start(command()));
  ASSERT_TRUE(t.wait_for("Qvelですぅ")) << t.screen();
  ASSERT_TRUE(t.type("m", ":Make Tree")) << t.why();
  // the field shows what was typed, as double-width characters
  ASSERT_TRUE(t.type("日本語", "日本語")) << t.why();
  ASSERT_TRUE(t.press("BSpace", gone("日本語"))) << t.why();  // one character, not one byte
  ASSERT_TRUE(t.type("x", "日本x")) << t.why();
  ASSERT_TRUE(t.press("Enter", "日本X")) << t.why();
  EXPECT_TRUE(fs::is_directory(w.path("fix/日本X"))) << t.screen();

  quit_with_y(t);
}

}  // namespace
