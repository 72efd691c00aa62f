// The file operation menu as a user meets it: three files marked, F, D,
// the confirmation answered yes; the files are gone on disk and the list
// shows the two that are left.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/qvl_session.h"

namespace fs = std::filesystem;

namespace {

TEST(FileOpsE2e, MarkThreeFilesAndDeleteThemFromTheMenu) {
  QvlWorkDir w{"fileops"};
  w.mkdirs({"fix", "other"});
  for (const char* n : {"A1.TXT", "A2.TXT", "A3.TXT", "A4.TXT", "A5.TXT"}) w.touch(std::string("fix/") + n);
  Tmux t;
  ASSERT_TRUE(t.start(w.command("fix", "A=" + w.path("fix") + ";B=" + w.path("other"), "TERM=xterm-256color")));
  ASSERT_TRUE(t.wait_for("file   5")) << t.screen();
  t.keys("Enter");  // into the file window
  for (int i = 1; i <= 3; i++) {
    t.keys("Space");
    ASSERT_TRUE(t.wait_for("mark   " + std::to_string(i))) << t.screen();
  }
  t.text("f");
  ASSERT_TRUE(t.wait_for("ファイルの操作")) << t.screen();
  t.text("d");
  ASSERT_TRUE(t.wait_for("削除しちゃうよ～")) << t.screen();
  t.text("y");
  ASSERT_TRUE(t.wait_for("file   2")) << t.screen();
  for (const char* n : {"A1.TXT", "A2.TXT", "A3.TXT"}) EXPECT_FALSE(fs::exists(w.path(std::string("fix/") + n))) << n;
  for (const char* n : {"A4.TXT", "A5.TXT"}) EXPECT_TRUE(fs::exists(w.path(std::string("fix/") + n))) << n;
  const std::string screen = t.screen();
  EXPECT_EQ(screen.find("A1      TXT"), std::string::npos) << screen;
  EXPECT_NE(screen.find("A4"), std::string::npos) << screen;
  press_escape(t);  // back to the tree
  quit_with_y(t);
}

}  // namespace
