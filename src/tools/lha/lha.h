// lha: the archiver Qvel ships beside QVL.EXE.  It writes LZH archives
// itself (command `a`, method -lh5-, level-2 headers) and hands every
// other command to the distribution's lha.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// CRC-16 as LZH uses it (polynomial 0xA001, reflected, start 0).
uint16_t lha_crc16(uint16_t crc, const uint8_t* p, size_t n);

// What one compression of a file gave.
struct Lh5Result {
  uint64_t in_bytes;   // bytes read from the input until its end
  uint64_t out_bytes;  // compressed bytes written
  uint16_t crc;        // CRC-16 of the input
  int err;             // 0, or the errno of a failed read or write
};

// Compresses everything readable from in_fd with -lh5- and appends it to
// out_fd.  The one encoder's tables are static: not reentrant.
void lh5_compress(int in_fd, int out_fd, Lh5Result* r);

// One member as the header describes it.
struct LhaMeta {
  std::string path;   // Shift JIS, components separated by '/'; a directory ends in '/'
  uint32_t mtime;     // Unix time
  uint8_t dos_attr;   // DOS attribute byte
  uint16_t unix_mode; // type and permission bits
};

// A level-2 header for the member; its size does not depend on the sizes
// or the CRC, so a placeholder can be written first and patched later.
std::string lha_header(const LhaMeta& m, const char method[5], uint32_t packed, uint32_t original,
                       uint16_t crc);

// A member of an existing archive: where its header starts, its length
// with the data, and its path normalised as lha_header stores it.
struct LhaOldMember {
  uint64_t offset;
  uint64_t length;
  std::string path;
};

// The path a member is matched by: every separator as '/' (0xFF of the
// extended headers, '\' and '/' where they are not the second byte of a
// Shift JIS character), no empty components.
std::string lha_member_key(const std::string& raw);

// Reads the member list of an existing archive.  false with *why set
// when the file is not an LZH archive or is damaged anywhere.
bool lha_read_members(int fd, uint64_t file_size, std::vector<LhaOldMember>* out, std::string* why);

// Host name component (bytes as the file system has them) -> Shift JIS,
// by the DOS layer's rule: UTF-8 converted, a character without a CP932
// form '_', a name already in Shift JIS kept, other bytes '_'.
std::string lha_sjis_name(const std::string& host);
