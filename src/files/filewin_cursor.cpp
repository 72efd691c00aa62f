// Cursor placement and movement in the file window.  A move
// redraws two lines; a one-row scroll moves the unchanged rows with one
// save_rect and at most two restore_rects and draws three lines.
#include "files/filetable.h"
#include "files/filewin.h"
#include "platform/console.h"
#include "screen/screen.h"
#include "startup/state.h"

namespace {

// Rows kept visible above and below the cursor while the list can scroll.
constexpr int FILE_MARGIN = 5;
constexpr int ROW_BYTES = FILE_LINE_COLUMNS * 4;

// The moved rows of a scroll: at most screen_rows - 5 list rows.
uint8_t scroll_buffer[(TEXT_MAX_ROWS - 5) * ROW_BYTES];


// Puts saved list rows first..last (1-based within the saved block) back
// at list rows starting with `to`, when the range is not empty.
void restore_rows(int first, int last, int to) {
  if (first > last) return;
  const FileWindowLayout layout = file_window_layout();
  const int x = layout.mark_column;
  const int y = layout.first_row + to - 1;
  restore_rect(x, y, x + FILE_LINE_COLUMNS - 1, y + last - first,
               scroll_buffer + (first - 1) * ROW_BYTES);
}

void save_rows(int first, int last) {
  const FileWindowLayout layout = file_window_layout();
  const int x = layout.mark_column;
  save_rect(x, layout.first_row + first - 1, x + FILE_LINE_COLUMNS - 1,
            layout.first_row + last - 1, scroll_buffer);
}

// Redraws list row r of the active pane in file_attr.
void draw_plain_row(int pane, int r) {
  const uint16_t row = file_row[pane];
  file_row[pane] = static_cast<uint16_t>(r);
  hide_file_cursor();
  file_row[pane] = row;
}

// Moves list screen rows from..to of the file-line columns by one row
// (delta -1 up, +1 down).
void shift_rows(int from, int to, int delta) {
  if (to < from) return;
  const int x = file_window_layout().mark_column;
  if (save_rect(x, from, x + FILE_LINE_COLUMNS - 1, to, scroll_buffer))
    restore_rect(x, from + delta, x + FILE_LINE_COLUMNS - 1, to + delta, scroll_buffer);
}

void step_cursor(int pane, int delta) {
  hide_file_cursor();
  file_row[pane] = static_cast<uint16_t>(file_row[pane] + delta);
  show_file_cursor();
}

// The list moves one row down; the cursor stays on its row (
// file_cursor_up step 2).
void scroll_list_down(int pane) {
  const int v = file_window_layout().list_rows;
  const int row = file_row[pane];
  save_rows(1, v - 1);
  file_top[pane]--;
  show_file_cursor();
  // Saved row s goes to row s + 1, except into the cursor row and the row
  // below it.
  restore_rows(1, row - 2, 2);
  restore_rows(row + 1, v - 1, row + 2);
  if (row + 1 <= v) draw_plain_row(pane, row + 1);
  if (row != 1) draw_plain_row(pane, 1);
}

// The list moves one row up (file_cursor_down step 2).
void scroll_list_up(int pane) {
  const int v = file_window_layout().list_rows;
  const int row = file_row[pane];
  save_rows(2, v);
  file_top[pane]++;
  show_file_cursor();
  // Saved row s (counted from list row 2) goes to row s - 1, except into
  // the row above the cursor and the cursor row.
  restore_rows(1, row - 2, 1);
  restore_rows(row + 1, v - 1, row + 1);
  if (row - 1 >= 1) draw_plain_row(pane, row - 1);
  if (row != v) draw_plain_row(pane, v);
}

}  // namespace

void file_home(int pane) {
  file_row[pane] = 1;
  file_top[pane] = 0;
}

int file_cursor_index(int pane) { return file_row[pane] + file_top[pane] - 1; }

void file_place_cursor(int pane, int target, int preferred) {
  const int v = screen_rows - 4;
  int row = 1;
  int top = 0;
  for (int i = 0; i < file_count[pane] && i != target; i++) {
    if (row < screen_rows - 3) row++;
    else top++;
  }
  if (row > preferred) {
    while (row != preferred && v + top < file_count[pane]) {
      row--;
      top++;
    }
  }
  // The walk above can end one row below the window (row screen_rows - 3);
  // a preferred row that low would leave the cursor there.
  if (row > v) {
    top += row - v;
    row = v;
  }
  file_row[pane] = static_cast<uint16_t>(row);
  file_top[pane] = static_cast<uint16_t>(top);
}

void file_cursor_up(int count) {
  const int pane = pane_active();
  if (file_cursor_index(pane) == 0) {
    beep(0);
    return;
  }
  for (int k = 0; k < count; k++) {
    if (file_row[pane] > FILE_MARGIN + 1) step_cursor(pane, -1);
    else if (file_top[pane] > 0) scroll_list_down(pane);
    else if (file_row[pane] > 1) step_cursor(pane, -1);
  }
}

void file_cursor_down(int count) {
  const int pane = pane_active();
  if (file_cursor_index(pane) >= file_count[pane] - 1) {
    wait_vsync();
    show_file_cursor();
    beep(0);
    return;
  }
  const int v = file_window_layout().list_rows;
  for (int k = 0; k < count && file_cursor_index(pane) != file_count[pane] - 1; k++) {
    if (file_row[pane] < v - FILE_MARGIN) step_cursor(pane, 1);
    else if (v + file_top[pane] < file_count[pane]) scroll_list_up(pane);
    else if (file_row[pane] < v) step_cursor(pane, 1);
  }
}

void file_list_forward(int count) {
  int pane = state_block->active_pane;
  FileWindowLayout l = file_window_layout();
  int v = l.list_rows;
  for (int i = 0; i < count; i++) {
    if (file_top[pane] + v >= file_count[pane]) break;
    file_top[pane]++;
    shift_rows(l.first_row + 1, l.first_row + v - 1, -1);
    file_row[pane] = (uint16_t)v;
    hide_file_cursor();
    show_position_gauge(file_cursor_index(pane), file_count[pane] - 1, 1);
    file_row[pane] = 1;
  }
}

void file_list_back(int count) {
  int pane = state_block->active_pane;
  FileWindowLayout l = file_window_layout();
  int v = l.list_rows;
  file_row[pane] = 1;
  for (int i = 0; i < count; i++) {
    if (file_top[pane] == 0) break;
    file_top[pane]--;
    shift_rows(l.first_row, l.first_row + v - 2, +1);
    hide_file_cursor();
    show_position_gauge(file_cursor_index(pane), file_count[pane] - 1, 1);
  }
}

void file_list_step(int old_top, int old_row) {
  const int pane = pane_active();
  const FileWindowLayout l = file_window_layout();
  const int v = l.list_rows;
  const int shift = file_top[pane] - old_top;
  if (file_count[pane] == 0 || shift < 0 || shift >= v || old_row < 1 || old_row > v) {
    draw_file_list();
    return;
  }
  if (shift > 0) shift_rows(l.first_row + shift, l.first_row + v - 1, -shift);
  if (old_row - shift >= 1) draw_list_row(old_row - shift);
  for (int r = v - shift + 1; r <= v; r++) draw_list_row(r);
  // Unfocused, the cursor's file looks like any other: moved as it was.
  if (state_block->file_focus == 1) draw_list_row(file_row[pane]);
  reset_attr();
}
