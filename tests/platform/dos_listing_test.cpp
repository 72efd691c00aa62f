// Our own changes of a directory's names update its cached listing instead
// of dropping it: what the cache then says must be exactly what a fresh
// listing says (aliases included), and a change by anyone else right after
// ours must still be seen.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_internal.h"
#include "platform/dos_test_fixture.h"

namespace {

class DosListing : public DosTemp {
 protected:
  void TearDown() override {
    dos_aside_force_named(0);
    DosTemp::TearDown();
  }
  // Every name of A:\ with its host name, in search order.
  std::vector<std::string> listed() {
    std::vector<std::string> out;
    DosFind rec;
    const uint8_t all = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
    for (int rc = dos_find_first("A:\\*.*", all, &rec); rc == 0; rc = dos_find_next(&rec))
      out.push_back(std::string(rec.name) + "=" + dos_find_host_name());
    return out;
  }
  std::vector<std::string> fresh() {
    listing_forget_all();
    return listed();
  }
  // A copy of text written aside and put in place as dos_name.
  static int copy_in(const char* dos_name, int replace) {
    int h;
    int rc = dos_create_aside(dos_name, replace, &h);
    if (rc) return rc;
    uint32_t n;
    dos_write(h, "data", 4, &n);
    return dos_commit(h, DOS_ATTR_ARCHIVE);
  }
};

struct Change {
  const char* what;
  std::function<int()> act;
};

TEST_F(DosListing, OwnChangesLeaveTheListingAFreshListingWouldGive) {
  const std::vector<Change> changes = {
      {"a new plain name", [] { return copy_in("A:\\NEW.TXT", 0); }},
      {"a new long name that takes an alias",
       [] { return copy_in("A:\\Long Name Zeta.txt", 0); }},
      {"a long name before the others renumbers them",
       [] { return copy_in("A:\\Long Name Alpha.txt", 0); }},
      {"replacing a file", [] { return copy_in("A:\\PLAIN.TXT", 1); }},
      {"create", [] {
         int h;
         int rc = dos_create("A:\\MADE.DAT", 0, &h);
         if (rc == 0) dos_close(h);
         return rc;
       }},
      {"mkdir", [] { return dos_mkdir("A:\\SUBDIR"); }},
      {"rename within", [] { return dos_rename("A:\\MADE.DAT", "A:\\Renamed Long.dat"); }},
      {"rename away into a directory", [] { return dos_rename("A:\\NEW.TXT", "A:\\SUBDIR\\NEW.TXT"); }},
      {"rename in from a directory", [] { return dos_rename("A:\\SUBDIR\\NEW.TXT", "A:\\NEW.TXT"); }},
      {"delete a plain name", [] { return dos_delete("A:\\NEW.TXT"); }},
      {"delete the holder of a plain form others wait for", [] { return dos_delete("A:\\README.TXT"); }},
      {"delete an alias", [] { return dos_delete("A:\\LONGNA~1.TXT"); }},
      {"remove a directory", [] { return dos_rmdir("A:\\SUBDIR"); }},
  };
  write_file(at("README.TXT"), "r");
  write_file(at("readme.txt"), "a case variant waiting for the plain form");
  write_file(at("PLAIN.TXT"), "p");
  write_file(at("Long Name Beta.txt"), "b");
  for (bool named : {false, true}) {
    dos_aside_force_named(named ? 1 : 0);
    for (const Change& c : changes) {
      listed();  // cached, and the names seen
      ASSERT_EQ(c.act(), 0) << c.what;
      const uint64_t reads = listing_reads();
      const std::vector<std::string> cached = listed();
      EXPECT_EQ(listing_reads(), reads) << c.what << ": read again";
      EXPECT_EQ(cached, fresh()) << c.what << (named ? " (named aside)" : "");
    }
    // Back to the start for the second round.
    write_file(at("README.TXT"), "r");
    unlink(at("Renamed Long.dat").c_str());
    unlink(at("Long Name Zeta.txt").c_str());
    write_file(at("Long Name Alpha.txt"), "a");
    unlink(at("Long Name Alpha.txt").c_str());
    listing_forget_all();
  }
}

TEST_F(DosListing, SomeoneElsesChangeRightAfterOursIsSeen) {
  write_file(at("ONE.TXT"), "1");
  listed();
  int h;
  ASSERT_EQ(dos_create_aside("A:\\TWO.TXT", 0, &h), 0);
  uint32_t n;
  dos_write(h, "2", 1, &n);
  ASSERT_EQ(dos_commit(h, DOS_ATTR_ARCHIVE), 0);
  write_file(at("THREE.TXT"), "3");  // not through the DOS layer
  EXPECT_EQ(listed(), (std::vector<std::string>{"ONE.TXT=ONE.TXT", "THREE.TXT=THREE.TXT", "TWO.TXT=TWO.TXT"}));
  ASSERT_EQ(dos_delete("A:\\THREE.TXT"), 0);
  unlink(at("ONE.TXT").c_str());
  EXPECT_EQ(listed(), (std::vector<std::string>{"TWO.TXT=TWO.TXT"}));
}

// A directory whose stamps are older than two seconds has no watch; our
// first change sets one, so that the listing can be kept though its stamp
// is now recent.
TEST_F(DosListing, SettledDirectoryKeepsItsListingThroughOurChange) {
  write_file(at("OLD.TXT"), "o");
  sleep(3);
  listed();
  ASSERT_EQ(copy_in("A:\\NEW.TXT", 0), 0);
  const uint64_t reads = listing_reads();
  EXPECT_EQ(listed(), (std::vector<std::string>{"NEW.TXT=NEW.TXT", "OLD.TXT=OLD.TXT"}));
  EXPECT_EQ(listing_reads(), reads);
  write_file(at("OTHER.TXT"), "x");
  EXPECT_EQ(listed(), (std::vector<std::string>{"NEW.TXT=NEW.TXT", "OLD.TXT=OLD.TXT", "OTHER.TXT=OTHER.TXT"}));
  EXPECT_EQ(listed(), fresh());
}

// A name typed as the Shift JIS form of a host name that has none exactly
// (a byte replaced by '_') still finds it, also after our own changes, while
// new plain names are known new without looking through every name.
TEST_F(DosListing, TypedShiftJisNamesFindInexactHostNames) {
  write_file(at("na\xffve.txt"), "inexact");
  listed();
  ASSERT_EQ(copy_in("A:\\NEW.TXT", 0), 0);
  int h;
  ASSERT_EQ(dos_open("A:\\na_ve.txt", DOS_OPEN_READ, &h), 0);
  char buf[16];
  uint32_t n = 0;
  dos_read(h, buf, sizeof buf, &n);
  dos_close(h);
  EXPECT_EQ(std::string(buf, n), "inexact");
  EXPECT_EQ(dos_open("A:\\OTHER.TXT", DOS_OPEN_READ, &h), DOS_ERR_FILE_NOT_FOUND);
}

// The names of the directory pattern leads to, in search order.
std::vector<std::string> names_in(const char* pattern) {
  std::vector<std::string> out;
  DosFind rec;
  for (int rc = dos_find_first(pattern, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, &rec); rc == 0; rc = dos_find_next(&rec))
    out.push_back(rec.name);
  return out;
}

// One directory listed by two paths (its own and a link's): our change by
// one path must not leave the other's listing as it was.
TEST_F(DosListing, ChangeByOnePathIsSeenByTheOther) {
  mkdir(at("REAL").c_str(), 0755);
  write_file(at("REAL/ONE.TXT"), "1");
  ASSERT_EQ(symlink(at("REAL").c_str(), at("LINKED").c_str()), 0);
  EXPECT_EQ(names_in("A:\\REAL\\*.*"), (std::vector<std::string>{"ONE.TXT"}));
  EXPECT_EQ(names_in("A:\\LINKED\\*.*"), (std::vector<std::string>{"ONE.TXT"}));
  ASSERT_EQ(copy_in("A:\\REAL\\TWO.TXT", 0), 0);
  EXPECT_EQ(names_in("A:\\LINKED\\*.*"), (std::vector<std::string>{"ONE.TXT", "TWO.TXT"}));
  ASSERT_EQ(dos_delete("A:\\LINKED\\ONE.TXT"), 0);
  EXPECT_EQ(names_in("A:\\REAL\\*.*"), (std::vector<std::string>{"TWO.TXT"}));
  EXPECT_EQ(names_in("A:\\LINKED\\*.*"), (std::vector<std::string>{"TWO.TXT"}));
}

// A walk of a tree of a few hundred directories just scanned finds every
// one still read.
TEST_F(DosListing, CacheHoldsATreeOfSmallDirectories) {
  char dir[32], file[48];
  for (int d = 0; d < 300; d++) {
    std::snprintf(dir, sizeof dir, "D%03d", d);
    mkdir(at(dir).c_str(), 0755);
    std::snprintf(file, sizeof file, "%s/F.TXT", dir);
    write_file(at(file), "f");
  }
  auto walk = [&] {
    for (int d = 0; d < 300; d++) {
      std::snprintf(dir, sizeof dir, "A:\\D%03d\\*.*", d);
      ASSERT_EQ(names_in(dir), (std::vector<std::string>{"F.TXT"})) << dir;
    }
  };
  walk();
  const uint64_t reads = listing_reads();
  walk();
  EXPECT_EQ(listing_reads(), reads);
}

}  // namespace
