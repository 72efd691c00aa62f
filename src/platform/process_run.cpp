// process_run: apart from the rest of process.h because it hands the
// console over, and the launcher, which has no console, links the rest.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console.h"
#include "platform/process.h"

int process_run(const ChildCommand& command, const char* host_dir, int console, int* status) {
  *status = 0;
  if (command.argv.empty()) {
    *status = ENOENT;
    return PROCESS_NOT_STARTED;
  }
  // The child says through this pipe why its exec failed; a successful
  // exec closes it unsaid.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *status = errno;
    return PROCESS_NOT_STARTED;
  }
  std::vector<char*> argv;
  for (const std::string& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  struct sigaction ignore, old_int, old_quit;
  memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (console) console_before_child();
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);  // the filer ignores it; the command must not
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int err = 0;
    if (host_dir && chdir(host_dir) != 0) err = errno;
    if (!err) {
      for (const std::string& e : command.env) putenv(const_cast<char*>(e.c_str()));
      execv(argv[0], argv.data());
      err = errno;
    }
    if (write(report[1], &err, sizeof err) < 0) {}
    _exit(127);
  }
  int result = PROCESS_RAN;
  if (pid < 0) {
    *status = errno;
    result = PROCESS_NOT_STARTED;
  }
  close(report[1]);
  if (pid > 0) {
    int err = 0;
    ssize_t n;
    while ((n = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {}
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
    if (n == (ssize_t)sizeof err) {
      *status = err ? err : ENOEXEC;
      result = PROCESS_NOT_STARTED;
    } else {
      *status = st;
    }
  }
  close(report[0]);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  if (console) console_after_child();
  return result;
}

