// LZH headers: the level-2 header the archiver writes, and the reader
// that checks an existing archive (levels 0, 1 and 2) before anything of
// it is kept.
#include <errno.h>
#include <iconv.h>
#include <unistd.h>

#include <cstring>

#include "platform/sjis.h"
#include "tools/lha/lha.h"

namespace {

void put16(std::string* s, unsigned v) {
  *s += (char)(v & 0xFF);
  *s += (char)((v >> 8) & 0xFF);
}

void put32(std::string* s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

unsigned get16(const uint8_t* p) { return (unsigned)p[0] | ((unsigned)p[1] << 8); }
uint32_t get32(const uint8_t* p) { return get16(p) | ((uint32_t)get16(p + 2) << 16); }


}  // namespace

std::string lha_member_key(const std::string& raw) {
  std::string out;
  const uint8_t* p = (const uint8_t*)raw.data();
  size_t n = raw.size();
  for (size_t i = 0; i < n; i++) {
    uint8_t b = p[i];
    if (is_sjis_lead(b) && i + 1 < n) {
      out += (char)b;
      out += (char)p[++i];
    } else if (b == 0xFF || b == '\\' || b == '/') {
      if (!out.empty() && out.back() != '/') out += '/';
    } else {
      out += (char)b;
    }
  }
  return out;
}

namespace {

bool read_at(int fd, uint64_t off, void* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = pread(fd, (char*)buf + done, n - done, (off_t)(off + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += (size_t)r;
  }
  return true;
}

// One UTF-8 character to CP932; empty when it has no form there.
std::string cp932_char(const char* p, size_t len) {
  static iconv_t cd = (iconv_t)-1;
  if (cd == (iconv_t)-1) cd = iconv_open("CP932", "UTF-8");
  if (cd == (iconv_t)-1) return "";
  char out[8];
  char* in = (char*)p;
  size_t in_left = len, out_left = sizeof out;
  char* o = out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in, &in_left, &o, &out_left) == (size_t)-1 || in_left) return "";
  return std::string(out, (size_t)(o - out));
}

}  // namespace

std::string lha_sjis_name(const std::string& host) {
  bool ascii = true;
  for (unsigned char c : host)
    if (c >= 0x80) ascii = false;
  if (ascii) return host;
  std::string out;
  if (is_valid_utf8(host)) {
    size_t i = 0, n = host.size();
    while (i < n) {
      uint8_t b = (uint8_t)host[i];
      if (b < 0x80) {
        out += (char)b;
        i++;
        continue;
      }
      size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
      std::string c = cp932_char(host.data() + i, len);
      out += c.empty() ? std::string("_") : c;
      i += len;
    }
    return out;
  }
  if (is_valid_sjis(host)) return host;
  for (unsigned char c : host) out += c < 0x80 ? (char)c : '_';
  return out;
}

std::string lha_header(const LhaMeta& m, const char method[5], uint32_t packed, uint32_t original,
                       uint16_t crc) {
  // The path splits into the directory (extended header 2, components
  // ended by 0xFF) and the file name (extended header 1).
  std::string dir, name;
  size_t slash = m.path.rfind('/');
  if (slash == std::string::npos) {
    name = m.path;
  } else {
    dir = m.path.substr(0, slash + 1);
    name = m.path.substr(slash + 1);
    for (char& c : dir)
      if (c == '/') c = (char)0xFF;
  }
  std::string ext;
  size_t crc_at = 0;
  auto add = [&](uint8_t type, const std::string& data) {
    put16(&ext, (unsigned)(data.size() + 3));  // size of this extended header
    if (type == 0) crc_at = ext.size() + 1;
    ext += (char)type;
    ext += data;
  };
  std::string v;
  add(0x00, std::string(2, '\0'));  // header CRC, patched below
  add(0x01, name);
  if (!dir.empty()) add(0x02, dir);
  v.clear();
  put16(&v, m.dos_attr);
  add(0x40, v);
  v.clear();
  put16(&v, m.unix_mode);
  add(0x50, v);
  put16(&ext, 0);

  std::string h;
  put16(&h, 0);  // total size, patched below
  h.append(method, 5);
  put32(&h, packed);
  put32(&h, original);
  put32(&h, m.mtime);
  h += (char)0x20;  // reserved at level 2; the attribute is in header 0x40
  h += (char)2;     // level
  put16(&h, crc);
  // Unix: the members are Unix files (header 0x50).  Readers take the
  // DOS attribute header on any OS; with 'M', lhasa would give names
  // written all in capitals back in lower case.
  h += 'U';
  // The first extended header's size ends the base header (offset 24).
  size_t base = h.size();
  h += ext;
  crc_at += base;
  // A total whose low byte is 0 would read as the end of the archive to
  // readers that look at the first byte only.
  if ((h.size() & 0xFF) == 0) h += '\0';
  h[0] = (char)(h.size() & 0xFF);
  h[1] = (char)((h.size() >> 8) & 0xFF);
  uint16_t hc = lha_crc16(0, (const uint8_t*)h.data(), h.size());
  h[crc_at] = (char)(hc & 0xFF);
  h[crc_at + 1] = (char)(hc >> 8);
  return h;
}

bool lha_read_members(int fd, uint64_t file_size, std::vector<LhaOldMember>* out, std::string* why) {
  out->clear();
  uint64_t off = 0;
  bool looks_lzh = false;  // the first header starts as an LZH header
  auto fail = [&](const char* what) {
    char buf[160];
    if (!looks_lzh)
      snprintf(buf, sizeof buf, "not an LZH archive (%s)", what);
    else
      snprintf(buf, sizeof buf, "damaged archive: %s at offset %llu", what, (unsigned long long)off);
    *why = buf;
    return false;
  };
  std::vector<uint8_t> h;
  for (;;) {
    if (off == file_size) return true;  // no end mark: accepted, one is written
    uint8_t first;
    if (!read_at(fd, off, &first, 1)) return fail("read error");
    if (first == 0) {
      // The end mark; only padding may follow it.
      uint8_t buf[4096];
      for (uint64_t at = off + 1; at < file_size;) {
        size_t n = file_size - at < sizeof buf ? (size_t)(file_size - at) : sizeof buf;
        if (!read_at(fd, at, buf, n)) return fail("read error");
        for (size_t i = 0; i < n; i++)
          if (buf[i] != 0 && buf[i] != 0x1A) {
            off = at + i;
            return fail("data after the end of the archive");
          }
        at += n;
      }
      return true;
    }
    uint8_t base[26];
    if (file_size - off < 22 || !read_at(fd, off, base, file_size - off < 26 ? 22 : 26))
      return fail("truncated header");
    if (base[2] != '-' || base[3] != 'l' || base[6] != '-') return fail("no method in the header");
    int level = base[20];
    if (level > 2) return fail("unknown header level");
    looks_lzh = true;
    uint64_t packed = get32(base + 7);
    uint64_t total;
    std::string name, dir;
    bool have_name = false;
    if (level == 0 || level == 1) {
      total = (uint64_t)base[0] + 2;
      if (total < 24 || off + total > file_size) return fail("truncated header");
      h.resize((size_t)total);
      if (!read_at(fd, off, h.data(), h.size())) return fail("read error");
      uint8_t sum = 0;
      for (size_t i = 2; i < h.size(); i++) sum = (uint8_t)(sum + h[i]);
      if (sum != h[1]) return fail("header checksum mismatch");
      size_t nl = h[21];
      if (22 + nl + 2 + (level == 1 ? 3 : 0) > total) return fail("bad name length");
      name.assign((const char*)h.data() + 22, nl);
      if (level == 1) {
        uint64_t at = off + total, ext_total = 0;
        unsigned next = get16(h.data() + total - 2);
        while (next) {
          if (next < 3 || at + next > file_size) return fail("bad extended header");
          std::vector<uint8_t> e(next);
          if (!read_at(fd, at, e.data(), next)) return fail("read error");
          if (e[0] == 1) {
            name.assign((const char*)e.data() + 1, next - 3);
            have_name = true;
          } else if (e[0] == 2) {
            dir.assign((const char*)e.data() + 1, next - 3);
          }
          ext_total += next;
          at += next;
          next = get16(e.data() + next - 2);
        }
        if (ext_total > packed) return fail("extended headers larger than the member");
      }
      (void)have_name;
    } else if (level == 2) {
      total = get16(base);
      if (total < 26 || off + total > file_size) return fail("truncated header");
      h.resize((size_t)total);
      if (!read_at(fd, off, h.data(), h.size())) return fail("read error");
      size_t at = 24;
      unsigned next = get16(h.data() + 24);
      at = 26;
      long crc_at = -1;
      while (next) {
        if (next < 3 || at + next > total) return fail("bad extended header");
        const uint8_t* e = h.data() + at;
        if (e[0] == 0 && next >= 5) crc_at = (long)at + 1;
        if (e[0] == 1) name.assign((const char*)e + 1, next - 3);
        if (e[0] == 2) dir.assign((const char*)e + 1, next - 3);
        at += next;
        next = get16(h.data() + at - 2);
      }
      if (crc_at >= 0) {
        unsigned stored = get16(h.data() + crc_at);
        h[(size_t)crc_at] = h[(size_t)crc_at + 1] = 0;
        if (lha_crc16(0, h.data(), h.size()) != stored) return fail("header CRC mismatch");
      }
    } else {
      return fail("unknown header level");
    }
    if (off + total + packed > file_size) return fail("member data cut short");
    LhaOldMember m;
    m.offset = off;
    m.length = total + packed;
    std::string full = dir;
    if (!full.empty() && (uint8_t)full.back() != 0xFF) full += (char)0xFF;
    m.path = lha_member_key(full + name);
    if (!name.empty() || full.empty()) {
      // a file: no trailing separator
    } else if (m.path.empty() || m.path.back() != '/') {
      m.path += '/';
    }
    out->push_back(m);
    off += total + packed;
  }
}
