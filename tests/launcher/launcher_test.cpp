// The launcher as a program: a copy of `qvl` in a temporary directory
// runs this test binary as its QVL.EXE (a symbolic link beside it), which
// then plays the part the QVEL_FAKE variable names.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "ems/ems.h"
#include "platform/arena.h"
#include "platform/dos.h"
#include "platform/drives.h"
#include "platform/ems.h"
#include "startup/launcher_protocol.h"
#include "startup/startup.h"
#include "startup/state.h"

namespace {

// A file that cannot be opened reads as an empty string, so comparing a log with "" also holds
// when the file was never made.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Append mode lets the lines of successive starts pile up in one log, which is how the tests count
// starts. A null or failed open writes nothing and is not reported.
void append(const char* path, const std::string& text) {
  FILE* f = fopen(path, "a");
  if (f) {
    fputs(text.c_str(), f);
    fclose(f);
  }
}

// ---- the fake QVL.EXE --------------------------------------------------
// The DOS tail and, unless `host` is null, the host form beside it, with
// the interpreter the launcher named in COMSPEC.
void put_tail(const char* text, const char* host) {
  // launcher_seg has to be set already; fake_main() gets it from find_launcher() before any mode
  // calls this.
  uint8_t* psp = far_ptr(launcher_seg, 0);
  const char* comspec = getenv("COMSPEC");
  snprintf((char*)psp + LAUNCHER_INTERP_OFF, LAUNCHER_INTERP_BYTES, "%s", comspec ? comspec : "");
  size_t n = strlen(text);
  // The length is a single byte and leaves out the closing carriage return: "/c ECHO RAN" stores
  // 11, with '\r' at tail offset 11.
  psp[LAUNCHER_TAIL_LEN_OFF] = (uint8_t)n;
  memcpy(psp + LAUNCHER_TAIL_OFF, text, n);
  psp[LAUNCHER_TAIL_OFF + n] = '\r';
  // A null host is stored as length zero, and that is all that marks the host form as absent. The
  // length takes two bytes, low byte first: 300 would be stored as 44, 1.
  size_t h = host ? strlen(host) : 0;
  psp[LAUNCHER_HOST_LEN_OFF] = (uint8_t)h;
  psp[LAUNCHER_HOST_LEN_OFF + 1] = (uint8_t)(h >> 8);
  // No terminator is copied, so the stored length alone bounds the host form. The "" keeps a null
  // pointer out of memcpy even when nothing is copied.
  memcpy(psp + LAUNCHER_HOST_OFF, host ? host : "", h);
}

// One start of the fake. It joins the arena, finds the launcher's block, marks itself active and
// then acts by mode. To have a command run, a mode fills in the tail, sets LAUNCHER_RUN_COMMAND
// and returns 0; the launcher then starts the fake again with the same mode, so such modes must
// tell the two starts apart.
int fake_main() {
  const char* mode = getenv("QVEL_FAKE");
  const char* log = getenv("QVEL_FAKE_LOG");
  std::string m = mode ? mode : "";
  if (!arena_attach() || !drive_map_parse(arena_drive_map())) {
    append(log, "no arena\n");
    return 9;
  }
  ems_machine_attach();
  count_drives();
  launcher_seg = find_launcher();
  if (!launcher_seg) return 8;
  uint8_t* state = launcher_byte(LAUNCHER_STATE_OFF);
  // Read before the byte is overwritten below: LAUNCHER_RUN_COMMAND here means that this start is
  // the resume after a handed-over command.
  uint8_t previous = *state;
  *state = LAUNCHER_ACTIVE;
  // This mode and the next end with the state still LAUNCHER_ACTIVE, one by a signal and one by a
  // plain exit, so neither looks like a regular end.
  if (m == "crash") kill(getpid(), SIGTERM);
  if (m == "active-exit") return 3;
  if (m == "no-host") {
    if (previous == LAUNCHER_RUN_COMMAND) {
      // A nonzero first result byte is the launcher's word that the command was not started.
      append(log, std::string("resumed ") + (launcher_byte(LAUNCHER_RESULT_OFF)[0] ? "not started" : "ran") + "\n");
    } else {
      put_tail("/c echo ran > out.txt", nullptr);
      *state = LAUNCHER_RUN_COMMAND;
      return 0;
    }
  }
  if (m == "handover") {
    if (previous == LAUNCHER_RUN_COMMAND) {
      append(log, "resumed\n");
    } else {
      // The two forms differ in case, so "ran" in out.txt proves that the host form was the one
      // run. The env dump lets the test check what a command inherits.
      put_tail("/c ECHO RAN", "echo ran > out.txt; env > env.txt");
      *state = LAUNCHER_RUN_COMMAND;
      return 0;
    }
  }
  // DOS's current directory gone on the host before the command runs.
  if (m == "dir-gone") {
    if (previous == LAUNCHER_RUN_COMMAND) {
      append(log, std::string("resumed ") + (launcher_byte(LAUNCHER_RESULT_OFF)[0] ? "not started" : "ran") + "\n");
    } else {
      dos_set_drive(1);
      dos_chdir("B:\\SUB");
      char host[PATH_MAX];
      // Removed only after dos_chdir() has made it current, so DOS still names a directory that
      // the host no longer has.
      if (dos_host_path("B:\\SUB", host, sizeof host) == DOS_OK) rmdir(host);
      // The output goes to an absolute path, so the file would turn up whichever directory the
      // command ran in.
      put_tail("/c PWD", "pwd > \"$QVEL_FAKE_LOG.pwd\"");
      *state = LAUNCHER_RUN_COMMAND;
      return 0;
    }
  }
  // A resumed start that ends early, before it reads the state.
  if (m == "resume-fails") {
    append(log, "start\n");
    if (previous != LAUNCHER_RUN_COMMAND) {
      // Appending makes a repeated command visible as a second line in out.txt.
      put_tail("/c ECHO RAN", "echo ran >> out.txt");
      *state = LAUNCHER_RUN_COMMAND;
      return 0;
    }
    // Never loop for ever, even when the launcher does.
    *state = read_file(log).size() > 20 ? (uint8_t)LAUNCHER_IDLE : previous;
    return 1;
  }
  if (m == "cd") {
    dos_set_drive(1);
    dos_chdir("B:\\SUB");
  }
  if (m == "ems-count") {
    alloc_buffers(0);
    if (!ems_init()) {
      append(log, "no ems\n");
      init_state_defaults();
    }
    // The counter is kept as text in the first history entry. Text that is not a number counts as
    // 0, so a fresh state logs 1.
    int n = atoi(state_block->history[0]) + 1;
    snprintf(state_block->history[0], HISTORY_BYTES, "%d", n);
    append(log, std::to_string(n) + "\n");
    // Has to follow the change to the counter, or the next run would not see the new value.
    shutdown_save_state();
  }
  *state = LAUNCHER_IDLE;
  return m == "exit-5" ? 5 : 0;
}

// ---- the tests ---------------------------------------------------------
std::string bin_dir() {
  // readlink() adds no terminator, so one byte is kept free for it; a failed call gives an empty
  // path.
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  exe[n > 0 ? n : 0] = 0;
  std::string s = exe;
  return s.substr(0, s.rfind('/'));
}

// Each test gets its own tree: the launcher and QVL.EXE at the top, a and b as the drives, home as
// the program's directory and run as the runtime directory. Environment variables set in the test
// process reach the launcher too, since command() only adds to what is inherited.
class Launcher : public ::testing::Test {
 protected:
  std::string root, out_file, err_file;
  // command() reads this at each call, so a test changes it before run().
  std::string home = "/home";  // QVEL_HOME below root

  void SetUp() override {
    char path[] = "/tmp/qvel-launcher-XXXXXX";
    // mkdtemp() writes the chosen name into the array itself, which therefore cannot be a constant
    // string.
    root = mkdtemp(path);
    std::string qvl = bin_dir() + "/qvl";
    if (access(qvl.c_str(), X_OK) != 0) GTEST_SKIP() << "qvl is not built";
    ASSERT_EQ(system(("cp '" + qvl + "' '" + root + "/qvl'").c_str()), 0);
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n] = 0;
    ASSERT_EQ(symlink(self, (root + "/QVL.EXE").c_str()), 0);
    // Parents come before children, as mkdir() makes one level only. The runtime directory has to
    // be closed to others, or the launcher turns EMS off.
    for (const char* d : {"/a", "/b", "/b/sub", "/home", "/run"}) mkdir((root + d).c_str(), 0700);
    out_file = root + "/stdout";
    err_file = root + "/stderr";
  }
  void TearDown() override {
    // A full root is 25 characters long; the length check keeps an empty or cut-off path away from
    // rm -rf.
    if (root.size() > 15) system(("rm -rf '" + root + "'").c_str());
  }

  std::string command(const std::string& mode, const std::string& args) {
    // With exec the shell is replaced, so the process waited for is the launcher itself. Its error
    // output goes to a file, apart from what the terminal receives.
    return "cd '" + root + "/a' && exec env QVEL_FAKE=" + mode + " QVEL_FAKE_LOG='" + root +
           "/log' QVEL_HOME='" + root + home + "' QVEL_RUNTIME='" + root + "/run' QVEL_DRIVES='A=" + root +
           "/a;B=" + root + "/b' '" + root + "/qvl' " + args + " 2>'" + err_file + "'";
  }
  // qvl on a terminal of its own (a pseudo-terminal), as a user starts it.
  int run(const std::string& mode, const std::string& args = "") {
    std::string cmd = command(mode, args);
    int master;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return -1;
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", cmd.c_str(), (char*)nullptr);
      _exit(127);
    }
    // The output is drained before waitpid(), since a child facing a full terminal buffer would
    // block and never end. On Linux the read fails once the last user of the terminal side is
    // gone, and that ends the loop.
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    std::ofstream(out_file, std::ios::binary) << out;
    // Death by a signal is reported the way a shell does it: SIGTERM gives 128 + 15 = 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  }
  // qvl with its input and output redirected away from any terminal.
  int run_redirected(const std::string& mode, const std::string& args = "") {
    int status = system((command(mode, args) + " >'" + out_file + "' </dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string log() { return read_file(root + "/log"); }
};

struct EndRow {
  const char* mode;
  int status;
  const char* stderr_has;
};

TEST_F(Launcher, EndsWithQvlExesStatusOrSaysWhatHappened) {
  const EndRow rows[] = {
      {"exit-0", 0, ""},
      {"exit-5", 5, ""},
      {"crash", 128 + SIGTERM, "signal 15"},
      {"active-exit", 3, "ended while running (exit status 3)"},
  };
  for (const EndRow& row : rows) {
    SCOPED_TRACE(row.mode);
    EXPECT_EQ(run(row.mode), row.status);
    // An empty expected text is found at position 0, so those rows check the status alone.
    EXPECT_NE(read_file(err_file).find(row.stderr_has), std::string::npos) << read_file(err_file);
  }
}

// The child's exec failing is told with its reason, never taken for a
// QVL.EXE that ran.
TEST_F(Launcher, AQvlExeThatCannotBeStartedIsSaidWithItsReason) {
  struct Row {
    const char* what;
    mode_t mode;  // 0: no file at all
    const char* reason;
  };
  const Row rows[] = {
      {"not executable", 0644, "Permission denied"},
      {"missing", 0, "No such file or directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The link has to go before the file is written, because the stream would follow it and write
    // to the test binary itself.
    unlink((root + "/QVL.EXE").c_str());
    if (row.mode) {
      std::ofstream(root + "/QVL.EXE") << "#!/bin/sh\n";
      chmod((root + "/QVL.EXE").c_str(), row.mode);
    }
    EXPECT_EQ(run("exit-0"), 1);
    EXPECT_NE(read_file(err_file).find(std::string("cannot start QVL.EXE: ") + row.reason), std::string::npos)
        << read_file(err_file);
    EXPECT_EQ(log(), "");
  }
}

TEST_F(Launcher, RunsTheHandedCommandInDosCurrentDirectoryThenResumes) {
  EXPECT_EQ(run("handover"), 0);
  EXPECT_EQ(read_file(root + "/a/out.txt"), "ran\n");
  EXPECT_EQ(log(), "resumed\n");
  std::string env = read_file(root + "/a/env.txt");
  EXPECT_EQ(env.find(ARENA_FD_ENV), std::string::npos) << "a command never gets the arena";
  EXPECT_EQ(env.find(EMS_FD_ENV), std::string::npos);
  // The leading newline ties the match to a whole variable name, so a name that merely ends in
  // PATH or COMSPEC does not count.
  EXPECT_NE(env.find("\nCOMSPEC=/bin/sh\n"), std::string::npos) << env;
  EXPECT_NE(env.find("\nPATH=" + root + ":"), std::string::npos) << "our own directory first: " << env;
}

// The DOS tail alone is never run: only the host form QVL.EXE made runs.
TEST_F(Launcher, ATailWithoutItsHostFormIsNotRunAndTheResumeIsTold) {
  EXPECT_EQ(run("no-host"), 0);
  EXPECT_NE(access((root + "/a/out.txt").c_str(), F_OK), 0);
  EXPECT_EQ(log(), "resumed not started\n");
}

// A command never runs in some other directory than the one it was given.
TEST_F(Launcher, ACommandWhoseDirectoryIsGoneIsNotRunAndTheResumeIsTold) {
  EXPECT_EQ(run("dir-gone"), 0);
  EXPECT_NE(access((root + "/log.pwd").c_str(), F_OK), 0) << read_file(root + "/log.pwd");
  EXPECT_EQ(log(), "resumed not started\n");
}

TEST_F(Launcher, AResumeThatEndsEarlyIsNotRestartedNorItsCommandRepeated) {
  EXPECT_EQ(run("resume-fails"), 1);
  // One first start and one resume, no third. The status 1 above is the resume's own.
  EXPECT_EQ(log(), "start\nstart\n");
  EXPECT_EQ(read_file(root + "/a/out.txt"), "ran\n");
  EXPECT_NE(read_file(err_file).find("not restarted"), std::string::npos) << read_file(err_file);
}

TEST_F(Launcher, CwdFileGetsTheFinalHostDirectory) {
  EXPECT_EQ(run("cd", "--cwd-file '" + root + "/cwd'"), 0);
  // The DOS name B:\SUB comes back as the host's lower-case path, with no newline after it.
  EXPECT_EQ(read_file(root + "/cwd"), root + "/b/sub");
}

// The shell function would cd nowhere: the failure is the status too.
TEST_F(Launcher, ACwdFileThatCannotBeWrittenEndsNonZero) {
  // The fake itself ends with 0 here, so a nonzero status can only come from the launcher.
  EXPECT_NE(run("cd", "--cwd-file '" + root + "/missing/dir/cwd'"), 0);
  EXPECT_NE(read_file(err_file).find("missing/dir/cwd"), std::string::npos) << read_file(err_file);
}

TEST_F(Launcher, SettingsCarryFromOneRunToTheNext) {
  EXPECT_EQ(run("ems-count"), 0);
  EXPECT_EQ(run("ems-count"), 0);
  EXPECT_EQ(log(), "1\n2\n");
  struct stat st;
  ASSERT_EQ(stat((root + "/run/" + EMS_STATE_FILE).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // ls -A lists hidden names too, so a leftover temporary file would also make the comparison
  // fail.
  EXPECT_EQ(system(("test \"$(ls -A '" + root + "/run')\" = " + EMS_STATE_FILE).c_str()), 0)
      << "the runtime directory holds the published page alone";
}

TEST_F(Launcher, WithoutEmsPagesEveryStartIsFresh) {
  setenv("QVEL_EMS_PAGES", "0", 1);
  EXPECT_EQ(run("ems-count"), 0);
  EXPECT_EQ(run("ems-count"), 0);
  unsetenv("QVEL_EMS_PAGES");
  EXPECT_EQ(log(), "no ems\n1\nno ems\n1\n");
}

// A new user's directory is made private with the default definitions;
// a directory that exists is the user's and gets nothing written.
TEST_F(Launcher, ANewProgramDirectoryGetsTheDefaultDefinitions) {
  // The parent is missing as well, so both levels have to be made.
  home = "/new/qvel";
  EXPECT_EQ(run("exit-0"), 0);
  struct stat st;
  ASSERT_EQ(stat((root + home).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((root + home + "/QVEL.DEF").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string def = read_file(root + home + "/QVEL.DEF");
  EXPECT_EQ(def.rfind("QVEL.DEF", 0), 0u);
  EXPECT_NE(def.find("\r\n*S\r\n"), std::string::npos) << "DOS text with a settings section";
  EXPECT_NE(def.find("\r\n*E\r\n"), std::string::npos);
  EXPECT_EQ(def.find("\xEF\xBC"), std::string::npos) << "Shift JIS, not UTF-8";

  unlink((root + home + "/QVEL.DEF").c_str());
  // Another file keeps the directory from being empty; an empty one would count as new and get the
  // definitions again.
  std::ofstream(root + home + "/notes.txt") << "mine";
  EXPECT_EQ(run("exit-0"), 0);
  EXPECT_NE(access((root + home + "/QVEL.DEF").c_str(), F_OK), 0);
}

// A QVEL_HOME made ready for the program but left empty is new as well.
TEST_F(Launcher, AnEmptyProgramDirectoryGetsTheDefaultDefinitions) {
  EXPECT_EQ(run("exit-0"), 0);
  EXPECT_EQ(access((root + home + "/QVEL.DEF").c_str(), F_OK), 0);
}

// A refused start leaves no trace: not even the program's directory.
TEST_F(Launcher, AStartOffATerminalIsRefusedBeforeAnythingIsMade) {
  home = "/new/qvel";
  EXPECT_EQ(run_redirected("exit-0"), 1);
  EXPECT_NE(read_file(err_file).find("端末で起動してください"), std::string::npos) << read_file(err_file);
  EXPECT_NE(access((root + "/new").c_str(), F_OK), 0);
  EXPECT_EQ(log(), "");
}

TEST_F(Launcher, EmsPagesOutsideTheRangeAreRefused) {
  // In turn: no number, a negative one, one too large, trailing text and a leading blank.
  for (const char* value : {"abc", "-5", "4096", "12x", " 7"}) {
    SCOPED_TRACE(value);
    setenv("QVEL_EMS_PAGES", value, 1);
    EXPECT_EQ(run("ems-count"), 1);
    EXPECT_NE(read_file(err_file).find("QVEL_EMS_PAGES"), std::string::npos) << read_file(err_file);
  }
  EXPECT_EQ(log(), "") << "nothing started";
  setenv("QVEL_EMS_PAGES", "2048", 1);
  EXPECT_EQ(run("ems-count"), 0);
  unsetenv("QVEL_EMS_PAGES");
  EXPECT_EQ(log(), "1\n");
}

TEST_F(Launcher, OptionsAnswerWithoutStartingAnything) {
  // The fake would end with 5 in this mode, so 0 or 2 shows that the launcher answered by itself.
  EXPECT_EQ(run("exit-5", "--version"), 0);
  EXPECT_NE(read_file(out_file).find("qvl 1.06"), std::string::npos);
  EXPECT_EQ(run("exit-5", "--help"), 0);
  EXPECT_NE(read_file(out_file).find("--cwd-file"), std::string::npos);
  EXPECT_EQ(run("exit-5", "--frobnicate"), 2);
  EXPECT_NE(read_file(err_file).find("unknown option"), std::string::npos);
  // The last form puts the option after an ordinary argument, where its file name is missing just
  // the same.
  for (const char* args : {"--cwd-file", "--cwd-file=", "ab --cwd-file"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(run("exit-5", args), 2);
    EXPECT_NE(read_file(err_file).find("--cwd-file needs a file name"), std::string::npos) << read_file(err_file);
  }
  EXPECT_EQ(log(), "");
}

TEST_F(Launcher, RefusesARuntimeDirectoryOthersCanEnter) {
  chmod((root + "/run").c_str(), 0755);
  // The start still succeeds; only the kept state is given up, so the count begins at 1.
  EXPECT_EQ(run("ems-count"), 0);
  EXPECT_EQ(log(), "no ems\n1\n");
  EXPECT_NE(read_file(err_file).find("EMS off"), std::string::npos);
}

}  // namespace

// The same binary is both the test runner and the fake, told apart by the last part of argv[0].
// The check comes before GoogleTest is set up, so a fake start never runs tests.
int main(int argc, char** argv) {
  const char* name = strrchr(argv[0], '/');
  if (strcmp(name ? name + 1 : argv[0], "QVL.EXE") == 0) return fake_main();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
