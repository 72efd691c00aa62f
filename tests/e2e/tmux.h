// End-to-end harness: a private tmux server (its own socket, no user
// configuration) with one 80x25 UTF-8 pane running a command.  Only this
// server is ever killed.
//
// The program keeps only the newest of the keys waiting for it, and its
// dialogs drop keys typed ahead of them: a key sent before the one before
// it was taken may be lost.  So every key goes through press() or type(),
// which wait for the change that key must make on the screen before the
// next one is sent; nothing here sleeps a fixed time.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class Tmux;

// What a key must change on the screen: a description for the failure
// message and the test of the screen that holds once it has.
struct Change {
  std::string what;
  std::function<bool(Tmux&)> seen;
};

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

  // Keys in tmux's names ("Escape", "Up", "F1", "C-s") or literal text,
  // sent without waiting: for a key whose effect is the end of the
  // program or whose change the test waits for itself.
  void keys(const std::string& names) { run({"send-keys", "-t", "e2e", names}); }
  void text(const std::string& literal) { run({"send-keys", "-t", "e2e", "-l", literal}); }

  // Sends a key (tmux's name) and waits until the screen shows `change`.
  // False when the change already held before the key (its coming would
  // not show that the key was taken) or never came; why() tells which.
  // A lone ESC is known only after the decoder's timeout, and what it
  // changes is drawn only then: waiting for it also keeps the next key
  // from reading as one sequence with it.
  bool press(const std::string& key, const Change& change, int timeout_ms = kWaitMs) {
    return send_and_wait(key, false, change, timeout_ms);
  }
  bool press(const std::string& key, const std::string& shown, int timeout_ms = kWaitMs);
  // The same for literal text (typed characters, an input method's word).
  bool type(const std::string& literal, const Change& change, int timeout_ms = kWaitMs) {
    return send_and_wait(literal, true, change, timeout_ms);
  }
  bool type(const std::string& literal, const std::string& shown, int timeout_ms = kWaitMs);
  // The failure of the last press() or type(), with the screen.
  const std::string& why() const { return why_; }

  void resize(int cols, int rows) {
    run({"resize-window", "-t", "e2e", "-x", std::to_string(cols), "-y", std::to_string(rows)});
  }

  // Every byte the pane's program sends to the terminal from now on is
  // appended to `path` (empty: stop).
  void pipe_output(const std::string& path) {
    if (path.empty()) run({"pipe-pane", "-t", "e2e"});
    else run({"pipe-pane", "-o", "-t", "e2e", "cat >> '" + path + "'"});
  }

  std::string screen() {
    std::string out;
    run({"capture-pane", "-p", "-t", "e2e"}, &out);
    return out;
  }
  // The pane with its colours as escape sequences (capture-pane -e).
  std::string screen_with_colours() {
    std::string out;
    run({"capture-pane", "-p", "-e", "-t", "e2e"}, &out);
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

  // The cells of each row drawn in reverse video (a cursor bar, a dialog's
  // chosen item), every other cell a blank, trailing blanks cut: what
  // only the highlight tells apart.
  std::vector<std::string> highlights() {
    std::string styled;
    run({"capture-pane", "-p", "-e", "-t", "e2e"}, &styled);
    std::vector<std::string> rows(1);
    bool reverse = false;
    for (size_t i = 0; i < styled.size();) {
      if (styled[i] == '\n') {
        rows.back().erase(rows.back().find_last_not_of(' ') + 1);
        rows.emplace_back();
        i++;
        continue;
      }
      if (styled[i] == '\x1b' && i + 1 < styled.size() && styled[i + 1] == '[') {
        size_t j = i + 2;
        while (j < styled.size() && !(styled[j] >= 0x40 && styled[j] <= 0x7e)) j++;
        if (j < styled.size() && styled[j] == 'm') reverse = sgr_reverse(styled.substr(i + 2, j - i - 2), reverse);
        i = j + 1;
        continue;
      }
      size_t n = 1;
      while (i + n < styled.size() && (static_cast<unsigned char>(styled[i + n]) & 0xC0) == 0x80) n++;
      rows.back() += reverse ? styled.substr(i, n) : std::string(" ");
      i += n;
    }
    rows.back().erase(rows.back().find_last_not_of(' ') + 1);
    return rows;
  }
  std::string highlight(int y) {
    std::vector<std::string> rows = highlights();
    return y >= 0 && y < static_cast<int>(rows.size()) ? rows[y] : std::string();
  }

  // Generous timeouts: under a loaded machine or the sanitizers a start
  // takes long; a test that passes never waits for them.
  static constexpr int kWaitMs = 15000;

  // Waits until `done` holds; false after the timeout.
  bool wait_until(const std::function<bool()>& done, int timeout_ms = kWaitMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }
  // Waits until the pane shows `text` / until it is gone.
  bool wait_for(const std::string& text, int timeout_ms = kWaitMs) {
    return wait_until([&] { return screen().find(text) != std::string::npos; }, timeout_ms);
  }
  bool wait_gone(const std::string& text, int timeout_ms = kWaitMs) {
    return wait_until([&] { return screen().find(text) == std::string::npos; }, timeout_ms);
  }
  // Waits until row `row` shows `text`.
  bool wait_line(int row, const std::string& text, int timeout_ms = kWaitMs) {
    return wait_until([&] { return line(row).find(text) != std::string::npos; }, timeout_ms);
  }

  // A format of the pane ("#{alternate_on}", "#{pane_tty}"), without the
  // line end.
  std::string format(const std::string& fmt) {
    std::string out;
    run({"display-message", "-p", "-t", "e2e", fmt}, &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // The server's process id.
  int server_pid() {
    std::string out;
    run({"display-message", "-p", "-t", "e2e", "#{pid}"}, &out);
    return atoi(out.c_str());
  }
  // Ends the server now, as a terminal window that is closed: the pane's
  // terminal hangs up under the programs in it.
  void kill_server() {
    if (started_) run({"kill-server"});
    started_ = false;
  }

  // The pane's process id (0 once it ended).
  int pane_pid() {
    std::string out;
    run({"display-message", "-p", "-t", "e2e", "#{?pane_dead,0,#{pane_pid}}"}, &out);
    return atoi(out.c_str());
  }
  // 1 when the pane's cursor is shown, 0 when hidden, -1 when unknown.
  int cursor_flag() {
    std::string out;
    if (run({"display-message", "-p", "-t", "e2e", "#{cursor_flag}"}, &out) != 0 || out.empty()) return -1;
    return atoi(out.c_str());
  }

 private:
  bool send_and_wait(const std::string& key, bool literal, const Change& change, int timeout_ms) {
    if (change.seen(*this)) {
      why_ = "before " + key + ": " + change.what + " already holds\n" + screen();
      return false;
    }
    if (literal) text(key);
    else keys(key);
    if (wait_until([&] { return change.seen(*this); }, timeout_ms)) return true;
    why_ = "after " + key + ": " + change.what + " never came\n" + screen();
    return false;
  }

  // The reverse attribute after one SGR sequence's parameters.
  static bool sgr_reverse(const std::string& params, bool reverse) {
    std::vector<int> v;
    size_t i = 0;
    do {
      const size_t j = std::min(params.find_first_of(";:", i), params.size());
      v.push_back(atoi(params.substr(i, j - i).c_str()));
      i = j + 1;
    } while (i <= params.size());
    for (size_t k = 0; k < v.size(); k++) {
      if (v[k] == 0) reverse = false;
      else if (v[k] == 7) reverse = true;
      else if (v[k] == 27) reverse = false;
      else if ((v[k] == 38 || v[k] == 48 || v[k] == 58) && k + 1 < v.size())
        k += v[k + 1] == 5 ? 2 : v[k + 1] == 2 ? 4 : 0;  // colour values are no attributes
    }
    return reverse;
  }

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
  std::string why_;
  int cols_, rows_;
  bool started_ = false;
};

// The changes a key may be waited for by.
inline Change shows(const std::string& text) {
  return {"\"" + text + "\" shown", [text](Tmux& t) { return t.screen().find(text) != std::string::npos; }};
}
inline Change gone(const std::string& text) {
  return {"\"" + text + "\" gone", [text](Tmux& t) { return t.screen().find(text) == std::string::npos; }};
}
inline Change line_shows(int row, const std::string& text) {
  return {"\"" + text + "\" on row " + std::to_string(row),
          [row, text](Tmux& t) { return t.line(row).find(text) != std::string::npos; }};
}
// `text` in reverse video on some row.
inline Change highlighted(const std::string& text) {
  return {"\"" + text + "\" highlighted", [text](Tmux& t) {
            for (const std::string& row : t.highlights())
              if (row.find(text) != std::string::npos) return true;
            return false;
          }};
}

// Every one of `changes` at once: what a key draws on several rows, each
// of which may be read before the terminal has taken the others.
inline Change all_of(std::initializer_list<Change> changes) {
  std::vector<Change> all(changes);
  std::string what;
  for (const Change& c : all) what += (what.empty() ? "" : " and ") + c.what;
  return {what, [all](Tmux& t) {
            for (const Change& c : all)
              if (!c.seen(t)) return false;
            return true;
          }};
}
// The screen column where the first `text` starts in a captured line (wide
// characters take two columns, as tmux lays them out), -1 when absent.
inline int display_column(const std::string& line, const std::string& text) {
  const size_t at = line.find(text);
  if (at == std::string::npos) return -1;
  int col = 0;
  for (size_t i = 0; i < at;) {
    const unsigned char b = (unsigned char)line[i];
    const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t cp = len == 1 ? b : b & (0x3F >> (len - 1));
    for (int k = 1; k < len; k++) cp = (cp << 6) | ((unsigned char)line[i + k] & 0x3F);
    const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF && cp != 0x303F) ||
                      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                      (cp >= 0xFFE0 && cp <= 0xFFE6);
    col += wide ? 2 : 1;
    i += len;
  }
  return col;
}

// Waits until the screen shows `change`; false after the timeout.
inline bool wait_change(Tmux& t, const Change& change, int timeout_ms = Tmux::kWaitMs) {
  return t.wait_until([&] { return change.seen(t); }, timeout_ms);
}

inline bool Tmux::press(const std::string& key, const std::string& shown, int timeout_ms) {
  return press(key, ::shows(shown), timeout_ms);
}
inline bool Tmux::type(const std::string& literal, const std::string& shown, int timeout_ms) {
  return type(literal, ::shows(shown), timeout_ms);
}
