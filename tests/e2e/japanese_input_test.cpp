// Text typed through the terminal reaches the line editor as Shift JIS and
// leaves it as a real UTF-8 host name: a directory made with M and a
// Japanese name, typed the way an input method delivers it.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <string>
#include <vector>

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
  // made as typed; the tree shows the DOS name
  ASSERT_TRUE(t.press("Enter", "日本X")) << t.why();
  EXPECT_TRUE(fs::is_directory(w.path("fix/日本x"))) << t.screen();

  quit_with_y(t);
}

// A name is made on the disk as it was typed: case, blanks and length.
TEST_F(JapaneseInputTest, TypedNamesAreMadeAsTyped) {
  Tmux t;
  ASSERT_TRUE(t.start(command()));
  ASSERT_TRUE(t.wait_for("Qvelですぅ")) << t.screen();
  // M, the name typed, Enter: what Enter must show is the caller's.
  auto make = [&](const std::string& name, const Change& done) {
    ASSERT_TRUE(t.type("m", ":Make Tree")) << t.why();
    ASSERT_TRUE(t.type(name, name.substr(0, 6))) << t.why();
    ASSERT_TRUE(t.press("Enter", done)) << t.why();
  };
  ASSERT_NO_FATAL_FAILURE(make("My New Folder", shows("MYNEWF~1")));
  EXPECT_TRUE(fs::is_directory(w.path("fix/My New Folder")));
  EXPECT_EQ(t.screen().find("不適切な文字"), std::string::npos) << t.screen();

  ASSERT_NO_FATAL_FAILURE(make("日本語フォルダ", shows("日本語~1")));
  EXPECT_EQ(t.screen().find(":Make Tree"), std::string::npos) << t.screen();
  EXPECT_TRUE(fs::is_directory(w.path("fix/日本語フォルダ"))) << t.screen();

  // A name that would only be hidden once cleaned is refused.
  ASSERT_NO_FATAL_FAILURE(make("../ESC1", notice("不適切な文字は無視しました。")));
  ASSERT_TRUE(t.press("Enter", notice("ツリー製作に失敗しました。"))) << t.why();
  ASSERT_TRUE(t.press("Enter", gone("ツリー製作に失敗しました。"))) << t.why();

  // Nothing typed: nothing happens, and nothing is said.
  ASSERT_TRUE(t.type("m", ":Make Tree")) << t.why();
  ASSERT_TRUE(t.press("Enter", gone(":Make Tree"))) << t.why();
  EXPECT_EQ(t.screen().find("ツリー製作に失敗しました。"), std::string::npos) << t.screen();

  std::vector<std::string> made;
  for (const auto& e : fs::directory_iterator(w.path("fix"))) made.push_back(e.path().filename());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"DOCS", "My New Folder", "日本語フォルダ"}));
  quit_with_y(t);
}

}  // namespace
