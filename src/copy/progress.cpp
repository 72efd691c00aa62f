// What the copy shows while it runs: the progress box with its figures,
// the fill gauges and the source list following the file being copied.
#include <algorithm>
#include <cstdio>

#include "copy/copy_internal.h"
#include "files/filewin.h"
#include "platform/console.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "screen/texts.h"

namespace {

constexpr int BOX_LEFT = 56, BOX_RIGHT = 75, BOX_HEIGHT = 6;
constexpr uint16_t GAUGE_LEFT_END = 0x8E, GAUGE_EMPTY = 0x88, GAUGE_PART = 0x87;

}  // namespace

// Rows 14-19 on 25 rows and more; on fewer the box moves up by as much, or
// the border and the label line under the list would cover it.
int progress_box_top() { return std::min(14, screen_rows - 11); }

// "hh:mm:ss" (the hours blank-padded, within a day), drawn after every
// write: digits put by hand rather than through printf.
void format_hms(int64_t seconds) {
  const long s = static_cast<long>(seconds);
  const long parts[3] = {(s % 86400) / 3600, (s % 3600) / 60, s % 60};
  char* p = path_buf;
  for (int k = 0; k < 3; k++) {
    const long v = parts[k] < 0 ? -parts[k] : parts[k];
    if (k > 0) *p++ = ':';
    if (parts[k] < 0) {
      // A negative count (a clock set back) keeps its sign, as printf did.
      p += std::snprintf(p, 8, k == 0 ? "%2ld" : "%02ld", parts[k]);
      continue;
    }
    *p++ = v >= 10 ? static_cast<char>('0' + v / 10 % 10) : (k == 0 ? ' ' : '0');
    *p++ = static_cast<char>('0' + v % 10);
  }
  *p = 0;
}

void show_elapsed(int64_t seconds) {
  format_hms(seconds);
  put_text(66, progress_box_top() + 3, path_buf);
  show_clock(72, 0);
}

void draw_fill_gauge(int x, int y, int n, uint64_t value, uint64_t max, uint8_t attr) {
  if (max == 0) {
    info_box(tx(TX_DIVIDE_BY_ZERO));
    return;
  }
  const uint8_t saved = current_attr;
  if (value > max) value = max;
  current_attr = attr;
  put_cell(x, y, GAUGE_LEFT_END);
  current_attr = attr | 0x04;
  put_cell(x + n, y, GAUGE_EMPTY);
  // value * (8n - 8) / max without overflow for any 64-bit value.
  const uint64_t eighths = static_cast<uint64_t>(8 * n - 8);
  const unsigned __int128 scaled128 = static_cast<unsigned __int128>(value) * eighths / max;
  const int scaled = static_cast<int>(scaled128);
  const int whole = scaled / 8, part = scaled % 8;
  for (int i = 0; i < n - 1; i++) {
    if (i < whole) {
      current_attr = attr | 0x04;
      put_cell(x + 1 + i, y, ' ');
    } else if (i == whole) {
      current_attr = attr;
      put_cell(x + 1 + i, y, part ? static_cast<uint16_t>(GAUGE_PART + part) : ' ');
    } else {
      current_attr = attr;
      put_cell(x + 1 + i, y, n == 11 ? GAUGE_EMPTY : ' ');
    }
  }
  current_attr = saved;
}

void progress_box_draw(uint64_t buffer_bytes) {
  const int top = progress_box_top();
  current_attr = ATTR_CYAN;
  draw_box(BOX_LEFT, top, BOX_RIGHT, top + BOX_HEIGHT - 1, BOX_ROUND | BOX_CLEAR);
  reset_attr();
  // The figure's 13 columns start inside the label: the label goes on top
  // of its leading blanks.
  put_figure(62, top + 1, buffer_bytes);
  put_text(58, top + 1, tx(TX_BUFFER_LABEL));
  put_text(58, top + 3, tx(TX_ELAPSED_LABEL));
  put_text(58, top + 4, tx(TX_EXPECTED_LABEL));
  // The elapsed time is drawn again only when its second changes: a copy
  // of less than a second would show none at all.
  format_hms(0);
  put_text(66, top + 3, path_buf);
}

namespace {
// What the last call drew.  While the window shows the same part of the
// list only the lines of the old and the new cursor change; when the list
// has moved up by a few lines (the cursor follows the copy), the lines
// already drawn are moved up with it and only the new ones drawn.
int drawn_pane = -1, drawn_top = -1, drawn_count = -1, drawn_cursor = -1;
bool drawn_box = false;
uint8_t moved_lines[FILE_LINE_COLUMNS * TEXT_MAX_ROWS * 4];
}  // namespace

void source_list_forget() { drawn_pane = -1; }

void source_list_as_drawn() {
  const int pane = pane_active();
  drawn_pane = pane;
  drawn_top = file_top[pane];
  drawn_count = file_count[pane];
  drawn_cursor = file_cursor_index(pane);
  // The run draws its box over the list before the list's first turn.
  drawn_box = true;
}

void redraw_source_list(int index, int operation, int whole) {
  const int pane = pane_active();
  if (file_count[pane] == 0) return;
  file_place_cursor(pane, index, screen_rows / 2 - 3);
  static uint8_t box[(BOX_RIGHT - BOX_LEFT + 1) * BOX_HEIGHT * 4];
  const int box_top = progress_box_top(), box_bottom = box_top + BOX_HEIGHT - 1;
  const bool keep_box = !whole && box_bottom < screen_rows - 2;
  const FileWindowLayout layout = file_window_layout();
  const bool same = drawn_pane == pane && drawn_count == file_count[pane] && drawn_box == keep_box;
  const int up = same ? file_top[pane] - drawn_top : -1;  // lines the list moved up
  const bool partial = up >= 0 && up < layout.list_rows;
  if (keep_box) save_rect(BOX_LEFT, box_top, BOX_RIGHT, box_bottom, box);
  const int first = layout.first_row, last = layout.first_row + layout.list_rows - 1;
  const int right = layout.mark_column + FILE_LINE_COLUMNS - 1;
  if (partial && up > 0) {
    save_rect(layout.mark_column, first + up, right, last, moved_lines);
    restore_rect(layout.mark_column, first, right, last - up, moved_lines);
  }
  const uint8_t cursor_attr = (operation & 1) ? ATTR_GREEN_REVERSE : ATTR_CYAN_REVERSE;
  const int cursor = file_cursor_index(pane);
  // The files between the last cursor drawn and this one may have been
  // copied (unmarked) meanwhile without being drawn.
  const int passed_from = drawn_cursor < cursor ? drawn_cursor : cursor;
  const int passed_to = drawn_cursor < cursor ? cursor : drawn_cursor;
  for (int r = 1; r <= layout.list_rows; r++) {
    const int i = file_top[pane] + r - 1;
    const int y = layout.first_row + r - 1;
    // Moved up from under the box, or into its place: drawn again.
    const bool near_box = keep_box && up > 0 && y >= box_top - up && y < box_top;
    const bool passed = i > passed_from && i < passed_to;
    if (partial && i != cursor && i != drawn_cursor && !passed && y <= last - up && !near_box) continue;
    if (i >= file_count[pane]) {
      clear_span(layout.mark_column, y, layout.blank_width);
      continue;
    }
    current_attr = i == cursor ? cursor_attr : file_attr;
    if (file_table[pane][i].mark_order) {
      current_attr |= 0x04;
      put_cell(layout.mark_column, y, '*');
    } else {
      put_space(layout.mark_column, y);
    }
    draw_file_line(pane, i, layout.line_column, y, 0);
    if (i == cursor) show_position_gauge(i, file_count[pane] - 1, 1);
  }
  reset_attr();
  if (keep_box) restore_rect(BOX_LEFT, box_top, BOX_RIGHT, box_bottom, box);
  draw_file_counters();
  drawn_pane = pane;
  drawn_box = keep_box;
  drawn_top = file_top[pane];
  drawn_count = file_count[pane];
  drawn_cursor = cursor;
}
