// A browsing run as a user meets it: qvl started in a directory of a few
// hundred files and a nested tree; browse, mark, switch panes and drives,
// open the drive list, make a directory, write QVEL.DIR, quit; start again
// and find the state that should come back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/tmux.h"

namespace fs = std::filesystem;

namespace {

const std::string kQvl = std::string(QVL_BIN_DIR) + "/qvl";

class BrowseTest : public ::testing::Test {
 protected:
  std::string work;

  void SetUp() override {
    char templ[] = "/tmp/qvl-browse-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    work = templ;
    for (const char* d : {"fix/DOCS", "fix/EMPTY", "fix/SRC/APP", "fix/SRC/LIB/DEEP", "other",
                          "home", "qh", "rt"})
      fs::create_directories(work + "/" + d);
    // The EMS store is kept only in a private runtime directory.
    fs::permissions(work + "/rt", fs::perms::owner_all, fs::perm_options::replace);
    for (int i = 0; i < 300; ++i) touch("fix/F" + std::to_string(1000 + i) + ".TXT");
    for (int i = 0; i < 5; ++i) touch("fix/DOCS/D" + std::to_string(i) + ".DOC");
    for (int i = 0; i < 3; ++i) touch("other/O" + std::to_string(i) + ".DAT");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(work, ec);
  }
  void touch(const std::string& rel) { std::ofstream(work + "/" + rel) << "x"; }

  // qvl in the fixture directory with private homes, then its exit status.
  std::string command() const {
    return "cd '" + work + "/fix' && HOME='" + work + "/home' QVEL_HOME='" + work +
           "/qh' QVEL_RUNTIME='" + work + "/rt' QVEL_DRIVES='A=" + work + "/fix;B=" + work +
           "/other' TERM=xterm-256color '" + kQvl + "'; echo \"rc=$?\"; sleep 30";
  }

  // A lone ESC is known only after the decoder's timeout: let it pass
  // before the next key, so that the two do not read as one sequence.
  static void escape(Tmux& t) {
    t.keys("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }

  // The first frame; the notice of a start without EMS (which would lose
  // the state between runs) is a failure, dismissed to go on browsing.
  static void first_frame(Tmux& t, const char* counter) {
    ASSERT_TRUE(t.wait_for(counter)) << t.screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (t.screen().find("ＥＭＳ") != std::string::npos) {
      ADD_FAILURE() << "started without EMS:\n" << t.screen();
      t.keys("Enter");
      ASSERT_TRUE(t.wait_gone("ＥＭＳ")) << t.screen();
    }
  }

  // The exit dialog, answered Y.
  static void quit(Tmux& t) {
    escape(t);
    ASSERT_TRUE(t.wait_for("Qvelを終了します。")) << t.screen();
    t.text("y");
    ASSERT_TRUE(t.wait_for("rc=0")) << t.screen();
  }
};

TEST_F(BrowseTest, BrowseMarkSwitchMakeWriteQuitAndComeBack) {
  {
    Tmux t;
    ASSERT_TRUE(t.start(command()));
    // both panes on A:, the start directory, its files listed
    first_frame(t, "file 300");
    EXPECT_NE(t.line(0).find("A:"), std::string::npos) << t.screen();
    EXPECT_TRUE(t.wait_for("SRC")) << t.screen();
    EXPECT_NE(t.screen().find("DEEP"), std::string::npos) << t.screen();

    // browse: the first directory is DOCS with its five files
    t.keys("Down");
    ASSERT_TRUE(t.wait_for("file   5")) << t.screen();
    t.keys("Enter");  // into the file window
    t.keys("Space");
    t.keys("Space");
    ASSERT_TRUE(t.wait_for("mark   2")) << t.screen();
    t.keys("Home");  // not all marked: all
    ASSERT_TRUE(t.wait_for("mark   5")) << t.screen();
    t.keys("Home");  // all marked: none
    ASSERT_TRUE(t.wait_for("file   5")) << t.screen();
    escape(t);  // back to the tree, no exit dialog
    t.keys("Up");
    ASSERT_TRUE(t.wait_for("file 300")) << t.screen();
    EXPECT_EQ(t.screen().find("Qvelを終了します。"), std::string::npos) << t.screen();
    t.keys("Down");
    ASSERT_TRUE(t.wait_for("file   5")) << t.screen();

    // the other pane, then another drive in it
    t.keys("Tab");
    ASSERT_TRUE(t.wait_for("file 300")) << t.screen();
    t.text("2");
    ASSERT_TRUE(t.wait_for("file   3")) << t.screen();
    EXPECT_NE(t.line(0).find("B:"), std::string::npos) << t.screen();
    t.text("9");  // no such drive
    ASSERT_TRUE(t.wait_for("No drive.")) << t.screen();
    t.keys("Enter");
    ASSERT_TRUE(t.wait_gone("No drive.")) << t.screen();

    // the drive list, closed with ESC: not the exit dialog
    t.text("l");
    ASSERT_TRUE(t.wait_for(" Log Disk ")) << t.screen();
    EXPECT_NE(t.screen().find("A: SASI HDD #1"), std::string::npos) << t.screen();
    escape(t);
    ASSERT_TRUE(t.wait_gone(" Log Disk ")) << t.screen();
    EXPECT_EQ(t.screen().find("Qvelを終了します。"), std::string::npos) << t.screen();

    // back to pane 0 on DOCS; a directory made in place
    t.keys("Left");
    ASSERT_TRUE(t.wait_for("file   5")) << t.screen();
    t.text("m");
    ASSERT_TRUE(t.wait_for(":Make Tree")) << t.screen();
    t.text("newdir");
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("NEWDIR")) << t.screen();
    EXPECT_TRUE(fs::is_directory(work + "/fix/DOCS/NEWDIR"));

    // C: the cursor directory becomes the pane's current one
    t.text("c");
    ASSERT_TRUE(t.wait_for("カレントディレクトリーを移動しました。")) << t.screen();
    t.keys("Enter");
    ASSERT_TRUE(t.wait_gone("カレントディレクトリーを移動しました。")) << t.screen();

    // W: the tree information file
    t.text("w");
    ASSERT_TRUE(t.wait_for("qvel.dirを書き込みました。")) << t.screen();
    t.keys("Enter");
    ASSERT_TRUE(t.wait_gone("qvel.dirを書き込みました。")) << t.screen();
    EXPECT_TRUE(fs::exists(work + "/fix/QVEL.DIR"));

    // leave with the right pane active
    t.keys("Tab");
    ASSERT_TRUE(t.wait_for("file   3")) << t.screen();
    quit(t);
  }

  // Changed behind the program's back: a rescan would find it, the tree
  // information file does not know it.
  fs::create_directories(work + "/fix/SRC/APP/OUTSIDE");

  {
    Tmux t;
    ASSERT_TRUE(t.start(command()));
    // The right pane is active again; both panes start on the start drive,
    // each in the directory it last showed there (QVEL.DIR is a file more).
    first_frame(t, "file 301");
    EXPECT_NE(t.screen().find("NEWDIR"), std::string::npos) << t.screen();
    EXPECT_EQ(t.screen().find("OUTSIDE"), std::string::npos) << "rescanned:\n" << t.screen();
    t.keys("Tab");  // the left pane comes back on DOCS
    ASSERT_TRUE(t.wait_for("file   5")) << t.screen();
    quit(t);
  }
}

}  // namespace
