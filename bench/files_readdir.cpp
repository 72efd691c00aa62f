// Directory reading: read_directory of 1300 files, and find first/next
// against a plain readdir + stat loop over the same directory.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/filetable.h"
#include "platform/arena.h"
#include "platform/dos.h"
#include "platform/drives.h"
#include "startup/state.h"
#include "tree/tree.h"

namespace {

FileEntry bench_files[2][FILE_CAPACITY];
uint64_t bench_sizes[2][FILE_CAPACITY];
TreeNode bench_tree[2][TREE_CAPACITY];
StateBlock bench_state;

struct BenchDir {
  std::string top, dir;
  BenchDir() {
    char tmpl[] = "/tmp/qvel-bench-XXXXXX";
    top = mkdtemp(tmpl);
    dir = top + "/a";
    mkdir(dir.c_str(), 0755);
    // A mix of plain 8.3 names and long ones that need aliases.
    for (int i = 0; i < FILE_CAPACITY; i++) {
      char name[64];
      if (i % 2) snprintf(name, sizeof name, "F%05d.TXT", i);
      else snprintf(name, sizeof name, "Long file name %d.txt", i);
      int fd = open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644);
      if (fd >= 0) close(fd);
    }
    // A directory changed within the last two seconds is read again on
    // every search (its time stamp cannot tell a change in the same tick):
    // measure the steady state.
    sleep(3);
    setenv("QVEL_DRIVES", ("A=" + dir).c_str(), 1);
    setenv("QVEL_HOME", (top + "/home").c_str(), 1);
    drive_map_load(dir.c_str());
    arena_create();
    dos_reset_directories();
    state_block = &bench_state;
    for (int p = 0; p < 2; p++) {
      file_table[p] = bench_files[p];
      file_exact_size[p] = bench_sizes[p];
      tree_table[p] = bench_tree[p];
      bench_tree[p][0].name[0] = '\\';
    }
  }
  ~BenchDir() {
    nftw(top.c_str(), [](const char* p, const struct stat*, int t, struct FTW*) { return t == FTW_DP ? rmdir(p) : unlink(p); },
         16, FTW_DEPTH | FTW_PHYS);
  }
};

BenchDir& bench_dir() {
  static BenchDir d;
  return d;
}

void BM_ReadDirectory1300(benchmark::State& state) {
  bench_dir();
  for (auto _ : state) {
    read_directory(0, 0, READ_FILES);
    benchmark::DoNotOptimize(file_count[0]);
  }
  state.counters["files"] = file_count[0];
}
BENCHMARK(BM_ReadDirectory1300)->Unit(benchmark::kMillisecond);

void BM_FindFirstNext1300(benchmark::State& state) {
  bench_dir();
  int n = 0;
  for (auto _ : state) {
    DosFind rec;
    n = 0;
    for (int rc = dos_find_first("A:\\*.*", 0x16, &rec); rc == 0; rc = dos_find_next(&rec)) n++;
    benchmark::DoNotOptimize(n);
  }
  state.counters["entries"] = n;
}
BENCHMARK(BM_FindFirstNext1300)->Unit(benchmark::kMillisecond);

void BM_ReaddirStat1300(benchmark::State& state) {
  const std::string& dir = bench_dir().dir;
  int n = 0;
  for (auto _ : state) {
    n = 0;
    DIR* d = opendir(dir.c_str());
    int fd = dirfd(d);
    while (struct dirent* e = readdir(d)) {
      struct stat st;
      if (fstatat(fd, e->d_name, &st, 0) == 0) n++;
    }
    closedir(d);
    benchmark::DoNotOptimize(n);
  }
  state.counters["entries"] = n;
}
BENCHMARK(BM_ReaddirStat1300)->Unit(benchmark::kMillisecond);

}  // namespace
