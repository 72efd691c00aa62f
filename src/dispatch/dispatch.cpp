// The key dispatcher: one table keyed by scan code.  Every key of the main
// screen reaches exactly one operation; a handler returns 1 when it carried
// its operation out, and the dispatcher then notes the activity time.
// Operations that open a menu, a dialog or a screen write their own scan
// code back into key_scan, so that the ESC which closed them is not taken
// by the main loop for ESC on the main screen.  Later operations plug in
// by adding a line to `bindings`.
#include "dispatch/dispatch.h"

#include <array>
#include <cstring>

#include "copy/copy.h"

#include "commands/commands.h"
#include "dispatch/drivelist.h"
#include "dispatch/mainscreen.h"
#include "dispatch/mkdir.h"
#include "fileops/fileops.h"
#include "dispatch/settings.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "platform/console.h"
#include "screen/dialog.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/startup.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "tree/treefile.h"
#include "tree/treewin.h"
#include "utilities/jump.h"
#include "utilities/rename.h"
#include "viewer/viewer.h"
#include "screen/texts.h"
#include "utilities/utilities.h"

uint32_t activity_ms = 0;

void note_activity() { activity_ms = clock_ms(); }

namespace {

bool file_window() { return state_block->file_focus == 1; }
bool shifted() { return (key_shift & SHIFT_SHIFT) != 0; }
bool ctrl() { return (key_shift & SHIFT_CTRL) != 0; }

// ---- cursor keys ------------------------------------------------------------

void file_window_cursor() {
  const int page = screen_rows - 5;
  const int roll = state_block->roll_step;
  switch (key_scan) {
    case SCAN_UP: file_cursor_up(shifted() ? page : ctrl() ? FILE_CAPACITY : 1); break;
    case SCAN_DOWN: file_cursor_down(shifted() ? page : ctrl() ? FILE_CAPACITY : 1); break;
    case SCAN_ROLL_UP: file_cursor_down(ctrl() ? FILE_CAPACITY : roll); break;
    case SCAN_ROLL_DOWN: file_cursor_up(ctrl() ? FILE_CAPACITY : roll); break;
  }
}

int key_cursor() {
  if (!file_window()) return tree_window_key();
  file_window_cursor();
  return 1;
}

// Left, right and TAB all swap the panes, in either window.
int key_switch() {
  tree_key_switch_pane();
  return 1;
}

// ---- drives -----------------------------------------------------------------

// Digits 1..9, 0, -, ^ and the yen key are the drives A: .. M:.
int key_drive_digit() {
  log_drive(pane_active(), key_scan - SCAN_1, 1);
  return 1;
}

int key_drive_list() { return drive_list(); }

// ---- RETURN and V ----------------------------------------------------------

// In the file window: the associations of the current file's extension;
// when none applies, the key is left to what follows (the viewer).
int key_return() {
  open_file_under_cursor();
  return file_window();
}

// ---- letters ----------------------------------------------------------------

int key_write_tree() {
  tree_write_command();
  key_scan = SCAN_W;
  return 1;
}

// C with marks, or in the file window: copy the marked files (the file
// under the cursor when none is marked) into the other pane's directory.
int key_copy() {
  file_operation(FILE_OP_COPY, 0);
  key_scan = SCAN_C;
  key_char = 'C';
  return 1;
}

// C: in the tree window with nothing marked it makes the cursor directory
// current; otherwise it copies.
int key_current_dir() {
  const int pane = pane_active();
  if (file_window() || mark_count[pane] != 0) return key_copy();
  const int node = tree_cursor_node(pane);
  if (node != current_node[pane]) {
    set_pane_dir(pane, node);
    info_box(tx(TX_CURDIR_MOVED));
  }
  redraw_screen();
  key_scan = SCAN_C;
  return 1;
}

int key_make_dir() {
  const int pane = pane_active();
  make_directory(pane, tree_cursor_node(pane));
  redraw_screen();
  key_scan = SCAN_M;
  return 1;
}

int key_view() {
  if (!file_window()) return 0;
  view_file(pane_active(), file_cursor_index(pane_active()));
  redraw_screen();
  show_file_cursor();
  key_scan = SCAN_V;
  return 1;
}

// SPACE: in the tree window the statistics of the cursor's subtree.
int key_mark() {
  if (!file_window()) {
    tree_statistics();
    beep(1);
    wait_a_minute(3);
    // The box reaches over the right tree window too: all is drawn again.
    redraw_screen();
    key_scan = SCAN_SPACE;
    return 1;
  }
  const int pane = pane_active();
  set_mark(pane, file_cursor_index(pane), 2);
  file_cursor_down(1);
  draw_file_counters();
  return 1;
}

// Every file marked (zero files included): unmark all; else mark all.
int key_mark_all() {
  const int pane = pane_active();
  set_all_marks(pane, mark_count[pane] == file_count[pane] ? 0 : 1);
  draw_file_list();
  beep(0);
  return 1;
}

int key_execute() {
  execute_key();
  return 1;
}

int key_shell() {
  dos_shell();
  key_scan = SCAN_S;
  return 1;
}

int key_tree_operation() { return tree_operation(); }

// F: the file operation menu on the marked files (or the cursor file).
int key_file_operation() {
  file_operation(FILE_OP_MENU, 0);
  return 1;
}

// ---- screens ----------------------------------------------------------------

// Each re-stamps its own key.
int key_settings() { settings_menu(); return 1; }
int key_info() { info_screen(); return 1; }
int key_utility() { utility_menu(); return 1; }
int key_beep() { beep_menu(); return 1; }
int key_mask() { mask_box(); return 1; }
int key_help() { help_box(); return 1; }

int key_calculator() {
  run_calculator();
  show_face(FACE_IDLE);
  key_scan = SCAN_K;
  return 1;
}

// ---- the table --------------------------------------------------------------

using KeyHandler = int (*)();
struct KeyBinding {
  uint16_t scan;
  KeyHandler run;
};

const KeyBinding bindings[] = {
    {SCAN_UP, key_cursor},
    {SCAN_DOWN, key_cursor},
    {SCAN_ROLL_UP, key_cursor},
    {SCAN_ROLL_DOWN, key_cursor},
    {SCAN_LEFT, key_switch},
    {SCAN_RIGHT, key_switch},
    {SCAN_TAB, key_switch},
    {0x01, key_drive_digit}, {0x02, key_drive_digit}, {0x03, key_drive_digit},
    {0x04, key_drive_digit}, {0x05, key_drive_digit}, {0x06, key_drive_digit},
    {0x07, key_drive_digit}, {0x08, key_drive_digit}, {0x09, key_drive_digit},
    {SCAN_0, key_drive_digit}, {SCAN_MINUS, key_drive_digit},
    {SCAN_CARET, key_drive_digit}, {SCAN_YEN, key_drive_digit},
    {SCAN_L, key_drive_list},
    {SCAN_D, key_drive_list},
    {SCAN_RETURN, key_return},
    {SCAN_W, key_write_tree},
    {SCAN_C, key_current_dir},
    {SCAN_M, key_make_dir},
    {SCAN_V, key_view},
    {SCAN_F, key_file_operation},
    {SCAN_T, key_tree_operation},
    {SCAN_SPACE, key_mark},
    {SCAN_HOME, key_mark_all},
    {SCAN_X, key_execute},
    {SCAN_S, key_shell},
    {SCAN_XFER, command_menu},
    {0x62, run_fkey}, {0x63, run_fkey}, {0x64, run_fkey}, {0x65, run_fkey}, {0x66, run_fkey},
    {0x67, run_fkey}, {0x68, run_fkey}, {0x69, run_fkey}, {0x6A, run_fkey}, {0x6B, run_fkey},
    {0x82, run_fkey}, {0x83, run_fkey}, {0x84, run_fkey}, {0x85, run_fkey}, {0x86, run_fkey},
    {0x87, run_fkey}, {0x88, run_fkey}, {0x89, run_fkey}, {0x8A, run_fkey}, {0x8B, run_fkey},
    {0x92, run_fkey}, {0x93, run_fkey}, {0x94, run_fkey}, {0x95, run_fkey}, {0x96, run_fkey},
    {0x97, run_fkey}, {0x98, run_fkey}, {0x99, run_fkey}, {0x9A, run_fkey}, {0x9B, run_fkey},
    {SCAN_R, rename_entry},
    {SCAN_NFER, directory_jump},
    {SCAN_A, key_settings},
    {SCAN_I, key_info},
    {SCAN_U, key_utility},
    {SCAN_B, key_beep},
    {SCAN_N, key_mask},
    {SCAN_HELP, key_help},
    {SCAN_K, key_calculator},
};

constexpr int SCAN_CODES = 256;
const std::array<KeyHandler, SCAN_CODES> key_table = [] {
  std::array<KeyHandler, SCAN_CODES> table{};
  for (const KeyBinding& b : bindings) table[b.scan] = b.run;
  return table;
}();

// Pad 7 8 9 / 4 5 6 / 1 2 3 / 0 as the main-row digits.
constexpr uint16_t PAD_FIRST = SCAN_PAD_7;
constexpr uint16_t pad_digits[] = {
    0x07, 0x08, 0x09, 0,  // 7 8 9 *
    0x04, 0x05, 0x06, 0,  // 4 5 6 +
    0x01, 0x02, 0x03, 0,  // 1 2 3 =
    SCAN_0,               // 0
};

}  // namespace

uint16_t dispatch_pad_to_digit(uint16_t scan) {
  const unsigned i = scan - PAD_FIRST;
  if (scan < PAD_FIRST || i >= sizeof pad_digits / sizeof pad_digits[0] || pad_digits[i] == 0)
    return scan;
  return pad_digits[i];
}

void dispatch_key() {
  key_scan = dispatch_pad_to_digit(key_scan);
  if (key_scan >= SCAN_CODES) return;
  const KeyHandler run = key_table[key_scan];
  if (run && run()) note_activity();
}
