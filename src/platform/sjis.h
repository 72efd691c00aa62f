// Shift JIS (CP932) <-> UTF-8, used only at the platform's edges: the
// terminal, host file names, and the program's own texts, which are
// written in the source as UTF-8 and turned into Shift JIS once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// ---- byte classes: the one definition every area uses (1 or 0) ----------
// A lead byte: 0x81-0x9F or 0xE0-0xFC; the next byte belongs to the same
// character when it is a trail byte (0x40-0x7E or 0x80-0xFC).
inline int is_sjis_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline int is_sjis_trail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
inline int is_sjis_pair(uint8_t b1, uint8_t b2) { return is_sjis_lead(b1) && is_sjis_trail(b2); }
// A half-width kanji-ROM character: two bytes, one display column.
inline int is_halfwidth_kanji(uint8_t b1, uint8_t b2) {
  return (b1 == 0x85 && is_sjis_trail(b2)) ||
         (b1 == 0x86 && ((b2 >= 0x40 && b2 <= 0x7E) || (b2 >= 0x80 && b2 <= 0x9F)));
}

// Whole-string checks (1 or 0), inline so that a program linking no area
// (our lha) shares them.  UTF-8: no overlong form, surrogate or code point
// past U+10FFFF.  Shift JIS: every lead byte has its trail, and no byte
// stands alone that is no character (0x80, 0xA0, 0xFD-0xFF).
inline int is_valid_utf8(const char* s, size_t n) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s);
  size_t i = 0;
  while (i < n) {
    uint8_t b = p[i];
    if (b < 0x80) { i++; continue; }
    size_t len;
    uint32_t cp;
    if ((b & 0xE0) == 0xC0) { len = 2; cp = b & 0x1F; }
    else if ((b & 0xF0) == 0xE0) { len = 3; cp = b & 0x0F; }
    else if ((b & 0xF8) == 0xF0) { len = 4; cp = b & 0x07; }
    else return 0;
    if (i + len > n) return 0;
    for (size_t k = 1; k < len; k++) {
      if ((p[i + k] & 0xC0) != 0x80) return 0;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return 0;
    i += len;
  }
  return 1;
}
inline int is_valid_utf8(const std::string& s) { return is_valid_utf8(s.data(), s.size()); }
inline int is_valid_sjis(const char* s, size_t n) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s);
  for (size_t i = 0; i < n; i++) {
    if (is_sjis_lead(p[i])) {
      if (i + 1 >= n || !is_sjis_trail(p[i + 1])) return 0;
      i++;
    } else if (p[i] == 0x80 || p[i] == 0xA0 || p[i] >= 0xFD) {
      return 0;
    }
  }
  return 1;
}
inline int is_valid_sjis(const std::string& s) { return is_valid_sjis(s.data(), s.size()); }

// Converts UTF-8 to CP932; characters without a CP932 form become '?'
// unless `ok` is given, in which case *ok is set to false instead.
std::string sjis_from_utf8(const char* utf8, size_t length, bool* ok = nullptr);
std::string sjis_from_utf8(const std::string& utf8, bool* ok = nullptr);
// Converts CP932 to UTF-8; bytes that are not valid CP932 become U+FFFD
// unless `ok` is given (then *ok is false).
std::string utf8_from_sjis(const char* sjis, size_t length, bool* ok = nullptr);
std::string utf8_from_sjis(const std::string& sjis, bool* ok = nullptr);

// A program text: a UTF-8 literal turned into Shift JIS on first use and
// kept for the life of the process.
#define SJ(literal) ([]() -> const char* { \
    static const std::string sj_text_ = sjis_from_utf8(literal); \
    return sj_text_.c_str(); }())
