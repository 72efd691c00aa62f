// The viewer on large files.  In-process (headless console): the first
// pass's speed and the memory while viewing 1 GiB.  Through a
// pseudo-terminal, side by side with less on the same 50 MiB file: open to
// the first page drawn, the key to the last page, and the bytes a one-line
// scroll and a page cost on the terminal.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "dispatch/dispatch.h"
#include "ems/ems.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "platform/arena.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/drives.h"
#include "platform/headless.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/startup.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "viewer/viewer.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
// The clock is steady, so a change to the system time cannot distort a measurement, and the result
// keeps its fractions of a millisecond.
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Creates the directory on the first call and returns the same path afterwards. The exit handler
// is registered after the static string is constructed, so it runs before that string is destroyed
// and can still read it.
std::string temp_root() {
  static std::string root;
  if (root.empty()) {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char templ[] = "/tmp/qvl-viewbench-XXXXXX";
    if (!mkdtemp(templ)) abort();
    root = templ;
    fs::create_directories(root + "/a");
    fs::create_directories(root + "/home");
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(root, ec);
    });
  }
  return root;
}

// A log of `bytes` bytes of 70-byte lines, ending in a line of its own.
std::string make_log(const char* name, uint64_t bytes) {
  // The name alone decides whether an existing log is reused; its size is not compared. A
  // different size therefore needs a different name.
  const std::string path = temp_root() + "/a/" + name;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return path;
  FILE* f = std::fopen(path.c_str(), "wb");
  std::string block;
  char line[96];
  uint64_t written = 0;
  for (uint64_t i = 0; written < bytes; i++) {
    // The number wraps at ten million and the duration stays below 997, so both keep their field
    // widths and each line is 66 bytes. For 50 MiB the loop stops after 794,376 lines at
    // 52,428,816 bytes, the first multiple of 66 not below the request.
    const int n = std::snprintf(line, sizeof line, "%07llu 2026-01-01 12:00:00 service: request handled in %3d ms ok\n",
                                (unsigned long long)(i % 10000000), (int)(i % 997));
    block.append(line, (size_t)n);
    written += (uint64_t)n;
    if (block.size() >= (1u << 20)) {
      std::fwrite(block.data(), 1, block.size(), f);
      block.clear();
    }
  }
  block += "the very last line\n";
  std::fwrite(block.data(), 1, block.size(), f);
  std::fclose(f);
  return path;
}

// The program's screen over drive A: = the temporary directory.
void open_program() {
  // The setup runs once per process and later calls return at once. A log made after that is not
  // in the file list yet, which is why the benchmarks call read_directory themselves after this.
  static bool open = false;
  if (open) return;
  open = true;
  const std::string root = temp_root();
  setenv("QVEL_DRIVES", ("A=" + root + "/a").c_str(), 1);
  setenv("QVEL_HOME", (root + "/home").c_str(), 1);
  drive_map_load(root.c_str());
  arena_create();
  headless_reset(25);
  screen_rows = 25;
  alloc_buffers(0);
  init_state_defaults();
  count_drives();
  for (int p = 0; p < 2; ++p) set_pane_mask(p, "*.*");
  for (int p = 0; p < 2; ++p) read_drive_cwd(p, state_block->pane_path[p]);
  screen_enter_main();
  tree_home(0);
  tree_home(1);
  tree_load(0, LOAD_FILE);
  for (int p = 0; p < 2; ++p) read_directory(p, tree_cursor_node(p), READ_SYNC_TREE | READ_FILES);
  headless_set_idle_limit(0xFFFFFFFF);
}

// Searches pane 0 as it was last read, comparing formatted names, and gives -1 when none matches.
int entry_of(const char* name) {
  char buf[16];
  for (int i = 0; i < file_count[0]; i++)
    if (std::strcmp(format_entry_name(0, i, buf, 0), name) == 0) return i;
  return -1;
}

void view_once(const char* name) {
  // The key has to be supplied before the call, because view_file runs on this same thread and
  // nothing here could send it later.
  headless_key(SCAN_ESC, 0x1B, 0);
  view_file(0, entry_of(name));
}

void ViewerFirstPass50MiB(benchmark::State& state) {
  make_log("LOG50.TXT", 50ull << 20);
  open_program();
  read_directory(0, tree_cursor_node(0), READ_FILES);
  for (auto _ : state) view_once("LOG50.TXT");
  // Counts the nominal size; the log itself is 35 bytes longer, from the rounding up to a whole
  // line and the closing line.
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(50ull << 20));
  state.counters["lines"] = view.last + 1;
}
BENCHMARK(ViewerFirstPass50MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

// The peak resident size of this process in KiB, or 0 when the field is not found. The first word
// of each line is compared and the rest is skipped.
long peak_kib() {
  std::ifstream f("/proc/self/status");
  std::string key;
  long value = 0;
  while (f >> key) {
    if (key == "VmHWM:") {
      f >> value;
      return value;
    }
    f.ignore(1 << 10, '\n');
  }
  return 0;
}

// The peak memory while viewing, against twice the window and the table
// of one byte per display line.
void ViewerMemory1GiB(benchmark::State& state) {
  make_log("LOG1G.TXT", 1ull << 30);
  open_program();
  read_directory(0, tree_cursor_node(0), READ_FILES);
  long extra = 0;
  for (auto _ : state) {
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    // Writing 5 to clear_refs has just reset the peak to the current resident size. Without that,
    // an earlier benchmark's higher peak could hide what this view adds.
    const long before = peak_kib();
    view_once("LOG1G.TXT");
    extra = peak_kib() - before;
  }
  const double lines = (double)view.last + 1;
  // The sum is in bytes and the division turns it into KiB. With 16,268,817 lines, the line
  // table's share is about 31,775 KiB.
  const double bound_kib = 2.0 * (VIEW_WINDOW + 65000 + lines) / 1024.0;
  state.counters["peak_extra_KiB"] = (double)extra;
  state.counters["bound_KiB"] = bound_kib;
  state.counters["lines"] = lines;
}
BENCHMARK(ViewerMemory1GiB)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- through a pseudo-terminal ------------------------------------------------

struct Pty {
  int fd = -1;
  pid_t pid = -1;
  std::string out;

  bool start(const std::string& dir, const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    // True from start means only that the fork worked. A failed chdir or exec ends the child with
    // status 127, which the parent notices when the expected text does not arrive.
    pid = forkpty(&fd, nullptr, nullptr, &ws);
    if (pid < 0) return false;
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      // putenv keeps the pointer it is given, so each string needs a copy that is not freed.
      for (const std::string& e : env) putenv(strdup(e.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(strdup(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      // _exit skips the exit handlers inherited from the parent; a plain exit would delete the
      // temporary directory still in use.
      _exit(127);
    }
    return true;
  }
  // Reads until `text` has arrived (searching from `from`); false after 20 s.
  bool until(const std::string& text, size_t from = 0) {
    const auto end = Clock::now() + std::chrono::seconds(20);
    // The search covers the collected output again after each read, so a text split over two reads
    // is still found.
    while (out.find(text, from) == std::string::npos) {
      if (Clock::now() > end) return false;
      pollfd p{fd, POLLIN, 0};
      // The short wait brings the loop back to the deadline check even when the child is silent.
      if (poll(&p, 1, 100) > 0) {
        char buf[65536];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        out.append(buf, (size_t)n);
      }
    }
    return true;
  }
  // Reads until nothing came for `quiet_ms`.
  void settle(int quiet_ms) {
    for (;;) {
      // The quiet period starts again after each chunk.
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, quiet_ms) <= 0) return;
      char buf[65536];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return;
      out.append(buf, (size_t)n);
    }
  }
  void send(const std::string& keys) {
    if (write(fd, keys.data(), keys.size()) < 0) return;
  }
  void stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      // Takes in the last output before waiting, so that a child blocked on a full terminal can go
      // on and exit.
      settle(50);
      waitpid(pid, nullptr, 0);
    }
    if (fd >= 0) close(fd);
    pid = -1;
    fd = -1;
  }
};

std::string bin_dir() {
  char buf[4096];
  // readlink adds no terminator, so one byte is held back for it.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  return fs::path(buf).parent_path().string();
}

void ViewerVersusLess50MiB(benchmark::State& state) {
  const std::string file = make_log("LOG50.TXT", 50ull << 20);
  const std::string root = temp_root();
  const std::string qvl = bin_dir() + "/qvl";
  if (access(qvl.c_str(), X_OK) != 0 || system("command -v less >/dev/null 2>&1") != 0) {
    state.SkipWithError("needs build/bin/qvl and less");
    return;
  }
  fs::create_directories(root + "/rt");
  chmod((root + "/rt").c_str(), 0700);
  const std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "LESS=",
                                        "QVEL_DRIVES=A=" + root + "/a", "QVEL_HOME=" + root + "/home",
                                        "QVEL_RUNTIME=" + root + "/rt", "HOME=" + root + "/home"};
  double q_open = 0, q_end = 0, l_open = 0, l_end = 0, q_line = 0, q_page = 0;
  for (auto _ : state) {
    // less: started on the file, then G (-n: no line numbers to count)
    Pty less;
    // The clock starts before the fork, so this figure includes starting less. For qvl the program
    // is already running and the clock starts at the v key.
    auto t = Clock::now();
    less.start(root + "/a", {"less", "-n", file}, env);
    if (!less.until("0000000 ")) state.SkipWithError("less showed no first page");
    l_open += ms_since(t);
    less.settle(200);
    // Taken once the first page has settled, so the search sees only what follows the key.
    size_t from = less.out.size();
    t = Clock::now();
    less.send("G");
    if (!less.until("the very last line", from)) state.SkipWithError("less showed no last page");
    l_end += ms_since(t);
    less.send("q");
    less.stop();

    // qvl: the file window on the file, then V
    Pty q;
    q.start(root + "/a", {qvl}, env);
    if (!q.until("Qvel")) state.SkipWithError("qvl did not start");
    q.settle(300);
    q.send("\r");
    q.settle(200);
    // With both logs present one step down reaches the second entry; when this benchmark runs
    // alone, LOG50.TXT is the only file.
    q.send("\x1b[B");  // LOG50.TXT, after LOG1G.TXT when that is there
    q.settle(200);
    from = q.out.size();
    t = Clock::now();
    q.send("v");
    if (!q.until("0000000 ", from)) state.SkipWithError("qvl showed no first page");
    q_open += ms_since(t);
    q.settle(400);  // the pass ends
    // The pause before this mark keeps late drawing of the first page out of the byte count for
    // the scroll.
    from = q.out.size();
    q.send("\x1b[B");  // one line
    q.settle(200);
    q_line += (double)(q.out.size() - from);
    from = q.out.size();
    q.send("\x1b[6~");  // ROLL UP: half a page, animated
    // The animation's frames count as one page as long as the gaps between them stay under 200 ms.
    q.settle(200);
    q_page += (double)(q.out.size() - from);
    from = q.out.size();
    t = Clock::now();
    q.send("\x1b[6;5~");  // CTRL+ROLL UP: the end
    if (!q.until("the very last line", from)) state.SkipWithError("qvl showed no last page");
    q_end += ms_since(t);
    q.stop();
  }
  const double n = (double)state.iterations();
  state.counters["qvl_open_ms"] = q_open / n;
  state.counters["less_open_ms"] = l_open / n;
  // Both sums cover the same iterations, so their ratio needs no division by n. Above 1 means qvl
  // took longer.
  state.counters["open_ratio"] = q_open / l_open;
  state.counters["qvl_end_ms"] = q_end / n;
  state.counters["less_end_ms"] = l_end / n;
  state.counters["end_ratio"] = q_end / l_end;
  state.counters["line_bytes"] = q_line / n;
  state.counters["page_bytes"] = q_page / n;
}
// The reported time includes the settling pauses, at least 1.7 s in a normal iteration, so the
// counters carry the results.
BENCHMARK(ViewerVersusLess50MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
