// A search that stats many entries has them stat'ed ahead on the worker
// threads: what it hands out must be exactly what the caller alone reads,
// entry for entry, whatever the directory holds.
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos_internal.h"
#include "platform/dos_test_fixture.h"
#include "platform/workers.h"

namespace {

class DosFindAhead : public DosTemp {
 protected:
  void TearDown() override {
    search_ahead_hold(0);
    DosTemp::TearDown();
  }
  struct Found {
    std::string name, host;
    uint8_t attr;
    uint64_t size;
    uint16_t date, time;
    int link;
    DosFileId id;
    bool operator==(const Found& o) const {
      return name == o.name && host == o.host && attr == o.attr && size == o.size && date == o.date &&
             time == o.time && link == o.link && id.dev == o.id.dev && id.ino == o.id.ino &&
             id.change_ns == o.id.change_ns;
    }
  };
  // The search to its end; narrowed to directories after `narrow` entries
  // when narrow > 0.
  static std::vector<Found> search(const char* pattern, uint8_t attr, size_t narrow = 0) {
    std::vector<Found> out;
    DosFind rec;
    for (int rc = dos_find_first(pattern, attr, &rec); rc == 0; rc = dos_find_next(&rec)) {
      out.push_back({rec.name, dos_find_host_name(), rec.attr, dos_find_size(&rec), rec.date, rec.time,
                     dos_find_is_link(&rec), dos_find_identity()});
      if (narrow && out.size() == narrow) dos_find_only_directories(&rec);
    }
    return out;
  }
  // Files of several sizes and stamps, directories, hidden and read-only
  // entries, links to each kind, dangling links, a FIFO, long names.
  void make_mixed(int files) {
    for (int i = 0; i < files; i++) {
      std::string name = i % 3 ? "f" + std::to_string(i) + ".txt" : "A long name " + std::to_string(i) + ".text";
      write_file(at(name), std::string((size_t)i * 7, 'x'));
      struct timeval tv[2] = {{315532800 + 86400 * i, 0}, {315532800 + 86400 * i + 3 * i, 0}};
      utimes(at(name).c_str(), tv);
      if (i % 5 == 0) chmod(at(name).c_str(), 0444);
    }
    for (int i = 0; i < 12; i++) mkdir(at("dir" + std::to_string(i)).c_str(), 0755);
    mkdir(at(".hidden").c_str(), 0755);
    write_file(at(".dotfile"), "12");
    symlink("f1.txt", at("link_file").c_str());
    symlink("dir3", at("link_dir").c_str());
    symlink("nowhere", at("dangling").c_str());
    symlink("gone/too", at("dangling2").c_str());
    mkfifo(at("pipe").c_str(), 0644);
  }
};

TEST_F(DosFindAhead, SameAsTheCallerAlone) {
  make_mixed(60);
  // Extended attributes where the disk keeps them: the marked directory
  // reads every entry's.
  bool xattrs = setxattr(at("f1.txt").c_str(), "user.qvel.probe", "1", 1, 0) == 0;
  if (xattrs) {
    ASSERT_EQ(dos_set_attr("A:\\F1.TXT", DOS_ATTR_SYSTEM), 0);
    ASSERT_EQ(dos_set_attr("A:\\F4.TXT", DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM), 0);
    ASSERT_EQ(dos_set_attr("A:\\F7.TXT", 0), 0);
  }
  const uint8_t all = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
  struct Case {
    const char* what;
    const char* pattern;
    uint8_t attr;
    size_t narrow;
  } cases[] = {
      {"every entry", "A:\\*.*", all, 0},
      {"normal entries only", "A:\\*.*", 0, 0},
      {"directories only", "A:\\*.*", all | DOS_ATTR_ONLY_DIRS, 0},
      {"a pattern", "A:\\F*.TXT", all, 0},
      {"narrowed to directories midway", "A:\\*.*", all, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    search_ahead_hold(1);
    std::vector<Found> alone = search(c.pattern, c.attr, c.narrow);
    search_ahead_hold(0);
    std::vector<Found> ahead = search(c.pattern, c.attr, c.narrow);
    EXPECT_GT(alone.size(), 10u);
    EXPECT_EQ(ahead, alone);
  }
  EXPECT_GT(workers_count(), 0);
  if (xattrs) {
    for (const Found& f : search("A:\\F1.TXT", all)) EXPECT_EQ(f.attr & DOS_ATTR_SYSTEM, DOS_ATTR_SYSTEM);
  }
}

// Entries gone between the reading of the names and their stat are gone
// for the search, as when it stats them itself.
TEST_F(DosFindAhead, VanishedEntriesAsTheCallerAlone) {
  make_mixed(50);
  ListingPtr names;
  ASSERT_EQ(listing_names(a, &names), 0);
  for (const char* gone : {"f1.txt", "f2.txt", "link_file", "dangling"}) unlink(at(gone).c_str());
  rmdir(at("dir5").c_str());
  auto metas = [&](bool hold) {
    search_ahead_hold(hold);
    SearchPtr s;
    listing_search_in(names, &s, nullptr);
    auto any = [](const void*, const HostEntry&) { return true; };
    std::vector<EntryMeta> out;
    for (size_t i = s->first; i < s->last; i++) {
      search_stat_ahead(*s, i, any, nullptr);
      out.push_back(search_meta(*s, i));
    }
    return out;
  };
  std::vector<EntryMeta> alone = metas(true), ahead = metas(false);
  ASSERT_EQ(ahead.size(), alone.size());
  int gone = 0;
  for (size_t i = 0; i < alone.size(); i++) {
    SCOPED_TRACE(names->entries[i].host);
    gone += alone[i].state == META_GONE;
    EXPECT_EQ(ahead[i].state, alone[i].state);
    EXPECT_EQ(ahead[i].attr, alone[i].attr);
    EXPECT_EQ(ahead[i].is_link, alone[i].is_link);
    EXPECT_EQ(ahead[i].is_special, alone[i].is_special);
    EXPECT_EQ(ahead[i].size, alone[i].size);
    EXPECT_EQ(ahead[i].mtime, alone[i].mtime);
    EXPECT_EQ(ahead[i].id.ino, alone[i].id.ino);
  }
  EXPECT_EQ(gone, 5);
}

}  // namespace
