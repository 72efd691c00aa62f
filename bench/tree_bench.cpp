// Tree benchmarks: a full scan against `find -type d` on the same tree,
// QVEL.DIR read and write of a full table, and one cursor step.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/filetable.h"
#include "platform/arena.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/drives.h"
#include "platform/headless.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "tree/treefile.h"
#include "tree/treewin.h"

namespace {

namespace fs = std::filesystem;

TreeNode trees[2][TREE_CAPACITY];
BranchRow branches[2][TREE_CAPACITY];
FileEntry files[2][FILE_CAPACITY];
StateBlock state;
std::string bench_root;

// 83 top-level directories with 5 below each (a full table of 498), and
// about 20,000 files spread over them.
constexpr int TOP = 83, SUB = 5, FILES_PER_DIR = 40;

void make_tree(const std::string& drive) {
  int made = 0;
  for (int t = 0; t < TOP; t++) {
    const std::string top = drive + "/D" + std::to_string(t);
    for (int s = 0; s <= SUB; s++) {
      const std::string dir = s == 0 ? top : top + "/S" + std::to_string(s);
      fs::create_directories(dir);
      for (int f = 0; f < FILES_PER_DIR && made < 20000; f++, made++)
        std::ofstream(dir + "/F" + std::to_string(f) + ".TXT") << "x";
    }
  }
}

void cleanup() {
  std::error_code ec;
  if (!bench_root.empty()) fs::remove_all(bench_root, ec);
}

void setup_once() {
  static bool done = false;
  if (done) return;
  done = true;
  char templ[] = "/tmp/qvl-tree-bench-XXXXXX";
  if (!mkdtemp(templ)) std::abort();
  bench_root = templ;
  std::atexit(cleanup);
  make_tree(bench_root + "/a");
  fs::create_directories(bench_root + "/home");
  setenv("QVEL_DRIVES", ("A=" + bench_root + "/a").c_str(), 1);
  setenv("QVEL_HOME", (bench_root + "/home").c_str(), 1);
  if (drive_map_load(bench_root.c_str()) != 1 || arena_create() != 1) std::abort();
  dos_reset_directories();
  headless_reset(25);
  screen_rows = 25;
  state_block = &state;
  for (int p = 0; p < 2; p++) {
    tree_table[p] = trees[p];
    branch_table[p] = branches[p];
    file_table[p] = files[p];
  }
  state_reset();
  state.fkey_label_width = 5;
  state.tree_width = 1;
  state.roll_step = 7;
  state.other_pane = 1;
  drive_count = 1;
  for (int p = 0; p < 2; p++) {
    pane_ready[p] = 1;
    std::strcpy(state.pane_path[p], "A:\\");
  }
  tree_reset(0);
  tree_reset(1);
}

void BM_TreeFullScan(benchmark::State& st) {
  setup_once();
  for (auto _ : st) {
    tree_rescan(0);
    benchmark::DoNotOptimize(tree_last[0]);
  }
  st.counters["directories"] = tree_last[0];
}
BENCHMARK(BM_TreeFullScan)->Unit(benchmark::kMillisecond);

// The same with no directory's names read before, as at a start without
// a tree file: every directory is read from the disk.
void BM_TreeFullScanUnread(benchmark::State& st) {
  setup_once();
  for (auto _ : st) {
    listing_forget_all();
    tree_rescan(0);
    benchmark::DoNotOptimize(tree_last[0]);
  }
  st.counters["directories"] = tree_last[0];
}
BENCHMARK(BM_TreeFullScanUnread)->Unit(benchmark::kMillisecond);

// The directory search alone over the same tree, for telling the scan's
// own cost from the DOS layer's.
int dos_walk(const std::string& dir) {
  int dirs = 0;
  DosFind rec;
  for (int rc = dos_find_first((dir + "\\*.*").c_str(), DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN, &rec);
       rc == DOS_OK; rc = dos_find_next(&rec)) {
    if ((rec.attr & DOS_ATTR_DIRECTORY) && rec.name[0] != '.') dirs += 1 + dos_walk(dir + "\\" + rec.name);
  }
  return dirs;
}

void BM_DosFindWalk(benchmark::State& st) {
  setup_once();
  int dirs = 0;
  for (auto _ : st) benchmark::DoNotOptimize(dirs = dos_walk("A:"));
  st.counters["directories"] = dirs;
}
BENCHMARK(BM_DosFindWalk)->Unit(benchmark::kMillisecond);

void BM_FindTypeD(benchmark::State& st) {
  setup_once();
  const std::string cmd = "find '" + bench_root + "/a' -type d > /dev/null";
  for (auto _ : st) {
    if (std::system(cmd.c_str()) != 0) st.SkipWithError("find failed");
  }
}
BENCHMARK(BM_FindTypeD)->Unit(benchmark::kMillisecond);

void full_tree() {
  setup_once();
  if (tree_last[0] < TREE_CAPACITY - 2) tree_rescan(0);
}

void BM_TreeFileWrite(benchmark::State& st) {
  full_tree();
  for (auto _ : st) {
    if (tree_file_write(0, TREE_FILE_CREATE) != 1) st.SkipWithError("write failed");
  }
  st.counters["records"] = tree_last[0] + 1;
}
BENCHMARK(BM_TreeFileWrite)->Unit(benchmark::kMicrosecond);

void BM_TreeFileRead(benchmark::State& st) {
  full_tree();
  tree_file_write(0, TREE_FILE_CREATE);
  for (auto _ : st) {
    if (tree_file_read(0) != 1) st.SkipWithError("read failed");
  }
  st.counters["records"] = tree_last[0] + 1;
}
BENCHMARK(BM_TreeFileRead)->Unit(benchmark::kMicrosecond);

// Rows of text memory whose cells differ from a copy, split into the tree
// window's rows and the others (the gauge in the bottom row).
struct RowDiff {
  uint16_t chars[TEXT_MAX_ROWS * TEXT_COLS], attrs[TEXT_MAX_ROWS * TEXT_COLS];
  int64_t window = 0, other = 0, steps = 0;
  void take() {
    std::memcpy(chars, text_chars, sizeof chars);
    std::memcpy(attrs, text_attrs, sizeof attrs);
  }
  void count() {
    const size_t bytes = TEXT_COLS * sizeof(uint16_t);
    for (int y = 0; y < screen_rows; y++) {
      const size_t off = (size_t)y * TEXT_COLS;
      if (std::memcmp(chars + off, text_chars + off, bytes) == 0 &&
          std::memcmp(attrs + off, text_attrs + off, bytes) == 0)
        continue;
      (y >= 1 && y <= tree_window_rows() ? window : other)++;
    }
    steps++;
  }
  void report(benchmark::State& st) {
    st.counters["window_rows_changed"] = (double)window / (double)steps;
    st.counters["other_rows_changed"] = (double)other / (double)steps;
  }
};

void redraw_at(int node, int row) {
  tree_place_cursor(0, node, row);
  tree_draw_window(0);
  tree_draw_cursor(0);
}

// A step inside the margins: the bar leaves one row and lights the next.
void BM_TreeCursorStep(benchmark::State& st) {
  full_tree();
  static RowDiff diff;
  diff = RowDiff{};
  redraw_at(100, 8);
  int flags = MOVE_DOWN;
  for (auto _ : st) {
    st.PauseTiming();
    diff.take();
    st.ResumeTiming();
    tree_move(0, 1, flags);
    st.PauseTiming();
    diff.count();
    flags ^= MOVE_DOWN;
    st.ResumeTiming();
  }
  diff.report(st);
}
BENCHMARK(BM_TreeCursorStep)->Unit(benchmark::kMicrosecond);

// A step at the margin: the window's cells move up by one row and only the
// new bottom line is composed and drawn.
void BM_TreeCursorScrollStep(benchmark::State& st) {
  full_tree();
  static RowDiff diff;
  diff = RowDiff{};
  redraw_at(screen_rows - 9, screen_rows - 8);
  for (auto _ : st) {
    st.PauseTiming();
    if (tree_window_rows() + tree_top[0] - 1 >= tree_last[0]) redraw_at(screen_rows - 9, screen_rows - 8);
    diff.take();
    st.ResumeTiming();
    tree_move(0, 1, MOVE_DOWN);
    st.PauseTiming();
    diff.count();
    st.ResumeTiming();
  }
  diff.report(st);
}
BENCHMARK(BM_TreeCursorScrollStep)->Unit(benchmark::kMicrosecond);

}  // namespace
