// The copy engine side by side with cp in one run: one 1 GiB file (warm
// cache, same file system) and 1,300 small files of 1-8 KiB.  The figure
// is the ratio of the medians: cp's time / the engine's time (goals: >= 0.95
// and >= 0.5), the two run alternately.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
    setenv("QVEL_DRIVES", ("A=" + top + "/a;B=" + top + "/b").c_str(), 1);
    setenv("QVEL_HOME", (top + "/home").c_str(), 1);
    drive_map_load((top + "/a").c_str());
    arena_create();
    headless_reset(25);
    screen_rows = 25;
    alloc_buffers(0);
    state_reset();
    init_state_defaults();
    main_screen_install();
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

}  // namespace
