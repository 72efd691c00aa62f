// End-to-end harness: a private tmux server (its own socket, no user
// configuration) with one 80x25 UTF-8 pane running a command.  Only this
// server is ever killed.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class Tmux {
 public:
  explicit Tmux(int cols = 80, int rows = 25) : cols_(cols), rows_(rows) {
    static int serial = 0;
    socket_ = "qvl-e2e-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
  }
  ~Tmux() {
    if (started_) run({"kill-server"});
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Starts `command` (run by sh) in a new detached session; the pane stays
  // after the command ends so that its last screen can be read.
  bool start(const std::string& command) {
    std::string cmd = "LANG=C.UTF-8 LC_ALL=C.UTF-8; export LANG LC_ALL; " + command;
    int rc = run({"new-session", "-d", "-s", "e2e", "-x", std::to_string(cols_), "-y", std::to_string(rows_),
                  "sh", "-c", cmd});
    started_ = true;
    if (rc != 0) return false;
    run({"set-option", "-t", "e2e", "remain-on-exit", "on"});
    return true;
  }

  // Keys in tmux's names ("Escape", "Up", "F1", "C-s") or literal text.
  void keys(const std::string& names) { run({"send-keys", "-t", "e2e", names}); }
  void text(const std::string& literal) { run({"send-keys", "-t", "e2e", "-l", literal}); }

  void resize(int cols, int rows) {
    run({"resize-window", "-t", "e2e", "-x", std::to_string(cols), "-y", std::to_string(rows)});
  }

  std::string screen() {
    std::string out;
    run({"capture-pane", "-p", "-t", "e2e"}, &out);
    return out;
  }
  std::string line(int y) {
    std::string s = screen();
    size_t pos = 0;
    for (int i = 0; i < y && pos != std::string::npos; i++) {
      pos = s.find('\n', pos);
      if (pos != std::string::npos) pos++;
    }
    if (pos == std::string::npos) return std::string();
    size_t end = s.find('\n', pos);
    return s.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
  }

  // Waits until the pane shows `text`; false after the timeout.
  // Generous: under a loaded machine or the sanitizers a start takes long;
  // a test that passes never waits for it.
  bool wait_for(const std::string& text, int timeout_ms = 15000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (screen().find(text) != std::string::npos) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }

  // Waits until `text` is gone from the pane.
  bool wait_gone(const std::string& text, int timeout_ms = 15000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (screen().find(text) == std::string::npos) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }

  // A format of the pane ("#{alternate_on}", "#{pane_tty}"), without the
  // line end.
  std::string format(const std::string& fmt) {
    std::string out;
    run({"display-message", "-p", "-t", "e2e", fmt}, &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // The pane's process id (0 once it ended).
  int pane_pid() {
    std::string out;
    run({"display-message", "-p", "-t", "e2e", "#{?pane_dead,0,#{pane_pid}}"}, &out);
    return atoi(out.c_str());
  }

 private:
  int run(std::initializer_list<std::string> args, std::string* out = nullptr) {
    std::vector<std::string> argv = {"tmux", "-u", "-L", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args);
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    // The first command starts the server, which keeps the descriptors it
    // was given: only /dev/null, so that no reader waits for it to end.
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (out) posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    else posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    std::vector<std::string> env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "PATH=/usr/local/bin:/usr/bin:/bin"};
    for (char** e = environ; *e; e++) {
      std::string v = *e;
      if (v.rfind("HOME=", 0) == 0 || v.rfind("TMPDIR=", 0) == 0) env.push_back(v);
    }
    std::vector<char*> cenv;
    for (std::string& v : env) cenv.push_back(v.data());
    cenv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, "tmux", &fa, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
      if (out) out->append(buf, static_cast<size_t>(n));
    close(fds[0]);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string socket_;
  int cols_, rows_;
  bool started_ = false;
};
