// Shift JIS <-> UTF-8 through glibc's iconv "CP932".  The descriptors are
// opened once; conversion goes one character at a time so that a bad
// character costs only itself.
#include "platform/sjis.h"

#include <iconv.h>
#include <pthread.h>

#include <cerrno>
#include <cstdint>

namespace {

iconv_t to_sjis = (iconv_t)-1;
iconv_t to_utf8 = (iconv_t)-1;

iconv_t open_once(iconv_t* cd, const char* to, const char* from) {
  if (*cd == (iconv_t)-1) *cd = iconv_open(to, from);
  return *cd;
}

// The UTF-8 to CP932 descriptor may be opened on another thread
// (sjis_prepare) while the program starts: once, whoever comes first.
pthread_once_t to_sjis_once = PTHREAD_ONCE_INIT;
void open_to_sjis() { open_once(&to_sjis, "CP932", "UTF-8"); }
iconv_t to_sjis_cd() {
  pthread_once(&to_sjis_once, open_to_sjis);
  return to_sjis;
}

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

// Converts one character of n bytes; true and the result appended to out
// when the converter takes it whole.
bool convert_one(iconv_t cd, const char* src, size_t n, std::string* out) {
  if (cd == (iconv_t)-1) return false;
  char buf[8];
  char* in = const_cast<char*>(src);
  size_t inleft = n;
  char* o = buf;
  size_t oleft = sizeof buf;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in, &inleft, &o, &oleft) == (size_t)-1 || inleft != 0) return false;
  out->append(buf, o - buf);
  return true;
}

// What the converter made of each character of the Basic Multilingual
// Plane, once asked: iconv costs a few thousand instructions a call, and
// the texts and names hold the same few hundred characters over and over.
// 0: not asked yet; kNoForm: none; else the one or two bytes.
constexpr uint16_t kNoForm = 0xFFFF;
uint16_t bmp_forms[0x10000];

// One whole character of n bytes, through the table; false when CP932
// has no form for it.
bool convert_known(iconv_t cd, const char* src, int n, uint32_t cp, std::string* out) {
  if (cp > 0xFFFF) return convert_one(cd, src, static_cast<size_t>(n), out);
  uint16_t form = bmp_forms[cp];
  if (!form) {
    std::string one;
    form = convert_one(cd, src, static_cast<size_t>(n), &one) && !one.empty() && one.size() <= 2
               ? static_cast<uint16_t>(one.size() == 1 ? (uint8_t)one[0] : (uint8_t)one[0] << 8 | (uint8_t)one[1])
               : kNoForm;
    if (form == kNoForm && !one.empty()) {  // a form the table cannot hold: not kept
      out->append(one);
      return true;
    }
    bmp_forms[cp] = form;
  }
  if (form == kNoForm) return false;
  if (form > 0xFF) *out += static_cast<char>(form >> 8);
  *out += static_cast<char>(form & 0xFF);
  return true;
}

}  // namespace

std::string sjis_from_utf8(const char* utf8, size_t length, bool* ok) {
  std::string out;
  out.reserve(length);
  if (ok) *ok = true;
  iconv_t cd = (iconv_t)-1;
  bool have_cd = false;  // plain ASCII needs no converter
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
  size_t i = 0;
  while (i < length) {
    unsigned char b = p[i];
    if (b < 0x80) {
      out += static_cast<char>(b);
      i++;
      continue;
    }
    if (!have_cd) {
      cd = to_sjis_cd();
      have_cd = true;
    }
    int n = utf8_length(b);
    if (i + n > length) n = static_cast<int>(length - i);
    uint32_t cp = 0;
    bool whole = utf8_decode(p + i, n, &cp);
    if (whole ? convert_known(cd, utf8 + i, n, cp, &out) : convert_one(cd, utf8 + i, static_cast<size_t>(n), &out)) {
      i += n;
    } else {
      bool found = false;
      for (const Fallback& f : kFallbacks) {
        if (!whole || f.cp != cp) continue;
        if (f.sjis > 0xFF) out += static_cast<char>(f.sjis >> 8);
        out += static_cast<char>(f.sjis & 0xFF);
        found = true;
        break;
      }
      if (!found) {
        if (ok) *ok = false;
        else out += '?';
      }
      // A broken sequence costs its first byte only: what follows may be
      // a character of its own.
      i += whole ? n : 1;
    }
  }
  return out;
}

void sjis_prepare() { to_sjis_cd(); }

std::string sjis_from_utf8(const std::string& utf8, bool* ok) {
  return sjis_from_utf8(utf8.data(), utf8.size(), ok);
}

std::string utf8_from_sjis(const char* sjis, size_t length, bool* ok) {
  std::string out;
  out.reserve(length * 2);
  if (ok) *ok = true;
  iconv_t cd = open_once(&to_utf8, "UTF-8", "CP932");
  const unsigned char* p = reinterpret_cast<const unsigned char*>(sjis);
  size_t i = 0;
  while (i < length) {
    unsigned char b = p[i];
    if (b < 0x80) {
      out += static_cast<char>(b);
      i++;
      continue;
    }
    size_t n = (is_sjis_lead(b) && i + 1 < length) ? 2 : 1;
    if (convert_one(cd, sjis + i, n, &out)) {
      i += n;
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
