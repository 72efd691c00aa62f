// Outside commands as a user runs them: the eXecute prompt, the DOS shell,
// the editor on marked files, CTRL+C in a command; handed to the launcher
// (the default) and run in memory (without EMS).  Each comes back to the
// screen it left, and the terminal is in its normal mode for the child.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/qvl_session.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits until the file a child writes is there.
bool wait_file(Tmux& t, const std::string& path) {
  return t.wait_until([&] { return std::filesystem::exists(path); });
}

// The rows of the screen.
std::vector<std::string> rows(Tmux& t) {
  std::vector<std::string> r;
  const std::string s = t.screen();
  for (size_t pos = 0; pos <= s.size();) {
    size_t nl = s.find('\n', pos);
    if (nl == std::string::npos) nl = s.size();
    r.push_back(s.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return r;
}

// A shell's prompt: something on the row below the last row showing
// `text` (the shell's notice or the command line it ran).
Change prompt_below(const std::string& text) {
  return {"a prompt below \"" + text + "\"", [text](Tmux& t) {
            const std::vector<std::string> r = rows(t);
            for (size_t y = r.size(); y-- > 0;)
              if (r[y].find(text) != std::string::npos)
                return y + 1 < r.size() && r[y + 1].find_first_not_of(' ') != std::string::npos;
            return false;
          }};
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
      ASSERT_TRUE(wait_change(t, notice("ＥＭＳ使用しないモード"))) << t.screen();
      ASSERT_TRUE(t.press("Enter", gone("ＥＭＳ使用しないモード"))) << t.why();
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
  // the file window: mark the second file
  ASSERT_TRUE(t.press("Enter", "┏━ mask")) << t.why();
  ASSERT_TRUE(t.press("Down", highlighted("ONE     .TXT"))) << t.why();
  ASSERT_TRUE(t.press("Space", "mark   1")) << t.why();
  ASSERT_TRUE(t.press("Escape", "┌─ mask")) << t.why();  // back to the tree window
  ASSERT_TRUE(t.type("x", "eXecute")) << t.why();
  ASSERT_TRUE(t.type("printf hi > out.txt; stty -a > stty.txt", "stty.txt")) << t.why();
  // The echo and the report stay on the terminal's own screen.
  ASSERT_TRUE(t.press("Enter", "秒実行しました。")) << t.why();
  EXPECT_NE(t.screen().find("A:\\> printf hi > out.txt"), std::string::npos) << t.screen();
  EXPECT_EQ(read_file(w.path("fix/out.txt")), "hi");
  std::string mode = read_file(w.path("fix/stty.txt"));
  ASSERT_NE(mode.find("icanon"), std::string::npos) << mode;
  EXPECT_EQ(mode.find("-icanon"), std::string::npos) << "the child gets the cooked mode: " << mode;
  EXPECT_EQ(mode.find("-isig"), std::string::npos) << mode;
  EXPECT_EQ(mode.find("-echo "), std::string::npos) << mode;
  ASSERT_TRUE(t.press("Space", "Qvelですぅ")) << t.why();
  ASSERT_NO_FATAL_FAILURE(back_on_screen(t, "STTY    .TXT"));
  EXPECT_NE(t.screen().find("mark   1"), std::string::npos) << "the marks are kept: " << t.screen();
  // The history holds the command.
  ASSERT_TRUE(t.type("x", "eXecute")) << t.why();
  // the menu down to its bottom edge
  ASSERT_TRUE(t.press("Up", all_of({shows("ﾋｽﾄﾘｰ"), shows("╰─")}))) << t.why();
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
    // typed only once the shell prompts, each line once it has run
    ASSERT_TRUE(t.type("s", prompt_below("[f･10]を押すとQvelに戻ってきます。"))) << t.why();
    ASSERT_TRUE(t.type("touch from-bash", "touch from-bash")) << t.why();
    ASSERT_TRUE(t.press("Enter", prompt_below("touch from-bash"))) << t.why();
    ASSERT_TRUE(wait_file(t, w.path("fix/from-bash")));
    ASSERT_TRUE(t.press("F10", "Qvelですぅ")) << t.why();
    ASSERT_NO_FATAL_FAILURE(back_on_screen(t, "FROM-B~1"));
    quit_with_y(t);
  }
  {
    Tmux t;
    ASSERT_TRUE(t.start(command("/bin/sh")));
    ASSERT_NO_FATAL_FAILURE(first_frame(t, "file   4"));
    ASSERT_TRUE(t.type("s", prompt_below("exit か CTRL+D でQvelに戻ってきます。"))) << t.why();
    ASSERT_TRUE(t.type("touch from-sh; exit", "touch from-sh; exit")) << t.why();
    ASSERT_TRUE(t.press("Enter", "Qvelですぅ")) << t.why();
    ASSERT_NO_FATAL_FAILURE(back_on_screen(t, "FROM-SH"));
    quit_with_y(t);
  }
}

TEST_P(CommandsE2E, ShiftReturnOpensTheEditorOnTheMarkedFiles) {
  Tmux t;
  ASSERT_TRUE(t.start(command()));
  ASSERT_NO_FATAL_FAILURE(first_frame(t));
  ASSERT_TRUE(t.press("Enter", "┏━ mask")) << t.why();
  ASSERT_TRUE(t.press("Space", "mark   1")) << t.why();
  ASSERT_TRUE(t.press("Space", "mark   2")) << t.why();
  // Alt+Enter: SHIFT+RETURN; the screen leaves for the editor and comes
  // back with the files unmarked.
  ASSERT_TRUE(t.press("M-Enter", gone("mark   2"))) << t.why();
  ASSERT_TRUE(wait_file(t, w.path("args"))) << t.screen();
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
  ASSERT_TRUE(t.type("x", "eXecute")) << t.why();
  // The terminal is cooked once the command runs: wait for its first line.
  ASSERT_TRUE(t.type("echo start\"\"ed; sleep 100", "sleep 100")) << t.why();
  ASSERT_TRUE(t.press("Enter", "started")) << t.why();
  ASSERT_TRUE(t.press("C-c", "秒実行しました。", 5000)) << t.why();
  ASSERT_TRUE(t.press("Space", "Qvelですぅ")) << t.why();
  ASSERT_NO_FATAL_FAILURE(back_on_screen(t, "file   3"));
  quit_with_y(t);
}

INSTANTIATE_TEST_SUITE_P(Modes, CommandsE2E, ::testing::Values("QVEL_EMS_PAGES=64", "QVEL_EMS_PAGES=0"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.index == 0 ? "HandedOver" : "InMemory");
                         });

}  // namespace
