// qvl ended from outside (a closing terminal window, a logout, a kill):
// QVL.EXE must not live on, and the terminal must come back as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "e2e/qvl_session.h"

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s);
  return s;
}

// The first child of a process (QVL.EXE under qvl), 0 when there is none.
int first_child(int pid) {
  std::string s = read_text("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  return atoi(s.c_str());
}

// Running: present and not a zombie waiting for a reaper.
bool running(int pid) {
  std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return false;
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

struct EndCase {
  int sig;
  const char* status;  // what the shell then sees
};

class LauncherEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(LauncherEnd, QvlExeEndsAndTheTerminalComesBack) {
  QvlWorkDir w{"launcher-end"};
  w.mkdirs({"work"});
  const std::string pid_file = w.path("qvl.pid");
  // The inner shell becomes qvl (exec), so its pid is the launcher's; the
  // outer one then shows the status and the terminal's mode.
  std::string run = w.command("work", "", "", "", kQvl);
  size_t at = run.find(" '" + kQvl + "'");
  ASSERT_NE(at, std::string::npos);
  run.replace(at, kQvl.size() + 3, " sh -c 'echo $$ > " + pid_file + "; exec " + kQvl + "'");
  Tmux t;
  ASSERT_TRUE(t.start(run));
  ASSERT_TRUE(t.wait_for("Qvelですぅ")) << t.screen();
  int qvl = atoi(read_text(pid_file).c_str());
  ASSERT_GT(qvl, 0);
  int exe = first_child(qvl);
  ASSERT_GT(exe, 0);
  ASSERT_EQ(kill(qvl, GetParam().sig), 0);
  ASSERT_TRUE(t.wait_until([&] { return !running(exe); })) << "QVL.EXE still runs";
  // Killed outright, the launcher cannot wait: the shell may write its
  // status while QVL.EXE still shows the alternate screen, where it is lost.
  if (GetParam().status) {
    EXPECT_TRUE(t.wait_for(GetParam().status)) << t.screen();
  }
  // The mode of the pane's terminal, read as the shell after qvl finds it.
  int tty = open(t.format("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY);
  ASSERT_GE(tty, 0);
  termios mode{};
  ASSERT_EQ(tcgetattr(tty, &mode), 0);
  close(tty);
  EXPECT_TRUE(mode.c_lflag & ICANON) << "line mode again";
  EXPECT_TRUE(mode.c_lflag & ECHO);
  EXPECT_TRUE(mode.c_lflag & ISIG);
  EXPECT_EQ(t.format("#{alternate_on}"), "0") << t.screen();
  EXPECT_EQ(t.format("#{cursor_flag}"), "1");
  EXPECT_EQ(t.screen().find("Qvelですぅ"), std::string::npos) << "the filer's screen is gone:\n" << t.screen();
}

INSTANTIATE_TEST_SUITE_P(Signals, LauncherEnd,
                         ::testing::Values(EndCase{SIGTERM, "rc=143"}, EndCase{SIGHUP, "rc=129"},
                                           // Killed outright: QVL.EXE gets the hang-up itself.
                                           EndCase{SIGKILL, nullptr}),
                         [](const auto& param_info) { return std::to_string(param_info.param.sig); });

}  // namespace
