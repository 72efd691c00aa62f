// Deleting 1,000 marked files through the whole file operation: the
// confirmation, the per-file cursor placement, list redraw and ESC check,
// the unmarking with its counters, the delete itself and the refresh.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_fixture.h"
#include "fileops/fileops.h"
#include "files/filetable.h"
#include "platform/headless.h"
#include "screen/frame.h"

namespace {

// Times file_operation on a pane full of marked files, which is refilled before every pass because
// the delete empties it. One DeleteBench keeps the directories and the console for the whole run,
// while filling and checking happen with the clock paused.
constexpr int FILES = 1000;

struct DeleteBench {
  std::string top, dir;
  DeleteBench() {
    top = bench_two_drives("/tmp/qvel-bench-delete-XXXXXX");
    dir = top + "/a";
    bench_start_headless(dir);
    bench_open_panes(pane_drive[0], pane_drive[1]);
    // bench_open_panes loads only pane 0's tree, so pane 1's is loaded here.
    tree_load(1, LOAD_FILE);
    for (int p = 0; p < 2; p++) restore_drive_dir(p);
  }
  ~DeleteBench() {
    bench_remove(top);
  }
  void fill() {
    for (int i = 0; i < FILES; i++) {
      char name[32];
      // The last name is F00999.TXT, which fits 8.3 and so needs no alias.
      std::snprintf(name, sizeof name, "/F%05d.TXT", i);
      const int fd = open((dir + name).c_str(), O_WRONLY | O_CREAT, 0644);
      if (fd >= 0) close(fd);
    }
    read_directory(0, tree_cursor_node(0), READ_SYNC_TREE | READ_FILES);
    state_block->file_focus = 1;
    redraw_screen();
    // Marking has to follow read_directory, which puts the new files in the table.
    set_all_marks(0, 1);
  }
};

void BM_DeleteMarkedFiles(benchmark::State& state) {
  static DeleteBench bench;
  int64_t deleted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench.fill();
    // Queued beforehand, since file_operation asks while it runs and nothing else could answer
    // then.
    headless_key(SCAN_Y, 'y');  // the confirmation
    state.ResumeTiming();
    file_operation(FILE_OP_DELETE, 0);
    state.PauseTiming();
    if (file_count[0] != 0) state.SkipWithError("files left");
    deleted += FILES;
    state.ResumeTiming();
  }
  // Five iterations give 5,000 files, divided by wall time because of UseRealTime.
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(deleted), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeleteMarkedFiles)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
