// qvl: the resident launcher.  It makes the emulated DOS (the arena and
// the EMS machine), runs QVL.EXE from its program directory, runs the command
// QVL.EXE hands over and starts it again, and ends with its exit status.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ems/ems.h"
#include "platform/arena.h"
#include "platform/dos.h"
#include "commands/default_definitions.h"
#include "platform/drives.h"
#include "platform/ems.h"
#include "platform/process.h"
#include "platform/sjis.h"
#include "startup/launcher_protocol.h"
#include "startup/state.h"

namespace {

constexpr char VERSION[] = "qvl 1.06";

termios saved_tios;
bool have_tios = false;
const char* cwd_file = nullptr;
std::vector<std::string> drive_args;
// The child running now, and the end signal (SIGTERM, SIGHUP) passed on
// to it: a closing terminal window or a logout ends QVL.EXE, which puts
// the terminal back, and then the launcher.
volatile sig_atomic_t child_pid = 0;
volatile sig_atomic_t end_signal = 0;

void pass_on_signal(int sig) {
  end_signal = sig;
  if (child_pid > 0) kill((pid_t)child_pid, sig);
}

void catch_end_signals() {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = pass_on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

void usage(FILE* out) {
  fprintf(out,
          "usage: qvl [--cwd-file FILE] [DRIVES...]\n"
          "Starts the Qvel filer on the current directory.\n"
          "  DRIVES          up to two drive letters for the left and right pane (e.g. ac)\n"
          "  --cwd-file FILE on exit, write the host path of DOS's current directory\n"
          "                  to FILE, for a shell function to cd into\n"
          "  --help          this text\n"
          "  --version       the version\n"
          "Environment: QVEL_HOME, QVEL_DRIVES, QVEL_EMS_PAGES, QVEL_RUNTIME (see qvl(1)).\n");
}

uint8_t* prefix(int offset) { return far_ptr(ARENA_LAUNCHER_PSP, (uint16_t)offset); }

// Gives the terminal back after QVL.EXE died without doing it itself.
void restore_terminal() {
  if (have_tios) tcsetattr(0, TCSANOW, &saved_tios);
  if (isatty(1)) {
    static const char reset[] = "\x1b[<u\x1b[0m\x1b[?1049l\x1b[?25h\x1b[?1l\x1b>\r\n";
    if (write(1, reset, sizeof reset - 1) < 0) {}
  }
}

// The child is started by vfork: the launcher's memory is not copied for
// a child that only sets itself up and execs, which is most of what a
// start costs a busy machine.  Everything the child needs is made before;
// in the child only system calls (no allocation, no stdio).  Signals stay
// blocked across it, so the launcher's handlers never run in the child.
// The child's wait status, or -1 with errno when it could not be started
// (fork, the directory, exec: the child writes which into our memory,
// which it shares, before it ends; we go on only after its exec or end).
int run_child(const std::vector<std::string>& args, const char* dir, int share_arena) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back((char*)a.c_str());
  argv.push_back(nullptr);
  volatile int child_error = 0;
  pid_t parent = getpid();
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  // The arena's descriptors are open across the exec of QVL.EXE alone.
  if (share_arena) arena_share_with_children(1);
  pid_t pid = vfork();
  if (pid == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (share_arena) {
      // QVL.EXE outliving a launcher killed outright (SIGKILL) would keep
      // the terminal: it gets a hang-up, which it answers by giving the
      // terminal back.  A launcher gone before this was set is seen here.
      prctl(PR_SET_PDEATHSIG, SIGHUP);
      if (getppid() != parent) _exit(1);
    }
    int err = 0;
    if (dir && chdir(dir) != 0) err = errno;
    if (!err) {
      execv(argv[0], argv.data());
      err = errno;
    }
    child_error = err ? err : ENOEXEC;
    _exit(127);
  }
  int fork_errno = errno;
  if (share_arena) arena_share_with_children(0);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) {
    errno = fork_errno;
    return -1;
  }
  child_pid = pid;
  if (end_signal) kill(pid, end_signal);
  int err = child_error;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) {
      child_pid = 0;
      return -1;
    }
  child_pid = 0;
  if (err) {
    errno = err;
    return -1;
  }
  return status;
}

// The host directory of DOS's current directory.
std::string host_cwd() {
  char dos[DOS_PATH_MAX], cwd[DOS_CWD_MAX + 1] = "", host[PATH_MAX];
  int drive = dos_get_drive();
  dos_getcwd(drive, cwd);
  snprintf(dos, sizeof dos, "%c:\\%s", 'A' + drive, cwd);
  if (dos_host_path(dos, host, sizeof host) != DOS_OK) return "";
  return host;
}

// The hand-over: the interpreter QVL.EXE named with the tail "/c command"
// runs the host form of the command QVL.EXE put beside the tail; a lone
// carriage return opens the user's shell.  Both in DOS's current
// directory, with the terminal mode the launcher found at its start.
void run_handed_command() {
  int length = *prefix(LAUNCHER_TAIL_LEN_OFF);
  if (length > LAUNCHER_TAIL_BYTES - 1) length = LAUNCHER_TAIL_BYTES - 1;
  std::string tail((const char*)prefix(LAUNCHER_TAIL_OFF), length);
  size_t start = tail.find_first_not_of(' ');
  tail = start == std::string::npos ? "" : tail.substr(start);
  const char* interp = (const char*)prefix(LAUNCHER_INTERP_OFF);
  std::string interpreter(interp, strnlen(interp, LAUNCHER_INTERP_BYTES));
  int host_length = prefix(LAUNCHER_HOST_LEN_OFF)[0] | prefix(LAUNCHER_HOST_LEN_OFF)[1] << 8;
  if (host_length > LAUNCHER_HOST_BYTES) host_length = 0;
  std::string host((const char*)prefix(LAUNCHER_HOST_OFF), host_length);
  prefix(LAUNCHER_HOST_LEN_OFF)[0] = prefix(LAUNCHER_HOST_LEN_OFF)[1] = 0;
  bool command = tail.size() >= 2 && tail[0] == '/' && (tail[1] == 'c' || tail[1] == 'C');
  *prefix(LAUNCHER_RESULT_OFF) = 1;
  // A tail without its host form came from nowhere we know: never guess.
  if (command && host.empty()) {
    fprintf(stderr, "qvl: the handed command came without its host form; not run.\r\n");
    return;
  }
  if (interpreter.empty() || interpreter[0] != '/' || access(interpreter.c_str(), X_OK) != 0) {
    fprintf(stderr, "qvl: cannot run the interpreter %s\r\n", interpreter.c_str());
    return;
  }
  ChildCommand child = process_command(interpreter, command ? host.c_str() : nullptr);
  // Never in some other directory than DOS's current one.
  std::string dir = host_cwd();
  if (dir.empty()) {
    fprintf(stderr, "qvl: the current directory is gone; the command was not run.\r\n");
    return;
  }
  if (have_tios) tcsetattr(0, TCSANOW, &saved_tios);
  if (run_child(child.argv, dir.c_str(), 0) >= 0)
    *prefix(LAUNCHER_RESULT_OFF) = 0;
  else
    fprintf(stderr, "qvl: cannot run %s in %s: %s\r\n", interpreter.c_str(), dir.c_str(), strerror(errno));
}

// What QVL.EXE and its commands find in their environment: the
// interpreter as COMSPEC, and our program directory (vz, lha) first on
// PATH, so that a command never finds them elsewhere.  `own`: our program
// directory.
void set_child_environment(const std::string& own) {
  setenv("COMSPEC", "/bin/sh", 1);
  const char* old = getenv("PATH");
  std::string path = old && *old ? old : "/usr/local/bin:/usr/bin:/bin";
  // Only an absolute directory: "." would put the current one first.
  if (own[0] == '/' && own.find(':') == std::string::npos) path = own + ":" + path;
  setenv("PATH", path.c_str(), 1);
}

// 1 when the whole path is in the file.
int write_cwd_file() {
  std::string dir = host_cwd();
  int f = open(cwd_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (f < 0) {
    fprintf(stderr, "qvl: %s: %s\n", cwd_file, strerror(errno));
    return 0;
  }
  ssize_t n = write(f, dir.data(), dir.size());
  int ok = n == (ssize_t)dir.size();
  if (!ok) fprintf(stderr, "qvl: %s: %s\n", cwd_file, n < 0 ? strerror(errno) : "short write");
  if (close(f) != 0 && ok) {
    fprintf(stderr, "qvl: %s: %s\n", cwd_file, strerror(errno));
    ok = 0;
  }
  return ok;
}

int parse_args(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
      usage(stdout);
      exit(0);
    }
    if (!strcmp(a, "--version")) {
      printf("%s\n", VERSION);
      exit(0);
    }
    if (!strcmp(a, "--cwd-file") || !strncmp(a, "--cwd-file=", 11)) {
      const char* file = a[10] == '=' ? a + 11 : i + 1 < argc ? argv[++i] : "";
      if (!*file) {
        fprintf(stderr, "qvl: --cwd-file needs a file name\n");
        usage(stderr);
        return 0;
      }
      cwd_file = file;
    } else if (a[0] == '-' && a[1] == '-') {
      fprintf(stderr, "qvl: unknown option %s\n", a);
      usage(stderr);
      return 0;
    } else {
      drive_args.push_back(a);
    }
  }
  return 1;
}

// What would refuse the start, looked at before anything is created
// (the terminal mode of standard input is read already: it is one).
int start_possible() {
  if (!have_tios || !isatty(1)) {
    fprintf(stderr, "qvl: 端末で起動してください (stdin/stdout is not a terminal)\n");
    return 0;
  }
  if (ems_pages_from_env() < 0) {
    fprintf(stderr, "qvl: QVEL_EMS_PAGES=%s: give a number of EMS pages from 0 to %d (0: no EMS)\n",
            getenv("QVEL_EMS_PAGES"), EMS_MAX_PAGES);
    return 0;
  }
  return 1;
}

int setup_machine() {
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) strcpy(cwd, "/");
  if (!drive_map_load(cwd)) {
    fprintf(stderr, "qvl: %s\n", drive_map_error());
    return 0;
  }
  // A new user's directory starts with the default definitions.
  if (drive_program_dir_created()) write_default_definitions(drive_host_root(drive_program_drive()));
  if (!arena_create()) {
    fprintf(stderr, "qvl: cannot make the DOS memory: %s\n", strerror(errno));
    return 0;
  }
  dos_set_start_directory(cwd);
  launcher_prefix_init(prefix(0));
  std::string why;
  int pages = ems_pages_from_env();
  if (pages && !ems_machine_create(pages, EMS_HANDLE_NAME, &why) && !why.empty())
    fprintf(stderr, "qvl: EMS off: %s\n", why.c_str());
  return 1;
}

// What happened to a QVL.EXE that ended while it said it was running, or
// that failed to come back after a hand-over.
int report_abnormal(int status, uint8_t state) {
  *prefix(LAUNCHER_STATE_OFF) = LAUNCHER_IDLE;
  restore_terminal();
  if (state == LAUNCHER_RUN_COMMAND && WIFEXITED(status)) {
    fprintf(stderr, "qvl: QVL.EXE could not resume (exit status %d); not restarted.\n",
            WEXITSTATUS(status));
    return WEXITSTATUS(status);
  }
  if (WIFSIGNALED(status)) {
    fprintf(stderr, "qvl: QVL.EXE was stopped by signal %d (%s); not restarted.\n",
            WTERMSIG(status), strsignal(WTERMSIG(status)));
    return 128 + WTERMSIG(status);
  }
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  fprintf(stderr, "qvl: QVL.EXE ended while running (exit status %d); not restarted.\n", code);
  return code ? code : 1;
}

// After an end signal passed on: the terminal back, then the launcher
// ends by the same signal, as it would have without QVL.EXE.
[[noreturn]] void end_by_signal(int sig) {
  *prefix(LAUNCHER_STATE_OFF) = LAUNCHER_IDLE;
  if (sig == SIGHUP) process_hang_up_orphans();
  restore_terminal();
  ems_machine_close();
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

// No child of ours runs now: what the last one left that has ended is
// reaped, and the rest hears a hang-up that happened meanwhile; without
// one it was left on purpose.
void after_children() {
  process_reap_orphans();
  if (end_signal == SIGHUP || process_terminal_hung_up()) process_hang_up_orphans();
  else process_keep_orphans();
}

}  // namespace

int main(int argc, char** argv) {
  if (!parse_args(argc, argv)) return 2;
  have_tios = tcgetattr(0, &saved_tios) == 0;
  if (!start_possible()) return 1;
  catch_end_signals();
  process_adopt_orphans();
  if (!setup_machine()) return 1;
  // Looked up once: it resolves every component of our own path.
  const std::string own = process_program_dir();
  set_child_environment(own);
  // The terminal's signal keys belong to QVL.EXE while it runs.
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  std::vector<std::string> args = {own + "/QVL.EXE"};
  for (auto& a : drive_args) args.push_back(a);
  for (;;) {
    int status = run_child(args, nullptr, 1);
    int start_error = errno;  // what the reaping below would overwrite
    // The jobs of a shell QVL.EXE ran itself, if the terminal went meanwhile.
    after_children();
    if (status < 0) {
      fprintf(stderr, "qvl: cannot start QVL.EXE: %s\n", strerror(start_error));
      return 1;
    }
    if (end_signal) end_by_signal(end_signal);
    uint8_t state = *prefix(LAUNCHER_STATE_OFF);
    if (WIFSIGNALED(status) || state == LAUNCHER_ACTIVE) return report_abnormal(status, state);
    // A hand-over ends with 0.  Anything else left the state unread (an
    // early end of the resumed QVL.EXE): running the command again would
    // repeat it for ever.
    if (state == LAUNCHER_RUN_COMMAND && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
      return report_abnormal(status, state);
    if (state == LAUNCHER_RUN_COMMAND) {
      run_handed_command();
      after_children();
      if (end_signal) end_by_signal(end_signal);
      continue;
    }
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    if (code == 0) {
      ems_machine_publish(EMS_HANDLE_NAME, STATE_VERSION_TAG);
      if (cwd_file && !write_cwd_file()) code = 1;
    }
    ems_machine_close();
    return code;
  }
}
