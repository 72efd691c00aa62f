// Writes the CP932 tables platform/sjis.cpp converts with, as C++ source:
// glibc's iconv "CP932" is asked once here, on the build machine, for
// every single byte 0x80-0xFF, every pair of a lead byte and any second
// byte (the conversion takes two bytes only after a lead byte), and every character of the Basic Multilingual Plane, so
// that the programs carry the answers and need no converter at run time.
// Usage: gen_cp932 OUTPUT.cpp
#include <iconv.h>

#include "platform/sjis.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const char* what, unsigned value) {
  std::fprintf(stderr, "gen_cp932: %s (0x%X)\n", what, value);
  std::exit(1);
}

// One conversion from a reset state; the converter must take the input
// whole, as the programs' conversion did.
bool convert(iconv_t cd, const std::string& in, std::string* out) {
  char buf[16];
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char* o = buf;
  size_t room = sizeof buf;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &src, &left, &o, &room) == (size_t)-1 || left != 0) return false;
  out->assign(buf, o - buf);
  return true;
}

// The one character of a UTF-8 answer; the tables hold nothing else.
uint32_t one_code_point(const std::string& s, unsigned asked) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size();
  uint32_t cp;
  size_t len;
  if (n == 0) die("empty answer", asked);
  if (p[0] < 0x80) { cp = p[0]; len = 1; }
  else if ((p[0] & 0xE0) == 0xC0) { cp = p[0] & 0x1F; len = 2; }
  else if ((p[0] & 0xF0) == 0xE0) { cp = p[0] & 0x0F; len = 3; }
  else die("an answer past the Basic Multilingual Plane", asked);
  if (n != len) die("an answer of more than one character", asked);
  for (size_t i = 1; i < len; i++) cp = (cp << 6) | (p[i] & 0x3F);
  if (cp == 0) die("U+0000 as an answer", asked);
  return cp;
}

std::string utf8_of(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | cp >> 6);
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | cp >> 12);
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// A flat array, or with `rows` one of rows of 256 each.
void write_array(FILE* f, const char* decl, const std::vector<uint16_t>& v, const char* fmt, bool rows = false) {
  std::fprintf(f, "%s = {", decl);
  for (size_t i = 0; i < v.size(); i++) {
    if (rows && i % 256 == 0) std::fprintf(f, "%s\n  {", i ? "\n  }," : "");
    if (i % 12 == 0 || (rows && i % 256 == 0)) std::fprintf(f, "\n   ");
    std::fprintf(f, " ");
    std::fprintf(f, fmt, v[i]);
    std::fprintf(f, ",");
  }
  std::fprintf(f, "%s\n};\n\n", rows ? "\n  }," : "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_cp932 OUTPUT.cpp\n");
    return 2;
  }
  iconv_t to_utf8 = iconv_open("UTF-8", "CP932");
  iconv_t to_sjis = iconv_open("CP932", "UTF-8");
  if (to_utf8 == (iconv_t)-1 || to_sjis == (iconv_t)-1) die("iconv has no CP932 here", 0);

  // A byte alone (a lead byte alone is cut, so no character).
  std::vector<uint16_t> single(128, 0);
  for (unsigned b = 0x80; b <= 0xFF; b++) {
    std::string out;
    if (convert(to_utf8, std::string(1, static_cast<char>(b)), &out)) {
      uint32_t cp = one_code_point(out, b);
      single[b - 0x80] = static_cast<uint16_t>(cp);
    }
  }

  // Two bytes: a row of 256 second bytes per lead byte that has any
  // character; lead bytes without one share row 0 (nothing).
  std::vector<uint8_t> lead_row(256, 0);
  std::vector<uint16_t> pairs(256, 0);
  for (unsigned b1 = 0x80; b1 <= 0xFF; b1++) {
    if (!is_sjis_lead(static_cast<uint8_t>(b1))) continue;
    std::vector<uint16_t> row(256, 0);
    bool any = false;
    for (unsigned b2 = 0; b2 <= 0xFF; b2++) {
      std::string in;
      in += static_cast<char>(b1);
      in += static_cast<char>(b2);
      std::string out;
      if (!convert(to_utf8, in, &out)) continue;
      row[b2] = static_cast<uint16_t>(one_code_point(out, b1 << 8 | b2));
      any = true;
    }
    if (!any) continue;
    size_t index = pairs.size() / 256;
    if (index > 0xFF) die("too many first bytes", b1);
    lead_row[b1] = static_cast<uint8_t>(index);
    pairs.insert(pairs.end(), row.begin(), row.end());
  }

  // Back: a page of 256 forms per 256 code points that has any form;
  // pages without one share page 0 (nothing).  A form is the byte, or the
  // two bytes as first << 8 | second.
  std::vector<uint8_t> page_of(256, 0);
  std::vector<uint16_t> forms(256, 0);
  for (unsigned page = 0; page < 256; page++) {
    std::vector<uint16_t> p(256, 0);
    bool any = false;
    for (unsigned low = 0; low < 256; low++) {
      uint32_t cp = page << 8 | low;
      if (cp < 0x80 || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
      std::string out;
      if (!convert(to_sjis, utf8_of(cp), &out)) continue;
      const unsigned char* o = reinterpret_cast<const unsigned char*>(out.data());
      uint16_t form;
      if (out.size() == 1 && o[0] != 0) form = o[0];
      else if (out.size() == 2 && o[0] >= 0x80) form = static_cast<uint16_t>(o[0] << 8 | o[1]);
      else die("a form of neither one nor two bytes", cp);
      p[low] = form;
      any = true;
    }
    if (!any) continue;
    size_t index = forms.size() / 256;
    if (index > 0xFF) die("too many pages", page);
    page_of[page] = static_cast<uint8_t>(index);
    forms.insert(forms.end(), p.begin(), p.end());
  }

  iconv_close(to_utf8);
  iconv_close(to_sjis);

  FILE* f = std::fopen(argv[1], "w");
  if (!f) die("cannot write the output", 0);
  std::fprintf(f,
               "// Made by gen_cp932 from glibc's iconv \"CP932\" at build time; do not edit.\n"
               "#include <cstdint>\n\n");
  write_array(f, "extern const uint16_t sjis_single[128]", single, "0x%04X");
  std::vector<uint16_t> rows(lead_row.begin(), lead_row.end());
  write_array(f, "extern const uint8_t sjis_lead_row[256]", rows, "%u");
  std::string decl = "extern const uint16_t sjis_pairs[" + std::to_string(pairs.size() / 256) + "][256]";
  write_array(f, decl.c_str(), pairs, "0x%04X", true);
  std::vector<uint16_t> pages(page_of.begin(), page_of.end());
  write_array(f, "extern const uint8_t sjis_form_page[256]", pages, "%u");
  decl = "extern const uint16_t sjis_forms[" + std::to_string(forms.size() / 256) + "][256]";
  write_array(f, decl.c_str(), forms, "0x%04X", true);
  if (std::fclose(f) != 0) die("cannot write the output", 0);
  return 0;
}
