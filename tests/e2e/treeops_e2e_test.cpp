// Whole trees as a user meets them: T on a directory, the copy into the
// other pane checked with diff -r, the move back, the delete with its
// questions, the trees on screen and QVEL.DIR afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/qvl_session.h"

namespace fs = std::filesystem;

namespace {

int count_of(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) n++;
  return n;
}

Change shown_times(const std::string& text, int n) {
  return {"\"" + text + "\" shown " + std::to_string(n) + " times",
          [text, n](Tmux& t) { return count_of(t.screen(), text) == n; }};
}

std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(TreeOpsE2E, CopyMoveBackAndDelete) {
  QvlWorkDir w{"treeops"};
  w.mkdirs({"src/BACK", "src/SRCTREE/SUBDIR/DEEP", "dst"});
  w.touch("src/SRCTREE/top.txt", "top\n");
  w.touch("src/SRCTREE/Long File Name.txt", std::string(100000, 'q'));
  w.touch("src/SRCTREE/SUBDIR/one.txt", "one\n");
  w.touch("src/SRCTREE/SUBDIR/DEEP/deep.txt", "deep\n");
  // A reference copy, for diff -r after the round trip.
  ASSERT_EQ(std::system(("cp -a '" + w.path("src/SRCTREE") + "' '" + w.path("ref") + "'").c_str()), 0);

  Tmux t;
  ASSERT_TRUE(t.start(w.command("src", "A=" + w.path("src") + ";B=" + w.path("dst"), "TERM=xterm-256color")));
  ASSERT_TRUE(t.wait_for("SRCTREE")) << t.screen();
  // QVEL.DIR on A: first, so that the operations must keep it right.
  ASSERT_TRUE(t.type("w", notice("qvel.dirを書き込みました。"))) << t.why();
  ASSERT_TRUE(t.press("Enter", gone("了解"))) << t.why();
  // The right pane onto B:.
  ASSERT_TRUE(t.press("Tab", "┐┏━A:")) << t.why();
  ASSERT_TRUE(t.type("2", "┐┏━B:")) << t.why();
  ASSERT_TRUE(t.press("Tab", "┓┌─B:")) << t.why();
  ASSERT_TRUE(t.press("Down", highlighted("BACK"))) << t.why();
  ASSERT_TRUE(t.press("Down", highlighted("SRCTREE"))) << t.why();

  // Copy to B:\ .
  ASSERT_TRUE(t.type("t", "Ｔｒｅｅの操作")) << t.why();
  EXPECT_NE(t.screen().find("下層ディレクトリー数       2"), std::string::npos) << t.screen();
  ASSERT_TRUE(t.type("c", shown_times("─DEEP", 2))) << t.why();
  ASSERT_TRUE(t.wait_gone("Ｔｒｅｅの操作")) << t.screen();
  // The directories come first, the files after them: the copy has ended
  // when the last file is there and the face is back; keys sent before
  // that would go to the copy's escape check.
  const std::string same = "diff -r '" + w.path("ref") + "' '" + w.path("dst/SRCTREE") + "' >/dev/null 2>&1";
  ASSERT_TRUE(t.wait_until([&] { return std::system(same.c_str()) == 0; })) << t.screen();
  ASSERT_TRUE(t.wait_for("Qvelですぅ～。")) << t.screen();

  // Move B:\SRCTREE into A:\BACK.
  ASSERT_TRUE(t.press("Up", highlighted("BACK"))) << t.why();
  ASSERT_TRUE(t.press("Tab", "┐┏━B:")) << t.why();
  ASSERT_TRUE(t.press("Down", highlighted("SRCTREE"))) << t.why();
  ASSERT_TRUE(t.type("t", "Ｔｒｅｅの操作")) << t.why();
  ASSERT_TRUE(t.type("m", gone("Ｔｒｅｅの操作"))) << t.why();
  ASSERT_TRUE(t.wait_until([&] { return !fs::exists(w.path("dst/SRCTREE")); })) << t.screen();
  ASSERT_TRUE(t.wait_for("Qvelですぅ～。")) << t.screen();
  ASSERT_TRUE(t.wait_for("DEEP")) << t.screen();
  EXPECT_EQ(std::system(("diff -r '" + w.path("ref") + "' '" + w.path("src/BACK/SRCTREE") + "'").c_str()), 0);
  EXPECT_NE(slurp(w.path("src/QVEL.DIR")).find("SRCTREE"), std::string::npos);

  // Delete A:\SRCTREE: the subdirectory question, then the final one.
  ASSERT_TRUE(t.press("Tab", "┓┌─B:")) << t.why();
  ASSERT_TRUE(t.press("Down", highlighted("SRCTREE"))) << t.why();  // BACK\SRCTREE
  ASSERT_TRUE(t.press("Down", highlighted("SUBDIR"))) << t.why();
  ASSERT_TRUE(t.press("Down", highlighted("DEEP"))) << t.why();
  ASSERT_TRUE(t.press("Down", highlighted("SRCTREE"))) << t.why();  // A:\SRCTREE
  ASSERT_TRUE(t.type("t", "Ｔｒｅｅの操作")) << t.why();
  ASSERT_TRUE(t.type("d", "下層ディレクトリーも削除します。")) << t.why();
  ASSERT_TRUE(t.type("y", "最終確認！")) << t.why();
  ASSERT_TRUE(t.type("g", shown_times("─DEEP", 1))) << t.why();
  // QVEL.DIR is written again by the refresh after the removal.
  ASSERT_TRUE(t.wait_until([&] {
    return !fs::exists(w.path("src/SRCTREE")) && count_of(slurp(w.path("src/QVEL.DIR")), "SRCTREE") == 1;
  })) << t.screen();
  ASSERT_TRUE(t.wait_for("Qvelですぅ～。")) << t.screen();
  EXPECT_TRUE(fs::exists(w.path("src/BACK/SRCTREE/SUBDIR/DEEP/deep.txt")));
  // QVEL.DIR: BACK and its SRCTREE, no top-level SRCTREE any more.
  const std::string dir = slurp(w.path("src/QVEL.DIR"));
  EXPECT_EQ(count_of(dir, "SRCTREE"), 1) << dir;
  EXPECT_EQ(count_of(dir, "DEEP"), 1) << dir;
  quit_with_y(t);
}

}  // namespace
