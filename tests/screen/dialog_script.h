// Key scripts and screen reading shared by the widget tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/glyphs.h"
#include "platform/headless.h"
#include "screen/screen.h"

struct Key {
  uint16_t scan, ch, shift;
};
constexpr Key RET{SCAN_RETURN, 0x0D, 0}, ESC{SCAN_ESC, 0x1B, 0};
constexpr Key LEFT{SCAN_LEFT, 0, 0}, RIGHT{SCAN_RIGHT, 0, 0}, UP{SCAN_UP, 0, 0}, DOWN{SCAN_DOWN, 0, 0};

inline void script(const std::vector<Key>& keys) {
  for (const Key& k : keys) headless_key(k.scan, k.ch, k.shift);
}

// Screen column where a UTF-8 text starts in a row as headless_row gives
// it, -1 when absent.
inline int column_in(const std::string& row, const std::string& text) {
  size_t at = row.find(text);
  if (at == std::string::npos) return -1;
  int col = 0;
  for (size_t i = 0; i < at;) {
    uint32_t cp = static_cast<unsigned char>(row[i]);
    int len = cp < 0x80 ? 1 : cp < 0xE0 ? 2 : cp < 0xF0 ? 3 : 4;
    if (len > 1) cp &= 0x3F >> (len - 1);
    for (int k = 1; k < len; k++) cp = (cp << 6) | (static_cast<unsigned char>(row[i + k]) & 0x3F);
    col += glyph_is_wide(cp) ? 2 : 1;
    i += len;
  }
  return col;
}

inline int column_of(int y, const std::string& text) { return column_in(headless_row(y), text); }

// All rows of the screen, to compare before and after a widget.
inline std::vector<std::string> screen_rows_text() {
  std::vector<std::string> rows;
  for (int y = 0; y < screen_rows; y++) rows.push_back(headless_row(y));
  return rows;
}
