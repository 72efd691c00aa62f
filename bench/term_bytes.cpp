// Bytes the terminal backend sends for typical screen changes, and the
// time of a full repaint.  ncurses writes to a file standing for the
// terminal (xterm-256color, 80x25); the byte counts are the counters
// `bytes` of each benchmark.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/console.h"
#include "platform/console_term.h"
#include "platform/sjis.h"
#include "screen/screen.h"

namespace {

int out_fd = -1;

long out_size() {
  struct stat st;
  fstat(out_fd, &st);
  return static_cast<long>(st.st_size);
}

void open_once() {
  if (out_fd >= 0) return;
  char path[] = "/tmp/qvl-bench-XXXXXX";
  out_fd = mkstemp(path);
  unlink(path);
  int in = open("/dev/null", O_RDONLY);
  if (!console_term_open_on(in, out_fd, "xterm-256color", 25, 80)) {
    fprintf(stderr, "cannot open the terminal backend\n");
    exit(1);
  }
  screen_measure();
  screen_enter_main();
}

// A main screen of the usual make-up: title and clock, two tree windows,
// the file window with its list, the counters and the label line.
void draw_main(int variant) {
  reset_attr();
  for (int y = 0; y < screen_rows; y++) clear_span(0, y, 80);
  put_text(0, 0, SJ("Qvel  A:\\ 12,345,678 bytes free"));
  put_text(72, 0, "12:34:56");
  current_attr = ATTR_GREEN;
  draw_box(0, 1, 19, 22, 0);
  reset_attr();
  draw_box(20, 1, 39, 22, 0);
  current_attr = ATTR_CYAN;
  draw_box(40, 1, 79, 22, 0);
  put_text(42, 2, SJ("ファイル名    サイズ   日付   時刻"));
  reset_attr();
  static const char* dirs[] = {"\\", "BIN", "DOC", SJ("資料"), "GAMES", "TOOLS", "SRC", "TMP"};
  for (int i = 0; i < 8; i++) {
    put_text(2 + (i ? 2 : 0), 2 + i, dirs[i]);
    put_text(22 + (i ? 2 : 0), 2 + i, dirs[(i + variant) % 8]);
  }
  for (int i = 0; i < 19; i++) {
    char line[64];
    snprintf(line, sizeof line, "%-8s.%-3s %9d 24-%02d-%02d %02d:%02d", i % 3 ? "FILE" : "README", "TXT",
             1234 * (i + 1 + variant), 1 + i % 12, 1 + i, i % 24, i * 3 % 60);
    put_text(42, 3 + i, line);
  }
  put_text(1, 23, SJ(" 0 file   0 mark     1,234,567 bytes "));
  current_attr = ATTR_WHITE_REVERSE;
  static const char* labels[] = {"Copy ", "Move ", "Del  ", "Ren  ", "Mkdir", "View ", "Edit ", "Exec ", "Tree ",
                                 "Quit "};
  for (int i = 0; i < 10; i++) put_text(i * 8, 24, labels[i]);
  reset_attr();
}

void FirstPaint(benchmark::State& state) {
  open_once();
  long bytes = 0;
  for (auto _ : state) {
    draw_main(0);
    console_repaint();
    long before = out_size();
    wait_vsync();
    bytes += out_size() - before;
  }
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(FirstPaint)->Unit(benchmark::kMicrosecond);

void UnchangedRedraw(benchmark::State& state) {
  open_once();
  draw_main(0);
  console_flush();
  long bytes = 0;
  for (auto _ : state) {
    draw_main(0);
    long before = out_size();
    wait_vsync();
    bytes += out_size() - before;
  }
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(UnchangedRedraw)->Unit(benchmark::kMicrosecond);

void RedrawOtherList(benchmark::State& state) {
  open_once();
  int v = 0;
  long bytes = 0;
  for (auto _ : state) {
    draw_main(++v % 2 ? 3 : 0);  // other names and sizes in every window
    long before = out_size();
    wait_vsync();
    bytes += out_size() - before;
  }
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(RedrawOtherList)->Unit(benchmark::kMicrosecond);

void OneCell(benchmark::State& state) {
  open_once();
  draw_main(0);
  console_flush();
  long bytes = 0;
  int n = 0;
  for (auto _ : state) {
    put_cell(50, 12, static_cast<uint16_t>('A' + n++ % 2));
    long before = out_size();
    wait_vsync();
    bytes += out_size() - before;
  }
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(OneCell);

void ClockTick(benchmark::State& state) {
  open_once();
  draw_main(0);
  console_flush();
  long bytes = 0;
  int s = 0;
  for (auto _ : state) {
    char t[16];
    snprintf(t, sizeof t, "12:34:%02d", s++ % 60);
    put_text(72, 0, t);
    long before = out_size();
    wait_vsync();
    bytes += out_size() - before;
  }
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(ClockTick);

// The file cursor moves down one line: the old line back to normal, the
// new one in the cursor colour, as the file window draws them.
void CursorBarOneLine(benchmark::State& state) {
  open_once();
  draw_main(0);
  console_flush();
  long bytes = 0;
  int row = 0;
  auto line = [](int r, uint8_t attr) {
    for (int x = 44; x < 79; x++) text_attrs[(3 + r) * 80 + x] = attr;  // a file line is 35 cells
  };
  for (auto _ : state) {
    line(row, ATTR_WHITE);
    row = (row + 1) % 19;
    line(row, ATTR_YELLOW_REVERSE);
    long before = out_size();
    wait_vsync();
    bytes += out_size() - before;
  }
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(CursorBarOneLine);

}  // namespace
