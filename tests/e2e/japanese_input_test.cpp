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
  auto make = [&](const std::string& name) {
    t.text("m");
    ASSERT_TRUE(t.wait_for(":Make Tree")) << t.screen();
    t.text(name);
    ASSERT_TRUE(t.wait_for(name.substr(0, 6))) << t.screen();
    t.keys("Enter");
  };
  make("My New Folder");
  ASSERT_TRUE(t.wait_for("MYNEWF~1")) << t.screen();
  EXPECT_TRUE(fs::is_directory(w.path("fix/My New Folder")));
  EXPECT_EQ(t.screen().find("不適切な文字"), std::string::npos) << t.screen();

  make("日本語フォルダ");
  ASSERT_TRUE(t.wait_gone(":Make Tree")) << t.screen();
  EXPECT_TRUE(fs::is_directory(w.path("fix/日本語フォルダ"))) << t.screen();

  // A name that would only be hidden once cleaned is refused.
  make("../ESC1");
  ASSERT_TRUE(t.wait_for("不適切な文字は無視しました。")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("ツリー製作に失敗しました。")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_gone("ツリー製作に失敗しました。")) << t.screen();

  // Nothing typed: nothing happens, and nothing is said.
  t.text("m");
  ASSERT_TRUE(t.wait_for(":Make Tree")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_gone(":Make Tree")) << t.screen();
  EXPECT_EQ(t.screen().find("ツリー製作に失敗しました。"), std::string::npos) << t.screen();

  std::vector<std::string> made;
  for (const auto& e : fs::directory_iterator(w.path("fix"))) made.push_back(e.path().filename());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"DOCS", "My New Folder", "日本語フォルダ"}));
  quit_with_y(t);
}

}  // namespace
