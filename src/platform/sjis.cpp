// Shift JIS <-> UTF-8 through CP932 tables made at build time from
// glibc's iconv (src/tools/gen_cp932.cpp): const data, nothing to open or
// load, so that a program linked statically converts as well.  A bad
// character costs only itself.
#include "platform/sjis.h"

#include <cstdint>

#include "platform/glyphs.h"

// The generated tables.  0 is "no character" / "no form" throughout.
// sjis_single: the character of a byte 0x80-0xFF alone.  sjis_pairs: a
// row of 256 second bytes for each lead byte (sjis_lead_row; row 0 holds
// nothing).  sjis_forms: the CP932 form of each code point of the Basic
// Multilingual Plane, one byte or first << 8 | second, in pages of 256
// (sjis_form_page; page 0 holds nothing).
extern const uint16_t sjis_single[128];
extern const uint8_t sjis_lead_row[256];
extern const uint16_t sjis_pairs[][256];
extern const uint8_t sjis_form_page[256];
extern const uint16_t sjis_forms[][256];

namespace {

// Characters that other Shift JIS tables map differently from CP932; text
// written in the source may use either form.
struct Fallback { uint32_t cp; uint16_t sjis; };
const Fallback kFallbacks[] = {
    {0x301C, 0x8160}, {0x2016, 0x8161}, {0x2212, 0x817C}, {0x00A2, 0x8191},
    {0x00A3, 0x8192}, {0x00AC, 0x81CA}, {0x2014, 0x815C}, {0x00A5, 0x005C},
    {0x203E, 0x007E}, {0x00A6, 0xFA55},
};

int utf8_length(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 1;
}

// The character of a whole, well-formed sequence of n bytes; false for a
// stray, cut, overlong or surrogate one, which must not pass for a
// character (a stray 0xA5 is not a yen sign, and a yen sign is a backslash
// in Shift JIS).
bool utf8_decode(const unsigned char* p, int n, uint32_t* cp) {
  if (n < 2 || n != utf8_length(p[0])) return false;
  uint32_t c = p[0] & (0x7F >> n);
  for (int i = 1; i < n; i++) {
    if ((p[i] & 0xC0) != 0x80) return false;
    c = (c << 6) | (p[i] & 0x3F);
  }
  static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  *cp = c;
  return true;
}

// The CP932 form of a code point, 0 when it has none (nothing past the
// Basic Multilingual Plane has one).
uint16_t form_of(uint32_t cp) {
  if (cp > 0xFFFF) return 0;
  return sjis_forms[sjis_form_page[cp >> 8]][cp & 0xFF];
}

void append_form(uint16_t form, std::string* out) {
  if (form > 0xFF) *out += static_cast<char>(form >> 8);
  *out += static_cast<char>(form & 0xFF);
}

}  // namespace

std::string sjis_from_utf8(const char* utf8, size_t length, bool* ok) {
  std::string out;
  out.reserve(length);
  if (ok) *ok = true;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
  size_t i = 0;
  while (i < length) {
    unsigned char b = p[i];
    if (b < 0x80) {
      out += static_cast<char>(b);
      i++;
      continue;
    }
    int n = utf8_length(b);
    if (i + n > length) n = static_cast<int>(length - i);
    uint32_t cp = 0;
    bool whole = utf8_decode(p + i, n, &cp);
    uint16_t form = whole ? form_of(cp) : 0;
    if (!form && whole) {
      for (const Fallback& f : kFallbacks) {
        if (f.cp == cp) {
          form = f.sjis;
          break;
        }
      }
    }
    if (form) {
      append_form(form, &out);
    } else if (ok) {
      *ok = false;
    } else {
      out += '?';
    }
    // A broken sequence costs its first byte only: what follows may be a
    // character of its own.
    i += whole ? n : 1;
  }
  return out;
}

std::string sjis_from_utf8(const std::string& utf8, bool* ok) {
  return sjis_from_utf8(utf8.data(), utf8.size(), ok);
}

std::string utf8_from_sjis(const char* sjis, size_t length, bool* ok) {
  std::string out;
  out.reserve(length * 2);
  if (ok) *ok = true;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(sjis);
  size_t i = 0;
  while (i < length) {
    unsigned char b = p[i];
    if (b < 0x80) {
      out += static_cast<char>(b);
      i++;
      continue;
    }
    // A lead byte takes the next byte with it; one at the end is cut.
    bool pair = is_sjis_lead(b) && i + 1 < length;
    uint32_t cp = pair ? sjis_pairs[sjis_lead_row[b]][p[i + 1]] : sjis_single[b - 0x80];
    if (cp) {
      glyph_append_utf8(&out, cp);
      i += pair ? 2 : 1;
    } else {
      if (ok) *ok = false;
      else out += "\xEF\xBF\xBD";
      i += 1;
    }
  }
  return out;
}

std::string utf8_from_sjis(const std::string& sjis, bool* ok) {
  return utf8_from_sjis(sjis.data(), sjis.size(), ok);
}
