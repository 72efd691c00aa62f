// Time stamps and attributes: what the dialogs' texts mean, and what the
// operations really set on disk.
#include <sys/stat.h>

#include <ctime>

#include "fileops_fixture.h"
#include "files/names.h"

namespace {

// Packs the years since 1980 from bit 9 up, the month in bits 5 to 8 and the day in bits 0 to 4.
// 2001-06-15 gives 21 << 9 | 6 << 5 | 15 = 10959. Seven bits of year end at 2107, which is why
// 2100 is accepted below and 2108 is not.
uint16_t dos_date(int y, int m, int d) { return (uint16_t)((y - 1980) << 9 | m << 5 | d); }
// Seconds are stored halved in five bits, so an odd second is lost: 59 becomes 29 and reads back
// as 58, as the 23:59:59 case expects.
uint16_t dos_time(int h, int m, int s) { return (uint16_t)(h << 11 | m << 5 | s / 2); }

TEST(StampParse, TheTypedTextGivesTheStamp) {
  const uint16_t start_date = dos_date(2001, 6, 15), start_time = dos_time(10, 20, 30);
  // Parts out of range are clamped, not refused: 0/40 30 gives January 31, 23 o'clock. Two-digit
  // years from 80 belong to the 1900s, lower ones to the 2000s. An hour typed alone sets minutes
  // and seconds to zero, while a time left out altogether stays. The day is cut to the length of
  // the month in the resulting year.
  const struct {
    const char* text;
    int y, mo, d, h, mi, s;
  } cases[] = {
      {"2001年 06/15 10:20:30", 2001, 6, 15, 10, 20, 30},  // the preset, unchanged
      {"1996 3/5 14", 1996, 3, 5, 14, 0, 0},
      {"95 12/31 23:59:59", 1995, 12, 31, 23, 59, 58},
      {"2001 0/40 30", 2001, 1, 31, 23, 0, 0},
      {"2001 13/5 10:75", 2001, 12, 5, 10, 59, 0},
      {"2001 6/15", 2001, 6, 15, 10, 20, 30},  // no time: the time stays
      {"1999 14:00:00", 1999, 6, 15, 14, 0, 0},  // no date: month and day stay
      {"24 6/15 10:20:30", 2024, 6, 15, 10, 20, 30},
      {"05 6/15 10:20:30", 2005, 6, 15, 10, 20, 30},
      {"79 6/15 10:20:30", 2079, 6, 15, 10, 20, 30},
      {"80 6/15 10:20:30", 1980, 6, 15, 10, 20, 30},
      {"1970 6/15 10:20:30", 2001, 6, 15, 10, 20, 30},  // out of range: the year stays
      {"2100 6/15 10:20:30", 2100, 6, 15, 10, 20, 30},
      {"2108 6/15 10:20:30", 2001, 6, 15, 10, 20, 30},
      {"123 6/15 10:20:30", 2001, 6, 15, 10, 20, 30},
      {"2001 2/31", 2001, 2, 28, 10, 20, 30},
      {"2001 4/31", 2001, 4, 30, 10, 20, 30},
      {"2024 2/29", 2024, 2, 29, 10, 20, 30},
      {"2023 2/29", 2023, 2, 28, 10, 20, 30},
      {"2000 2/29", 2000, 2, 29, 10, 20, 30},
  };
  for (const auto& c : cases) {
    // The stamp goes in as well as out: what the text leaves out keeps the value passed in, so
    // each case needs fresh copies of the start.
    uint16_t date = start_date, time = start_time;
    // The parser is given Shift-JIS, while the table is written in UTF-8. It matters for the
    // preset, whose year is followed by a kanji.
    const std::string text = sjis_from_utf8(c.text);
    stamp_parse(text.c_str(), &date, &time);
    EXPECT_EQ(date, dos_date(c.y, c.mo, c.d)) << c.text;
    EXPECT_EQ(time, dos_time(c.h, c.mi, c.s)) << c.text;
  }
}

TEST(StampParse, AYearAloneOnTheThirtiethOfFebruaryIsClampedToo) {
  // Only the year is typed, yet the day kept from the leap year 2024 doesn't exist in 2023, so the
  // clamp must also run on parts that were not typed.
  uint16_t date = dos_date(2024, 2, 29), time = dos_time(1, 2, 4);
  stamp_parse("2023 ", &date, &time);
  EXPECT_EQ(date, dos_date(2023, 2, 28));
}

// Each of the first rows after the full set leaves one letter out, which isolates its bit: R is
// 0x01, H 0x02, S 0x04 and A 0x20. Blanks and letter case make no difference.
TEST(AttributesParse, EachLetterIsItsBit) {
  const struct {
    const char* text;
    uint8_t attr;
  } cases[] = {
      {" R H S A ", 0x27}, {" H S A ", 0x26}, {" R S A ", 0x25}, {" R H A ", 0x23},
      {" R H S ", 0x07},   {" R A ", 0x21},   {"rhsa", 0x27},    {"", 0x00},
  };
  for (const auto& c : cases) EXPECT_EQ(attributes_parse(c.text), c.attr) << c.text;
}

class StampFilesTest : public FileOpsTest {};

TEST_F(StampFilesTest, TheNewStampIsSetOnEveryMarkedFileAndNoOther) {
  file("ONE.TXT");
  file("TWO.TXT");
  file("THREE.TXT");
  start({"a", "b"});
  mark("ONE.TXT");
  mark("THREE.TXT");
  // Clear the preset and type a stamp of our own.
  key(SCAN_HOME, 0);
  // Keys are queued before the operation starts, as it reads them while its dialog is open. The 8
  // seconds are even, so the two-second steps of a DOS time lose nothing and the comparison can be
  // exact.
  headless_input("1996 3/5 14:02:08\r");
  EXPECT_EQ(file_operation(FILE_OP_TIME, 0), 1);
  struct tm tm {};
  // struct tm counts years from 1900 and months from 0, so 96 and 2 mean March 1996.
  tm.tm_year = 96;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 14;
  tm.tm_min = 2;
  tm.tm_sec = 8;
  // -1 lets mktime work out daylight saving for that date; a fixed value could put the result an
  // hour off in some time zones.
  tm.tm_isdst = -1;
  const time_t want = mktime(&tm);
  EXPECT_EQ(stat_of("ONE.TXT").st_mtime, want);
  EXPECT_EQ(stat_of("THREE.TXT").st_mtime, want);
  EXPECT_NE(stat_of("TWO.TXT").st_mtime, want);
  // Each file done loses its mark, so none are left after a complete run.
  EXPECT_EQ(mark_count[0], 0);
}

TEST_F(StampFilesTest, AFifoInTheListIsNeverOpened) {
  file("A.TXT");
  ASSERT_EQ(mkfifo((root + "/a/PIPE").c_str(), 0644), 0);
  start({"a", "b"});
  mark("A.TXT");
  mark("PIPE");
  key(SCAN_RETURN, 0x0D);
  // A blocking open of the FIFO would hang here.
  EXPECT_EQ(file_operation(FILE_OP_TIME, 0), 1);
  EXPECT_TRUE(exists("PIPE"));
}

TEST_F(StampFilesTest, AttributesRemovedOneByOneAreTheModeBitsAndTheFlags) {
  file("F.TXT");
  start({"a", "b"});
  // The cases run in order on the same file and turn read-only on, off, on and off again, so each
  // one has to change the state left by the one before.
  const struct {
    const char* typed;
    bool read_only;
  } cases[] = {{" R H S A ", true}, {" H S A ", false}, {" R ", true}, {" A ", false}};
  for (const auto& c : cases) {
    mark("F.TXT");
    key(SCAN_HOME, 0);
    headless_input(std::string(c.typed) + "\r");
    EXPECT_EQ(file_operation(FILE_OP_ATTRIB, 0), 1) << c.typed;
    const mode_t mode = stat_of("F.TXT").st_mode;
    // Read-only on disk means that the owner's write bit is missing.
    EXPECT_EQ((mode & S_IWUSR) == 0, c.read_only) << c.typed;
    EXPECT_EQ(is_read_only(0, index_of("F.TXT")) != 0, c.read_only) << c.typed << ": the list shows it";
  }
}

TEST_F(StampFilesTest, EscInTheDialogsChangesNothing) {
  file("F.TXT");
  start({"a", "b"});
  const time_t before = stat_of("F.TXT").st_mtime;
  for (int op : {FILE_OP_TIME, FILE_OP_ATTRIB}) {
    mark("F.TXT");
    key(SCAN_ESC, 0x1B);
    EXPECT_EQ(file_operation(op, 0), 0);
    EXPECT_EQ(mark_count[0], 1) << "the mark stays";
    // ESC leaves the mark in place, so it is cleared here and the count of 1 in the next pass
    // comes from that pass alone.
    clear_marks(0);
  }
  EXPECT_EQ(stat_of("F.TXT").st_mtime, before);
  EXPECT_NE(stat_of("F.TXT").st_mode & S_IWUSR, 0u);
}

}  // namespace
