// Reading real directories into the file table and the tree level.
#include <sys/stat.h>
#include <unistd.h>

#include "files/files_fixture.h"
#include "platform/console.h"
#include "platform/sjis.h"

namespace {

class ReadDir : public FilesTest {
 protected:
  std::vector<std::string> listed(int pane = 0) {
    std::vector<std::string> out;
    for (int i = 0; i < file_count[pane]; i++) out.push_back(name_of(pane, i));
    return out;
  }
  std::vector<std::string> tree(int pane = 0) {
    std::vector<std::string> out;
    for (int i = 1; i <= tree_last[pane]; i++)
      out.push_back(std::to_string(tree_table[pane][i].depth) + " " + tree_table[pane][i].name);
    return out;
  }
  int index_of(const char* name) {
    for (int i = 0; i < file_count[0]; i++)
      if (name_of(0, i) == name) return i;
    return -1;
  }
};

}  // namespace

TEST_F(ReadDir, EmptyDirectory) {
  EXPECT_EQ(read_directory(0, 0, READ_SYNC_TREE | READ_FILES), 0);
  EXPECT_EQ(file_count[0], 0);
  EXPECT_EQ(tree_last[0], 0);
  EXPECT_EQ(list_stale[0], 0);
}

TEST_F(ReadDir, EntriesInSearchOrderWithTheirFields) {
  write_file(at("b.txt"), "12345");
  write_file(at("A.B"), "");
  write_file(at("ABCDEFGH"), "x");
  write_file(at(".profile"), "");
  mkdir(at("sub").c_str(), 0755);
  chmod(at("b.txt").c_str(), 0444);
  EXPECT_EQ(read_directory(0, 0, READ_FILES), 0);
  EXPECT_EQ(listed(), (std::vector<std::string>{"A.B", "ABCDEFGH", "B.TXT", "PROFIL~1"}));
  const FileEntry& ab = file_table[0][0];
  EXPECT_EQ(std::string(ab.base_name, 8), "A       ");
  EXPECT_EQ(std::string(ab.extension, 3), "B  ");
  EXPECT_EQ(std::string(file_table[0][1].extension, 3), "   ");
  const FileEntry& bt = file_table[0][2];
  EXPECT_EQ(+bt.size, 5u);
  EXPECT_EQ(bt.attributes, DOS_ATTR_READ_ONLY | DOS_ATTR_ARCHIVE);
  EXPECT_EQ(file_table[0][3].attributes, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE);
  EXPECT_EQ(total_bytes[0], 6u);
  EXPECT_EQ(tree_last[0], 0);  // no tree flag: the tree is not touched
}

TEST_F(ReadDir, KeepMarksByNameAfterAReread) {
  for (const char* n : {"one", "two", "three", "four"}) write_file(at(n), std::string(2000, 'x'));
  ASSERT_EQ(read_directory(0, 0, READ_FILES), 0);
  set_mark(0, index_of("TWO"), 1);
  set_mark(0, index_of("FOUR"), 1);
  set_mark(0, index_of("ONE"), 1);
  // Deleted elsewhere, and a new file that moves the others down.
  unlink(at("four").c_str());
  write_file(at("aaa"), "");
  read_directory(0, 0, READ_SYNC_TREE | READ_FILES | READ_KEEP_MARKS);
  EXPECT_EQ(listed(), (std::vector<std::string>{"AAA", "ONE", "THREE", "TWO"}));
  EXPECT_EQ(orders(), (std::vector<int>{0, 2, 0, 1}));
  EXPECT_EQ(mark_count[0], 2);
  EXPECT_EQ(marked_bytes[0], 2 * 2048u);
  // Without the flag the marks go, and the counters with them.
  read_directory(0, 0, READ_FILES);
  EXPECT_EQ(mark_count[0], 0);
  EXPECT_EQ(marked_bytes[0], 0u);
}

TEST_F(ReadDir, OnlyWhenStaleWithTheFlag) {
  write_file(at("x"), "");
  read_directory(0, 0, READ_FILES);
  write_file(at("y"), "");
  read_directory(0, 0, READ_FILES | READ_IF_STALE);
  EXPECT_EQ(file_count[0], 1);
  mark_lists_stale();
  read_directory(0, 0, READ_FILES | READ_IF_STALE);
  EXPECT_EQ(file_count[0], 2);
}

TEST_F(ReadDir, MoreThanTheTableHolds) {
  for (int i = 0; i < FILE_CAPACITY + 1; i++) {
    char n[16];
    snprintf(n, sizeof n, "F%04d", i);
    write_file(at(n), "ab");
  }
  read_directory(0, 0, READ_FILES);
  EXPECT_EQ(file_count[0], FILE_CAPACITY);
  EXPECT_EQ(list_incomplete[0], 1);
  EXPECT_EQ(total_bytes[0], 2u * FILE_CAPACITY);
  EXPECT_EQ(name_of(0, FILE_CAPACITY - 1), "F1299");
  unlink(at("F1300").c_str());
  read_directory(0, 0, READ_FILES);
  EXPECT_EQ(list_incomplete[0], 0);
}

TEST_F(ReadDir, HugeFileAndFifo) {
  int fd = open(at("huge").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(ftruncate(fd, (off_t)((4ull << 30) + 1)), 0);
  close(fd);
  ASSERT_EQ(mkfifo(at("pipe").c_str(), 0644), 0);
  alarm(20);
  read_directory(0, 0, READ_FILES);
  alarm(0);
  EXPECT_EQ(listed(), (std::vector<std::string>{"HUGE", "PIPE"}));
  EXPECT_EQ(+file_table[0][0].size, 0xFFFFFFFFu);
  EXPECT_EQ(file_exact_size[0][0], (4ull << 30) + 1);
  EXPECT_EQ(total_bytes[0], (4ull << 30) + 1);
}

TEST_F(ReadDir, InterruptedOnlyByKeysThatMoveTheCursor) {
  write_file(at("f"), "");
  mkdir(at("d").c_str(), 0755);
  ASSERT_EQ(read_directory(0, 0, READ_SYNC_TREE), 1);  // tree: root and D
  ASSERT_EQ(tree_last[0], 1);
  // Up on the root cannot move: the read goes on.
  headless_key_now(SCAN_UP, 0);
  read_directory(0, 0, READ_INTERRUPTIBLE | READ_SYNC_TREE | READ_FILES);
  EXPECT_EQ(file_count[0], 1);
  EXPECT_EQ(list_stale[0], 0);
  EXPECT_EQ(headless_keys_pending(), 1);  // looked at, not taken
  bios_key(5);
  // Down can: the read gives up and leaves everything as it was.
  write_file(at("g"), "");
  headless_key_now(SCAN_DOWN, 0);
  EXPECT_EQ(read_directory(0, 0, READ_INTERRUPTIBLE | READ_SYNC_TREE | READ_FILES), 0);
  EXPECT_EQ(file_count[0], 1);
  EXPECT_EQ(list_stale[0], 2);
  EXPECT_EQ(headless_keys_pending(), 1);
  bios_key(5);
}

TEST_F(ReadDir, TreeLevelSynchronisation) {
  mkdir(at("alpha").c_str(), 0755);
  mkdir(at("beta").c_str(), 0755);
  mkdir(at(".git").c_str(), 0755);
  EXPECT_EQ(read_directory(0, 0, READ_SYNC_TREE), 1);
  EXPECT_EQ(tree(), (std::vector<std::string>{"1 ALPHA", "1 BETA", "1 GIT~1"}));
  EXPECT_EQ(read_directory(0, 0, READ_SYNC_TREE), 0);  // nothing changed
  // A child's known descendants stay; a new sibling joins in search order.
  mkdir(at("beta/inner").c_str(), 0755);
  EXPECT_EQ(read_directory(0, 2, READ_SYNC_TREE), 1);
  EXPECT_EQ(tree(), (std::vector<std::string>{"1 ALPHA", "1 BETA", "2 INNER", "1 GIT~1"}));
  mkdir(at("aaa").c_str(), 0755);
  rmdir(at("alpha").c_str());
  EXPECT_EQ(read_directory(0, 0, READ_SYNC_TREE | READ_FILES), 1);
  EXPECT_EQ(tree(), (std::vector<std::string>{"1 AAA", "1 BETA", "2 INNER", "1 GIT~1"}));
  EXPECT_EQ(tree_table[0][tree_last[0] + 1].depth, 0);  // the terminator follows
  EXPECT_EQ(std::string(branch_table[0][2]), "+");
}

// A level with more directories than the table holds is cut once and then
// reads as unchanged, so the cursor on it does not rewrite the tree again.
TEST_F(ReadDir, LevelCutAtTheTableSizeIsStable) {
  for (int i = 0; i < TREE_CAPACITY + 20; i++) mkdir(at("d" + std::to_string(i)).c_str(), 0755);
  EXPECT_EQ(read_directory(0, 0, READ_SYNC_TREE), 1);
  EXPECT_EQ(tree_last[0], TREE_CAPACITY - 2);
  EXPECT_EQ(tree_table[0][tree_last[0] + 1].depth, 0);
  EXPECT_EQ(read_directory(0, 0, READ_SYNC_TREE), 0);
}

// A new file takes the alias a marked file had: the mark stays with the
// marked file.
TEST_F(ReadDir, MarksFollowTheirFilesWhenAliasesMove) {
  write_file(at("Long Name B.txt"), "b");
  write_file(at("Long Name C.txt"), "cc");
  read_directory(0, 0, READ_FILES);
  ASSERT_EQ(name_of(0, 0), "LONGNA~1.TXT");
  set_mark(0, 0, 1);  // Long Name B
  write_file(at("Long Name A.txt"), "aaa");
  read_directory(0, 0, READ_SYNC_TREE | READ_FILES | READ_KEEP_MARKS);
  EXPECT_EQ(orders(), (std::vector<int>{0, 1, 0}));  // B is LONGNA~2 now
  EXPECT_EQ(+file_table[0][1].size, 1u);
}

// A table this process did not read (one restored after a restart) has
// no host names: an alias keeps its mark only if size and stamp agree.
TEST_F(ReadDir, RestoredMarksOnAliasesNeedTheSameFile) {
  write_file(at("Long Name A.txt"), "aaa");
  write_file(at("PLAIN.TXT"), "p");
  fill({{"LONGNA~1.TXT", 1}, {"PLAIN.TXT", 1}});  // as saved: LONGNA~1 was another file
  set_mark(0, 0, 1);
  set_mark(0, 1, 1);
  read_directory(0, 0, READ_FILES | READ_KEEP_MARKS);
  ASSERT_EQ(listed(), (std::vector<std::string>{"LONGNA~1.TXT", "PLAIN.TXT"}));
  EXPECT_EQ(orders(), (std::vector<int>{0, 1}));
}

// At start-up both panes on one directory read it once: the second pane
// takes the first one's table, host names included, so its marks later
// follow their files as after a read of its own.
TEST_F(ReadDir, ReadOnceSharesTheTableBetweenPanes) {
  pane_drive[1] = 0;
  mkdir(at("sub").c_str(), 0755);
  write_file(at("a.txt"), "aaa");
  write_file(at("Long Name B.txt"), "b");
  write_file(at("Long Name C.txt"), "cc");
  read_once_begin();
  read_directory(0, 0, READ_SYNC_TREE | READ_FILES);
  write_file(at("late.txt"), "");  // not seen: the table is taken, not read
  read_directory(1, 0, READ_SYNC_TREE | READ_FILES);
  read_once_end();
  EXPECT_EQ(listed(1), listed(0));
  EXPECT_EQ(listed(1), (std::vector<std::string>{"A.TXT", "LONGNA~1.TXT", "LONGNA~2.TXT"}));
  EXPECT_EQ(tree(1), (std::vector<std::string>{"1 SUB"}));
  EXPECT_EQ(total_bytes[1], 6u);
  EXPECT_EQ(file_exact_size[1][0], 3u);
  EXPECT_EQ(list_stale[1], 0);
  set_mark(1, 1, 1);  // Long Name B
  write_file(at("Long Name A.txt"), "aaaa");
  read_directory(1, 0, READ_SYNC_TREE | READ_FILES | READ_KEEP_MARKS);
  EXPECT_EQ(listed(1), (std::vector<std::string>{"A.TXT", "LATE.TXT", "LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT"}));
  EXPECT_EQ(orders(1), (std::vector<int>{0, 0, 0, 1, 0}));  // B is LONGNA~2 now
}

// A level synchronised in the read-once period is not read again until
// the period ends; then the next synchronisation sees the disk again.
TEST_F(ReadDir, ReadOnceSynchronisesALevelOnce) {
  mkdir(at("one").c_str(), 0755);
  read_once_begin();
  read_directory(0, 0, READ_SYNC_TREE);
  mkdir(at("two").c_str(), 0755);
  EXPECT_EQ(read_directory(0, 0, READ_SYNC_TREE), 0);
  EXPECT_EQ(tree(), (std::vector<std::string>{"1 ONE"}));
  read_once_end();
  EXPECT_EQ(read_directory(0, 0, READ_SYNC_TREE), 1);
  EXPECT_EQ(tree(), (std::vector<std::string>{"1 ONE", "1 TWO"}));
}

// The start's scan of a whole drive tells the read-once period that the
// root's level is known, unless it left a system directory out there (a
// dot directory): then the level is still synchronised, and shows it.
TEST_F(ReadDir, ScanOfTheRootSparesItsSynchronisationUnlessItLeftOneOut) {
  struct Case {
    const char* dot_dir;  // made beside ONE, or none
    int synced_again;     // what the synchronisation after the scan returns
    std::vector<std::string> tree_after;
  };
  const Case cases[] = {
      {nullptr, 0, {"1 ONE"}},                  // LATE, made after the scan, is not read
      {".git", 1, {"1 GIT~1", "1 LATE", "1 ONE"}},  // read again: the system directory and LATE
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dot_dir ? c.dot_dir : "none");
    mkdir(at("one").c_str(), 0755);
    if (c.dot_dir) mkdir(at(c.dot_dir).c_str(), 0755);
    read_once_begin();
    tree_rescan(0);
    EXPECT_EQ(tree(), (std::vector<std::string>{"1 ONE"}));  // the scan leaves system directories out
    mkdir(at("late").c_str(), 0755);
    EXPECT_EQ(read_directory(0, 0, READ_SYNC_TREE), c.synced_again);
    EXPECT_EQ(tree(), c.tree_after);
    read_once_end();
    for (const char* d : {"one", "late", c.dot_dir})
      if (d) rmdir(at(d).c_str());
  }
}
