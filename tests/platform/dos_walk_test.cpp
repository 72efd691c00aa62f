// A path walk may start from a directory it walked to before, while the
// watches of every directory on the way have reported nothing.  Whatever
// another program changes on the way must then be seen exactly as a walk
// from the drive's root sees it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dos_internal.h"
#include "platform/dos_test_fixture.h"

namespace {

using DosWalk = DosTemp;

// The text of the file at a DOS path, or "#" and the DOS error.
std::string read_dos(const std::string& path) {
  int h;
  const int rc = dos_open(path.c_str(), DOS_OPEN_READ, &h);
  if (rc) return "#" + std::to_string(rc);
  char buf[64];
  uint32_t n = 0;
  dos_read(h, buf, sizeof buf, &n);
  dos_close(h);
  return std::string(buf, n);
}

// What a walk from the drive's root says, nothing remembered.
std::string read_fresh(const std::string& path) {
  listing_forget_all();
  return read_dos(path);
}

void put(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  if (write(fd, text.data(), text.size()) < 0) {}
  close(fd);
}

struct Change {
  const char* what;
  // Done by "another program" to the host tree top/D1/D2/F.TXT.
  std::function<void(const std::string& top, const std::string& outside)> act;
  const char* path;  // read afterwards, below A:\<case>
  const char* expect;
};

void make_tree(const std::string& top) {
  mkdir(top.c_str(), 0755);
  mkdir((top + "/D1").c_str(), 0755);
  mkdir((top + "/D1/D2").c_str(), 0755);
  mkdir((top + "/D1/OTHER").c_str(), 0755);
  put(top + "/D1/D2/F.TXT", "old");
  put(top + "/D1/OTHER/F.TXT", "linked");
  put(top + "/T.TXT", "target");
}

const std::vector<Change>& changes() {
  static const std::vector<Change> list = {
      {"nothing", [](const std::string&, const std::string&) {}, "\\D1\\D2\\F.TXT", "old"},
      {"the directory renamed",
       [](const std::string& t, const std::string&) { rename((t + "/D1/D2").c_str(), (t + "/D1/D3").c_str()); },
       "\\D1\\D2\\F.TXT", "#3"},
      {"the directory renamed, read by its new name",
       [](const std::string& t, const std::string&) { rename((t + "/D1/D2").c_str(), (t + "/D1/D3").c_str()); },
       "\\D1\\D3\\F.TXT", "old"},
      {"a parent renamed and a new tree put in its place",
       [](const std::string& t, const std::string&) {
         rename((t + "/D1").c_str(), (t + "/E1").c_str());
         mkdir((t + "/D1").c_str(), 0755);
         mkdir((t + "/D1/D2").c_str(), 0755);
         put(t + "/D1/D2/F.TXT", "new");
       },
       "\\D1\\D2\\F.TXT", "new"},
      {"the directory replaced by a link inside the drive",
       [](const std::string& t, const std::string&) {
         rename((t + "/D1/D2").c_str(), (t + "/D1/GONE").c_str());
         symlink("OTHER", (t + "/D1/D2").c_str());
       },
       "\\D1\\D2\\F.TXT", "linked"},
      {"the directory replaced by a link out of the drive",
       [](const std::string& t, const std::string& outside) {
         rename((t + "/D1/D2").c_str(), (t + "/D1/GONE").c_str());
         symlink(outside.c_str(), (t + "/D1/D2").c_str());
       },
       "\\D1\\D2\\F.TXT", "#5"},
      {"the file replaced by another",
       [](const std::string& t, const std::string&) {
         put(t + "/D1/D2/N.TMP", "other");
         rename((t + "/D1/D2/N.TMP").c_str(), (t + "/D1/D2/F.TXT").c_str());
       },
       "\\D1\\D2\\F.TXT", "other"},
      {"the file replaced by a link inside the drive",
       [](const std::string& t, const std::string&) {
         unlink((t + "/D1/D2/F.TXT").c_str());
         symlink("../../T.TXT", (t + "/D1/D2/F.TXT").c_str());
       },
       "\\D1\\D2\\F.TXT", "target"},
      {"the whole tree removed",
       [](const std::string& t, const std::string&) {
         unlink((t + "/D1/D2/F.TXT").c_str());
         rmdir((t + "/D1/D2").c_str());
       },
       "\\D1\\D2\\F.TXT", "#3"},
  };
  return list;
}

// Each case in a tree of its own (C0, C1, ...), walked through twice before
// the change so that the walk after it may start from the remembered one.
void run_cases(const std::string& a, const std::string& outside, bool settle) {
  const std::vector<Change>& list = changes();
  for (size_t i = 0; i < list.size(); i++) make_tree(a + "/C" + std::to_string(i));
  // Directories older than two seconds are trusted by their stamps until a
  // watch is set for the remembered walk.
  if (settle) sleep(3);
  for (size_t i = 0; i < list.size(); i++) {
    const Change& c = list[i];
    const std::string top = a + "/C" + std::to_string(i);
    const std::string dos = "A:\\C" + std::to_string(i);
    SCOPED_TRACE(std::string(c.what) + (settle ? " (settled)" : " (recent)"));
    ASSERT_EQ(read_dos(dos + "\\D1\\D2\\F.TXT"), "old");
    const uint64_t before = resolve_remembered_walks();
    ASSERT_EQ(read_dos(dos + "\\D1\\D2\\F.TXT"), "old");
    ASSERT_GT(resolve_remembered_walks(), before) << "the walk was not remembered";
    c.act(top, outside);
    EXPECT_EQ(read_dos(dos + c.path), c.expect);
    EXPECT_EQ(read_fresh(dos + c.path), c.expect);
  }
}

TEST_F(DosWalk, ChangesOnTheWayAreSeenAsByAWalkFromTheRoot) {
  mkdir((top + "/outside").c_str(), 0755);
  write_file(top + "/outside/F.TXT", "outside");
  run_cases(a, top + "/outside", false);
}

TEST_F(DosWalk, ChangesOnTheWayAreSeenInSettledDirectoriesToo) {
  mkdir((top + "/outside").c_str(), 0755);
  write_file(top + "/outside/F.TXT", "outside");
  run_cases(a, top + "/outside", true);
}

// Our own changes on the way (a rename through the DOS layer) are seen too.
TEST_F(DosWalk, OwnRenameOnTheWayIsSeen) {
  make_tree(a + "/C");
  ASSERT_EQ(read_dos("A:\\C\\D1\\D2\\F.TXT"), "old");
  ASSERT_EQ(read_dos("A:\\C\\D1\\D2\\F.TXT"), "old");
  ASSERT_EQ(dos_rename("A:\\C\\D1", "A:\\C\\X1"), 0);
  EXPECT_EQ(read_dos("A:\\C\\D1\\D2\\F.TXT"), "#3");
  EXPECT_EQ(read_dos("A:\\C\\X1\\D2\\F.TXT"), "old");
  ASSERT_EQ(dos_mkdir("A:\\C\\D1"), 0);
  EXPECT_EQ(read_dos("A:\\C\\D1\\D2\\F.TXT"), "#3");
}

}  // namespace

namespace {

// One look per file operation: changes by others are seen by the walks
// after it, and our own changes within it at once.
TEST_F(DosWalk, OneLookPerOperationMissesNothingAfterIt) {
  make_tree(a + "/C");
  ASSERT_EQ(read_dos("A:\\C\\D1\\D2\\F.TXT"), "old");
  dos_walk_look_once(1);
  EXPECT_EQ(read_dos("A:\\C\\D1\\D2\\F.TXT"), "old");
  dos_walk_look_once(0);
  rename((a + "/C/D1/D2").c_str(), (a + "/C/D1/D3").c_str());
  EXPECT_EQ(read_dos("A:\\C\\D1\\D2\\F.TXT"), "#3");
  EXPECT_EQ(read_dos("A:\\C\\D1\\D3\\F.TXT"), "old");
  dos_walk_look_once(1);
  EXPECT_EQ(read_dos("A:\\C\\D1\\D3\\F.TXT"), "old");
  EXPECT_EQ(dos_rename("A:\\C\\D1", "A:\\C\\X1"), 0);
  EXPECT_EQ(read_dos("A:\\C\\D1\\D3\\F.TXT"), "#3");
  EXPECT_EQ(read_dos("A:\\C\\X1\\D3\\F.TXT"), "old");
  dos_walk_look_once(0);
}

}  // namespace
