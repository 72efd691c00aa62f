// Bytes the terminal backend sends while the copy engine copies one file:
// the progress box's gauges and figures and the clock, per 65530-byte block
// (goal: at most 200 on average).  ncurses writes to a file standing for the
// terminal (xterm-256color, 80x25).  Fast: 256 MiB at the disk's speed (the
// terminal is brought up to date ten times a second at most).  Slow: every
// block takes 120 ms (a slow medium), so that every block reaches the
// terminal, the worst case.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "copy/copy.h"
#include "dispatch/drivelist.h"
#include "dispatch/mainscreen.h"
#include "ems/ems.h"
#include "files/filetable.h"
#include "platform/arena.h"
#include "platform/console.h"
#include "platform/console_term.h"
#include "platform/dos.h"
#include "platform/drives.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/startup.h"
#include "startup/state.h"
#include "tree/tree.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kBlock = 65530;
useconds_t pace_us = 0;

long paced_reads(int, uint32_t count) {
  usleep(pace_us);
  return count;
}

long size_of(int fd) {
  struct stat st;
  fstat(fd, &st);
  return static_cast<long>(st.st_size);
}

void CopyProgressBytesPerBlock(benchmark::State& state) {
  const uint64_t kFileBytes = static_cast<uint64_t>(state.range(0)) * kBlock;
  pace_us = static_cast<useconds_t>(state.range(1)) * 1000;
  const char* base = std::getenv("QVEL_BENCH_DIR");
  std::string tmpl = std::string(base ? base : "/var/tmp") + "/qvel-term-copy-XXXXXX";
  std::vector<char> t(tmpl.begin(), tmpl.end());
  t.push_back(0);
  const std::string top = mkdtemp(t.data());
  fs::create_directories(top + "/a/big");
  fs::create_directories(top + "/b");
  fs::create_directories(top + "/home");
  {
    std::ofstream out(top + "/a/big/big.bin", std::ios::binary);
    std::string block(kBlock, 'z');
    for (uint64_t i = 0; i < kFileBytes / kBlock; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  sleep(3);  // settled directories
  setenv("QVEL_DRIVES", ("A=" + top + "/a;B=" + top + "/b").c_str(), 1);
  setenv("QVEL_HOME", (top + "/home").c_str(), 1);
  drive_map_load((top + "/a").c_str());
  arena_create();
  char path[] = "/tmp/qvl-bench-XXXXXX";
  const int out_fd = mkstemp(path);
  unlink(path);
  int keys[2];
  if (pipe(keys) != 0 || !console_term_open_on(keys[0], out_fd, "xterm-256color", 25, 80)) {
    state.SkipWithError("cannot open the terminal backend");
    return;
  }
  screen_measure();
  alloc_buffers(0);
  state_reset();
  init_state_defaults();
  main_screen_install();
  count_drives();
  read_daua_table();
  screen_enter_main();
  long bytes = 0;
  for (auto _ : state) {
    for (const auto& e : fs::directory_iterator(top + "/b")) fs::remove_all(e.path());
    log_drive(0, 0, 1);
    log_drive(1, 1, 1);
    state_block->active_pane = 0;
    state_block->other_pane = 1;
    open_path_in_tree(0, "A:\\BIG");
    read_directory(0, tree_cursor_node(0), READ_FILES);
    read_directory(1, tree_cursor_node(1), READ_FILES);
    set_all_marks(0, 1);
    console_flush();
    const long before = size_of(out_fd);
    if (pace_us) dos_read_fault_hook = paced_reads;
    copy_marked_files(COPY_OPERATION_COPY, 0);
    dos_read_fault_hook = nullptr;
    console_flush();
    bytes += size_of(out_fd) - before;
  }
  const double blocks = static_cast<double>(state.iterations()) * static_cast<double>((kFileBytes + kBlock - 1) / kBlock);
  state.counters["bytes_per_block"] = static_cast<double>(bytes) / blocks;
  state.counters["bytes_per_copy"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
  fs::remove_all(top);
}
// Blocks, milliseconds per block.
BENCHMARK(CopyProgressBytesPerBlock)->Args({4096, 0})->Args({40, 120})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
