// The keys of the tree window, each on the active pane.
#include "files/filetable.h"
#include "files/filewin.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "tree/treewin.h"

namespace {

// Turns scan codes and the SHIFT and CTRL state into cursor moves, jumps, list scrolling and pane
// switches, with tree_window_key as the entry. Steps and pages go through tree_move, which draws
// the bar and reads the file list itself. The two jumps set the cursor position first and leave
// list, window and bar to jump_done.
int roll_step() { return state_block->roll_step; }

// After a jump: the list of the node under the cursor, and the window whole.
void jump_done(int pane) {
  file_home(pane);
  if (read_directory(pane, tree_cursor_node(pane), READ_INTERRUPTIBLE | READ_SYNC_TREE | READ_FILES))
    screen_redraw_main();
  draw_file_list();
  // The window is painted without the bar, so the bar has to follow it.
  tree_draw_window(pane);
  tree_draw_cursor(pane);
}

}  // namespace

void tree_key_up() {
  clear_marks(pane_active());
  tree_move(pane_active(), 1, MOVE_READ);
}

void tree_key_down() {
  clear_marks(pane_active());
  tree_move(pane_active(), 1, MOVE_DOWN | MOVE_READ);
}

void tree_key_page_up() {
  clear_marks(pane_active());
  // One row less than the window holds, so a page keeps a row in common; tree_move stops at the
  // root if the count overshoots.
  tree_move(pane_active(), screen_rows - 4, MOVE_READ);
}

void tree_key_page_down() {
  clear_marks(pane_active());
  tree_move(pane_active(), screen_rows - 4, MOVE_DOWN | MOVE_READ);
}

void tree_key_repeat() {
  clear_marks(pane_active());
  tree_move_repeat(pane_active());
}

void tree_key_roll_up() { tree_move(pane_active(), roll_step(), MOVE_DOWN | MOVE_READ); }

void tree_key_roll_down() { tree_move(pane_active(), roll_step(), MOVE_READ); }

void tree_key_to_last() {
  int pane = pane_active(), h = tree_window_rows();
  // Rows count from 1 and nodes from 0. With 22 rows and tree_last 29, row becomes 22 and top 8,
  // and 8 + 22 - 1 is node 29.
  if (tree_last[pane] + 1 <= h) {
    tree_row[pane] = tree_last[pane] + 1;
    tree_top[pane] = 0;
  } else {
    tree_row[pane] = (uint16_t)h;
    tree_top[pane] = (uint16_t)(tree_last[pane] - h + 1);
  }
  jump_done(pane);
}

void tree_key_to_root() {
  tree_home(pane_active());
  jump_done(pane_active());
}

void tree_key_list_forward() { file_list_forward(roll_step()); }

void tree_key_list_back() { file_list_back(roll_step()); }

void tree_key_switch_pane() {
  int old = pane_active(), pane = 1 - old;
  wait_vsync();
  tree_draw_inactive(old);
  state_block->other_pane = (uint16_t)old;
  // Must be set before tree_draw_cursor, whose directory check enters the active pane's directory
  // and redraws the file list only for that pane.
  state_block->active_pane = (uint16_t)pane;
  tree_draw_cursor(pane);
  if (read_directory(pane, tree_cursor_node(pane), READ_IF_STALE | READ_FILES | READ_SYNC_TREE | READ_INTERRUPTIBLE))
    screen_redraw_main();
  draw_file_list();
  beep(0);
  // An empty list cannot keep the focus, so it returns to the tree; the bar is drawn again because
  // its gauge appears only with file_focus 0.
  if (state_block->file_focus == 1 && file_count[pane] == 0) {
    clear_marks(pane);
    state_block->file_focus = 0;
    file_home(pane);
    tree_draw_cursor(pane);
  }
  screen_redraw_main_frame();
}

int tree_window_key() {
  // SHIFT is tested first, so it wins when both are held.
  int shift = key_shift & SHIFT_SHIFT, ctrl = key_shift & SHIFT_CTRL;
  switch (key_scan) {
    case SCAN_UP:
      if (shift) tree_key_page_up();
      else if (ctrl) tree_key_repeat();
      else tree_key_up();
      return 1;
    case SCAN_DOWN:
      if (shift) tree_key_page_down();
      else if (ctrl) tree_key_repeat();
      else tree_key_down();
      return 1;
    case SCAN_ROLL_UP:
      if (shift) tree_key_list_forward();
      else if (ctrl) tree_key_to_last();
      else tree_key_roll_up();
      return 1;
    case SCAN_ROLL_DOWN:
      if (shift) tree_key_list_back();
      else if (ctrl) tree_key_to_root();
      else tree_key_roll_down();
      return 1;
    case SCAN_LEFT:
    case SCAN_RIGHT:
    case SCAN_TAB:
      tree_key_switch_pane();
      return 1;
    default:
      return 0;
  }
}
