// The settings menu with its tree-width submenu, the utility menu, the
// beep test, the file-name mask box and the help box.  Menu items are
// built in command_line, in the item format of select_menu.
#include "dispatch/settings.h"

#include <cstdio>
#include <cstring>

#include "commands/commands.h"
#include "dispatch/mainscreen.h"
#include "files/filetable.h"
#include "screen/dialog.h"
#include "screen/editor.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "screen/texts.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "utilities/utilities.h"

namespace {

// Item i of a menu: attribute, then the text.
void put_item(int stride, int i, uint8_t attr, const char* text) {
  char* item = command_line + stride * i;
  item[0] = (char)attr;
  std::snprintf(item + 1, (size_t)stride - 1, "%s", text);
}

// The text with its first '0' replaced by a digit.
void put_item_digit(int stride, int i, uint8_t attr, const char* text, int digit) {
  put_item(stride, i, attr, text);
  char* zero = std::strchr(command_line + stride * i + 1, '0');
  if (zero) *zero = (char)('0' + digit % 10);
}

constexpr int SETTINGS_STRIDE = 30;
constexpr int WIDE_STRIDE = 20;
constexpr int WIDE_ITEMS = 5;
constexpr int UTILITY_STRIDE = 30;
constexpr int BEEP_STRIDE = 10;

// The five-item menus (Wide, Beep) stand at row 13; on a short screen they
// move up so that their last item stays above the bottom border.
int small_menu_row() { return screen_rows - 9 < 13 ? screen_rows - 9 : 13; }
constexpr int HELP_ROWS = 9;  // frame included

// The half-width kanji-ROM glyphs of a tree branch.
constexpr uint8_t CORNER[2] = {0x86, 0x57};
constexpr uint8_t LINE[2] = {0x86, 0x43};

}  // namespace

int tree_width_menu() {
  StateBlock* s = state_block;
  for (int i = 0; i < WIDE_ITEMS; i++) {
    char* item = command_line + WIDE_STRIDE * i;
    int n = 0;
    item[n++] = (char)(s->tree_width == i ? ATTR_GREEN : ATTR_WHITE);
    item[n++] = (char)('1' + i);
    item[n++] = ' ';
    item[n++] = (char)CORNER[0];
    item[n++] = (char)CORNER[1];
    for (int k = 0; k < i; k++) {
      item[n++] = (char)LINE[0];
      item[n++] = (char)LINE[1];
    }
    item[n] = 0;
  }
  // A width of 5 (only the definition file sets it) has no item: the
  // selection starts on the widest one.
  const int initial = s->tree_width < WIDE_ITEMS ? s->tree_width + 1 : WIDE_ITEMS;
  const int r = select_menu(WIDE_ITEMS, WIDE_STRIDE, 34, small_menu_row(), command_line, initial, 0,
                            tx(TX_WIDE_TITLE), "");
  if (r < 1 || r > WIDE_ITEMS) return 0;
  s->tree_width = (uint16_t)(r - 1);
  return 1;
}

void settings_menu() {
  StateBlock* s = state_block;
  show_face(FACE_WHICH);
  put_item_digit(SETTINGS_STRIDE, 0, ATTR_WHITE, tx(TX_SET_FKEY), s->fkey_label_width);
  put_item_digit(SETTINGS_STRIDE, 1, ATTR_YELLOW, tx(TX_SET_TAB), s->tab_width);
  put_item(SETTINGS_STRIDE, 2, ATTR_CYAN, tx(TX_SET_ATTR));
  put_item(SETTINGS_STRIDE, 3, ATTR_GREEN, tx(TX_SET_RELOAD));
  put_item(SETTINGS_STRIDE, 4, ATTR_WHITE, tx(TX_SET_WIDE));
  const int r = select_menu(5, SETTINGS_STRIDE, 19, 7, command_line, 1, 0,
                            tx(TX_SETTINGS_TITLE), tx(TX_SETTINGS_SUBTITLE));
  switch (r) {
    case 1:
      s->fkey_label_width = s->fkey_label_width == 5 ? 6 : 5;
      build_fkey_labels();
      fkey_labels_stale = 1;
      break;
    case 2: {
      s->tab_width = s->tab_width == 8 ? 4 : 8;
      char text[64];
      std::snprintf(text, sizeof text, "%s", tx(TX_TAB_CHANGED));
      text[0] = (char)('0' + s->tab_width % 10);
      info_box(text);
      break;
    }
    case 3: s->show_attributes = s->show_attributes ? 0 : 1; break;
    case 4:
      load_definitions();
      fkey_labels_stale = 1;
      break;
    case 5: tree_width_menu(); break;
  }
  redraw_screen();
  beep(2);
  key_scan = SCAN_A;
}

void utility_menu() {
  for (;;) {
    show_face(FACE_WHICH);
    put_item(UTILITY_STRIDE, 0, ATTR_GREEN, tx(TX_UTIL_CALC));
    put_item(UTILITY_STRIDE, 1, 0x21, tx(TX_UTIL_DISKCOPY));
    put_item(UTILITY_STRIDE, 2, 0x21, tx(TX_UTIL_FORMAT));
    put_item(UTILITY_STRIDE, 3, 0x21, tx(TX_UTIL_DUMP));
    const int r = select_menu(4, UTILITY_STRIDE, 4, 3, command_line, 1, 0, tx(TX_UTIL_TITLE),
                              tx(TX_UTIL_SUBTITLE));
    if (r == 0) {
      beep(2);
      break;
    }
    if (r == 1) {
      beep(2);
      run_calculator();
    } else if (r == 2) {
      not_implemented_box(tx(TX_COPY));
    } else if (r == 3) {
      not_implemented_box(tx(TX_UTIL_FORMAT_NAME));
    } else {
      not_implemented_box(tx(TX_UTIL_DUMP_NAME));
    }
  }
  redraw_screen();
  key_scan = SCAN_U;
}

void beep_menu() {
  int selected = 1;
  for (;;) {
    for (int i = 0; i < 5; i++) {
      const char text[3] = {(char)('1' + i), ' ', 0};
      put_item(BEEP_STRIDE, i, ATTR_WHITE, text);
    }
    const int r = select_menu(5, BEEP_STRIDE, 34, small_menu_row(), command_line, selected,
                              MENU_ROUND | MENU_QUIET, tx(TX_BEEP_TITLE), "");
    beep(r);
    if (r == 0) break;
    selected = r;
  }
  redraw_screen();
  key_scan = SCAN_B;
}

void mask_box() {
  beep(2);
  current_attr = ATTR_GREEN;
  draw_box(43, 2, 68, 4, BOX_ROUND | BOX_CLEAR);
  reset_attr();
  put_text(45, 2, tx(TX_MASK_TITLE));
  current_attr = ATTR_YELLOW;
  put_text(46, 2, "N");
  reset_attr();
  const int pane = pane_active();
  std::snprintf(command_line, COMMAND_LINE_BYTES, " %s ", pane_mask(pane));
  const int r = edit_line(46, 3, 1, 20, 20, EDIT_UPDOWN | EDIT_BRACKETS, ATTR_WHITE_UNDERLINE);
  if (r > 0 && set_pane_mask(pane, command_line)) {
    // The list is read again through the mask; marks of files still
    // listed stay.
    main_screen_refresh(pane, tree_cursor_node(pane), REFRESH_FILES | REFRESH_KEEP_MARKS);
  } else {
    redraw_screen();
  }
  key_scan = SCAN_N;
}

void help_box() {
  static const uint16_t lines[] = {TX_HELP_1, TX_HELP_2, TX_HELP_3, TX_HELP_4,
                                   TX_HELP_5, TX_HELP_6, TX_HELP_7};
  static const int columns[] = {28, 27, 28, 28, 28, 28, 29};
  // Rows 13..21; on a short screen moved up to stay above the label line.
  int top = 13;
  if (top + HELP_ROWS - 1 > screen_rows - 2) top = screen_rows - 2 - (HELP_ROWS - 1);
  current_attr = ATTR_GREEN;
  draw_box(25, top, 75, top + HELP_ROWS - 1, BOX_CLEAR);
  reset_attr();
  for (int i = 0; i < 7; i++) put_text(columns[i], top + 1 + i, tx(lines[i]));
  beep(2);
  wait_a_minute(KEY_CLOCK | KEY_LABELS);
  redraw_screen();
  key_scan = SCAN_HELP;
}
