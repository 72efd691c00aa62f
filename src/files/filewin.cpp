// The file list window: its geometry, the format of a file
// line, the whole list with the notices of an empty one, and the cursor
// line.
#include <cstdio>
#include <cstring>

#include "files/filetable.h"
#include "files/filewin.h"
#include "files/names.h"
#include "platform/sjis.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "screen/texts.h"

namespace {

// Writes exactly n stored bytes of a name field.  A lone lead byte at the
// end, which put_text would stop at, leaves a blank instead of whatever
// the cell held before.
void put_field(int x, int y, const char* bytes, int n) {
  char text[16];
  for (int i = 0; i < n; i++) text[i] = bytes[i] != '\0' ? bytes[i] : ' ';
  text[n] = '\0';
  put_text(x, y, text);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  int i = 0;
  while (i < n - 1) i += is_sjis_lead(p[i]) && is_sjis_trail(p[i + 1]) ? 2 : 1;
  if (i == n - 1 && is_sjis_lead(p[i])) put_space(x + i, y);
}

// The extension as shown, and the attribute of the dot and the extension
// (current_attr, or the colour table's when the line is a normal one).
uint8_t shown_extension(const FileEntry& entry, char* out) {
  std::memcpy(out, entry.extension, 3);
  out[3] = '\0';
  char key[4];
  int k = 0;
  for (int i = 0; i < 3; i++)
    if (entry.extension[i] != ' ') key[k++] = entry.extension[i];
  key[k] = '\0';
  const int position = ext_colour_lookup(key);
  if (position == 0 || current_attr != file_attr) return current_attr;
  const ExtColour& colour = ext_colour_table[position - 1];
  std::memcpy(out, colour.ext, strnlen(colour.ext, 3));
  return colour.attr;
}

// v (below 100) as two characters, the tens as pad when zero: the list
// draws every row per file of a long loop, and printf is the bulk of it.
void put_two_digits(char* out, unsigned v, char pad) {
  out[0] = v >= 10 ? static_cast<char>('0' + v / 10) : pad;
  out[1] = static_cast<char>('0' + v % 10);
}

void put_time_or_attributes(const FileEntry& entry, int x, int y) {
  char text[8];
  if (state_block->show_attributes) {
    static const uint8_t kBits[4] = {0x01, 0x02, 0x04, 0x20};
    static const char kLetters[4] = {'R', 'H', 'S', 'A'};
    for (int i = 0; i < 4; i++)
      text[i] = (entry.attributes & kBits[i]) ? kLetters[i] : '\xA5';
    text[4] = ' ';
    text[5] = '\0';
  } else {
    put_two_digits(text, (entry.time >> 11) & 0x1Fu, ' ');
    text[2] = ':';
    put_two_digits(text + 3, (entry.time >> 5) & 0x3Fu, '0');
    text[5] = '\0';
  }
  put_text(x, y, text);
}

// List row r (1-based) of the pane with the given base attribute: the mark
// column and the file line, or blanks past the end of the list.
void draw_row(int pane, int r, uint8_t base) {
  const FileWindowLayout layout = file_window_layout();
  const int y = layout.first_row + r - 1;
  const int index = file_top[pane] + r - 1;
  if (index >= file_count[pane]) {
    clear_span(layout.mark_column, y, layout.blank_width);
    return;
  }
  const uint8_t saved = current_attr;
  current_attr = base;
  if (file_table[pane][index].mark_order != 0) {
    // OR, not add: the cursor's 0xC5 already has reverse, and a marked
    // cursor line must look like any cursor line (0xC5 + 4 would underline).
    current_attr |= 0x04;
    put_cell(layout.mark_column, y, '*');
  } else {
    put_space(layout.mark_column, y);
  }
  draw_file_line(pane, index, layout.line_column, y, 0);
  current_attr = saved;
  // The narrow layout's window is wider than a line: keep the rest blank.
  if (layout.blank_width > FILE_LINE_COLUMNS)
    clear_span(layout.mark_column + FILE_LINE_COLUMNS, y,
               layout.blank_width - FILE_LINE_COLUMNS);
}

void draw_empty_notice(int pane) {
  const FileWindowLayout layout = file_window_layout();
  const int notice_y = screen_rows / 2 - 1;
  clear_span(layout.mark_column, notice_y, layout.blank_width);
  switch (drive_state[pane_drive[pane] % 26]) {
    case 1:
      current_attr = ATTR_MAGENTA_REVERSE;
      put_text(51, notice_y, tx(TX_INVALID_DRIVE));
      break;
    case 2:
      current_attr = ATTR_MAGENTA_REVERSE;
      put_text(46, notice_y, tx(TX_DRIVE_NOT_READY));
      break;
    default:
      if (list_unreadable[pane]) {
        current_attr = ATTR_MAGENTA_REVERSE;
        put_text(48, notice_y, tx(list_unreadable[pane] == LIST_OUTSIDE ? TX_LINK_OUTSIDE : TX_DIR_UNREADABLE));
        break;
      }
      current_attr = ATTR_CYAN_REVERSE;
      put_text(52, notice_y, tx(TX_NO_FILES));
      break;
  }
  reset_attr();
  for (int r = 1; r <= layout.list_rows; r++) {
    const int y = layout.first_row + r - 1;
    if (y != notice_y) clear_span(layout.mark_column, y, layout.blank_width);
  }
}

}  // namespace

FileWindowLayout file_window_layout() {
  FileWindowLayout l{};
  const bool narrow = narrow_trees != 0;
  l.mark_column = narrow ? 35 : 43;
  l.line_column = l.mark_column + 1;
  l.blank_width = SCREEN_COLS - 1 - l.mark_column;
  l.first_row = 2;
  l.list_rows = screen_rows - 4;
  return l;
}

uint64_t file_entry_size(int pane, int index) {
  if (file_exact_size[pane]) return file_exact_size[pane][index];
  return file_table[pane][index].size;
}

void format_file_size(char* out, uint64_t size) { format_scaled(out, 8, size); }

void draw_file_line(int pane, int index, int x, int y, int skip) {
  const FileEntry& entry = file_table[pane][index];
  if (!(skip & SKIP_NAME)) put_field(x, y, entry.base_name, 8);
  if ((skip & (SKIP_DOT | SKIP_EXTENSION)) != (SKIP_DOT | SKIP_EXTENSION)) {
    char ext[4];
    const uint8_t line_attr = current_attr;
    current_attr = shown_extension(entry, ext);
    if (!(skip & SKIP_DOT)) put_cell(x + 8, y, '.');
    if (!(skip & SKIP_EXTENSION)) put_field(x + 9, y, ext, 3);
    current_attr = line_attr;
  }
  char text[16];
  if (!(skip & SKIP_SIZE)) {
    format_file_size(text, file_entry_size(pane, index));
    put_text(x + 12, y, text);
  }
  if (!(skip & SKIP_DATE)) {
    text[0] = ' ';
    put_two_digits(text + 1, (((entry.date >> 9) & 0x7Fu) + 80) % 100, '0');
    text[3] = '/';
    put_two_digits(text + 4, (entry.date >> 5) & 0x0Fu, '0');
    text[6] = '/';
    put_two_digits(text + 7, entry.date & 0x1Fu, '0');
    text[9] = ' ';
    text[10] = '\0';
    put_text(x + 20, y, text);
  }
  put_time_or_attributes(entry, x + 30, y);
}

void draw_file_list() {
  draw_file_counters();
  const int pane = pane_active();
  if (file_count[pane] == 0) {
    draw_empty_notice(pane);
    return;
  }
  const FileWindowLayout layout = file_window_layout();
  for (int r = 1; r <= layout.list_rows; r++) draw_list_row(r);
  reset_attr();
}

void draw_list_row(int r) {
  const int pane = pane_active();
  const int index = file_top[pane] + r - 1;
  uint8_t base = file_attr;
  if (state_block->file_focus == 1 && index == file_cursor_index(pane) && index < file_count[pane]) {
    show_position_gauge(index, file_count[pane] - 1, 1);
    base = ATTR_YELLOW_REVERSE;
  }
  draw_row(pane, r, base);
}

void draw_cursor_line(uint8_t attr) {
  const int pane = pane_active();
  if (file_count[pane] == 0) return;
  draw_row(pane, file_row[pane], attr);
}

void show_file_cursor() {
  const int pane = pane_active();
  draw_cursor_line(ATTR_YELLOW_REVERSE);
  if (file_count[pane] > 0)
    show_position_gauge(file_cursor_index(pane), file_count[pane] - 1, 1);
}

void hide_file_cursor() { draw_cursor_line(file_attr); }
