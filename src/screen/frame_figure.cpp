// Figures in the bottom borders: the thousands-grouped 13-column
// format, widened to 64 bits.  Below 10^9 the three historical formats stand
// as they are; larger values, which a Linux disk has, are never cut.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "screen/frame.h"
#include "screen/screen.h"

namespace {

// n right-aligned in columns characters and ended, as "%*llu" would: the
// file list formats a size per row, and printf is most of a row's cost.
// False (nothing written) when n needs more columns.
bool put_right_aligned(char* out, int columns, uint64_t n) {
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n);
  if (count > columns) return false;
  int k = 0;
  while (k < columns - count) out[k++] = ' ';
  while (count) out[k++] = digits[--count];
  out[k] = '\0';
  return true;
}

}  // namespace

void format_scaled(char* out, int columns, uint64_t n) {
  static const char kUnits[] = "KMGTPE";
  uint64_t limit = 1;
  for (int i = 0; i < columns && limit <= UINT64_MAX / 10; i++) limit *= 10;
  if (n < limit) {
    if (!put_right_aligned(out, columns, n)) std::snprintf(out, columns + 1, "%*" PRIu64, columns, n);
    return;
  }
  // Rounded up at every step, so a figure is never shown too small.
  uint64_t scaled_limit = limit / 10;
  int unit = 0;
  uint64_t v = n / 1024 + (n % 1024 != 0);
  while (v >= scaled_limit && kUnits[unit + 1] != '\0') {
    v = v / 1024 + (v % 1024 != 0);
    unit++;
  }
  if (columns >= 1 && put_right_aligned(out, columns - 1, v)) {
    out[columns - 1] = kUnits[unit];
    out[columns] = '\0';
    return;
  }
  std::snprintf(out, columns + 1, "%*" PRIu64 "%c", columns - 1, v, kUnits[unit]);
}

void format_figure(char* out, uint64_t n) {
  const uint64_t kThousandMillion = 1000000000;
  if (n < 1000) {
    std::snprintf(out, 14, "         %3u ", static_cast<unsigned>(n));
  } else if (n < 1000000) {
    std::snprintf(out, 14, "     %3u,%03u ", static_cast<unsigned>(n / 1000),
                  static_cast<unsigned>(n % 1000));
  } else if (n < kThousandMillion) {
    std::snprintf(out, 14, "%4u,%03u,%03u ", static_cast<unsigned>(n / 1000000),
                  static_cast<unsigned>(n / 1000 % 1000), static_cast<unsigned>(n % 1000));
  } else {
    format_scaled(out, FIGURE_COLUMNS - 1, n);
    std::strcat(out, " ");
  }
}

void put_figure(int x, int y, uint64_t n) {
  char text[FIGURE_COLUMNS + 1];
  format_figure(text, n);
  put_text(x, y, text);
}
