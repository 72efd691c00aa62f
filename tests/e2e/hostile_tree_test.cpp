// Trees a user may meet on a real disk: directory links that lead back up
// or out of the drive, directories that cannot be read, and chains deeper
// than a DOS path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/qvl_session.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class HostileTree : public ::testing::Test {
 protected:
  QvlWorkDir w{"hostile"};
  std::string command(const std::string& dir = "fix", const std::string& prefix = "") const {
    return prefix + w.command(dir, "A=" + w.path(dir), "TERM=xterm-256color");
  }
};

// The left tree window's cursor bar on screen row `row` (row 1 is the
// root), holding `name` (deep names are cut at the window's edge).
Change tree_bar(int row, const std::string& name) {
  return {"the tree cursor on " + name + " at row " + std::to_string(row), [row, name](Tmux& t) {
            // the left window's 20 columns (ASCII names, narrow frames)
            const std::string bar = t.highlight(row);
            size_t cut = 0;
            for (int column = 0; cut < bar.size() && column < 20; ++column)
              do ++cut; while (cut < bar.size() && (static_cast<unsigned char>(bar[cut]) & 0xC0) == 0x80);
            return bar.substr(0, cut).find(name) != std::string::npos;
          }};
}
// The bar on `row` and `text` anywhere: a tree step and the list it reads.
Change tree_bar_and(int row, const std::string& name, const std::string& text) {
  const Change bar = tree_bar(row, name);
  return {bar.what + " and \"" + text + "\" shown",
          [bar, text](Tmux& t) { return bar.seen(t) && t.screen().find(text) != std::string::npos; }};
}

// a -> . and a link out of the drive: ↓ held over them never grows the
// tree, the link out is refused in words with the cursor kept on it, and
// the tree file holds no loop.
TEST_F(HostileTree, DirectoryLinksAreNodesNeverWalkedBelow) {
  w.mkdirs({"fix/AA", "fix/ZZ", "outside/SECRET"});
  w.touch("fix/ZZ/INZZ.TXT");
  fs::create_directory_symlink(".", w.path("fix/a"));
  fs::create_directory_symlink(w.path("outside"), w.path("fix/LINK"));
  Tmux t;
  ASSERT_TRUE(t.start(command()));
  ASSERT_TRUE(t.wait_for("Tree  5")) << t.screen();
  // Down over every node, a (the link to .) and LINK among them.
  const char* nodes[] = {"A", "AA", "LINK", "ZZ"};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(nodes[i]);
    ASSERT_TRUE(t.press("Down", tree_bar(i + 2, nodes[i]))) << t.why();
    EXPECT_NE(t.screen().find("Tree  5"), std::string::npos) << t.screen();
    EXPECT_EQ(t.screen().find("SECRET"), std::string::npos) << t.screen();
  }
  ASSERT_TRUE(t.wait_for("INZZ")) << "the cursor reaches ZZ below the links:\n" << t.screen();
  EXPECT_NE(t.screen().find("Tree  5"), std::string::npos) << t.screen();
  EXPECT_EQ(t.screen().find("SECRET"), std::string::npos) << t.screen();

  ASSERT_TRUE(t.press("Up", tree_bar_and(4, "LINK", "ドライブ外へのリンクです"))) << t.why();
  EXPECT_EQ(t.screen().find("ファイルが無いよ"), std::string::npos) << t.screen();
  ASSERT_TRUE(t.press("Down", tree_bar_and(5, "ZZ", "INZZ"))) << "the cursor stayed on the link:\n" << t.why();

  ASSERT_TRUE(t.type("w", notice("qvel.dirを書き込みました。"))) << t.why();
  ASSERT_TRUE(t.press("Enter", gone("qvel.dirを書き込みました。"))) << t.why();
  const std::string file = read_all(w.path("fix/QVEL.DIR"));
  EXPECT_NE(file.find("LINK"), std::string::npos) << file;
  size_t lines = 0;
  for (char c : file) lines += c == '\n';
  EXPECT_LE(lines, 6u) << "root, four nodes and the end:\n" << file;
  quit_with_y(t);
}

// A tree file written with a loop below a link is read without it.
TEST_F(HostileTree, ALoopInAnOldTreeFileIsDropped) {
  w.mkdirs({"fix/AA"});
  fs::create_directory_symlink(".", w.path("fix/a"));
  std::ofstream(w.path("fix/QVEL.DIR"), std::ios::binary)
      << "\\\r\n+A\r\n:=A\r\n: =AA\r\n=AA\r\n\x1a";
  Tmux t;
  ASSERT_TRUE(t.start(command()));
  ASSERT_TRUE(t.wait_for("Qvelですぅ")) << t.screen();
  ASSERT_TRUE(t.wait_for("Tree  3")) << t.screen();
  quit_with_y(t);
}

// A chain deeper than a DOS path: the tree stops where the path would not
// fit, and says that this is the reason, once.
TEST_F(HostileTree, ADeepChainSaysItIsTooDeepOnce) {
  std::string p = "fix", eighth;
  for (int i = 0; i < 40; i++) {
    p += "/LEVEL" + std::to_string(i % 10);
    if (i == 7) eighth = p;
  }
  w.mkdirs({p.c_str()});
  w.touch(eighth + "/HERE.TXT");
  Tmux t;
  ASSERT_TRUE(t.start(command()));
  ASSERT_TRUE(t.wait_until([&] { return notice("階層が深すぎて、ＤＯＳのパスに収まりません。").seen(t); }))
      << t.screen();
  EXPECT_EQ(t.screen().find("ディレクトリが多すぎて"), std::string::npos) << t.screen();
  ASSERT_TRUE(t.press("Enter", gone("階層が深すぎて"))) << t.why();
  // "A:" and 8 levels of "\LEVELn" are 58 bytes; a ninth would pass 63.
  ASSERT_TRUE(t.wait_for("Tree  9")) << t.screen();
  // Each level one row lower (the deepest names are cut to "LEV").
  for (int i = 0; i < 7; i++) ASSERT_TRUE(t.press("Down", tree_bar(i + 2, "LEV"))) << t.why();
  // The deepest node, whose level is read again: nothing more is said.
  ASSERT_TRUE(t.press("Down", tree_bar_and(9, "LEV", "HERE"))) << t.why();
  EXPECT_EQ(t.screen().find("階層が深すぎて"), std::string::npos) << t.screen();
  quit_with_y(t);
}

// Directories the user may not read say so, and the tree keeps them.  As
// root every directory can be read: the check runs as an ordinary user.
TEST_F(HostileTree, UnreadableDirectoriesSaySoInsteadOfLookingEmpty) {
  const char* modes[] = {"A1", "C1", "E1"};
  const mode_t mode_of[] = {0000, 0666, 0333};
  for (const char* d : {"fix/A1/IN", "fix/B1", "fix/C1/IN", "fix/D1", "fix/E1/IN"}) w.mkdirs({d});
  for (const char* f : {"fix/A1/F.TXT", "fix/B1/INB1.TXT", "fix/C1/F.TXT", "fix/D1/IND1.TXT", "fix/E1/F.TXT"})
    w.touch(f);
  std::string prefix;
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to run as an ordinary user";
    std::string top = w.path("");
    top.pop_back();
    chmod(top.c_str(), 0755);
    for (const auto& e : fs::recursive_directory_iterator(top))
      if (chown(e.path().c_str(), 65534, 65534) != 0) FAIL() << e.path();
    if (chown(top.c_str(), 65534, 65534) != 0) FAIL();
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  for (int i = 0; i < 3; i++) chmod(w.path(std::string("fix/") + modes[i]).c_str(), mode_of[i]);
  std::string cmd = command();
  size_t env = cmd.find("&& env ");
  ASSERT_NE(env, std::string::npos);
  cmd.insert(env + 3, prefix);
  Tmux t;
  ASSERT_TRUE(t.start(cmd));
  ASSERT_TRUE(t.wait_for("Tree  6")) << t.screen();
  const char* after[] = {"読めないディレクトリです", "INB1", "読めないディレクトリです", "IND1",
                         "読めないディレクトリです"};
  const char* names[] = {"A1", "B1", "C1", "D1", "E1"};
  for (int i = 0; i < 5; i++) {
    const char* want = after[i];
    ASSERT_TRUE(t.press("Down", tree_bar_and(i + 2, names[i], want))) << want << "\n" << t.why();
    EXPECT_EQ(t.screen().find("ファイルが無いよ"), std::string::npos) << t.screen();
    EXPECT_NE(t.screen().find("Tree  6"), std::string::npos) << "the tree keeps its nodes\n" << t.screen();
  }
  for (int i = 0; i < 3; i++) chmod(w.path(std::string("fix/") + modes[i]).c_str(), 0755);
  quit_with_y(t);
}

}  // namespace
