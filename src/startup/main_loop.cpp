/*
 * Runs the program key by key and ends it. main_loop repeats main_loop_pass, which does the idle
 * work, polls a key, lets dispatch_key act on it, repairs an unsound tree and then looks at Esc
 * and Backspace itself. Either key leaves the file focus; outside it, Esc opens exit_dialog, which
 * returns to stay or leaves through shutdown. The passes share state_block and the last key in
 * key_scan and key_char.
 */
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "dispatch/dispatch.h"
#include "dispatch/drivelist.h"
#include "dispatch/mainscreen.h"
#include "ems/ems.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "platform/arena.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "screen/dialog.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/launcher_protocol.h"
#include "commands/commands.h"
#include "startup/startup.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "tree/treewin.h"
#include "screen/texts.h"

uint32_t main_loop_max_passes = 0;
static uint32_t passes_done = 0;

namespace {

constexpr int EXIT_ITEM_BYTES = 20;

struct ExitItem {
  uint8_t attr, column, hot_key;
  const char* text;
};

// Packs three 20-byte records into command_line, overwriting what it held: attribute, column, hot
// key, text from byte 3 and a zero in byte 19. The third record starts at byte 40. A text has room
// for 16 bytes and is cut beyond that.
void build_exit_items() {
  const ExitItem items[3] = {
      {ATTR_CYAN, 22, SCAN_Y, tx(TX_EXIT_YES)},
      {ATTR_RED, 31, SCAN_N, tx(TX_EXIT_NO)},
      {ATTR_YELLOW, 40, SCAN_Q, tx(TX_EXIT_CHANGE)},
  };
  for (int i = 0; i < 3; i++) {
    char* item = command_line + i * EXIT_ITEM_BYTES;
    item[0] = (char)items[i].attr;
    item[1] = (char)items[i].column;
    item[2] = (char)items[i].hot_key;
    strncpy(item + 3, items[i].text, EXIT_ITEM_BYTES - 4);
    item[EXIT_ITEM_BYTES - 1] = 0;
  }
}

bool tree_root_sound(int pane) {
  const TreeNode* t = tree_table[pane];
  return t[0].depth == 0 && strcmp(t[0].name, "\\") == 0;
}

// The loop never blocks, but nothing changes on screen between clock
// seconds unless a key comes: sleep until the key or the next second (just
// past it, so that one wake-up per second finds the new second).
void idle_until_next_second() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // At 250 ms into a second this gives 1000 - 250 + 2 = 752 ms.
  int ms = 1000 - (int)(now.tv_nsec / 1000000) + 2;
  console_idle_wait(ms < 1 ? 1 : ms);
}

}  // namespace

void main_loop_pass() {
  StateBlock* s = state_block;
  if (screen_take_resize()) main_screen_resize();
  run_idle_command();
  drive_watch();
  poll_key(KEY_CLOCK | KEY_LABELS | KEY_RAW);
  show_access_lamp(LAMP_IDLE, LAMP_IDLE);
  dispatch_key();
  if (face_index != FACE_IDLE) show_face(FACE_IDLE);
  if (s->exec_flags) s->exec_flags = 0;
  int a = s->active_pane;
  if (!tree_root_sound(a)) {
    error_box(tx(TX_TREE_INFO_BAD));
    info_box(tx(TX_RESCAN_START));
    tree_rescan(a);
    tree_share(a, 0);
    reopen_drive_cwd(a);
  }
  bool esc = key_scan == SCAN_ESC && key_char == 0x1B;
  if (!esc && key_scan != SCAN_BS) {
    // passes_done is raised only after the pass, hence the + 1: with a limit of 3, the third pass
    // sees 2, counts as the last and ends without sleeping.
    bool last = main_loop_max_passes && passes_done + 1 >= main_loop_max_passes;
    if (!key_scan && !key_char && !last) idle_until_next_second();
    return;
  }
  if (s->file_focus == 1) {
    s->file_focus = 0;
    draw_main_frame();
    hide_file_cursor();
    tree_draw_cursor(a);
    return;
  }
  if (key_scan == SCAN_BS) return;
  exit_dialog();
}

void main_loop() {
  const char* bound = getenv("QVEL_MAX_PASSES");
  if (bound && *bound) main_loop_max_passes = (uint32_t)strtoul(bound, nullptr, 10);
  for (;;) {
    main_loop_pass();
    passes_done++;
    if (main_loop_max_passes && passes_done >= main_loop_max_passes) shutdown();
  }
}

int exit_dialog() {
  int r = screen_rows / 2;
  wait_vsync();
  save_rect(19, r - 3, 50, r, work_buf);
  draw_box(20, r - 3, 49, r, BOX_THICK | BOX_CLEAR);
  show_face(FACE_QUIT);
  put_text(22, r - 3, " exit ");
  put_text(26, r - 2, tx(TX_EXIT_TITLE));
  beep(4);
  build_exit_items();
  int choice = choice_bar(3, EXIT_ITEM_BYTES, r - 1, command_line, 0);
  // Choices count from 1 in the order of the items, so 2 is N, and 0 matches no item; both put the
  // screen back and stay.
  if (choice == 0 || choice == 2) {
    restore_rect(19, r - 3, 50, r, work_buf);
    return 0;
  }
  StateBlock* s = state_block;
  if (choice == 1) {
    dos_set_drive(s->start_drive);
  } else {
    int a = s->active_pane;
    dos_set_drive(pane_drive[a]);
    set_pane_dir(a, tree_cursor_node(a));
    enter_pane_dir(a);
  }
  run_setting_command("Eexe", 0);
  shutdown();
}

void shutdown_save_state() {
  if (!ems_handle) return;
  // If shrinking fails, the block is released and the handle zeroed, so nothing later uses it.
  if (ems_realloc(ems_handle, 1)) {
    ems_save(EMS_STATE);
    return;
  }
  ems_release(ems_handle);
  ems_handle = 0;
  con_print("Fail ReAlocate.\nFree EMS.\n");
}

void shutdown() { shutdown_with(0); }

void shutdown_with(int status) {
  bios_key_reset();
  beep(0);  // the exit click, silent as every key click
  // Writes into state_block, so both panes come before the state save below.
  remember_drive_dir(0);
  remember_drive_dir(1);
  con_cursor(1);
  con_clear();
  // Off the main screen first: what the state save says must stay on the
  // terminal after the program.
  con_print("\x1b[>1l");
  if (state_block) shutdown_save_state();
  flush_keys();
  if (state_block && dos_break_flag()) *dos_break_flag() = (uint8_t)state_block->saved_break;
  if (launcher_seg) *launcher_byte(LAUNCHER_STATE_OFF) = LAUNCHER_IDLE;
  console_close();
  exit(status);
}
