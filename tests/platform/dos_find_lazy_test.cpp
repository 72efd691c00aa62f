// Searches read an entry's metadata only when they reach it, and a search
// for directories alone never looks at the files: both must still give
// exactly what a full search gives.
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include <string>
#include <vector>

#include "platform/dos_test_fixture.h"

namespace {

class DosFindLazy : public DosTemp {
 protected:
  struct Found {
    std::string name;
    uint8_t attr;
    uint64_t size;
    uint16_t date, time;
    int link;
    bool operator==(const Found& o) const {
      return name == o.name && attr == o.attr && size == o.size && date == o.date && time == o.time && link == o.link;
    }
  };
  static std::vector<Found> search(const char* pattern, uint8_t attr) {
    std::vector<Found> out;
    DosFind rec;
    for (int rc = dos_find_first(pattern, attr, &rec); rc == 0; rc = dos_find_next(&rec))
      out.push_back({rec.name, rec.attr, dos_find_size(&rec), rec.date, rec.time, dos_find_is_link(&rec)});
    return out;
  }
  void make_mixed() {
    mkdir(at("sub").c_str(), 0755);
    mkdir(at(".hid").c_str(), 0755);
    mkdir(at("Long Directory Name").c_str(), 0755);
    write_file(at("small.txt"), "abc");
    write_file(at("bigger.dat"), std::string(70000, 'x'));
    write_file(at("A Long File Name.txt"), "12345");
    symlink("sub", at("dirlink").c_str());
    symlink("small.txt", at("filelink").c_str());
    symlink("nowhere", at("dangling").c_str());
    struct timeval tv[2] = {{315532800 + 86400 * 400, 0}, {315532800 + 86400 * 400, 0}};
    utimes(at("small.txt").c_str(), tv);
  }
};

TEST_F(DosFindLazy, SizesStampsAndAttributesAsStat) {
  make_mixed();
  for (const Found& f : search("A:\\*.*", DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY)) {
    if (f.name == "SMALL.TXT") {
      EXPECT_EQ(+f.size, 3u);
      uint16_t date, time;
      struct stat st;
      ASSERT_EQ(stat(at("small.txt").c_str(), &st), 0);
      dos_stamp_from_time(st.st_mtim.tv_sec, &date, &time);
      EXPECT_EQ(+f.date, date);
      EXPECT_EQ(+f.time, time);
      EXPECT_EQ(f.attr, DOS_ATTR_ARCHIVE);
    }
    if (f.name == "BIGGER.DAT") {
      EXPECT_EQ(+f.size, 70000u);
    }
    if (f.name == "FILELINK") {
      EXPECT_EQ(+f.size, 3u);
      EXPECT_EQ(f.link, 1);
    }
    if (f.name == "SUB") {
      EXPECT_EQ(f.attr, DOS_ATTR_DIRECTORY);
    }
    if (f.name == "DIRLINK") {
      EXPECT_EQ(f.attr, DOS_ATTR_DIRECTORY);
      EXPECT_EQ(f.link, 1);
    }
  }
}

TEST_F(DosFindLazy, DirectoriesOnlyAsAFullSearchFiltered) {
  make_mixed();
  for (uint8_t mask : {(uint8_t)DOS_ATTR_DIRECTORY, (uint8_t)(DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN),
                       (uint8_t)(DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM)}) {
    std::vector<Found> want;
    for (const Found& f : search("A:\\*.*", mask))
      if (f.attr & DOS_ATTR_DIRECTORY) want.push_back(f);
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(search("A:\\*.*", mask | DOS_ATTR_ONLY_DIRS), want) << (int)mask;
  }
}

TEST_F(DosFindLazy, NarrowedMidwayKeepsOrder) {
  make_mixed();
  const uint8_t mask = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
  std::vector<Found> all = search("A:\\*.*", mask);
  ASSERT_GT(all.size(), 4u);
  std::vector<Found> want(all.begin(), all.begin() + 2);
  for (size_t i = 2; i < all.size(); i++)
    if (all[i].attr & DOS_ATTR_DIRECTORY) want.push_back(all[i]);
  std::vector<Found> got;
  DosFind rec;
  for (int rc = dos_find_first("A:\\*.*", mask, &rec); rc == 0; rc = dos_find_next(&rec)) {
    got.push_back({rec.name, rec.attr, dos_find_size(&rec), rec.date, rec.time, dos_find_is_link(&rec)});
    if (got.size() == 2) dos_find_only_directories(&rec);
  }
  EXPECT_EQ(got, want);
}

TEST_F(DosFindLazy, ChangeRightAfterAListingIsSeen) {
  write_file(at("one.txt"), "");
  EXPECT_EQ(search("A:\\*.*", 0).size(), 1u);
  write_file(at("two.txt"), "");
  EXPECT_EQ(search("A:\\*.*", 0).size(), 2u);
  ASSERT_EQ(rename(at("two.txt").c_str(), at("three.txt").c_str()), 0);
  std::vector<Found> now = search("A:\\*.*", 0);
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[1].name, "THREE.TXT");
  unlink(at("one.txt").c_str());
  EXPECT_EQ(search("A:\\*.*", 0).size(), 1u);
}

// Stamps of many entries are converted with one UTC offset per hour: they
// must equal the plain conversion, also in the hours around a change of
// the offset and in zones whose offsets are not whole hours.
TEST_F(DosFindLazy, StampsAsThePlainConversionAroundOffsetChanges) {
  struct Zone {
    const char* tz;
    int64_t change;  // an instant of an offset change (UTC)
  };
  const Zone zones[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1711846800},              // 2024-03-31 01:00 UTC
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1729990800},              // 2024-10-27 01:00 UTC
      {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", 1727969400},    // half an hour, at 15:30 UTC
      {"NST3:30NDT,M3.2.0,M11.1.0", 1710048600},               // -3:30 / -2:30
      {"UTC0", 315532800},                                      // the first DOS second
  };
  const char* old_tz = getenv("TZ");
  std::string saved = old_tz ? old_tz : "";
  const int64_t offsets[] = {-7201, -3600, -1800, -61, -1, 0, 1, 59, 1799, 3599, 3600, 86399};
  for (const Zone& z : zones) {
    setenv("TZ", z.tz, 1);
    tzset();
    std::vector<int64_t> times;
    for (size_t k = 0; k < sizeof offsets / sizeof offsets[0]; k++) {
      int64_t t = z.change + offsets[k];
      std::string name = "f" + std::to_string(k) + ".dat";
      write_file(at(name), "");
      struct timeval tv[2] = {{(time_t)t, 0}, {(time_t)t, 0}};
      ASSERT_EQ(utimes(at(name).c_str(), tv), 0);
      times.push_back(t);
    }
    for (const Found& f : search("A:\\F*.DAT", 0)) {
      size_t k = (size_t)std::stoul(f.name.substr(1));
      uint16_t date, time;
      dos_stamp_from_time(times[k], &date, &time);
      EXPECT_EQ(f.date, date) << z.tz << " " << times[k];
      EXPECT_EQ(f.time, time) << z.tz << " " << times[k];
    }
  }
  if (old_tz) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

// A subdirectory searched from its parent's record finds what a search by
// its path finds; a record that returned no plain directory (a file, a
// link, a finished search) falls back to the path.
TEST_F(DosFindLazy, SearchBelowAParentRecordAsByPath) {
  make_mixed();
  write_file(at("sub/inner.txt"), "1234");
  mkdir(at("sub/deeper").c_str(), 0755);
  mkdir(at("Long Directory Name/x").c_str(), 0755);
  const uint8_t attr = DOS_ATTR_HIDDEN | DOS_ATTR_DIRECTORY;
  auto below = [&](const DosFind& parent, const std::string& path) {
    std::vector<Found> out;
    DosFind rec;
    for (int rc = dos_find_first_below(&parent, path.c_str(), attr, &rec); rc == 0; rc = dos_find_next(&rec))
      out.push_back({rec.name, rec.attr, dos_find_size(&rec), rec.date, rec.time, dos_find_is_link(&rec)});
    return out;
  };
  int dirs = 0;
  DosFind parent;
  for (int rc = dos_find_first("A:\\*.*", attr, &parent); rc == 0; rc = dos_find_next(&parent)) {
    std::string path = std::string("A:\\") + parent.name + "\\*.*";
    DosFind copy = parent;
    EXPECT_EQ(below(copy, path), search(path.c_str(), attr)) << parent.name;
    dirs += (parent.attr & DOS_ATTR_DIRECTORY) != 0;
  }
  EXPECT_EQ(dirs, 3);  // SUB, LONGDI~1, DIRLINK
  DosFind garbage{};
  EXPECT_EQ(below(garbage, "A:\\SUB\\*.*"), search("A:\\SUB\\*.*", attr));
  // The directory gone since the parent listed it: not found, as by path.
  DosFind sub;
  ASSERT_EQ(dos_find_first("A:\\SUB", attr, &sub), 0);
  ASSERT_EQ(dos_find_first("A:\\*.*", attr, &parent), 0);
  while (std::string(parent.name) != "SUB") ASSERT_EQ(dos_find_next(&parent), 0);
  write_file(at("sub/deeper/x"), "");
  unlink(at("sub/deeper/x").c_str());
  rmdir(at("sub/deeper").c_str());
  unlink(at("sub/inner.txt").c_str());
  rmdir(at("sub").c_str());
  DosFind rec;
  EXPECT_NE(dos_find_first_below(&parent, "A:\\SUB\\*.*", attr, &rec), 0);
}

}  // namespace

// The names taken in a directory, all at once, as a search for each name
// with every attribute says: files, directories, hidden entries, aliases
// and case variants; a name created just before is seen.
TEST_F(DosFindLazy, NamesTakenAsASearchForEachName) {
  write_file(a + "/readme.txt", "");
  write_file(a + "/.hidden", "");
  write_file(a + "/My Long Name.txt", "");
  mkdir((a + "/SUB").c_str(), 0755);
  const char* asked[] = {"README.TXT", "SUB", "BASHRC~1", "HIDDEN~1", "MYLONG~1.TXT", "NONE.TXT", "LATE.TXT"};
  const int n = sizeof asked / sizeof asked[0];
  char names[n * DOS_NAME_SLOT] = {};
  for (int i = 0; i < n; i++) std::strncpy(names + i * DOS_NAME_SLOT, asked[i], DOS_NAME_SLOT - 1);
  uint8_t taken[n];
  ASSERT_EQ(dos_names_taken("A:", names, n, taken), 0);
  // LATE.TXT is made after a first look: the second one sees it.
  write_file(a + "/late.txt", "");
  ASSERT_EQ(dos_names_taken("A:\\", names, n, taken), 0);
  for (int i = 0; i < n; i++) {
    SCOPED_TRACE(asked[i]);
    DosFind rec;
    const std::string path = std::string("A:\\") + asked[i];
    const bool found = dos_find_first(path.c_str(), DOS_ATTR_READ_ONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY, &rec) == 0;
    EXPECT_EQ(taken[i] != 0, found);
  }
  EXPECT_TRUE(taken[0] && taken[1] && taken[3] && taken[4] && taken[6]);
  EXPECT_FALSE(taken[2] || taken[5]);
  EXPECT_NE(dos_names_taken("A:\\NOPE", names, n, taken), 0);
}
