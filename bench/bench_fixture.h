// Set-up shared by the benchmarks that run the whole program over drives
// mapped into a private temporary directory: the start-up steps in the
// order the program takes them.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dispatch/drivelist.h"
#include "dispatch/mainscreen.h"
#include "ems/ems.h"
#include "platform/arena.h"
#include "platform/dos.h"
#include "platform/drives.h"
#include "platform/headless.h"
#include "screen/screen.h"
#include "startup/startup.h"
#include "startup/state.h"
#include "tree/tree.h"

// A new directory made from a mkdtemp template ("...XXXXXX").
inline std::string bench_temp_dir(std::string tmpl) { return mkdtemp(tmpl.data()); }

// Drive A: on a, B: on b, the settings kept in home.
inline void bench_map_drives(const std::string& a, const std::string& b, const std::string& home) {
  setenv("QVEL_DRIVES", ("A=" + a + ";B=" + b).c_str(), 1);
  setenv("QVEL_HOME", home.c_str(), 1);
}

// A new directory from tmpl with drive A: on its a/ and B: on its b/:
// the directory.
inline std::string bench_two_drives(const std::string& tmpl) {
  const std::string top = bench_temp_dir(tmpl);
  std::filesystem::create_directories(top + "/a");
  std::filesystem::create_directories(top + "/b");
  bench_map_drives(top + "/a", top + "/b", top + "/home");
  return top;
}

// Removes what a benchmark made below top; what cannot go stays.
inline void bench_remove(const std::string& top) {
  std::error_code ec;
  std::filesystem::remove_all(top, ec);
}

// Once the console is up: the buffers, the state with its defaults and
// the main screen's hooks.
inline void bench_install_state() {
  alloc_buffers(0);
  state_reset();
  init_state_defaults();
  main_screen_install();
}

// The drive map from start_dir, the arena and the 25-row headless
// console, then the state.
inline void bench_start_headless(const std::string& start_dir) {
  drive_map_load(start_dir.c_str());
  arena_create();
  headless_reset(25);
  screen_rows = 25;
  bench_install_state();
}

// The drives read as start-up reads them (free space of free0 and free1),
// the main screen drawn and pane 0's tree loaded.
inline void bench_open_panes(int free0, int free1) {
  dos_critical_hook = critical_error_handler;
  count_drives();
  read_daua_table();
  for (int p = 0; p < 2; p++) read_drive_cwd(p, state_block->pane_path[p]);
  for (int p = 0; p < 2; p++) pane_ready[p] = (uint8_t)probe_drive(pane_drive[p]);
  read_disk_free(free0);
  read_disk_free(free1);
  screen_enter_main();
  tree_home(0);
  tree_home(1);
  tree_load(0, LOAD_FILE);
}

// The rate counter of `per_iteration` files in each iteration.
inline void bench_files_rate(benchmark::State& state, double per_iteration) {
  state.counters["files/s"] = benchmark::Counter(per_iteration * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
