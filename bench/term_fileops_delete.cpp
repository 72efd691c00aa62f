// Deleting 1,000 marked files on the real terminal backend (xterm-256color,
// 80x25, written to a file): how fast the whole operation runs while the
// terminal is kept up to date, and what reaches the terminal.  Paced: the
// screen is sent at most every console_pace_ms while the loop runs.
// EveryFile: sent after each file, so `bytes/file` is the per-file
// redraw itself (the cursor bar, the list rows that lost their marks, the
// counters, the free space).  The quiet delete is used: the confirmation
// dialog would drop a scripted key.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_fixture.h"
#include "fileops/fileops.h"
#include "files/filetable.h"
#include "platform/console.h"
#include "platform/console_term.h"
#include "screen/frame.h"

namespace {

constexpr int FILES = 1000;

struct TermDeleteBench {
  std::string top, dir;
  int out_fd = -1;
  TermDeleteBench() {
    top = bench_two_drives("/tmp/qvel-bench-tdelete-XXXXXX");
    dir = top + "/a";
    const std::string out = top + "/terminal";
    out_fd = open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    if (out_fd < 0 || !console_term_open_on(in, out_fd, "xterm-256color", 25, 80)) {
      std::fprintf(stderr, "cannot open the terminal backend\n");
      std::exit(1);
    }
    drive_map_load(dir.c_str());
    arena_create();
    screen_measure();
    bench_install_state();
    bench_open_panes(pane_drive[0], pane_drive[1]);
    tree_load(1, LOAD_FILE);
    for (int p = 0; p < 2; p++) restore_drive_dir(p);
  }
  ~TermDeleteBench() {
    bench_remove(top);
  }
  long sent() const {
    struct stat st;
    fstat(out_fd, &st);
    return static_cast<long>(st.st_size);
  }
  void fill() {
    // Names that differ wholly from their neighbours, and sizes too: a
    // line the list moves costs all its cells, as with real files.
    for (int i = 0; i < FILES; i++) {
      char name[32];
      uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
      char stem[9];
      for (int k = 0; k < 8; k++, h = h * 1103515245u + 12345u) stem[k] = static_cast<char>('A' + (h >> 16) % 26);
      stem[8] = 0;
      std::snprintf(name, sizeof name, "/%s.%03d", stem, i % 1000);
      const int fd = open((dir + name).c_str(), O_WRONLY | O_CREAT, 0644);
      if (fd >= 0) {
        if (ftruncate(fd, (i * 7919) % 100000) != 0) {}
        close(fd);
      }
    }
    read_directory(0, tree_cursor_node(0), READ_SYNC_TREE | READ_FILES);
    state_block->file_focus = 1;
    redraw_screen();
    set_all_marks(0, 1);
    console_flush();  // the marked list is on the terminal, as at the F key
  }
};

TermDeleteBench& bench() {
  static TermDeleteBench b;
  return b;
}

void run_deletes(benchmark::State& state, uint32_t pace_ms) {
  TermDeleteBench& b = bench();
  const uint32_t old_pace = console_pace_ms;
  console_pace_ms = pace_ms;
  int64_t deleted = 0;
  long bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.fill();
    const long before = b.sent();
    state.ResumeTiming();
    file_operation(FILE_OP_DELETE, FILE_OP_QUIET);
    console_flush();  // what the next key wait sends: the refreshed screen
    state.PauseTiming();
    bytes += b.sent() - before;
    if (file_count[0] != 0) state.SkipWithError("files left");
    deleted += FILES;
    state.ResumeTiming();
  }
  console_pace_ms = old_pace;
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(deleted), benchmark::Counter::kIsRate);
  state.counters["bytes/file"] = static_cast<double>(bytes) / static_cast<double>(deleted ? deleted : 1);
  state.counters["bytes/op"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void BM_TermDeletePaced(benchmark::State& state) { run_deletes(state, 100); }
void BM_TermDeleteEveryFile(benchmark::State& state) { run_deletes(state, 0); }
BENCHMARK(BM_TermDeletePaced)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_TermDeleteEveryFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
