// Paired transfers: reads of the source are put off and moved in the kernel
// when their buffers are written.  The copy must be exact, and the source's
// position must be right for whatever comes after the pairing.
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

}  // namespace
