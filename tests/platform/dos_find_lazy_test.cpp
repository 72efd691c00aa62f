// Searches read an entry's metadata only when they reach it, and a search
// for directories alone never looks at the files: both must still give
// exactly what a full search gives.
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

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

}  // namespace
