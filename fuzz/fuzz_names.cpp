// Host names of one directory -> DOS names, and Shift JIS <-> UTF-8.
// Input: host names separated by '/' (a byte no host name holds).  Every
// DOS name must be a valid 8.3 name without bytes DOS or the tree file
// cannot carry, unique in the directory, and the same for the same set of
// names in any order.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/sjis.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& host) {
  fprintf(stderr, "names: %s: host name \"", what);
  for (unsigned char c : host) fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
  fprintf(stderr, "\"\n");
  abort();
}

bool lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool trail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
bool bad_single(uint8_t b) {
  return b <= 0x20 || b == 0x7F || b == '%' || b == '.' || (b >= 0x80 && b <= 0xA0) || b >= 0xE0 ||
         strchr("\\/,+=|;:*?<>\"[]", b);
}

// One part of the 11 bytes: characters, then blanks to its end.
bool part_ok(const char* p, int size, bool may_be_empty) {
  int i = 0;
  while (i < size && p[i] != ' ') {
    uint8_t b = (uint8_t)p[i];
    if (lead(b)) {
      if (i + 1 >= size || !trail((uint8_t)p[i + 1])) return false;
      i += 2;
      continue;
    }
    if (bad_single(b)) return false;
    if (b >= 'a' && b <= 'z') return false;
    i++;
  }
  if (i == 0 && !may_be_empty) return false;
  for (; i < size; i++)
    if (p[i] != ' ') return false;
  return true;
}

bool valid_utf8(const std::string& s) {
  const uint8_t* p = (const uint8_t*)s.data();
  size_t n = s.size(), i = 0;
  while (i < n) {
    uint8_t b = p[i];
    size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (!len || i + len > n) return false;
    uint32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (size_t k = 1; k < len; k++) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

void check_conversion(const std::string& s) {
  bool ok = true;
  std::string u = utf8_from_sjis(s, &ok);
  if (ok) {
    bool back_ok = true;
    std::string back = sjis_from_utf8(u, &back_ok);
    // CP932 has a few characters twice (NEC and IBM rows); the first
    // round may change them, a second one must not.
    std::string again = sjis_from_utf8(utf8_from_sjis(back), nullptr);
    if (!back_ok || again != back) fail("Shift JIS -> UTF-8 -> Shift JIS unstable", s);
  }
  ok = true;
  std::string sj = sjis_from_utf8(s, &ok);
  if (ok && !valid_utf8(s)) fail("broken UTF-8 accepted", s);
  if (ok) {
    // Accepted as UTF-8: converting back must give valid UTF-8 that says
    // the same (no stray byte may turn into a character).
    bool back_ok = true;
    std::string u2 = utf8_from_sjis(sj, &back_ok);
    if (!back_ok) fail("UTF-8 -> Shift JIS gives invalid Shift JIS", s);
    if (sjis_from_utf8(u2, nullptr) != sj) fail("UTF-8 -> Shift JIS unstable", s);
  }
}

std::map<std::string, std::string> names_of(const std::vector<std::string>& hosts) {
  std::vector<const char*> p;
  for (const std::string& h : hosts) p.push_back(h.c_str());
  std::vector<char[11]> out(hosts.size());
  dos_alias_names(p.data(), (int)p.size(), out.data());
  std::map<std::string, std::string> m;
  for (size_t i = 0; i < hosts.size(); i++) m[hosts[i]] = std::string(out[i], 11);
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::vector<std::string> hosts;
  std::set<std::string> seen;
  std::string cur;
  auto take = [&] {
    if (!cur.empty() && cur != "." && cur != ".." && cur.size() <= 255 && seen.insert(cur).second)
      hosts.push_back(cur);
    cur.clear();
  };
  for (size_t i = 0; i < size; i++) {
    char c = (char)data[i];
    if (c == '/') take();
    else if (c) cur += c;
  }
  take();
  if (hosts.empty()) return 0;
  for (const std::string& h : hosts) check_conversion(h);

  std::map<std::string, std::string> m = names_of(hosts);
  std::set<std::string> names;
  for (const auto& [host, n11] : m) {
    if (!part_ok(n11.data(), 8, false) || !part_ok(n11.data() + 8, 3, true)) fail("not a valid 8.3 name", host);
    if (!names.insert(n11).second) fail("DOS name given twice", host);
  }
  std::vector<std::string> other(hosts.rbegin(), hosts.rend());
  if (other.size() > 2) std::rotate(other.begin(), other.begin() + other.size() / 2, other.end());
  if (names_of(other) != m) fail("another order gives other names", hosts[0]);
  return 0;
}
