// The two-choice dialog, the choice bar, the OK button and the long wait.
#include "screen/dialog.h"

#include "screen/screen.h"
#include "screen/texts.h"

// Draws choices on the screen, then turns key presses into a small result number. Both choice
// loops repaint every label on each pass, wait in wait_key and judge the key by the key_scan and
// key_char globals. A deciding key only sets a flag, so one more pass paints the final choice
// before the return. After a resize the loop just repaints, keeping the selection.
static bool key_is_esc() { return key_scan == SCAN_ESC && key_char == 0x1B; }

int ask_two_choice(int x1, int x2, int y, uint16_t hot1, uint16_t hot2,
                   const char* label1, const char* label2, uint8_t attr1, uint8_t attr2,
                   int flags) {
  int selection = 1;
  bool decided = false;
  for (;;) {
    wait_vsync();
    current_attr = selection == 1 ? attr1 : ATTR_WHITE;
    // The arguments are 1-based but put_text takes 0-based cells, hence the - 1.
    put_text(x1 - 1, y - 1, label1);
    current_attr = selection == 2 ? attr2 : ATTR_WHITE;
    put_text(x2 - 1, y - 1, label2);
    reset_attr();
    if (decided) return selection;
    wait_key(KEY_CLOCK | KEY_LABELS | KEY_RESIZE_UNDER);
    if (key_scan == SCAN_RESIZED) continue;  // drawn again on the new screen
    beep(0);
    if (key_scan == SCAN_LEFT || key_scan == SCAN_RIGHT) {
      // Swaps the two choices: 3 - 1 = 2 and 3 - 2 = 1, so either arrow does the same.
      selection = 3 - selection;
    } else if (key_scan == hot1) {
      selection = 1;
      decided = true;
    } else if (key_scan == hot2) {
      selection = 2;
      decided = true;
    } else if (key_scan == SCAN_RETURN) {
      decided = true;
    } else if (key_is_esc() && (flags & ASK_ESC)) {
      // 0 matches neither label, so the last pass paints both white.
      selection = 0;
      decided = true;
    }
  }
}

int ask_yes_no(int x, int y, int flags) {
  return ask_two_choice(x, x + 10, y, SCAN_Y, SCAN_N, tx(TX_YES), tx(TX_NO),
                        ATTR_CYAN_REVERSE, ATTR_RED_REVERSE, flags);
}

int ask_go_no(int x, int y, int flags) {
  return ask_two_choice(x, x + 12, y, SCAN_G, SCAN_N, tx(TX_GO), tx(TX_NO_STOP),
                        ATTR_CYAN_REVERSE, ATTR_RED_REVERSE, flags);
}

int choice_bar(int count, int stride, int row, const char* items, int flags) {
  if (count <= 0) return 0;
  int selection = 0;
  bool decided = false;
  for (;;) {
    wait_vsync();
    for (int i = 0; i < count; i++) {
      const uint8_t* item = reinterpret_cast<const uint8_t*>(items + i * stride);
      // The selected item differs from the others only by bit 0x04 added to its own attribute.
      current_attr = item[0] | (i == selection ? 0x04 : 0);
      put_text(item[1], row, items + i * stride + 3);
    }
    reset_attr();
    if (decided) return selection + 1;
    wait_key(KEY_CLOCK | KEY_LABELS | KEY_RAW | KEY_RESIZE_UNDER);
    if (key_scan == SCAN_RESIZED) continue;
    beep(0);
    if (key_scan == SCAN_RETURN) decided = true;
    // Wraps at the ends: with count 3, left from 0 goes to 2.
    if (key_scan == SCAN_LEFT) selection = selection == 0 ? count - 1 : selection - 1;
    if (key_scan == SCAN_RIGHT) selection = selection == count - 1 ? 0 : selection + 1;
    for (int i = 0; i < count; i++) {
      // The cast keeps codes from 0x80 up from turning negative where char is signed. With
      // duplicate hot keys the last item wins, as the loop runs on.
      if (static_cast<uint8_t>(items[i * stride + 2]) == key_scan) {
        selection = i;
        decided = true;
      }
    }
    // Unlike the other keys, ESC leaves at once, without a final repaint.
    if (key_is_esc() && !(flags & BAR_NO_ESC)) return 0;
  }
}

void ok_button(int x, int y) {
  current_attr = ATTR_CYAN_REVERSE;
  put_text(x, y, tx(TX_OK_BUTTON));
  reset_attr();
  wait_any_key(KEY_CLOCK | KEY_LABELS, 9);
}

void wait_a_minute(int flags) { wait_any_key(flags, 60); }
