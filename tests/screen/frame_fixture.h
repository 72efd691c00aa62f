// The main screen over static tables, for the frame and file window
// tests and benchmarks: the large blocks are another area's allocation,
// so the tests point the table pointers at storage of their own.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "dispatch/mainscreen.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "platform/console.h"
#include "platform/glyphs.h"
#include "platform/headless.h"
#include "platform/sjis.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "static_blocks.h"

namespace frame_fixture {

using namespace static_blocks;

// A blank main screen of `rows` rows: both panes on drives A: and B:
// with empty lists, trees of the root alone, no drive errors, the tree
// window focused on pane 0.
inline void reset(int rows = 25) {
  headless_reset(rows);
  screen_rows = static_cast<uint8_t>(rows);
  current_attr = ATTR_WHITE;
  attach();
  state_reset();
  main_screen_install();
  state.fkey_label_width = 5;
  state.tree_width = 1;
  state.roll_step = 7;
  state.active_pane = 0;
  state.other_pane = 1;
  narrow_trees = 0;
  face_index = FACE_NONE;
  std::memset(ext_colour_table, 0, sizeof ext_colour_table);
  for (int p = 0; p < 2; p++) {
    list_stale[p] = 0;
    pane_drive[p] = static_cast<uint16_t>(p);
    pane_ready[p] = 0;  // no directory checks against a disk
  }
  drive_daua[0] = 0x80;  // hard disks: "SASI HDD #1 ", "SASI HDD #2 "
  drive_daua[1] = 0x81;
  drive_count = 2;
}

// Appends an entry to a pane's table; name and ext are blank padded.
inline int add_file(int pane, const char* name, const char* ext, uint64_t size,
                    uint16_t date = (44 << 9) | (3 << 5) | 7,
                    uint16_t time = (9 << 11) | (5 << 5), uint8_t attributes = 0x20) {
  const int i = file_count[pane]++;
  FileEntry& e = files[pane][i];
  std::memset(e.base_name, ' ', 8);
  std::memset(e.extension, ' ', 3);
  std::memcpy(e.base_name, name, std::min<size_t>(8, std::strlen(name)));
  std::memcpy(e.extension, ext, std::min<size_t>(3, std::strlen(ext)));
  e.size = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
  e.date = date;
  e.time = time;
  e.attributes = attributes;
  e.mark_order = 0;
  exact_sizes[pane][i] = size;
  total_bytes[pane] += size;
  return i;
}

inline void add_files(int pane, int count) {
  char name[16];
  for (int i = 0; i < count; i++) {
    std::snprintf(name, sizeof name, "FILE%04d", i % 10000);
    add_file(pane, name, "TXT", 100 + i);
  }
}

// Cells x .. x + n - 1 of row y, single-byte characters as they are and
// anything else as '?'.
inline std::string cells(int x, int y, int n) {
  std::string out;
  for (int i = 0; i < n; i++) {
    uint16_t c = headless_char(x + i, y);
    out += c < 0x100 ? static_cast<char>(c) : '?';
  }
  return out;
}

// Display column at which a UTF-8 text stands in row y, or -1.
inline int column_of(int y, const char* utf8) {
  const std::string row = headless_row(y);
  const size_t at = row.find(utf8);
  if (at == std::string::npos) return -1;
  int column = 0;
  for (size_t i = 0; i < at;) {
    const unsigned char b = static_cast<unsigned char>(row[i]);
    int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t cp = n == 1 ? b : b & (0x3F >> (n - 1));
    for (int k = 1; k < n; k++) cp = (cp << 6) | (static_cast<unsigned char>(row[i + k]) & 0x3F);
    column += glyph_is_wide(cp) ? 2 : 1;
    i += n;
  }
  return column;
}

// The cells and attributes of a rectangle, for comparing two screens.
inline std::string snapshot(int x1, int y1, int x2, int y2) {
  std::string out;
  for (int y = y1; y <= y2; y++)
    for (int x = x1; x <= x2; x++) {
      const uint16_t c = headless_char(x, y);
      out += static_cast<char>(c & 0xFF);
      out += static_cast<char>(c >> 8);
      out += static_cast<char>(headless_attr(x, y));
    }
  return out;
}

// The first cell at which two snapshots of the same rectangle differ, as
// "x,y", or "" when they are equal.
inline std::string first_difference(const std::string& a, const std::string& b, int x1, int y1,
                                    int x2) {
  const int width = x2 - x1 + 1;
  for (size_t i = 0; i < a.size() && i < b.size(); i += 3)
    if (a.compare(i, 3, b, i, 3) != 0) {
      const int cell = static_cast<int>(i / 3);
      return std::to_string(x1 + cell % width) + "," + std::to_string(y1 + cell / width);
    }
  return a.size() == b.size() ? "" : "size";
}

}  // namespace frame_fixture
