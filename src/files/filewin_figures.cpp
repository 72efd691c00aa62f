// The file window's figures: the counter line in the bottom
// border, the extension colour table and its lookup, and the position
// gauge on the bottom row.
#include <cstdio>
#include <cstring>

#include "files/filetable.h"
#include "files/filewin.h"
#include "files/names.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/state.h"

ExtColour ext_colour_table[EXT_COLOUR_CAPACITY] = {};

void draw_file_counters() {
  const int pane = state_block->active_pane & 1;
  const int y = screen_rows - 2;
  char text[16];
  const bool marked = mark_count[pane] != 0;
  // "mark%4u " or "file%4u" and '+' when the directory has more files
  // than the table holds; by hand, as the loops on marked files draw it
  // after every file.
  std::memcpy(text, marked ? "mark" : "file", 4);
  unsigned n = marked ? mark_count[pane] : file_count[pane];
  int end = 8;
  if (n > 9999) {
    end = 4;
    for (unsigned v = n; v; v /= 10) end++;
  }
  for (int i = end - 1; i >= 4; i--) {
    text[i] = n || i == end - 1 ? static_cast<char>('0' + n % 10) : ' ';
    n /= 10;
  }
  text[end] = !marked && list_incomplete[pane] ? '+' : ' ';
  text[end + 1] = '\0';
  put_text(44, y, text);
  put_text(55, y, "size");
  put_text(72, y, "byte");
  put_figure(59, y, marked ? marked_bytes[pane] : total_bytes[pane]);
}

namespace {
char ext_colour_upper[EXT_COLOUR_CAPACITY][sizeof(ExtColour::ext)] = {};
}  // namespace

void ext_colour_prepare() {
  for (int i = 0; i < EXT_COLOUR_CAPACITY; i++) {
    std::memcpy(ext_colour_upper[i], ext_colour_table[i].ext, 3);
    ext_colour_upper[i][3] = '\0';
    str_to_upper(ext_colour_upper[i]);
  }
}

int ext_colour_lookup(const char* ext) {
  for (int i = 0; i < EXT_COLOUR_CAPACITY; i++) {
    if (ext_colour_table[i].ext[0] == '\0') return 0;
    if (std::strcmp(ext_colour_upper[i], ext) == 0) return i + 1;
  }
  return 0;
}

void show_position_gauge(int position, int maximum, int focused) {
  const bool wide = state_block->fkey_label_width == 5;
  const int start = wide ? 70 : 73;
  const int width = wide ? 9 : 6;
  const int y = screen_rows - 1;
  const uint8_t base = focused ? ATTR_GREEN : ATTR_CYAN;
  const uint8_t reversed = base | 0x04;
  current_attr = base;
  put_cell(start - 1, y, 0x8E);
  current_attr = reversed;
  fill_row(start, y, width, ' ');
  put_cell(start + width, y, 0x88);
  if (maximum > 0) {
    if (position < 0) position = 0;
    if (position > maximum) position = maximum;
    const uint32_t p = static_cast<uint32_t>(position) * (width * 8 - 8) /
                       static_cast<uint32_t>(maximum);
    const int c = static_cast<int>(p / 8);
    const uint16_t glyph = p % 8 ? static_cast<uint16_t>(0x87 + p % 8) : ' ';
    put_cell(start + c + 1, y, glyph);
    current_attr = base;
    put_cell(start + c, y, glyph);
  }
  reset_attr();
}
