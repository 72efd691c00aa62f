// Moving the tree cursor with five rows of margin, one-row scrolls that
// move the drawn cells instead of redrawing, and placing it on a node.
#include "files/filetable.h"
#include "files/filewin.h"
#include "platform/console.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "tree/treewin.h"

namespace {

// A held cursor key on a terminal arrives as repeated keys with gaps
// between them; a gap shorter than this still counts as held.
constexpr uint32_t REPEAT_GRACE_MS = 150;

uint8_t scroll_cells[FILE_LINE_COLUMNS * TEXT_MAX_ROWS * 4];

// Moves rows from..to of columns x..x+w-1 by one row (delta -1 up, +1 down).
void shift_rows(int x, int w, int from, int to, int delta) {
  if (to < from) return;
  if (save_rect(x, from, x + w - 1, to, scroll_cells))
    restore_rect(x, from + delta, x + w - 1, to + delta, scroll_cells);
}

// Draws the node now standing in window row `row` without the bar.
void draw_row_plain(int pane, int row) {
  uint16_t saved = tree_row[pane];
  tree_row[pane] = (uint16_t)row;
  tree_draw_plain(pane);
  tree_row[pane] = saved;
}

void step_down(int pane, int h) {
  int x = tree_window_left(pane), w = tree_window_width();
  if (tree_row[pane] < h - TREE_MARGIN) {
    tree_row[pane]++;
  } else if (h + tree_top[pane] - 1 < tree_last[pane]) {
    tree_top[pane]++;
    shift_rows(x, w, 2, h, -1);
    draw_row_plain(pane, h);
  } else if (tree_row[pane] < h) {
    tree_row[pane]++;
  }
}

void step_up(int pane) {
  int x = tree_window_left(pane), w = tree_window_width();
  if (tree_row[pane] > TREE_MARGIN + 1) {
    tree_row[pane]--;
  } else if (tree_top[pane] > 0) {
    tree_top[pane]--;
    shift_rows(x, w, 1, tree_window_rows() - 1, +1);
    draw_row_plain(pane, 1);
  } else if (tree_row[pane] != 1) {
    tree_row[pane]--;
  }
}

void read_cursor_list(int pane, int flags) {
  if (read_directory(pane, tree_cursor_node(pane), flags)) screen_redraw_main();
  draw_file_list();
}

}  // namespace

int tree_move(int pane, int count, int flags) {
  int h = tree_window_rows();
  int down = flags & MOVE_DOWN;
  int node = tree_cursor_node(pane);
  if ((down && node >= tree_last[pane]) || (!down && node == 0)) {
    beep(0);
    return 0;
  }
  tree_draw_plain(pane);
  for (int i = 0; i < count; i++) {
    node = tree_cursor_node(pane);
    if (down ? node >= tree_last[pane] : node == 0) break;
    if (down)
      step_down(pane, h);
    else
      step_up(pane);
  }
  tree_draw_cursor(pane);
  file_home(pane);
  if (flags & MOVE_READ) read_cursor_list(pane, READ_SYNC_TREE | READ_FILES);
  return 1;
}

void tree_move_repeat(int pane) {
  for (;;) {
    if (key_scan == SCAN_UP) tree_move(pane, 1, 0);
    if (key_scan == SCAN_DOWN) tree_move(pane, 1, MOVE_DOWN);
    uint32_t start = clock_ms();
    poll_key(KEY_CLOCK | KEY_LABELS | KEY_RAW);
    while (key_scan == 0 && key_char == 0 && clock_ms() - start < REPEAT_GRACE_MS) {
      if (key_shift & SHIFT_CTRL) break;
      console_idle_wait(20);
      poll_key(KEY_CLOCK | KEY_LABELS | KEY_RAW);
    }
    if (!(key_shift & SHIFT_CTRL)) break;
    if (key_scan == 0) console_idle_wait(20);
  }
  read_cursor_list(pane, READ_SYNC_TREE | READ_FILES);
  flush_keys();
}

void tree_place_cursor(int pane, int node, int row) {
  int h = tree_window_rows();
  int r = 1, top = 0;
  for (int i = 0; i < tree_last[pane] && i != node; i++) {
    if (r < h)
      r++;
    else
      top++;
  }
  while (r > row && h + top - 1 < tree_last[pane]) {
    r--;
    top++;
  }
  tree_row[pane] = (uint16_t)r;
  tree_top[pane] = (uint16_t)top;
}

void tree_show_node(int pane, int node) { tree_place_cursor(pane, node, screen_rows / 2 - 2); }
