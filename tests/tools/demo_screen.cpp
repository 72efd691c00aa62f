// A small program on the real terminal backend for the end-to-end tests:
// frames, text, gauge cells, the clock, and the decoded keys shown.
//   ESC      ends            x  console text with the main screen away
//   g        one byte through DOS input, shown as hex
#include <cstdio>

#include "platform/console.h"
#include "platform/sjis.h"
#include "screen/screen.h"

namespace {

void draw() {
  draw_box(0, 0, SCREEN_COLS - 1, screen_rows - 1, 0);
  put_text(2, 0, SJ(" Qvel 画面テスト "));
  draw_box(2, 2, 30, 6, BOX_THICK | BOX_CLEAR);
  put_text(4, 3, SJ("太枠 ｶﾀｶﾅ φ･ ①"));
  draw_box(34, 2, 60, 6, BOX_ROUND | BOX_CLEAR);
  current_attr = ATTR_CYAN;
  put_text(36, 3, "gauge:");
  for (int k = 0; k < 9; k++) put_cell(43 + k, 3, static_cast<uint16_t>(0x87 + k));
  current_attr = ATTR_YELLOW_REVERSE;
  put_text(36, 4, " cursor bar ");
  current_attr = ATTR_YELLOW_UNDERLINE;
  put_text(36, 5, " title ");
  reset_attr();
  put_text(4, 8, "keys: ESC end, x console, g getch");
  clock_invalidate();
}

}  // namespace

int main() {
  if (!console_open()) return 2;
  con_print("demo: starting\r\n");
  screen_measure();
  screen_enter_main();
  draw();
  for (;;) {
    wait_key(KEY_CLOCK);
    if (key_scan == SCAN_ESC && key_char == 0x1B) break;
    char line[64];
    snprintf(line, sizeof line, "scan=%02X char=%02X shift=%02X", key_scan, key_char, key_shift);
    clear_span(4, 10, 40);
    put_text(4, 10, line);
    if (key_char == 'x') {
      screen_leave_main();
      con_print("console text \x1b[33myellow\x1b[0m %s\r\n", SJ("漢字"));
      wait_key(KEY_RAW);
      screen_enter_main();
      draw();
    } else if (key_char == 'g') {
      int b = dos_getch();
      snprintf(line, sizeof line, "getch=%02X group7=%02X", b, bios_key(4, 7));
      clear_span(4, 11, 40);
      put_text(4, 11, line);
    }
  }
  screen_leave_main();
  console_close();
  printf("demo: bye\n");
  return 0;
}
