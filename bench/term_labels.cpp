// The function-key label line on the real terminal backend: drawn again
// with its bank unchanged (every pass of the main loop does that), it must
// send nothing to the terminal.  Counter `bytes`: bytes sent per pass.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/commands.h"
#include "ems/ems.h"
#include "platform/console.h"
#include "platform/console_term.h"
#include "screen/screen.h"
#include "startup/state.h"

namespace {

StateBlock label_state;
char label_defs[DEF_TABLE_BYTES];

long file_size(int fd) {
  struct stat st;
  fstat(fd, &st);
  return static_cast<long>(st.st_size);
}

void TermLabelLineUnchanged(benchmark::State& state) {
  char path[] = "/tmp/qvl-bench-labels-XXXXXX";
  const int out = mkstemp(path);
  unlink(path);
  const int in = open("/dev/null", O_RDONLY);
  if (!console_term_open_on(in, out, "xterm-256color", 25, 80)) {
    state.SkipWithError("cannot open the terminal backend");
    return;
  }
  screen_measure();
  screen_enter_main();
  state_block = &label_state;
  label_state.fkey_label_width = 5;
  def_table = label_defs;
  std::string text = "QVEL.DEF\r\n*F\r\n";
  for (int i = 1; i <= 30; i++) text += "F" + std::to_string(100 + i).substr(1) + " \"cmd\" \"key" + std::to_string(i) + "\"\r\n";
  def_parse(text.data(), static_cast<int>(text.size()));
  build_fkey_labels();
  key_shift = 0;
  draw_fkey_labels(FKEY_FORCE);
  console_flush();
  long sent = 0, passes = 0;
  for (auto _ : state) {
    const long before = file_size(out);
    draw_fkey_labels(FKEY_CLICK);
    console_flush();
    sent += file_size(out) - before;
    passes++;
  }
  state.counters["bytes"] = passes ? static_cast<double>(sent) / static_cast<double>(passes) : 0;
  console_close();
  close(out);
  close(in);
}
BENCHMARK(TermLabelLineUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace
