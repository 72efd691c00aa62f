// Folding: where a display line of at most 80 columns ends.
#include <array>
#include <cstring>

#include "viewer/viewer.h"

namespace {

// Bytes that take one column and end nothing: the run of them is counted
// in one tight loop, which is where the first pass spends its time.
constexpr std::array<uint8_t, 256> kPlain = [] {
  std::array<uint8_t, 256> t{};
  t[0x1A] = 1;
  for (int b = 0x1C; b <= 0x80; b++) t[b] = 1;
  for (int b = 0xA0; b <= 0xDF; b++) t[b] = 1;
  return t;
}();

inline bool lead(int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool trail(int b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
inline bool half_pair(int b, int t) {
  return (b == 0x85 && trail(t)) || (b == 0x86 && ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0x9F)));
}

// Eight bytes at once: none below 0x20 or above 0x7E (plain ASCII text).
inline bool eight_printable(const uint8_t* p) {
  constexpr uint64_t ones = ~0ull / 255, highs = ones * 0x80;
  uint64_t x;
  memcpy(&x, p, 8);
  const uint64_t below = (x - ones * 0x20) & ~x & highs;
  const uint64_t above = ((x + ones * (127 - 0x7E)) | x) & highs;
  return (below | above) == 0;
}

}  // namespace

int view_fold_line(const uint8_t* p, uint32_t avail, int at_end, int tab, int* eof) {
  *eof = 0;
  if (tab < 1) tab = 1;
  uint32_t i = 0;
  int col = 0;
  while (col <= 79) {
    if (i >= avail) {
      if (at_end) *eof = 1;
      break;
    }
    // the run of plain bytes that still fits
    uint32_t limit = i + (uint32_t)(80 - col);
    if (limit > avail) limit = avail;
    const uint32_t start = i;
    while (i + 8 <= limit && eight_printable(p + i)) i += 8;
    while (i < limit && kPlain[p[i]]) i++;
    col += (int)(i - start);
    if (i == limit) continue;
    const int b = p[i];
    const int next = i + 1 < avail ? p[i + 1] : 0;
    if (b == 0x0D && next == 0x0A) return (int)i + 2;
    if (b == 0x0A) return (int)i + 1;
    if (b == 0x09) {
      col = (col / tab + 1) * tab;
      i++;
      continue;
    }
    int take = 1, width = 2;
    if (lead(b)) {
      if (half_pair(b, next)) take = 2, width = 1;
      else if (trail(next)) take = 2;
    }
    if (width == 2 && col >= 79) break;
    i += (uint32_t)take;
    col += width;
  }
  return (int)i;
}
