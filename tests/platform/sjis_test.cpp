// The built-in CP932 tables convert exactly as glibc's iconv "CP932" does,
// one character at a time: every byte alone, every lead byte with every
// second byte, every character of the Basic Multilingual Plane, and
// strings with broken sequences, with and without `ok`.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>

#include "platform/glyphs.h"
#include "platform/sjis.h"

namespace {

// The reference: iconv asked for one character at a time from a reset
// state; a failed character costs its first byte and becomes '?' or
// U+FFFD, or clears *ok.
struct Iconv {
  iconv_t to_sjis = iconv_open("CP932", "UTF-8");
  iconv_t to_utf8 = iconv_open("UTF-8", "CP932");
  ~Iconv() {
    if (to_sjis != (iconv_t)-1) iconv_close(to_sjis);
    if (to_utf8 != (iconv_t)-1) iconv_close(to_utf8);
  }
};

bool iconv_one(iconv_t cd, const char* src, size_t n, std::string* out) {
  char buf[16];
  char* in = const_cast<char*>(src);
  size_t left = n;
  char* o = buf;
  size_t room = sizeof buf;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in, &left, &o, &room) == (size_t)-1 || left != 0) return false;
  out->append(buf, o - buf);
  return true;
}

// Other tables' forms of a few characters, which the conversion takes too.
struct Fallback { uint32_t cp; const char* sjis; };
const Fallback kFallbacks[] = {
    {0x301C, "\x81\x60"}, {0x2016, "\x81\x61"}, {0x2212, "\x81\x7C"}, {0x00A2, "\x81\x91"},
    {0x00A3, "\x81\x92"}, {0x00AC, "\x81\xCA"}, {0x2014, "\x81\x5C"}, {0x00A5, "\x5C"},
    {0x203E, "\x7E"},     {0x00A6, "\xFA\x55"},
};

int utf8_len(uint8_t b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 1;
}

// The code point of a whole, well-formed sequence, else -1.
long whole_code_point(const uint8_t* p, int n) {
  if (n < 2 || n != utf8_len(p[0])) return -1;
  long c = p[0] & (0x7F >> n);
  for (int i = 1; i < n; i++) {
    if ((p[i] & 0xC0) != 0x80) return -1;
    c = (c << 6) | (p[i] & 0x3F);
  }
  const long least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  return c;
}

std::string ref_sjis(const Iconv& cv, const std::string& s, bool* ok) {
  std::string out;
  if (ok) *ok = true;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
  size_t i = 0;
  while (i < s.size()) {
    if (p[i] < 0x80) {
      out += s[i++];
      continue;
    }
    int n = utf8_len(p[i]);
    if (i + n > s.size()) n = static_cast<int>(s.size() - i);
    long cp = whole_code_point(p + i, n);
    if (iconv_one(cv.to_sjis, s.data() + i, static_cast<size_t>(n), &out)) {
      i += n;
      continue;
    }
    const char* fallback = nullptr;
    for (const Fallback& f : kFallbacks)
      if (cp >= 0 && f.cp == static_cast<uint32_t>(cp)) fallback = f.sjis;
    if (fallback) out += fallback;
    else if (ok) *ok = false;
    else out += '?';
    i += cp >= 0 ? n : 1;
  }
  return out;
}

std::string ref_utf8(const Iconv& cv, const std::string& s, bool* ok) {
  std::string out;
  if (ok) *ok = true;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
  size_t i = 0;
  while (i < s.size()) {
    if (p[i] < 0x80) {
      out += s[i++];
      continue;
    }
    size_t n = is_sjis_lead(p[i]) && i + 1 < s.size() ? 2 : 1;
    if (iconv_one(cv.to_utf8, s.data() + i, n, &out)) {
      i += n;
    } else {
      if (ok) *ok = false;
      else out += "\xEF\xBF\xBD";
      i++;
    }
  }
  return out;
}

std::string hex(const std::string& s) {
  static const char digits[] = "0123456789ABCDEF";
  std::string h;
  for (unsigned char c : s) {
    h += digits[c >> 4];
    h += digits[c & 15];
    h += ' ';
  }
  return h;
}

// Both directions of one input, both ways of reporting, against iconv.
void expect_as_iconv(const Iconv& cv, const std::string& sjis, const std::string& utf8) {
  bool ok_ours = false, ok_ref = true;
  if (!sjis.empty()) {
    EXPECT_EQ(utf8_from_sjis(sjis), ref_utf8(cv, sjis, nullptr)) << hex(sjis);
    EXPECT_EQ(utf8_from_sjis(sjis, &ok_ours), ref_utf8(cv, sjis, &ok_ref)) << hex(sjis);
    EXPECT_EQ(ok_ours, ok_ref) << hex(sjis);
  }
  if (!utf8.empty()) {
    EXPECT_EQ(sjis_from_utf8(utf8), ref_sjis(cv, utf8, nullptr)) << hex(utf8);
    EXPECT_EQ(sjis_from_utf8(utf8, &ok_ours), ref_sjis(cv, utf8, &ok_ref)) << hex(utf8);
    EXPECT_EQ(ok_ours, ok_ref) << hex(utf8);
  }
}

TEST(Sjis, EveryCodeConvertsAsIconv) {
  Iconv cv;
  ASSERT_NE(cv.to_sjis, (iconv_t)-1);
  ASSERT_NE(cv.to_utf8, (iconv_t)-1);
  for (int b1 = 0x80; b1 <= 0xFF; b1++) {
    expect_as_iconv(cv, std::string(1, static_cast<char>(b1)), "");
    for (int b2 = 0; b2 <= 0xFF; b2++) {
      std::string pair{static_cast<char>(b1), static_cast<char>(b2)};
      expect_as_iconv(cv, pair, "");
    }
  }
  for (uint32_t cp = 0x80; cp <= 0xFFFF; cp++) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string utf8;
    glyph_append_utf8(&utf8, cp);
    expect_as_iconv(cv, "", utf8);
  }
  if (HasFailure()) return;
  // The conversion is the same both ways where CP932 has a round trip.
  EXPECT_EQ(utf8_from_sjis("\x88\x9F"), "\xE4\xBA\x9C");
  EXPECT_EQ(sjis_from_utf8("\xE4\xBA\x9C"), "\x88\x9F");
}

// Broken, cut and mixed sequences, and what has no form, both ways.
TEST(Sjis, BrokenSequencesConvertAsIconv) {
  Iconv cv;
  ASSERT_NE(cv.to_sjis, (iconv_t)-1);
  struct Case { const char* sjis; const char* utf8; };
  const Case cases[] = {
      {"abc\\~", "abc\\~"},                                 // ASCII both ways unchanged
      {"\x88\x9F\x82\xA0x", "\xE4\xBA\x9C\xE3\x81\x82x"},   // kanji, kana, ASCII
      {"\x88", "\xE4\xBA"},                                 // cut at the end
      {"\x88" "A\x82", "\xE4" "A\xBA"},                     // lead + ASCII trail; cut in the middle
      {"\x81\x0A\x82\xA0", "\xC0\x80\xE3\x81\x82"},         // no trail; overlong NUL
      {"\x80\xA0\xFD\xFE\xFF", "\xED\xA0\x80\xE3\x81\x82"}, // no characters; a surrogate
      {"\xB1\xDF\xA1", "\xF0\x9F\x98\x80\xC2\xA5"},         // half-width kana; past the BMP, a fallback
      {"\xF0\x40\xFC\xFC\x85\x40", "\xF4\x90\x80\x80\xF8\x88\x80\x80\x80"},  // private use; > U+10FFFF, 5 bytes
      {"\x81\x81\x81", "\x80\xBF\xE3\x81"},                 // a pair then a cut lead; stray continuations
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD\xE2\x80\x94\xE2\x88\x92\xEF\xBD\x9E"},  // U+FFFD, dash, minus, tilde
  };
  for (const Case& c : cases) expect_as_iconv(cv, c.sjis, c.utf8);
  // A broken sequence costs its first byte, the rest stands.
  EXPECT_EQ(utf8_from_sjis("\x88" "A"), "\xEF\xBF\xBD" "A");
  EXPECT_EQ(sjis_from_utf8("\xE4" "A"), "?A");
  EXPECT_EQ(sjis_from_utf8("\xF0\x9F\x98\x80"), "?");
  bool ok = true;
  EXPECT_EQ(sjis_from_utf8("x\xF0\x9F\x98\x80y", &ok), "xy");
  EXPECT_FALSE(ok);
}

}  // namespace
