// The copy engine side by side with cp in one run: one 1 GiB file (warm
// cache, same file system) and 1,300 small files of 1-8 KiB.  The figure
// is the ratio of the medians: cp's time / the engine's time (goals: >= 0.95
// and >= 0.5), the two run alternately.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_fixture.h"
#include "copy/copy.h"
#include "dispatch/drivelist.h"
#include "dispatch/mainscreen.h"
#include "ems/ems.h"
#include "files/filetable.h"
#include "platform/arena.h"
#include "platform/dos.h"
#include "platform/drives.h"
#include "platform/headless.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/startup.h"
#include "startup/state.h"
#include "tree/tree.h"

namespace fs = std::filesystem;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

struct Bench {
  std::string top;
  Bench() {
    const char* base = std::getenv("QVEL_BENCH_DIR");
    std::string tmpl = std::string(base ? base : "/var/tmp") + "/qvel-copy-bench-XXXXXX";
    std::vector<char> t(tmpl.begin(), tmpl.end());
    t.push_back(0);
    top = mkdtemp(t.data());
    fs::create_directories(top + "/a/big");
    fs::create_directories(top + "/a/small");
    fs::create_directories(top + "/b");
    fs::create_directories(top + "/home");
    {
      std::ofstream out(top + "/a/big/big.bin", std::ios::binary);
      std::string block(1 << 20, 0);
      for (int i = 0; i < 1024; ++i) {
        for (size_t k = 0; k < block.size(); k += 4096) block[k] = static_cast<char>(i + k);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
    }
    for (int i = 0; i < 1300; ++i) {
      char n[64];
      std::snprintf(n, sizeof n, "/a/small/F%05d.TXT", i);
      std::ofstream(top + n, std::ios::binary) << std::string(1024 + (i * 5417) % 7168, 'x');
    }
    sleep(3);  // directories changed within two seconds are read again every time
    bench_map_drives(top + "/a", top + "/b", top + "/home");
    bench_start_headless(top + "/a");
    count_drives();
    read_daua_table();
    screen_enter_main();
  }
  ~Bench() { fs::remove_all(top); }

  void clear_dest() {
    for (const auto& e : fs::directory_iterator(top + "/b")) fs::remove_all(e.path());
  }
  // Pane 0 on A:\<dir> with every file marked, pane 1 on B:\.
  void open(const char* dir) {
    log_drive(0, 0, 1);
    log_drive(1, 1, 1);
    state_block->active_pane = 0;
    state_block->other_pane = 1;
    open_path_in_tree(0, dir);
    read_directory(0, tree_cursor_node(0), READ_FILES);
    read_directory(1, tree_cursor_node(1), READ_FILES);
    set_all_marks(0, 1);
  }
  double engine(const char* dir) {
    clear_dest();
    sync();
    open(dir);
    const auto t = std::chrono::steady_clock::now();
    copy_marked_files(COPY_OPERATION_COPY, 0);
    return seconds_since(t);
  }
  double cp(const std::string& args) {
    clear_dest();
    sync();
    const auto t = std::chrono::steady_clock::now();
    if (std::system(("cp " + args).c_str()) != 0) return 0;
    return seconds_since(t);
  }
};

Bench& bench() {
  static Bench b;
  return b;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Medians: the machine may be busy with other work, which lands on single runs.
void report(benchmark::State& state, const std::vector<double>& engine, const std::vector<double>& cp) {
  state.counters["engine_s"] = median(engine);
  state.counters["cp_s"] = median(cp);
  state.counters["ratio"] = median(cp) / median(engine);  // 1.0: as fast as cp
}

void BM_CopyOneGiBFileAgainstCp(benchmark::State& state) {
  Bench& b = bench();
  const std::string src = b.top + "/a/big/big.bin";
  std::system(("cat '" + src + "' > /dev/null").c_str());  // warm cache
  std::vector<double> e, c;
  for (auto _ : state) {
    c.push_back(b.cp("'" + src + "' '" + b.top + "/b/'"));
    e.push_back(b.engine("A:\\BIG"));
  }
  report(state, e, c);
}
BENCHMARK(BM_CopyOneGiBFileAgainstCp)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Copy1300SmallFilesAgainstCpR(benchmark::State& state) {
  Bench& b = bench();
  std::vector<double> e, c;
  for (auto _ : state) {
    c.push_back(b.cp("-r '" + b.top + "/a/small/.' '" + b.top + "/b/'"));
    e.push_back(b.engine("A:\\SMALL"));
  }
  report(state, e, c);
  state.counters["engine_files_per_s"] = 1300.0 / median(e);
  state.counters["cp_files_per_s"] = 1300.0 / median(c);
}
BENCHMARK(BM_Copy1300SmallFilesAgainstCpR)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

// The expected total time the progress box shows at 50 %, against the
// real total, on a steady copy of 2 GiB: the source reads are paced at
// 256 MiB/s (a disk of steady speed), so that the figure, in whole
// seconds, is measured on a copy of about eight seconds.  The screen is
// sampled at every read; the headless clock follows real time.
constexpr double kSteadyBytesPerSecond = 256.0 * (1 << 20);
std::chrono::steady_clock::time_point steady_start;
uint64_t steady_read = 0;
int estimate_at_half = -1;

int screen_seconds(int x, int y) {  // " H:MM:SS"
  char t[9];
  for (int i = 0; i < 8; ++i) t[i] = static_cast<char>(headless_char(x + i, y));
  t[8] = 0;
  int h = 0, m = 0, sec = 0;
  return std::sscanf(t, "%d:%d:%d", &h, &m, &sec) == 3 ? h * 3600 + m * 60 + sec : -1;
}

long steady_reads(int, uint32_t count) {
  if (estimate_at_half < 0) {
    char pct[5];
    for (int i = 0; i < 4; ++i) pct[i] = static_cast<char>(headless_char(70 + i, 16));
    pct[4] = 0;
    if (std::atoi(pct) >= 50) estimate_at_half = screen_seconds(66, 18);
  }
  steady_read += count;
  const double due = static_cast<double>(steady_read) / kSteadyBytesPerSecond;
  const double now = seconds_since(steady_start);
  if (due > now) usleep(static_cast<useconds_t>((due - now) * 1e6));
  // The headless console's clock is the one the engine times with: real
  // time here.
  headless_set_clock(static_cast<uint32_t>(seconds_since(steady_start) * 1000));
  return count;
}

void BM_CopyTimeEstimateAtHalf(benchmark::State& state) {
  Bench& b = bench();
  const std::string dir = b.top + "/a/steady";
  fs::create_directories(dir);
  {
    std::ofstream out(dir + "/steady.bin", std::ios::binary);
    std::string block(1 << 20, 'q');
    for (int i = 0; i < 2048; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  double real = 0;
  for (auto _ : state) {
    b.clear_dest();
    b.open("A:\\STEADY");
    estimate_at_half = -1;
    steady_read = 0;
    headless_set_clock(0);
    steady_start = std::chrono::steady_clock::now();
    dos_read_fault_hook = steady_reads;
    copy_marked_files(COPY_OPERATION_COPY, 0);
    dos_read_fault_hook = nullptr;
    real = seconds_since(steady_start);
  }
  fs::remove_all(dir);
  b.clear_dest();
  state.counters["real_s"] = real;
  state.counters["shown_at_half_s"] = estimate_at_half;
  // Within 10 %: |shown - real| / real <= 0.10 (the figure is in whole seconds).
  state.counters["error"] = estimate_at_half < 0 ? 1 : std::abs(estimate_at_half - real) / real;
}
BENCHMARK(BM_CopyTimeEstimateAtHalf)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
