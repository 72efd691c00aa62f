// Whole-tree copy, delete and statistics through the T key, each beside
// the system tool doing the same on the same tree (cp -r, rm -r, du -s):
// the ratio of the two rates is the figure.  The delete is also measured
// alternating with rm -r in one benchmark, which a busy machine disturbs
// less.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_fixture.h"
#include "files/filetable.h"
#include "platform/headless.h"
#include "screen/frame.h"
#include "tree/treewin.h"

namespace {

namespace fs = std::filesystem;

struct TreeBench {
  std::string top;
  TreeBench() {
    top = bench_two_drives("/tmp/qvel-bench-tree-XXXXXX");
    bench_start_headless(top);
    bench_open_panes(0, 1);
    log_drive(1, 1, 1);
  }
  ~TreeBench() { bench_remove(top); }
  // dirs directories of files files each (sizes 1..8 KiB) below top/rel.
  void make_tree(const std::string& rel, int dirs, int files, bool sized) {
    std::vector<char> data(8192, 'x');
    int k = 0;
    for (int d = 0; d < dirs; d++) {
      char dir[64];
      std::snprintf(dir, sizeof dir, "/D%03d", d);
      fs::create_directories(top + rel + dir);
      for (int f = 0; f < files; f++, k++) {
        char name[96];
        std::snprintf(name, sizeof name, "%s/F%04d.DAT", dir, f);
        const int fd = open((top + rel + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) continue;
        if (sized && write(fd, data.data(), 1024 * (1 + k % 8)) < 0) {}
        close(fd);
      }
    }
  }
  // The tree below a/S, in both panes' trees.
  void fill(int dirs, int files, bool sized) {
    make_tree("/a/S", dirs, files, sized);
    tree_rescan(0);
    tree_show_node(0, 0);
    char p[] = "A:\\S";
    tree_show_node(0, tree_find_path(0, p));
    tree_rescan(1);
    tree_show_node(1, 0);
  }
  void clear(const std::string& rel) {
    std::error_code ec;
    fs::remove_all(top + rel, ec);
  }
  int run(const std::string& command) { return std::system(command.c_str()); }
};

TreeBench& bench() {
  static TreeBench b;
  return b;
}

constexpr int DIRS = 200, FILES = 25;  // 5,000 files of 1-8 KiB

// A new tree to delete, made outside the timing.
void fresh_tree(benchmark::State& state, TreeBench& b) {
  state.PauseTiming();
  b.clear("/a/S");
  b.fill(DIRS, FILES, true);
  state.ResumeTiming();
}

void press_t(std::vector<std::pair<uint16_t, uint16_t>> keys) {
  for (auto k : keys) headless_key(k.first, k.second);
  key_scan = SCAN_T;
  tree_operation();
}

void BM_TreeCopy(benchmark::State& state) {
  TreeBench& b = bench();
  b.clear("/a/S");
  b.fill(DIRS, FILES, true);
  double us = 0, ss = 0;
  for (auto _ : state) {
    struct rusage r0, r1;
    getrusage(RUSAGE_SELF, &r0);
    press_t({{SCAN_C, 'c'}});
    getrusage(RUSAGE_SELF, &r1);
    us += (r1.ru_utime.tv_sec - r0.ru_utime.tv_sec) * 1e6 + (r1.ru_utime.tv_usec - r0.ru_utime.tv_usec);
    ss += (r1.ru_stime.tv_sec - r0.ru_stime.tv_sec) * 1e6 + (r1.ru_stime.tv_usec - r0.ru_stime.tv_usec);
    state.PauseTiming();
    if (!fs::exists(b.top + "/b/S/D199/F0024.DAT")) state.SkipWithError("not copied");
    b.clear("/b/S");
    tree_rescan(1);
    tree_show_node(1, 0);
    char p[] = "A:\\S";
    tree_show_node(0, tree_find_path(0, p));
    state.ResumeTiming();
  }
  bench_files_rate(state, DIRS * FILES);
  // Where the time goes: the program's own work and the kernel's.
  const double files = static_cast<double>(state.iterations()) * DIRS * FILES;
  state.counters["user_us_per_file"] = us / files;
  state.counters["sys_us_per_file"] = ss / files;
}
BENCHMARK(BM_TreeCopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CpR(benchmark::State& state) {
  TreeBench& b = bench();
  b.clear("/a/S");
  b.fill(DIRS, FILES, true);
  for (auto _ : state) {
    b.run("cp -r '" + b.top + "/a/S' '" + b.top + "/b/S'");
    state.PauseTiming();
    b.clear("/b/S");
    state.ResumeTiming();
  }
  bench_files_rate(state, DIRS * FILES);
}
BENCHMARK(BM_CpR)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_TreeDelete(benchmark::State& state) {
  TreeBench& b = bench();
  for (auto _ : state) {
    fresh_tree(state, b);
    press_t({{SCAN_D, 'd'}, {SCAN_Y, 'y'}, {SCAN_G, 'g'}});
    state.PauseTiming();
    if (fs::exists(b.top + "/a/S")) state.SkipWithError("not deleted");
    state.ResumeTiming();
  }
  bench_files_rate(state, DIRS * FILES);
}
BENCHMARK(BM_TreeDelete)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RmR(benchmark::State& state) {
  TreeBench& b = bench();
  for (auto _ : state) {
    fresh_tree(state, b);
    b.run("rm -r '" + b.top + "/a/S'");
  }
  bench_files_rate(state, DIRS * FILES);
}
BENCHMARK(BM_RmR)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The two deletes on two trees made alike just before (rm's outside the
// drives), in turns which goes first, so that both meet the same write-back
// of what was just made: the ratio of the medians (rm's time / ours; 1.0 is
// as fast as rm -r) is the figure.
void BM_TreeDeleteAgainstRmR(benchmark::State& state) {
  TreeBench& b = bench();
  std::vector<double> ours, rm;
  int round = 0;
  for (auto _ : state) {
    b.clear("/a/S");
    b.clear("/r");
    b.fill(DIRS, FILES, true);
    b.make_tree("/r/S", DIRS, FILES, true);
    for (int k = 0; k < 2; k++) {
      const auto t = std::chrono::steady_clock::now();
      if ((k + round) % 2 == 0) {
        press_t({{SCAN_D, 'd'}, {SCAN_Y, 'y'}, {SCAN_G, 'g'}});
        ours.push_back(seconds_since(t));
      } else {
        b.run("rm -r '" + b.top + "/r/S'");
        rm.push_back(seconds_since(t));
      }
    }
    if (fs::exists(b.top + "/a/S") || fs::exists(b.top + "/r/S")) state.SkipWithError("not deleted");
    round++;
  }
  state.counters["tree_files/s"] = DIRS * FILES / median(ours);
  state.counters["rm_files/s"] = DIRS * FILES / median(rm);
  state.counters["ratio"] = median(rm) / median(ours);
}
BENCHMARK(BM_TreeDeleteAgainstRmR)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

// The copy and cp -r of the same tree in turns which goes first, each
// into an empty target made just before: the ratio of the medians (cp's
// time / ours; 1.0 is as fast as cp -r) is the figure.
void BM_TreeCopyAgainstCpR(benchmark::State& state) {
  TreeBench& b = bench();
  b.clear("/a/S");
  b.fill(DIRS, FILES, true);
  std::vector<double> ours, cp;
  int round = 0;
  for (auto _ : state) {
    b.clear("/b/S");
    b.clear("/r");
    fs::create_directories(b.top + "/r");
    tree_rescan(1);
    tree_show_node(1, 0);
    char p[] = "A:\\S";
    tree_show_node(0, tree_find_path(0, p));
    for (int k = 0; k < 2; k++) {
      const auto t = std::chrono::steady_clock::now();
      if ((k + round) % 2 == 0) {
        press_t({{SCAN_C, 'c'}});
        ours.push_back(seconds_since(t));
      } else {
        b.run("cp -r '" + b.top + "/a/S' '" + b.top + "/r/S'");
        cp.push_back(seconds_since(t));
      }
    }
    if (!fs::exists(b.top + "/b/S/D199/F0024.DAT") || !fs::exists(b.top + "/r/S/D199/F0024.DAT"))
      state.SkipWithError("not copied");
    round++;
  }
  state.counters["tree_files/s"] = DIRS * FILES / median(ours);
  state.counters["cp_files/s"] = DIRS * FILES / median(cp);
  state.counters["ratio"] = median(cp) / median(ours);
}
BENCHMARK(BM_TreeCopyAgainstCpR)->Unit(benchmark::kMillisecond)->Iterations(9)->UseRealTime();

// 490 directories (the tree table holds 500 with the root and S) and
// 20,090 files.
constexpr int STAT_DIRS = 490, STAT_FILES = 41;

void BM_TreeStatistics(benchmark::State& state) {
  TreeBench& b = bench();
  b.clear("/a/S");
  b.fill(STAT_DIRS, STAT_FILES, false);
  for (auto _ : state) {
    tree_statistics();
    if (scan_file_count != uint64_t(STAT_DIRS) * STAT_FILES) state.SkipWithError("miscounted");
  }
  bench_files_rate(state, STAT_DIRS * STAT_FILES);
}
BENCHMARK(BM_TreeStatistics)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_DuS(benchmark::State& state) {
  TreeBench& b = bench();
  b.clear("/a/S");
  b.fill(STAT_DIRS, STAT_FILES, false);
  for (auto _ : state) b.run("du -s '" + b.top + "/a/S' >/dev/null");
  bench_files_rate(state, STAT_DIRS * STAT_FILES);
}
BENCHMARK(BM_DuS)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
