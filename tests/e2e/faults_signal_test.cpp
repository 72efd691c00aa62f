// The terminal closed under a running qvl (the window shut, the server
// gone): during a large copy, a tree move, the viewer, a handed-over
// command and the shell.  Each ends with everything this session started
// gone, nothing of the user's lost, and no temporary file left.
//
// The copies are stopped (SIGSTOP) once their file written aside is open,
// the terminal is closed, and they go on: the hang-up then lands in the
// middle of the copy, whatever the machine's speed.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "e2e/faults_fixture.h"

namespace {

// The pane lives in its own session: this test's processes are exactly
// the ones below its pane.
class HangUp : public ::testing::Test {
 protected:
  QvlWorkDir w{"hangup"};
  Tmux t;
  std::vector<Proc> procs;

  void start(const std::string& env = "") {
    ASSERT_TRUE(t.start(w.command("src", "A=" + w.path("src") + ";B=" + w.path("dst"),
                                  "TERM=xterm-256color " + env)));
  }
  // The right pane onto B:, the left one active again.
  void SetUp() override { w.mkdirs({"src", "dst"}); }
};

TEST_F(HangUp, DuringALargeCopyTheOverwrittenFileStaysWhole) {
  write_pattern(w.path("src/big.bin"), 768);
  w.touch("dst/big.bin", "the old contents\n");
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(t.wait_for("file   1")) << t.screen();
  ASSERT_NO_FATAL_FAILURE(right_pane_on_b(t));
  ASSERT_TRUE(t.press("Enter", "┏━ mask")) << t.why();
  ASSERT_TRUE(t.type("c", "同名ファイル 1個。")) << t.why();
  ASSERT_TRUE(wait_change(t, shows("N  同名はコピーしない。"))) << t.screen();
  ASSERT_TRUE(t.type("u", "BUFFER")) << t.why();
  const Proc exe = stop_mid_copy(t, w.path("dst"));
  ASSERT_NE(exe.pid, 0) << "the copy was not in flight\n" << t.screen();
  ASSERT_TRUE(hang_up(t, &procs, exe)) << "still running:\n" << proc_left(procs);

  EXPECT_EQ(tree_names(w.path("dst")), std::vector<std::string>{"big.bin"});
  std::ifstream old(w.path("dst/big.bin"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "the old contents\n");
  EXPECT_EQ(tree_names(w.path("src")), std::vector<std::string>{"big.bin"});
}

TEST_F(HangUp, DuringATreeMoveNoSourceGoesWithoutItsCopy) {
  w.mkdirs({"src/TREE/SUB/DEEP"});
  write_pattern(w.path("src/TREE/one.bin"), 160, 1);
  w.touch("src/TREE/small.txt", "small\n");
  write_pattern(w.path("src/TREE/SUB/two.bin"), 160, 2);
  w.touch("src/TREE/SUB/DEEP/deep.txt", "deep\n");
  write_pattern(w.path("src/TREE/SUB/DEEP/three.bin"), 160, 3);
  ASSERT_EQ(std::system(("cp -a '" + w.path("src/TREE") + "' '" + w.path("ref") + "'").c_str()), 0);
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(t.wait_for("TREE")) << t.screen();
  ASSERT_NO_FATAL_FAILURE(right_pane_on_b(t));
  ASSERT_TRUE(t.press("Down", highlighted("TREE"))) << t.why();
  ASSERT_TRUE(t.type("t", "Ｔｒｅｅの操作")) << t.why();
  ASSERT_TRUE(t.type("m", "BUFFER")) << t.why();
  const Proc exe = stop_mid_copy(t, w.path("dst"));
  ASSERT_NE(exe.pid, 0) << "the move was not copying\n" << t.screen();
  ASSERT_TRUE(hang_up(t, &procs, exe)) << "still running:\n" << proc_left(procs);

  // Every file is whole at its source or at its target (or both).
  for (const std::string& rel : tree_names(w.path("ref"))) {
    if (rel.back() == '/') continue;
    SCOPED_TRACE(rel);
    const std::string from = w.path("src/TREE/" + rel), to = w.path("dst/TREE/" + rel);
    const bool at_source = std::filesystem::exists(from), at_target = std::filesystem::exists(to);
    EXPECT_TRUE(at_source || at_target) << "lost";
    if (at_source) {
      EXPECT_TRUE(same_file(w.path("ref/" + rel), from));
    }
    if (at_target) {
      EXPECT_TRUE(same_file(w.path("ref/" + rel), to));
    }
  }
  EXPECT_EQ(temporaries(w.path("src")) + temporaries(w.path("dst")), "");
}

TEST_F(HangUp, InTheViewer) {
  std::string text;
  for (int i = 0; i < 200; i++) text += "line " + std::to_string(i) + "\r\n";
  w.touch("src/read.txt", text);
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(t.wait_for("file   1")) << t.screen();
  ASSERT_TRUE(t.press("Enter", "┏━ mask")) << t.why();
  ASSERT_TRUE(t.type("v", line_shows(24, "line 24"))) << t.why();
  ASSERT_TRUE(hang_up(t, &procs)) << "still running:\n" << proc_left(procs);
  EXPECT_EQ(tree_names(w.path("src")), std::vector<std::string>{"read.txt"});
  std::ifstream in(w.path("src/read.txt"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
}

// The command hears the hang-up, and its own child goes too: handed over
// to the launcher, and run by the filer itself without EMS.
class HangUpInACommand : public HangUp, public ::testing::WithParamInterface<const char*> {};

TEST_P(HangUpInACommand, TheCommandIsToldAndNothingStays) {
  ASSERT_NO_FATAL_FAILURE(start(GetParam()));
  ASSERT_TRUE(t.wait_for("file   0")) << t.screen();
  if (std::string(GetParam()).find("PAGES=0") != std::string::npos) {
    ASSERT_TRUE(wait_change(t, notice("ＥＭＳ使用しないモード"))) << t.screen();
    ASSERT_TRUE(t.press("Enter", gone("ＥＭＳ使用しないモード"))) << t.why();
  }
  ASSERT_TRUE(t.type("x", "eXecute")) << t.why();
  ASSERT_TRUE(t.type("trap 'echo hup>heard' HUP;echo re\"\"ady;sleep 300& wait", "sleep 300& wait")) << t.why();
  ASSERT_TRUE(t.press("Enter", "ready")) << t.why();
  ASSERT_TRUE(hang_up(t, &procs)) << "still running:\n" << proc_left(procs);
  EXPECT_TRUE(std::filesystem::exists(w.path("src/heard"))) << "the command was not told";
}

INSTANTIATE_TEST_SUITE_P(Modes, HangUpInACommand, ::testing::Values("QVEL_EMS_PAGES=64", "QVEL_EMS_PAGES=0"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.index == 0 ? "HandedOver" : "InMemory");
                         });

// The shell, running a program of its own, in the foreground or as a
// background job: its jobs hear the hang-up as a login shell's would.
class InTheShell : public HangUp {
 protected:
  // The shell started from the filer and `command` typed into it.
  void shell(const std::string& sh, const std::string& command, const std::string& env = "") {
    ASSERT_NO_FATAL_FAILURE(start("SHELL=" + sh + " " + env));
    ASSERT_TRUE(t.wait_for("file   0")) << t.screen();
    if (env.find("PAGES=0") != std::string::npos) {
      ASSERT_TRUE(wait_change(t, notice("ＥＭＳ使用しないモード"))) << t.screen();
      ASSERT_TRUE(t.press("Enter", gone("ＥＭＳ使用しないモード"))) << t.why();
    }
    // Typed only once the shell prompts below its notice (f·10 for bash,
    // exit or CTRL+D for the others).
    const std::string notice_text = "Qvelに戻ってきます。";
    const Change prompted{"a prompt below the shell's notice", [&](Tmux& pane) {
                            const std::string s = pane.screen();
                            const size_t at = s.find(notice_text);
                            if (at == std::string::npos) return false;
                            const size_t nl = s.find('\n', at);
                            return nl != std::string::npos && nl + 1 < s.size() && s[nl + 1] != '\n' &&
                                   s[nl + 1] != ' ';
                          }};
    ASSERT_TRUE(t.type("s", prompted)) << t.why();
    ASSERT_TRUE(t.type(command, command)) << t.why();
    t.keys("Enter");
  }
  // The sleeps below the pane once there are `n` of them.
  std::vector<Proc> sleeps(size_t n) {
    std::vector<Proc> found;
    t.wait_until([&] {
      found.clear();
      for (const Proc& p : proc_descendants(t.pane_pid()))
        if (p.exe.size() >= 6 && p.exe.compare(p.exe.size() - 6, 6, "/sleep") == 0) found.push_back(p);
      return found.size() >= n;
    });
    return found;
  }
  // The sleep whose command line ends in `seconds`.
  static Proc sleep_of(const std::vector<Proc>& all, const std::string& seconds) {
    for (const Proc& p : all) {
      std::string cmd = proc_read("/proc/" + std::to_string(p.pid) + "/cmdline");
      while (!cmd.empty() && cmd.back() == '\0') cmd.pop_back();
      if (cmd.size() >= seconds.size() && cmd.compare(cmd.size() - seconds.size(), seconds.size(), seconds) == 0)
        return p;
    }
    return Proc{};
  }
  // Ends a process this test started that was meant to outlive it.
  static void end(const Proc& p) {
    if (proc_running(p)) kill(p.pid, SIGKILL);
  }
};

struct ShellCase {
  const char* name;
  const char* shell;
  const char* command;
  const char* env;
  size_t sleeps = 1;  // running once there are so many
};
class HangUpInTheShell : public InTheShell, public ::testing::WithParamInterface<ShellCase> {};

TEST_P(HangUpInTheShell, NothingStays) {
  const ShellCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(shell(c.shell, c.command, c.env));
  ASSERT_EQ(sleeps(c.sleeps).size(), c.sleeps) << t.screen();
  ASSERT_TRUE(hang_up(t, &procs)) << "still running:\n" << proc_left(procs);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, HangUpInTheShell,
    ::testing::Values(ShellCase{"Bash", "/bin/bash", "sleep 300", ""},
                      ShellCase{"BashBackground", "/bin/bash", "sleep 300 &", ""},
                      ShellCase{"BashBackgroundInMemory", "/bin/bash", "sleep 300 &", "QVEL_EMS_PAGES=0"},
                      ShellCase{"BashPipelineBackground", "/bin/bash", "sleep 300 | sleep 301 &", "", 2},
                      ShellCase{"Sh", "/bin/sh", "sleep 300", ""},
                      ShellCase{"ShBackground", "/bin/sh", "sleep 300 &", ""}),
    [](const ::testing::TestParamInfo<ShellCase>& i) { return std::string(i.param.name); });

// What is meant to outlive the terminal does: a job under nohup.
TEST_F(InTheShell, AHangUpLeavesWhatIgnoresIt) {
  ASSERT_NO_FATAL_FAILURE(shell("/bin/bash", "nohup sleep 300 >/dev/null & sleep 301 &"));
  const std::vector<Proc> both = sleeps(2);
  const Proc kept = sleep_of(both, "300"), heard = sleep_of(both, "301");
  ASSERT_TRUE(kept.pid && heard.pid) << t.screen();
  t.kill_server();
  EXPECT_TRUE(t.wait_until([&] { return !proc_running(heard); })) << "the job was not told";
  EXPECT_TRUE(proc_running(kept)) << "the job under nohup went too";
  end(kept);
}

// A job left running at the shell's plain exit goes on, as it does after
// any shell: then and at a later hang-up.
TEST_F(InTheShell, AnExitLeavesTheJobsRunning) {
  ASSERT_NO_FATAL_FAILURE(shell("/bin/bash", "sleep 300 &"));
  const std::vector<Proc> one = sleeps(1);
  ASSERT_EQ(one.size(), 1u) << t.screen();
  ASSERT_TRUE(t.type("exit", "exit")) << t.why();
  ASSERT_TRUE(t.press("Enter", "file   0")) << t.why();
  EXPECT_TRUE(proc_running(one[0])) << "the job went with the shell";
  std::vector<Proc> rest;
  for (const Proc& p : proc_descendants(t.pane_pid()))
    if (p.pid != one[0].pid) rest.push_back(p);
  t.kill_server();
  // Ending takes a while on a loaded machine (a sanitized build checks
  // its memory on the way out).
  EXPECT_TRUE(t.wait_until([&] { return proc_left(rest).empty(); }, 60000)) << "still running:\n" << proc_left(rest);
  EXPECT_TRUE(proc_running(one[0])) << "the job left before went at the hang-up";
  end(one[0]);
}

}  // namespace
