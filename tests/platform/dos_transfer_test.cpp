// Paired transfers: reads of the source are put off and moved in the kernel
// when their buffers are written.  The copy must be exact, and the source's
// position must be right for whatever comes after the pairing.
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_test_fixture.h"

namespace {

class DosTransfer : public DosTemp {
 protected:
  static std::string pattern(size_t n) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; i++) s[i] = (char)(i * 131 + i / 4096);
    return s;
  }
};

constexpr uint32_t kBlock = 65530;

TEST_F(DosTransfer, CopyIsExactAndThePositionRightAfterwards) {
  struct Case {
    const char* what;
    size_t size;
    int blocks_paired;  // read and written paired, then a plain read follows
  };
  const Case cases[] = {
      {"empty", 0, 1},
      {"smaller than a block", 1000, 1},
      {"several blocks, all paired", 5 * kBlock + 17, 6},
      {"pairing ends midway", 5 * kBlock + 17, 2},
  };
  for (const Case& c : cases) {
    const std::string data = pattern(c.size);
    write_file(at("SRC.BIN"), data);
    unlink(at("DST.BIN").c_str());
    int in, out;
    ASSERT_EQ(dos_open("A:\\SRC.BIN", DOS_OPEN_READ, &in), 0) << c.what;
    ASSERT_EQ(dos_create("A:\\DST.BIN", 0, &out), 0) << c.what;
    std::vector<uint8_t> buf(kBlock);
    dos_transfer_pair(in, out);
    for (int k = 0; k < c.blocks_paired; k++) {
      uint32_t got = 0, put = 0;
      ASSERT_EQ(dos_read(in, buf.data(), kBlock, &got), 0) << c.what;
      if (got == 0) break;
      ASSERT_EQ(dos_write(out, buf.data(), got, &put), 0) << c.what;
      ASSERT_EQ(put, got) << c.what;
    }
    dos_transfer_pair(-1, -1);
    // The rest through plain reads, from where the pairing left off.
    for (;;) {
      uint32_t got = 0, put = 0;
      ASSERT_EQ(dos_read(in, buf.data(), kBlock, &got), 0) << c.what;
      if (got == 0) break;
      ASSERT_EQ(dos_write(out, buf.data(), got, &put), 0) << c.what;
    }
    dos_close(in);
    dos_close(out);
    EXPECT_EQ(read_host(at("DST.BIN")) == data, true) << c.what;
  }
}

TEST_F(DosTransfer, SeekWhilePairedAndAGrowingSource) {
  const std::string data = pattern(3 * kBlock);
  write_file(at("SRC.BIN"), data.substr(0, kBlock + 10));
  int in, out;
  ASSERT_EQ(dos_open("A:\\SRC.BIN", DOS_OPEN_READ, &in), 0);
  ASSERT_EQ(dos_create("A:\\DST.BIN", 0, &out), 0);
  std::vector<uint8_t> buf(kBlock);
  dos_transfer_pair(in, out);
  uint32_t got = 0, put = 0;
  ASSERT_EQ(dos_read(in, buf.data(), kBlock, &got), 0);
  ASSERT_EQ(dos_write(out, buf.data(), got, &put), 0);
  // The source grows past the size it had when the pairing began.
  write_file(at("SRC.BIN"), data);
  while (dos_read(in, buf.data(), kBlock, &got) == 0 && got > 0) ASSERT_EQ(dos_write(out, buf.data(), got, &put), 0);
  uint64_t where = 0;
  ASSERT_EQ(dos_seek(in, 0, 1, &where), 0);
  EXPECT_EQ(where, data.size());
  ASSERT_EQ(dos_seek(in, 10, 0, &where), 0);
  ASSERT_EQ(dos_read(in, buf.data(), 5, &got), 0);
  EXPECT_EQ(got, 5u);
  dos_transfer_pair(-1, -1);
  ASSERT_EQ(dos_seek(in, 0, 1, &where), 0);
  EXPECT_EQ(where, 15u);
  dos_close(in);
  dos_close(out);
  EXPECT_EQ(read_host(at("DST.BIN")) == data, true);
}

// Into a file aside the kernel moves up to a window of the source at the
// first write of a phase; the later writes only account for it.  Reads into
// the emulated memory (the EMS page frame) are real, and their plain writes
// in between must land where they belong.
TEST_F(DosTransfer, AsideCopiesAreExactWhateverComesBetween) {
  struct Case {
    const char* what;
    size_t size;
    int plain_every;  // every n-th block read into the emulated memory (0: none)
  };
  const Case cases[] = {
      {"a few blocks", 7 * kBlock + 3, 0},
      {"beyond one window", (33u << 20) + 12345, 0},
      {"plain reads and writes between", 40 * kBlock + 99, 9},
  };
  for (const Case& c : cases) {
    const std::string data = pattern(c.size);
    write_file(at("SRC.BIN"), data);
    unlink(at("DST.BIN").c_str());
    int in, out;
    ASSERT_EQ(dos_open("A:\\SRC.BIN", DOS_OPEN_READ, &in), 0) << c.what;
    ASSERT_EQ(dos_create_aside("A:\\DST.BIN", 0, &out), 0) << c.what;
    std::vector<std::vector<uint8_t>> own(8, std::vector<uint8_t>(kBlock));
    uint8_t* frame = arena_base() + 0x20000;
    dos_transfer_pair(in, out);
    int block = 0;
    for (bool more = true; more;) {
      // A phase: up to eight blocks read, then written.
      uint8_t* buf[8];
      uint32_t got[8] = {};
      int filled = 0;
      while (filled < 8 && more) {
        buf[filled] = c.plain_every && ++block % c.plain_every == 0 ? frame + filled * kBlock : own[filled].data();
        uint32_t n = 0;
        ASSERT_EQ(dos_read(in, buf[filled], kBlock, &n), 0) << c.what;
        if (n == 0) break;
        got[filled++] = n;
        more = n == kBlock;
      }
      if (filled == 0) break;
      for (int k = 0; k < filled; k++) {
        uint32_t put = 0;
        ASSERT_EQ(dos_write(out, buf[k], got[k], &put), 0) << c.what;
        ASSERT_EQ(put, got[k]) << c.what << " block " << block << " k " << k;
      }
    }
    uint64_t length = 0;
    ASSERT_EQ(dos_file_length(out, &length), 0);
    EXPECT_EQ(length, data.size()) << c.what;
    dos_transfer_pair(-1, -1);
    dos_close(in);
    ASSERT_EQ(dos_commit(out, DOS_ATTR_ARCHIVE), 0) << c.what;
    EXPECT_EQ(read_host(at("DST.BIN")) == data, true) << c.what;
  }
}

// From another file system the kernel cannot move the bytes: each buffer
// goes through itself, and every write is whole.
TEST_F(DosTransfer, AsideCopyFromAnotherFileSystemIsWhole) {
  char tmpl[] = "/dev/shm/qvel-dos-XXXXXX";
  if (!mkdtemp(tmpl)) GTEST_SKIP() << "no /dev/shm here";
  const std::string other = tmpl;
  setenv("QVEL_DRIVES", ("A=" + a + ";B=" + other).c_str(), 1);
  ASSERT_EQ(drive_map_load(a.c_str()), 1) << drive_map_error();
  const std::string data = pattern(3 * kBlock + 96);
  write_file(other + "/SRC.BIN", data);
  int in, out;
  ASSERT_EQ(dos_open("B:\\SRC.BIN", DOS_OPEN_READ, &in), 0);
  ASSERT_EQ(dos_create_aside("A:\\DST.BIN", 0, &out), 0);
  std::vector<std::vector<uint8_t>> own(4, std::vector<uint8_t>(kBlock));
  uint32_t got[4] = {};
  dos_transfer_pair(in, out);
  for (int k = 0; k < 4; k++) ASSERT_EQ(dos_read(in, own[k].data(), kBlock, &got[k]), 0);
  for (int k = 0; k < 4; k++) {
    uint32_t put = 0;
    ASSERT_EQ(dos_write(out, own[k].data(), got[k], &put), 0);
    EXPECT_EQ(put, got[k]) << "block " << k;
  }
  dos_transfer_pair(-1, -1);
  dos_close(in);
  ASSERT_EQ(dos_commit(out, DOS_ATTR_ARCHIVE), 0);
  EXPECT_EQ(read_host(at("DST.BIN")) == data, true);
  unlink((other + "/SRC.BIN").c_str());
  rmdir(other.c_str());
}

}  // namespace
