// Outside commands as a user runs them: the eXecute prompt, the DOS shell,
// the editor on marked files, CTRL+C in a command; handed to the launcher
// (the default) and run in memory (without EMS).  Each comes back to the
// screen it left, and the terminal is in its normal mode for the child.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/qvl_session.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool wait_file(const std::string& path) {
  for (int i = 0; i < 500; i++) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return false;
}

// Param: the environment (EMS on: hand-over; QVEL_EMS_PAGES=0: in memory).
class CommandsE2E : public ::testing::TestWithParam<const char*> {
 protected:
  QvlWorkDir w{"commands"};
  bool in_memory() const { return std::string(GetParam()).find("PAGES=0") != std::string::npos; }

  void SetUp() override {
    w.mkdirs({"fix"});
    w.touch("fix/one.txt");
    w.touch("fix/it's a (file) & $x.txt");
    w.touch("fix/three.txt");
    std::ofstream(w.path("ed.sh")) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$ARGS_OUT\"\n";
    std::filesystem::permissions(w.path("ed.sh"), std::filesystem::perms::owner_all);
  }

  std::string command(const std::string& shell = "/bin/bash") const {
    return w.command("fix", "A=" + w.path("fix"), std::string("TERM=xterm-256color ") + GetParam() +
                     " SHELL=" + shell + " EDITOR='" + w.path("ed.sh") + "' ARGS_OUT='" + w.path("args") + "'");
  }

  void first_frame(Tmux& t, const char* counter = "file   3") {
    ASSERT_TRUE(t.wait_for(counter)) << t.screen();
    if (in_memory()) {
      ASSERT_TRUE(t.wait_for("ＥＭＳ使用しないモード")) << t.screen();
      t.keys("Enter");
      ASSERT_TRUE(t.wait_gone("ＥＭＳ使用しないモード")) << t.screen();
    }
  }

  // The main screen is back: the face and the file list drawn.
  static void back_on_screen(Tmux& t, const char* shown) {
    ASSERT_TRUE(t.wait_for("Qvelですぅ")) << t.screen();
    ASSERT_TRUE(t.wait_for(shown)) << t.screen();
  }
};

TEST_P(CommandsE2E, ExecutePromptRunsTheCommandAndComesBackToTheSameScreen) {
  Tmux t;
  ASSERT_TRUE(t.start(command()));
  ASSERT_NO_FATAL_FAILURE(first_frame(t));
  t.keys("Enter");  // the file window: mark the second file
  t.keys("Down");
  ASSERT_TRUE(t.wait_for("┃ I")) << t.screen();
  t.keys("Space");
  ASSERT_TRUE(t.wait_for("mark   1")) << t.screen();
  ASSERT_TRUE(t.press("Escape", "┌─ mask")) << t.why();  // back to the tree window
  t.text("x");
  ASSERT_TRUE(t.wait_for("eXecute")) << t.screen();
  t.text("printf hi > out.txt; stty -a > stty.txt");
  ASSERT_TRUE(t.wait_for("stty.txt")) << t.screen();
  t.keys("Enter");
  // The echo and the report stay on the terminal's own screen.
  ASSERT_TRUE(t.wait_for("秒実行しました。")) << t.screen();
  EXPECT_NE(t.screen().find("A:\\> printf hi > out.txt"), std::string::npos) << t.screen();
  EXPECT_EQ(read_file(w.path("fix/out.txt")), "hi");
  std::string mode = read_file(w.path("fix/stty.txt"));
  ASSERT_NE(mode.find("icanon"), std::string::npos) << mode;
  EXPECT_EQ(mode.find("-icanon"), std::string::npos) << "the child gets the cooked mode: " << mode;
  EXPECT_EQ(mode.find("-isig"), std::string::npos) << mode;
  EXPECT_EQ(mode.find("-echo "), std::string::npos) << mode;
  t.keys("Space");
  ASSERT_NO_FATAL_FAILURE(back_on_screen(t, "STTY    .TXT"));
  EXPECT_NE(t.screen().find("mark   1"), std::string::npos) << "the marks are kept: " << t.screen();
  // The history holds the command.
  t.text("x");
  ASSERT_TRUE(t.wait_for("eXecute")) << t.screen();
  t.keys("Up");
  ASSERT_TRUE(t.wait_for("ﾋｽﾄﾘｰ")) << t.screen();
  EXPECT_NE(t.screen().find("printf hi > out.txt"), std::string::npos) << t.screen();
  ASSERT_TRUE(t.press("Escape", gone("ﾋｽﾄﾘｰ"))) << t.why();
  ASSERT_TRUE(t.press("Escape", gone("eXecute"))) << t.why();
  quit_with_y(t);
}

TEST_P(CommandsE2E, ShellComesBackWithF10InBashAndExitInSh) {
  {
    Tmux t;
    ASSERT_TRUE(t.start(command("/bin/bash")));
    ASSERT_NO_FATAL_FAILURE(first_frame(t));
    t.text("s");
    ASSERT_TRUE(t.wait_for("[f･10]を押すとQvelに戻ってきます。")) << t.screen();
    t.text("touch from-bash");
    t.keys("Enter");
    ASSERT_TRUE(wait_file(w.path("fix/from-bash")));
    t.keys("F10");
    ASSERT_NO_FATAL_FAILURE(back_on_screen(t, "FROM-B~1"));
    quit_with_y(t);
  }
  {
    Tmux t;
    ASSERT_TRUE(t.start(command("/bin/sh")));
    ASSERT_NO_FATAL_FAILURE(first_frame(t, "file   4"));
    t.text("s");
    ASSERT_TRUE(t.wait_for("exit か CTRL+D でQvelに戻ってきます。")) << t.screen();
    t.text("touch from-sh; exit");
    t.keys("Enter");
    ASSERT_NO_FATAL_FAILURE(back_on_screen(t, "FROM-SH"));
    quit_with_y(t);
  }
}

TEST_P(CommandsE2E, ShiftReturnOpensTheEditorOnTheMarkedFiles) {
  Tmux t;
  ASSERT_TRUE(t.start(command()));
  ASSERT_NO_FATAL_FAILURE(first_frame(t));
  t.keys("Enter");
  t.keys("Space");
  ASSERT_TRUE(t.wait_for("mark   1")) << t.screen();
  t.keys("Space");
  ASSERT_TRUE(t.wait_for("mark   2")) << t.screen();
  t.keys("M-Enter");  // Alt+Enter: SHIFT+RETURN
  ASSERT_TRUE(wait_file(w.path("args"))) << t.screen();
  ASSERT_NO_FATAL_FAILURE(back_on_screen(t, "file   3"));
  EXPECT_EQ(read_file(w.path("args")), "[it's a (file) & $x.txt]\n[one.txt]\n");
  EXPECT_EQ(t.screen().find("mark   2"), std::string::npos) << "the edited files are unmarked";
  ASSERT_TRUE(t.press("Escape", "┌─ mask")) << t.why();
  quit_with_y(t);
}

TEST_P(CommandsE2E, CtrlCStopsTheCommandNotQvel) {
  Tmux t;
  // The pane's own shell waits for qvl in the same process group: a
  // handler keeps it alive to print the exit status (its children get
  // the default action back at exec).
  ASSERT_TRUE(t.start("trap : INT; " + command()));
  ASSERT_NO_FATAL_FAILURE(first_frame(t));
  t.text("x");
  ASSERT_TRUE(t.wait_for("eXecute")) << t.screen();
  // The terminal is cooked once the command runs: wait for its first line.
  t.text("echo start\"\"ed; sleep 100");
  ASSERT_TRUE(t.wait_for("sleep 100")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("started")) << t.screen();
  t.keys("C-c");
  ASSERT_TRUE(t.wait_for("秒実行しました。", 5000)) << t.screen();
  t.keys("Space");
  ASSERT_NO_FATAL_FAILURE(back_on_screen(t, "file   3"));
  quit_with_y(t);
}

INSTANTIATE_TEST_SUITE_P(Modes, CommandsE2E, ::testing::Values("QVEL_EMS_PAGES=64", "QVEL_EMS_PAGES=0"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.index == 0 ? "HandedOver" : "InMemory");
                         });

}  // namespace
