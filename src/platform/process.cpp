#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

int executable(const std::string& path) {
  struct stat st;
  return path.size() > 1 && path[0] == '/' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string user_shell() {
  const char* shell = getenv("SHELL");
  if (shell && executable(shell)) return shell;
  return "/bin/sh";
}

// user_shell() is executable already: only its name matters.
bool is_bash(const std::string& shell) { return base_name(shell) == "bash"; }

}  // namespace

int process_find_interpreter(std::string* out) {
  const char* comspec = getenv("COMSPEC");
  if (comspec && executable(comspec)) {
    *out = comspec;
    return 1;
  }
  const char* path = getenv("PATH");
  if (!path) return 0;
  std::string all = path;
  for (size_t start = 0; start <= all.size();) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string dir = all.substr(start, end - start);
    // Relative entries (and the empty one) would search the current directory.
    if (!dir.empty() && dir[0] == '/' && executable(dir + "/COMMAND.COM")) {
      *out = dir + "/COMMAND.COM";
      return 1;
    }
    start = end + 1;
  }
  return 0;
}

std::string process_own_dir() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "/";
  exe[n] = 0;
  char* slash = strrchr(exe, '/');
  if (slash) *slash = 0;
  return exe[0] ? exe : "/";
}

std::string process_program_dir() {
  std::string own = process_own_dir();
  char lib[PATH_MAX];
  if (realpath((own + "/../" + PROCESS_PRIVATE_DIR).c_str(), lib) && executable(std::string(lib) + "/QVL.EXE"))
    return lib;
  return own;
}

int process_shell_has_f10() { return is_bash(user_shell()); }

ChildCommand process_command(const std::string& interpreter, const char* host_command) {
  ChildCommand c;
  if (host_command) {
    c.argv = {interpreter, "-c", host_command};
    return c;
  }
  std::string shell = user_shell();
  if (is_bash(shell)) {
    std::string rc = process_program_dir() + "/qvel-shell/bashrc";
    struct stat st;
    if (stat(rc.c_str(), &st) == 0) {
      c.argv = {shell, "--rcfile", rc, "-i"};
      return c;
    }
  }
  c.argv = {shell, "-i"};
  return c;
}

uint32_t process_wall_seconds() { return (uint32_t)time(nullptr); }

uint32_t process_run_seconds() {
  timespec t;
  if (clock_gettime(CLOCK_BOOTTIME, &t) != 0) clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint32_t)t.tv_sec;
}

void process_adopt_orphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

int process_terminal_hung_up() {
  termios t;
  return tcgetattr(0, &t) != 0 && errno == EIO;
}

namespace {

// The jobs left at a plain end of their shell (no hang-up then): left on
// purpose, as after any shell, so a later hang-up is not theirs.
constexpr int kKeptJobs = 64;
pid_t kept_jobs[kKeptJobs];
int kept_count = 0;

bool kept(pid_t pid) {
  for (int i = 0; i < kept_count; i++)
    if (kept_jobs[i] == pid) return true;
  return false;
}

// Our children as the kernel lists them (it needs CONFIG_PROC_CHILDREN;
// without it none).  Called only when the adopted ones are all there are.
int adopted(pid_t* out, int room) {
  char path[64];
  snprintf(path, sizeof path, "/proc/self/task/%d/children", (int)getpid());
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::string kids;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) kids.append(buf, (size_t)n);
  close(fd);
  int count = 0;
  for (size_t at = 0; at < kids.size() && count < room;) {
    const pid_t kid = (pid_t)strtol(kids.c_str() + at, nullptr, 10);
    const size_t next = kids.find(' ', at);
    at = next == std::string::npos ? kids.size() : next + 1;
    if (kid > 0) out[count++] = kid;
  }
  return count;
}

}  // namespace

void process_hang_up_orphans() {
  pid_t kids[1024];
  const int count = adopted(kids, 1024);
  const pid_t session = getsid(0), own_group = getpgrp();
  for (int i = 0; i < count; i++) {
    const pid_t kid = kids[i];
    // Only the terminal's jobs: a daemon started from the shell has a
    // session of its own.
    if (kept(kid) || getsid(kid) != session) continue;
    const pid_t group = getpgid(kid);
    // A job of its own: the whole pipeline hears it, as from its shell.
    const pid_t target = group == kid && group != own_group ? -group : kid;
    kill(target, SIGHUP);
    kill(target, SIGCONT);
  }
}

void process_keep_orphans() {
  pid_t kids[kKeptJobs];
  const int count = adopted(kids, kKeptJobs);
  for (int i = 0; i < count && kept_count < kKeptJobs; i++)
    if (!kept(kids[i])) kept_jobs[kept_count++] = kids[i];
}

void process_reap_orphans() {
  int status;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    // Its id may come again for another.
    for (int i = 0; i < kept_count; i++)
      if (kept_jobs[i] == pid) kept_jobs[i--] = kept_jobs[--kept_count];
  }
}
