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
  ASSERT_TRUE(t.press("Enter", "┏━ mask")) << t.why();  // into the file window
  for (int i = 1; i <= 3; i++) ASSERT_TRUE(t.press("Space", "mark   " + std::to_string(i))) << t.why();
  // The menu is drawn whole before it takes a key; its last item shows it.
  ASSERT_TRUE(t.type("f", "x 実行")) << t.why();
  // The question's choices come after the typed-ahead keys are dropped.
  ASSERT_TRUE(t.type("d", "No.だめ")) << t.why();
  ASSERT_TRUE(t.type("y", "file   2")) << t.why();
  for (const char* n : {"A1.TXT", "A2.TXT", "A3.TXT"}) EXPECT_FALSE(fs::exists(w.path(std::string("fix/") + n))) << n;
  for (const char* n : {"A4.TXT", "A5.TXT"}) EXPECT_TRUE(fs::exists(w.path(std::string("fix/") + n))) << n;
  const std::string screen = t.screen();
  EXPECT_EQ(screen.find("A1      TXT"), std::string::npos) << screen;
  EXPECT_NE(screen.find("A4"), std::string::npos) << screen;
  ASSERT_TRUE(t.press("Escape", "┌─ mask")) << t.why();  // back to the tree
  quit_with_y(t);
}

}  // namespace
