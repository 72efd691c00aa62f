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
