// Loading QVEL.DEF: a file of 200 definition lines read from Qvel's own
// directory, parsed and applied (labels, colours, settings).  Goal: at
// most 0.5 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "commands/commands.h"
#include "ems/ems.h"
#include "platform/arena.h"
#include "platform/drives.h"
#include "platform/headless.h"
#include "startup/state.h"

namespace {

// Writes a synthetic QVEL.DEF into a private home directory, then times load_definitions on it
// over and over. The drive map, the arena, the static state block and the definition table must be
// in place before the first load, because the loader takes no arguments and works through globals.
// The file is written once, ahead of the loop, so only loading is measured.
StateBlock defs_state;
char defs_table[DEF_TABLE_BYTES];

void DefinitionsLoad200Lines(benchmark::State& state) {
  char dir[] = "/tmp/qvl-bench-defs-XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no temp dir");
    return;
  }
  const std::string home = std::string(dir) + "/home", a = std::string(dir) + "/a";
  // Only a/ is made here; home has to exist by the time QVEL.DEF is opened, otherwise the run is
  // skipped.
  mkdir(a.c_str(), 0700);
  setenv("QVEL_HOME", home.c_str(), 1);
  setenv("QVEL_DRIVES", ("A=" + a).c_str(), 1);
  headless_reset(25);
  if (!drive_map_load(a.c_str()) || !arena_create()) {
    state.SkipWithError("no drive map");
    return;
  }
  state_block = &defs_state;
  defs_state.fkey_label_width = 5;
  def_table = defs_table;
  snprintf(program_dir, sizeof program_dir, "%c:\\", 'A' + drive_program_drive());
  // 200 lines of the usual kinds, with comments between them.
  std::string text = "QVEL.DEF  benchmark\r\n*S\r\nFGW5\r\nTW1\r\nBe1\r\nScSa0 \"\"\r\n";
  // Starts at the five lines after the title. Each of the four sections adds its header and 45
  // entries, 5 + 4 * 46 = 189, and 11 filler lines make 200; the comment lines are not counted.
  int lines = 5;
  // One snprintf call serves all four formats, so each must take exactly three ints: i = 31 gives
  // F02 W "make target31" "mk31".
  const char* kinds[] = {"F%02d W \"make target%d\" \"mk%d\"", "C%d \".E%02d.X%02d.Y\"",
                         "a W \"command number %d with arguments %d\" \"item %d\"",
                         ".T%02d \"${PAGER:-less} %%F %d %d\""};
  const char* headers[] = {"*F", "*C", "*M", "*X"};
  for (int k = 0; k < 4; k++) {
    text += std::string(headers[k]) + "\r\n; a comment line\r\n";
    lines++;
    for (int i = 0; i < 45; i++, lines++) {
      char line[96];
      snprintf(line, sizeof line, kinds[k], i % 30 + 1, i, i);
      text += std::string(line) + "\r\n";
    }
  }
  while (lines < 200) text += "x\r\n", lines++;
  const std::string path = home + "/QVEL.DEF";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || write(fd, text.data(), text.size()) != (ssize_t)text.size()) {
    state.SkipWithError("cannot write QVEL.DEF");
    return;
  }
  close(fd);
  int ok = 1;
  // A single load returning 0 clears ok for good, as &= cannot set it again.
  for (auto _ : state) ok &= load_definitions();
  if (!ok) state.SkipWithError("not loaded");
  state.counters["lines"] = lines;  // stored lines, the header not counted
  unlink(path.c_str());
  system((std::string("rm -rf '") + dir + "'").c_str());
}
BENCHMARK(DefinitionsLoad200Lines)->Unit(benchmark::kMicrosecond);

}  // namespace
