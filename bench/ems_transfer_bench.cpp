// The EMS transfers of a hand-over (all groups out and back) and of the
// normal exit (the state block alone), over the real page store.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ems/ems.h"
#include "platform/arena.h"
#include "platform/drives.h"
#include "platform/ems.h"
#include "startup/launcher_protocol.h"
#include "startup/startup.h"
#include "startup/state.h"

namespace {

// Builds the machine that the page transfers need and times saves and restores over it.
// Construction goes from the environment and the drive map through the arena to the page store and
// the buffers; destruction starts with the buffers and removes the directory last. Each benchmark
// call makes its own Machine outside the timed loop.
struct Machine {
  std::string root;
  Machine() {
    char path[] = "/tmp/qvel-bench-XXXXXX";
    root = mkdtemp(path);
    mkdir((root + "/run").c_str(), 0700);
    setenv("QVEL_RUNTIME", (root + "/run").c_str(), 1);
    setenv("QVEL_HOME", (root + "/run/home").c_str(), 1);
    setenv("QVEL_DRIVES", ("A=" + root).c_str(), 1);
    drive_map_load(root.c_str());
    arena_create();
    launcher_prefix_init(far_ptr(ARENA_LAUNCHER_PSP, 0));
    ems_machine_create(EMS_DEFAULT_PAGES, EMS_HANDLE_NAME);
    alloc_buffers(0);
    ems_init();
  }
  ~Machine() {
    free_buffers(0);
    ems_machine_close();
    arena_destroy();
    system(("rm -rf '" + root + "'").c_str());
  }
};

void BM_HandOverSaveAndRestore(benchmark::State& state) {
  Machine m;
  for (auto _ : state) {
    ems_save(EMS_ALL);
    ems_restore(EMS_ALL);
  }
  // The 2 counts both directions: 2 * 160,000 = 320,000 bytes an iteration.
  state.SetBytesProcessed(state.iterations() * 2 * (int64_t)(10 * 16000));
}
BENCHMARK(BM_HandOverSaveAndRestore);

void BM_ExitSavesTheStateBlock(benchmark::State& state) {
  Machine m;
  // Nothing is restored here, so the time is for one direction only.
  for (auto _ : state) ems_save(EMS_STATE);
}
BENCHMARK(BM_ExitSavesTheStateBlock);

}  // namespace
