// The main screen's costs.
//
// In-process on the headless console: the time of a whole redraw, of one
// file cursor step and of a one-row scroll, with the cells and rows each
// changes in text memory (counters cells, rows).
//
// Whole-process on a pseudo-terminal: qvl started on a fixture directory
// as a user starts it (TERM=xterm-256color, 80x25), and the bytes the
// terminal receives for the first complete main screen, one file cursor
// step (goal <= 100 bytes) and one one-row scroll of the file list (goal:
// at most three changed lines sent), with the screen rows those bytes
// write to (counters *_bytes, *_rows; the clock's row 0 is left out).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dispatch/mainscreen.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/state.h"
#include "tree/tree.h"

namespace {

// ---- in-process, headless ---------------------------------------------------

FileEntry frame_files[2][FILE_CAPACITY];
uint64_t frame_sizes[2][FILE_CAPACITY];
TreeNode frame_tree[2][TREE_CAPACITY];
BranchRow frame_branches[2][TREE_CAPACITY];
StateBlock frame_state;

// Both panes with `count` files each, the file window focused, 25 rows.
void setup_screen(int count) {
  headless_reset(25);
  screen_rows = 25;
  state_block = &frame_state;
  for (int p = 0; p < 2; p++) {
    file_table[p] = frame_files[p];
    file_exact_size[p] = frame_sizes[p];
    tree_table[p] = frame_tree[p];
    branch_table[p] = frame_branches[p];
  }
  state_reset();
  frame_state.fkey_label_width = 5;
  frame_state.file_focus = 1;
  frame_state.tree_width = 1;
  for (int p = 0; p < 2; p++) {
    pane_drive[p] = static_cast<uint16_t>(p);
    list_stale[p] = 0;
    file_count[p] = static_cast<uint16_t>(count);
    mark_count[p] = 0;
    total_bytes[p] = 0;
    for (int i = 0; i < count; i++) {
      FileEntry& e = frame_files[p][i];
      char name[16];
      std::snprintf(name, sizeof name, "FILE%04d", i);
      std::memcpy(e.base_name, name, 8);
      std::memcpy(e.extension, i % 3 ? "TXT" : "EXE", 3);
      e.size = static_cast<uint32_t>(1000 + 37 * i);
      e.date = (44 << 9) | (3 << 5) | 7;
      e.time = (9 << 11) | (5 << 5);
      e.attributes = 0x20;
      e.mark_order = 0;
      frame_sizes[p][i] = e.size;
      total_bytes[p] += e.size;
    }
    file_home(p);
  }
  for (int d = 0; d < 26; d++) {
    cluster_bytes[d] = 4096;
    free_clusters[d] = 123456789;
  }
  ext_colour_table[0] = ExtColour{ATTR_RED, "exe"};
  ext_colour_table[1] = ExtColour{0, ""};
}

struct TextCopy {
  uint16_t chars[TEXT_MAX_ROWS * TEXT_COLS];
  uint16_t attrs[TEXT_MAX_ROWS * TEXT_COLS];
};

void take(TextCopy* copy) {
  std::memcpy(copy->chars, text_chars, sizeof copy->chars);
  std::memcpy(copy->attrs, text_attrs, sizeof copy->attrs);
}

// Cells and rows that differ from the copy.
void changed(const TextCopy& before, long* cells, long* rows) {
  for (int y = 0; y < screen_rows; y++) {
    int in_row = 0;
    for (int x = 0; x < TEXT_COLS; x++) {
      const int i = y * TEXT_COLS + x;
      if (text_chars[i] != before.chars[i] || (text_attrs[i] & 0xFF) != (before.attrs[i] & 0xFF))
        in_row++;
    }
    *cells += in_row;
    *rows += in_row != 0;
  }
}

void report(benchmark::State& state, long cells, long rows) {
  state.counters["cells"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kAvgIterations);
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

void FrameRedrawScreen(benchmark::State& state) {
  setup_screen(100);
  TextCopy blank;
  long cells = 0, rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    headless_reset(25);
    take(&blank);
    state.ResumeTiming();
    redraw_screen();
    state.PauseTiming();
    changed(blank, &cells, &rows);
    state.ResumeTiming();
  }
  report(state, cells, rows);
}
BENCHMARK(FrameRedrawScreen)->Unit(benchmark::kMicrosecond);

void FrameCursorStep(benchmark::State& state) {
  setup_screen(100);
  redraw_screen();
  TextCopy before;
  long cells = 0, rows = 0;
  bool down = true;
  for (auto _ : state) {
    state.PauseTiming();
    take(&before);
    state.ResumeTiming();
    // Between rows 5 and 6: never a scroll.
    if (down) file_cursor_down(1);
    else file_cursor_up(1);
    down = !down;
    state.PauseTiming();
    changed(before, &cells, &rows);
    state.ResumeTiming();
  }
  report(state, cells, rows);
}
BENCHMARK(FrameCursorStep)->Unit(benchmark::kMicrosecond);

void FrameOneRowScroll(benchmark::State& state) {
  setup_screen(FILE_CAPACITY);
  redraw_screen();
  file_place_cursor(0, 15, 16);  // list row 16: the next step down scrolls
  draw_file_list();
  TextCopy before;
  long cells = 0, rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (file_top[0] + 21 >= file_count[0]) {
      file_place_cursor(0, 15, 16);
      draw_file_list();
    }
    take(&before);
    state.ResumeTiming();
    file_cursor_down(1);
    state.PauseTiming();
    changed(before, &cells, &rows);
    state.ResumeTiming();
  }
  report(state, cells, rows);
}
BENCHMARK(FrameOneRowScroll)->Unit(benchmark::kMicrosecond);

// ---- whole process, on a pseudo-terminal ---------------------------------------

// Follows the cursor through the terminal's input just far enough to tell
// which screen rows get characters.
struct RowTracker {
  int y = 0;
  std::set<int> rows;
  std::string pending;

  void feed(const std::string& data) {
    std::string s = pending + data;
    pending.clear();
    size_t i = 0;
    while (i < s.size()) {
      const unsigned char b = static_cast<unsigned char>(s[i]);
      if (b == 0x1B) {
        if (i + 1 >= s.size()) { pending = s.substr(i); return; }
        if (s[i + 1] == '[') {
          size_t j = i + 2;
          while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) j++;
          if (j >= s.size()) { pending = s.substr(i); return; }
          csi(s.substr(i + 2, j - i - 2), s[j]);
          i = j + 1;
        } else if (s[i + 1] == ']') {
          const size_t j = s.find('\a', i);
          if (j == std::string::npos) { pending = s.substr(i); return; }
          i = j + 1;
        } else if (std::strchr("()*+", s[i + 1])) {
          i += 3;
        } else {
          if (s[i + 1] == 'M') y = std::max(0, y - 1);
          if (s[i + 1] == 'D' || s[i + 1] == 'E') y++;
          i += 2;
        }
      } else if (b == '\n') { y++; i++; }
      else if (b < 0x20) { i++; }
      else { rows.insert(y); i++; }
    }
  }
  void csi(const std::string& params, char final) {
    int a = 0, b = 0;
    const std::string p = params.substr(params.find_first_not_of("?>=") == std::string::npos
                                            ? params.size() : params.find_first_not_of("?>="));
    std::sscanf(p.c_str(), "%d;%d", &a, &b);
    if (final == 'H' || final == 'f') y = (a ? a : 1) - 1;
    else if (final == 'd') y = (a ? a : 1) - 1;
    else if (final == 'A') y = std::max(0, y - (a ? a : 1));
    else if (final == 'B') y += a ? a : 1;
    else if (final == 'L' || final == 'M' || final == 'S' || final == 'T')
      rows.insert(1000 + y);  // a terminal-side scroll: counted apart
  }
  int text_rows() const {
    int n = 0;
    for (int r : rows) n += r > 0 && r < 1000;
    return n;
  }
};

struct Pty {
  pid_t pid = -1;
  int fd = -1;
  std::string out;

  bool start(const std::string& binary, const std::vector<std::string>& env) {
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid = forkpty(&fd, nullptr, nullptr, &ws);
    if (pid < 0) return false;
    if (pid == 0) {
      std::vector<char*> envp;
      for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
      envp.push_back(nullptr);
      char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
      execve(binary.c_str(), argv, envp.data());
      _exit(127);
    }
    return true;
  }
  // Reads until the terminal has been quiet for `gap_ms` (at most
  // `limit_ms`); answers the start-up probes as a terminal would.
  std::string settle(int gap_ms = 250, int limit_ms = 5000) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
      struct pollfd p {fd, POLLIN, 0};
      if (poll(&p, 1, gap_ms) <= 0) break;
      char buf[65536];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      const std::string chunk(buf, static_cast<size_t>(n));
      got += chunk;
      if (chunk.find("\x1b[6n") != std::string::npos) send("\x1b[1;1R");
      if (chunk.find("\x1b[c") != std::string::npos) send("\x1b[?62;22c");
      if (std::chrono::steady_clock::now() > end) break;
    }
    out += got;
    return got;
  }
  void send(const char* keys) {
    if (write(fd, keys, std::strlen(keys)) < 0) {}
  }
  void stop() {
    if (pid <= 0) return;
    send("\x1b");
    settle(200, 1000);
    send("\x1b");
    settle(200, 1000);
    send("y");
    settle(200, 1000);
    int status;
    for (int i = 0; i < 20 && waitpid(pid, &status, WNOHANG) == 0; i++) usleep(50000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    close(fd);
    pid = -1;
  }
};

std::string bin_dir() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  std::string s = path;
  return s.substr(0, s.rfind('/'));
}

// One terminal change: its bytes and the rows it writes (row 0 left out:
// the clock may tick meanwhile).
void measure(Pty* t, const char* key, long* bytes, long* rows) {
  t->send(key);
  const std::string got = t->settle();
  if (std::getenv("QVEL_BENCH_DUMP")) {
    for (unsigned char c : got) std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02x", c);
    std::fprintf(stderr, "\n");
  }
  RowTracker tracker;
  tracker.feed(got);
  *bytes = static_cast<long>(got.size());
  *rows = tracker.text_rows();
}

void FrameTerminalBytes(benchmark::State& state) {
  const std::string qvl = bin_dir() + "/qvl";
  if (access(qvl.c_str(), X_OK) != 0) {
    state.SkipWithError("qvl is not built beside the benchmark");
    return;
  }
  char tmpl[] = "/tmp/qvel-frame-bench-XXXXXX";
  const std::string top = mkdtemp(tmpl);
  for (const char* d : {"/a", "/b", "/home", "/cfg", "/run"}) mkdir((top + d).c_str(), 0700);
  for (int i = 0; i < 60; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "/a/F%04d.TXT", i);
    if (FILE* f = std::fopen((top + name).c_str(), "w")) {
      std::fprintf(f, "%*d\n", i * 10, i);
      std::fclose(f);
    }
  }
  const std::vector<std::string> env = {
      "TERM=xterm-256color", "LANG=C.UTF-8", "HOME=" + top + "/home", "QVEL_HOME=" + top + "/cfg",
      "QVEL_RUNTIME=" + top + "/run", "QVEL_DRIVES=A=" + top + "/a;B=" + top + "/b",
      "PATH=/usr/bin:/bin"};
  long first_bytes = 0, move_bytes = LONG_MAX, move_rows = 0, scroll_bytes = LONG_MAX, scroll_rows = 0;
  for (auto _ : state) {
    Pty t;
    if (!t.start(qvl, env)) {
      state.SkipWithError("forkpty failed");
      break;
    }
    first_bytes = static_cast<long>(t.settle(400, 8000).size());
    t.send("\r");  // into the file window
    t.settle();
    // Steps between rows 1 and 16 never scroll; keep the cheapest (a
    // clock tick may fall into one of them).
    for (int i = 0; i < 6; i++) {
      long b, r;
      measure(&t, "\x1b[B", &b, &r);
      if (b < move_bytes) move_bytes = b, move_rows = r;
    }
    // One key at a time: the main loop keeps only the latest pending key.
    for (int i = 0; i < 9; i++) {
      t.send("\x1b[B");
      t.settle(120);
    }
    for (int i = 0; i < 4; i++) {  // now on row 16: every step scrolls
      long b, r;
      measure(&t, "\x1b[B", &b, &r);
      if (b < scroll_bytes) scroll_bytes = b, scroll_rows = r;
    }
    t.stop();
  }
  std::system(("rm -rf '" + top + "'").c_str());
  state.counters["first_frame_bytes"] = static_cast<double>(first_bytes);
  state.counters["move_bytes"] = static_cast<double>(move_bytes);
  state.counters["move_rows"] = static_cast<double>(move_rows);
  state.counters["scroll_bytes"] = static_cast<double>(scroll_bytes);
  state.counters["scroll_rows"] = static_cast<double>(scroll_rows);
}
BENCHMARK(FrameTerminalBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
