// Qvel as a new user meets it after an install: the build installed into
// a temporary prefix, then `qvl` started from PATH with an empty home and
// nothing set up; browse, copy over a file of the same name, view a file,
// run a command, quit; then the install removed again.  Each step is
// checked on the screen and on the disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "e2e/qvl_session.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file and directory below `root`, relative to it.
std::set<std::string> tree(const std::string& root) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    out.insert(fs::relative(it->path(), root).string() + (it->is_directory() ? "/" : ""));
  return out;
}

bool row_starts(Tmux& t, int y, const std::string& prefix) {
  return t.wait_until([&] { return t.line(y).rfind(prefix, 0) == 0; });
}

class InstallE2E : public ::testing::Test {
 protected:
  QvlWorkDir w{"install"};
  std::string prefix = w.path("prefix");
  // The manifest of this install only, so that a user's own
  // install_manifest.txt (for `make uninstall`) is left alone; copied out
  // under a lock, since runs of this test at once share the build's file.
  const std::string build_manifest = std::string(QVL_BUILD_DIR) + "/install_manifest_Unspecified.txt";
  const std::string manifest = w.path("install_manifest.txt");

  void SetUp() override {
    w.mkdirs({"user", "work/inbox"});
    w.touch("work/notes.txt", "new notes\n");
    w.touch("work/report.txt", "report line 1\nreport line 2\n");
    w.touch("work/inbox/notes.txt", "old notes\n");
    chmod(w.path("user").c_str(), 0700);
    chmod(w.path("rt").c_str(), 0700);
  }

  // qvl found through PATH alone, by a user with an empty home and no
  // Qvel variables (the runtime directory is a session's own).
  std::string user_command() const {
    return "cd '" + w.path("work") + "' && PATH='" + prefix + "/bin:/usr/bin:/bin' HOME='" + w.path("user") +
           "' XDG_RUNTIME_DIR='" + w.path("rt") + "' TERM=xterm-256color; export PATH HOME XDG_RUNTIME_DIR TERM; " +
           "unset QVEL_HOME QVEL_DRIVES QVEL_RUNTIME QVEL_EMS_PAGES; qvl; echo \"rc=$?\"; sleep 30";
  }
};

TEST_F(InstallE2E, NewUserBrowsesCopiesViewsRunsAndQuitsThenUninstalls) {
  const std::string install = "flock '" + std::string(QVL_BUILD_DIR) + "/.install-e2e.lock' sh -c \"'" +
                              std::string(QVL_CMAKE) + "' --install '" + QVL_BUILD_DIR + "' --prefix '" + prefix +
                              "' --component Unspecified && cp '" + build_manifest + "' '" + manifest + "'\" >'" +
                              w.path("install.log") + "' 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << read_file(w.path("install.log"));
  const std::set<std::string> installed = tree(prefix);
  for (const char* f : {"bin/qvl", "lib/qvel/QVL.EXE", "lib/qvel/lha", "lib/qvel/vz", "lib/qvel/qvel-shell/bashrc",
                        "share/qvel/QVEL.DEF", "share/man/man1/qvl.1", "share/man/ja/man1/qvl.1"}) {
    EXPECT_TRUE(installed.count(f)) << f << " not installed";
  }
  for (const std::string& f : installed) {
    if (f.rfind("bin/", 0) == 0 && f != "bin/") {
      EXPECT_EQ(f, "bin/qvl") << "only the launcher goes on the user's PATH";
    }
  }

  Tmux t;
  ASSERT_TRUE(t.start(user_command()));
  // The first frame, and the new user's own directory with the default
  // definitions.
  ASSERT_TRUE(t.wait_for("REPORT  .TXT")) << t.screen();
  ASSERT_TRUE(t.wait_for("file   2")) << t.screen();
  EXPECT_NE(read_file(w.path("user/.config/qvel/QVEL.DEF")).find("QVEL.DEF"), std::string::npos);

  // Browse: the right pane's tree cursor onto INBOX, then back left.
  ASSERT_TRUE(t.press("Tab", line_shows(0, "┐┏━A:"))) << t.why();
  ASSERT_TRUE(t.press("Down", "file   1")) << t.why();
  ASSERT_TRUE(t.press("Tab", line_shows(0, "┏━A: SASI HDD #1 ━━━┓┌"))) << t.why();
  ASSERT_TRUE(t.wait_for("file   2")) << t.screen();

  // Copy: mark NOTES.TXT in the file window, C, the same-name question
  // answered with overwrite.
  ASSERT_TRUE(t.press("Enter", "┏━ mask")) << t.why();
  ASSERT_TRUE(t.press("Space", "mark   1")) << t.why();
  ASSERT_TRUE(t.type("c", "同名ファイル 1個。")) << t.why();
  ASSERT_TRUE(t.type("u", "コピーしちゃった。")) << t.why();
  ASSERT_TRUE(t.press("Enter", gone("コピーしちゃった。"))) << t.why();
  EXPECT_EQ(read_file(w.path("work/inbox/notes.txt")), "new notes\n");
  EXPECT_EQ(read_file(w.path("work/notes.txt")), "new notes\n");

  // View: the cursor went on to REPORT.TXT; V shows it, ESC comes back.
  ASSERT_TRUE(t.type("v", line_shows(0, "report line 1"))) << t.why();
  EXPECT_TRUE(row_starts(t, 1, "report line 2")) << t.screen();
  ASSERT_TRUE(t.press("Escape", "Qvelですぅ")) << t.why();
  ASSERT_TRUE(t.wait_for("REPORT  .TXT")) << t.screen();

  // Run a command from the tree window: it finds Qvel's own programs first
  // on its PATH, from the prefix, and writes its file in the directory
  // under the tree cursor.
  ASSERT_TRUE(t.press("Escape", "┌─ mask")) << t.why();
  ASSERT_TRUE(t.type("x", "eXecute")) << t.why();
  ASSERT_TRUE(t.type("(command -v vz; command -v lha) > where.txt", "where.txt")) << t.why();
  ASSERT_TRUE(t.press("Enter", "秒実行しました。")) << t.why();
  EXPECT_EQ(read_file(w.path("work/where.txt")), prefix + "/lib/qvel/vz\n" + prefix + "/lib/qvel/lha\n");
  ASSERT_TRUE(t.press("Space", "Qvelですぅ")) << t.why();
  ASSERT_TRUE(t.wait_for("WHERE   .TXT")) << t.screen();

  quit_with_y(t);
  // Nothing but the copy and the command's file in the start directory;
  // in the home only Qvel's own directory.
  EXPECT_EQ(tree(w.path("work")), (std::set<std::string>{"inbox/", "inbox/notes.txt", "notes.txt", "report.txt",
                                                         "where.txt"}));
  EXPECT_EQ(tree(w.path("user")), (std::set<std::string>{".config/", ".config/qvel/", ".config/qvel/QVEL.DEF"}));

  // Uninstalled from its manifest, the prefix holds no file any more.
  ASSERT_EQ(std::system(("'" + std::string(QVL_SOURCE_DIR) + "/scripts/uninstall.sh' '" + manifest + "' >'" +
                         w.path("uninstall.log") + "' 2>&1")
                            .c_str()),
            0)
      << read_file(w.path("uninstall.log"));
  for (const std::string& f : tree(prefix)) {
    EXPECT_EQ(f.back(), '/') << f << " left after uninstall";
    EXPECT_EQ(f.find("qvel"), std::string::npos) << f << " left after uninstall";
  }
}

}  // namespace
