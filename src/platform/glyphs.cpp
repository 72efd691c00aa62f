// Cell -> glyph tables.  The double-width table is built once through
// CP932; the single-byte and half-width kanji-ROM glyphs are fixed here
// because no Unicode table has the PC-98 character ROM.
#include "platform/glyphs.h"

#include "platform/sjis.h"

namespace {

// Shown for a stored word that no glyph exists for: the JIS geta mark
// for double-width cells, a middle dot for one-cell ones.
constexpr uint32_t kUnknownWide = 0x3013;
constexpr uint32_t kUnknownNarrow = 0x00B7;

// 0x80-0x9F: the PC-98 block and line graphics.  0x87 + k is a left block
// k/8 wide so that the gauges can move in eighths.
const uint16_t kGraphics80[32] = {
    0x2581, 0x2582, 0x2583, 0x2584, 0x2585, 0x2586, 0x2587, 0x2588,  // 80-87
    0x258F, 0x258E, 0x258D, 0x258C, 0x258B, 0x258A, 0x2589, 0x2588,  // 88-8F
    0x253C, 0x2534, 0x252C, 0x2524, 0x251C, 0x2500, 0x2502, 0x2595,  // 90-97
    0x250C, 0x2510, 0x2514, 0x2518, 0x256D, 0x256E, 0x2570, 0x256F,  // 98-9F
};
// 0xE0-0xFF: graphics of the PC-98 upper page that have a narrow glyph.
const uint16_t kGraphicsE0[32] = {
    0x2550, 0x255E, 0x256A, 0x2561, 0x25E2, 0x25E3, 0x25E5, 0x25E4,
    0x2660, 0x2665, 0x2666, 0x2663, 0x25CF, 0x25CB, 0x2571, 0x2572,
    0x2573, 0x00B7, 0x00B7, 0x00B7, 0x00B7, 0x00B7, 0x00B7, 0x00B7,
    0x00B7, 0x00B7, 0x00B7, 0x00B7, 0x00B7, 0x00B7, 0x00B7, 0x00B7,
};

// 0x1C-0x1F: the PC-98 arrows (the viewer's line end 0x1F, end mark 0x1D).
const uint16_t kArrows1C[4] = {0x2192, 0x2190, 0x2191, 0x2193};

uint32_t single_table[256];
bool single_ready = false;

// JIS rows 0x21..0x7E x cells 0x21..0x7E, filled as codes are first
// drawn (converting all of them would cost a start-up millisecond); 0 an
// entry not converted yet.  Every CP932 glyph is in the Basic Multilingual
// Plane, so 16 bits do: half the pages a first frame touches.
uint16_t jis_table[94 * 94];

void build_single() {
  for (int c = 0; c < 256; c++) {
    uint32_t g;
    if (c == 0) g = ' ';
    else if (c < 0x1C) g = 0x2400 + c;  // control pictures
    else if (c < 0x20) g = kArrows1C[c - 0x1C];
    else if (c < 0x7F) g = c;
    else if (c == 0x7F) g = 0x2421;
    else if (c < 0xA0) g = kGraphics80[c - 0x80];
    else if (c == 0xA0) g = ' ';
    else if (c < 0xE0) g = 0xFF61 + (c - 0xA1);
    else g = kGraphicsE0[c - 0xE0];
    single_table[c] = g;
  }
  single_ready = true;
}

uint32_t decode_one(const std::string& s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  if (s.empty()) return 0;
  if (p[0] < 0x80) return p[0];
  int n = (p[0] & 0xE0) == 0xC0 ? 2 : (p[0] & 0xF0) == 0xE0 ? 3 : 4;
  if (static_cast<int>(s.size()) != n) return 0;  // more than one character
  uint32_t cp = p[0] & (0x7F >> n);
  for (int i = 1; i < n; i++) cp = (cp << 6) | (p[i] & 0x3F);
  return cp;
}

uint32_t convert_jis(int r, int c) {
  uint16_t sj = glyph_jis_to_sjis(static_cast<uint16_t>(((r + 0x21) << 8) | (c + 0x21)));
  char pair[2] = {static_cast<char>(sj >> 8), static_cast<char>(sj & 0xFF)};
  bool ok = true;
  std::string u = utf8_from_sjis(pair, 2, &ok);
  uint32_t cp = ok ? decode_one(u) : 0;
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0xFFFD) cp = kUnknownWide;
  return cp;
}

// Half-width kanji-ROM rows: row 9 the ASCII set, row 10 katakana, row 11
// line drawing with 0x8643 + i <-> U+2500 + i.
uint32_t glyph_halfwidth(int row, int cell) {
  if (row == 0x29) return cell;  // cell 0x21..0x7E is ASCII '!'..'~'
  if (row == 0x2A) return cell - 0x21 < 63 ? 0xFF61 + (cell - 0x21) : kUnknownNarrow;
  if (cell >= 0x24) return 0x2500 + (cell - 0x24);
  return kUnknownNarrow;
}

}  // namespace

int glyph_is_wide(uint32_t cp) {
  struct Range { uint32_t lo, hi; };
  static const Range wide[] = {
      {0x1100, 0x115F}, {0x2329, 0x232A}, {0x2E80, 0x303E}, {0x3041, 0x33FF},
      {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},
      {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6},
      {0x20000, 0x3FFFD},
  };
  for (const Range& r : wide)
    if (cp >= r.lo && cp <= r.hi) return 1;
  return 0;
}

uint16_t glyph_sjis_to_jis(uint16_t pair) {
  int l = pair >> 8, t = pair & 0xFF;
  int row = (l & 0x3F) * 2 + 0x1F;
  int cell;
  if (t < 0x7F) cell = t - 0x1F;
  else if (t < 0x9F) cell = t - 0x20;
  else { row++; cell = t - 0x7E; }
  return static_cast<uint16_t>((row << 8) | cell);
}

uint16_t glyph_jis_to_sjis(uint16_t jis) {
  int r = jis >> 8, c = jis & 0xFF;
  int l = ((r - 0x21) >> 1) + 0x81;
  if (l > 0x9F) l += 0x40;
  int t;
  if (r & 1) t = c + (c < 0x60 ? 0x1F : 0x20);
  else t = c + 0x7E;
  return static_cast<uint16_t>((l << 8) | t);
}

uint32_t glyph_single(uint8_t c) {
  if (!single_ready) build_single();
  return single_table[c];
}

uint32_t glyph_jis(uint16_t jis, int* wide) {
  int r = jis >> 8, c = jis & 0xFF;
  *wide = 0;
  if (r < 0x21 || r > 0x7E || c < 0x21 || c > 0x7E) return kUnknownNarrow;
  if (r >= 0x29 && r <= 0x2B) return glyph_halfwidth(r, c);
  uint16_t& e = jis_table[(r - 0x21) * 94 + (c - 0x21)];
  uint32_t cp = e;
  if (cp == 0) {
    cp = convert_jis(r - 0x21, c - 0x21);
    if (cp <= 0xFFFF) e = (uint16_t)cp;  // else asked again next time
  }
  *wide = glyph_is_wide(cp);
  return cp;
}

int glyph_sjis(uint16_t pair, uint32_t* cp, int* wide) {
  int l = pair >> 8, t = pair & 0xFF;
  *wide = 0;
  if (!is_sjis_pair((uint8_t)l, (uint8_t)t)) return 0;
  if (l >= 0xF0) {  // no JIS form: stored as code 0
    *cp = glyph_single(0);
    return 2;
  }
  uint16_t jis = glyph_sjis_to_jis(pair);
  *cp = glyph_jis(jis, wide);
  int row = jis >> 8;
  return (row >= 0x29 && row <= 0x2B) ? 1 : 2;
}

int glyph_at(const uint16_t* row, int x, int cols, uint32_t* cp, int* wide) {
  uint16_t w = row[x];
  *wide = 0;
  if (w < 0x100) {
    *cp = glyph_single(static_cast<uint8_t>(w));
    return 1;
  }
  int lo = w & 0xFF;
  if (lo & 0x80) {  // a right half whose left half was not drawn with it
    *cp = ' ';
    return 1;
  }
  int jrow = lo + 0x20, jcell = w >> 8;
  uint16_t jis = static_cast<uint16_t>((jrow << 8) | jcell);
  if (lo >= 9 && lo <= 11) {
    *cp = glyph_jis(jis, wide);
    return 1;
  }
  if (x + 1 >= cols || row[x + 1] != (w | 0x80)) {  // left half alone
    *cp = kUnknownNarrow;
    return 1;
  }
  *cp = glyph_jis(jis, wide);
  return 2;
}

void glyph_append_utf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (cp >> 18));
    *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string glyph_row_utf8(const uint16_t* row, int cols) {
  std::string out;
  out.reserve(cols * 3);
  for (int x = 0; x < cols;) {
    uint32_t cp;
    int wide;
    int cells = glyph_at(row, x, cols, &cp, &wide);
    glyph_append_utf8(&out, cp);
    if (cells == 2 && !wide) out += ' ';
    x += cells;
  }
  return out;
}
