// A browsing run as a user meets it: qvl started in a directory of a few
// hundred files and a nested tree; browse, mark, switch panes and drives,
// open the drive list, make a directory, write QVEL.DIR, quit; start again
// and find the state that should come back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

  // The first frame.  The notice of a start without EMS (which would lose
  // the state between runs) is drawn after it: TAB twice, each moving the
  // active frame, shows that the main screen takes keys, so that the
  // notice can no longer come.  If it came, it is a failure, dismissed to
  // go on browsing.
  static void first_frame(Tmux& t, const char* counter) {
    ASSERT_TRUE(t.wait_for(counter)) << t.screen();
    if (t.screen().find("ＥＭＳ") != std::string::npos) {
      ADD_FAILURE() << "started without EMS:\n" << t.screen();
      ASSERT_TRUE(t.wait_for(" 了解 ")) << t.screen();
      ASSERT_TRUE(t.press("Enter", gone("ＥＭＳ"))) << t.why();
    }
    const bool left = left_active(t);
    ASSERT_TRUE(t.press("Tab", active(!left))) << t.why();
    ASSERT_TRUE(t.press("Tab", active(left))) << t.why();
    EXPECT_EQ(t.screen().find("ＥＭＳ"), std::string::npos) << "started without EMS:\n" << t.screen();
  }
  // The active tree window has the heavy frame.
  static bool left_active(Tmux& t) { return t.line(0).rfind("┏━", 0) == 0; }
  static Change active(bool left) {
    return {left ? "the left tree window active" : "the right tree window active",
            [left](Tmux& t) { return left_active(t) == left && t.line(0).find("┏━") != std::string::npos; }};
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
    ASSERT_TRUE(t.press("Down", "file   5")) << t.why();
    ASSERT_TRUE(t.press("Enter", "┏━ mask")) << t.why();  // into the file window
    ASSERT_TRUE(t.press("Space", "mark   1")) << t.why();
    ASSERT_TRUE(t.press("Space", "mark   2")) << t.why();
    ASSERT_TRUE(t.press("Home", "mark   5")) << t.why();  // not all marked: all
    ASSERT_TRUE(t.press("Home", "file   5")) << t.why();  // all marked: none
    ASSERT_TRUE(t.press("Escape", "┌─ mask")) << t.why();  // back to the tree, no exit dialog
    EXPECT_EQ(t.screen().find("Qvelを終了します。"), std::string::npos) << t.screen();
    ASSERT_TRUE(t.press("Up", "file 300")) << t.why();
    ASSERT_TRUE(t.press("Down", "file   5")) << t.why();

    // the other pane, then another drive in it
    ASSERT_TRUE(t.press("Tab", "file 300")) << t.why();
    ASSERT_TRUE(t.type("2", "file   3")) << t.why();
    EXPECT_NE(t.line(0).find("B:"), std::string::npos) << t.screen();
    ASSERT_TRUE(t.type("9", notice("No drive."))) << t.why();  // no such drive
    ASSERT_TRUE(t.press("Enter", gone("No drive."))) << t.why();

    // the drive list, closed with ESC: not the exit dialog
    ASSERT_TRUE(t.type("l", " Log Disk ")) << t.why();
    EXPECT_NE(t.screen().find("A: SASI HDD #1"), std::string::npos) << t.screen();
    ASSERT_TRUE(t.press("Escape", gone(" Log Disk "))) << t.why();
    EXPECT_EQ(t.screen().find("Qvelを終了します。"), std::string::npos) << t.screen();

    // back to pane 0 on DOCS; a directory made in place
    ASSERT_TRUE(t.press("Left", "file   5")) << t.why();
    ASSERT_TRUE(t.type("m", ":Make Tree")) << t.why();
    ASSERT_TRUE(t.type("newdir", "newdir")) << t.why();
    ASSERT_TRUE(t.press("Enter", "NEWDIR")) << t.why();
    EXPECT_TRUE(fs::is_directory(w.path("fix/DOCS/newdir"))) << "made as typed";

    // C: the cursor directory becomes the pane's current one
    ASSERT_TRUE(t.type("c", notice("カレントディレクトリーを移動しました。"))) << t.why();
    ASSERT_TRUE(t.press("Enter", gone("カレントディレクトリーを移動しました。"))) << t.why();

    // W: the tree information file
    ASSERT_TRUE(t.type("w", notice("qvel.dirを書き込みました。"))) << t.why();
    ASSERT_TRUE(t.press("Enter", gone("qvel.dirを書き込みました。"))) << t.why();
    EXPECT_TRUE(fs::exists(w.path("fix/QVEL.DIR")));

    // leave with the right pane active
    ASSERT_TRUE(t.press("Tab", "file   3")) << t.why();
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
    EXPECT_FALSE(left_active(t)) << t.screen();
    EXPECT_NE(t.screen().find("NEWDIR"), std::string::npos) << t.screen();
    EXPECT_EQ(t.screen().find("OUTSIDE"), std::string::npos) << "rescanned:\n" << t.screen();
    ASSERT_TRUE(t.press("Tab", "file   5")) << t.why();  // the left pane comes back on DOCS
    quit_with_y(t);
  }
}

}  // namespace
