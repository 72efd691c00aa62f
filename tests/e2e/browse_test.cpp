// A browsing run as a user meets it: qvl started in a directory of a few
// hundred files and a nested tree; browse, mark, switch panes and drives,
// open the drive list, make a directory, write QVEL.DIR, quit; start again
// and find the state that should come back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "e2e/qvl_session.h"

namespace fs = std::filesystem;

namespace {

class BrowseTest : public ::testing::Test {
 protected:
  QvlWorkDir w{"browse"};

  void SetUp() override {
    w.mkdirs({"fix/DOCS", "fix/EMPTY", "fix/SRC/APP", "fix/SRC/LIB/DEEP", "other"});
    for (int i = 0; i < 300; ++i) w.touch("fix/F" + std::to_string(1000 + i) + ".TXT");
    for (int i = 0; i < 5; ++i) w.touch("fix/DOCS/D" + std::to_string(i) + ".DOC");
    for (int i = 0; i < 3; ++i) w.touch("other/O" + std::to_string(i) + ".DAT");
  }

  std::string command() const {
    return w.command("fix", "A=" + w.path("fix") + ";B=" + w.path("other"), "TERM=xterm-256color");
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
    press_escape(t);  // back to the tree, no exit dialog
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
    press_escape(t);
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
    EXPECT_TRUE(fs::is_directory(w.path("fix/DOCS/newdir"))) << "made as typed";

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
    EXPECT_TRUE(fs::exists(w.path("fix/QVEL.DIR")));

    // leave with the right pane active
    t.keys("Tab");
    ASSERT_TRUE(t.wait_for("file   3")) << t.screen();
    quit_with_y(t);
  }

  // Changed behind the program's back: a rescan would find it, the tree
  // information file does not know it.
  fs::create_directories(w.path("fix/SRC/APP/OUTSIDE"));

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
    quit_with_y(t);
  }
}

}  // namespace
