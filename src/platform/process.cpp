#include "platform/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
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
