// The common refresh after an operation that changed the disk.
#include "dispatch_fixture.h"
#include "dispatch/mainscreen.h"

namespace {

// MID holds F0.TXT to F2.TXT, and ZED comes after it in the tree, so a directory added under MID
// moves ZED's record.
class RefreshTest : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    make_dir("a/MID", 3);
    make_dir("a/ZED");
  }
  // Gives the file's mark_order, 0 when it is listed but unmarked and -1 when it is not in the
  // list.
  static int marked(int p, const char* name) {
    char buf[16];
    for (int i = 0; i < file_count[p]; ++i)
      if (std::string(format_entry_name(p, i, buf, 0)) == name) return file_table[p][i].mark_order;
    return -1;
  }
};

TEST_F(RefreshTest, ListsReadAgainWithTheirMarks) {
  start({"a", "b"});
  const int mid = node_of(0, "A:\\MID");
  tree_show_node(0, mid);
  read_directory(0, mid, READ_SYNC_TREE | READ_FILES);
  // F0.TXT gets order 1 and F2.TXT order 2. Once F0.TXT is gone, F2.TXT must move up to 1. One
  // file removed and one added keep the count at 3.
  set_mark(0, 0, 1);
  set_mark(0, 2, 1);
  fs::remove(root + "/a/MID/F0.TXT");
  touch("a/MID/NEW.TXT");
  // Cleared first, so the 2 checked at the end can only come from the refresh.
  list_stale[1] = 0;
  main_screen_refresh(0, mid, REFRESH_FILES | REFRESH_KEEP_MARKS | REFRESH_STALE);
  EXPECT_EQ(file_count[0], 3);
  EXPECT_EQ(marked(0, "F0.TXT"), -1);
  EXPECT_EQ(marked(0, "F2.TXT"), 1) << "the mark of a file still there stays";
  EXPECT_EQ(marked(0, "NEW.TXT"), 0);
  EXPECT_EQ(list_stale[1], 2) << "the other list is read again when it is next shown";
}

TEST_F(RefreshTest, AnEmptiedListGivesTheFocusBackToTheTree) {
  start({"a", "b"});
  const int mid = node_of(0, "A:\\MID");
  tree_show_node(0, mid);
  read_directory(0, mid, READ_SYNC_TREE | READ_FILES);
  state_block->file_focus = 1;
  for (int i = 0; i < 3; ++i) fs::remove(root + "/a/MID/F" + std::to_string(i) + ".TXT");
  main_screen_refresh(0, mid, REFRESH_FILES);
  EXPECT_EQ(file_count[0], 0);
  EXPECT_EQ(state_block->file_focus, 0);
}

TEST_F(RefreshTest, APaneOnTheSameDriveKeepsItsDirectory) {
  start({"a", "b"});
  pane_drive[1] = 0;
  tree_share(0, 0);
  // Node numbers are positions in the tree: KID goes in ahead of ZED, so the cursor must grow by
  // one to stay on the same directory.
  tree_show_node(1, node_of(1, "A:\\ZED"));
  const int before = cursor(1);
  make_dir("a/MID/KID");  // a record before ZED's
  EXPECT_EQ(main_screen_refresh(0, node_of(0, "A:\\MID"), 0), 1);
  EXPECT_EQ(node_path(1, cursor(1)), "A:\\ZED");
  EXPECT_EQ(cursor(1), before + 1);
}

TEST_F(RefreshTest, TheOtherPanesDirectoryToo) {
  start({"a", "b"});
  // Pane 1 is put on B: before the new directories are made, so only the refresh can bring LATE
  // and EARLY into the trees.
  ASSERT_EQ(log_drive(1, 1, 1), 1);
  make_dir("b/LATE");
  make_dir("a/EARLY");
  EXPECT_EQ(main_screen_refresh(0, 0, REFRESH_OTHER | REFRESH_NO_REDRAW), 1);
  EXPECT_NE(node_of(0, "A:\\EARLY"), 0);
  EXPECT_NE(node_of(1, "B:\\LATE"), 0);
}

TEST_F(RefreshTest, ARescanFindsDeeperChanges) {
  start({"a", "b"});
  // ZED is already in the tree, but DEEP lies one level below the root's children. node_of gives 0
  // for a path it does not find, hence the first check.
  make_dir("a/ZED/DEEP/DEEPER");
  main_screen_refresh(0, 0, 0);
  EXPECT_EQ(node_of(0, "A:\\ZED\\DEEP"), 0) << "a level synchronisation sees only the root's children";
  main_screen_refresh(0, 0, REFRESH_RESCAN);
  EXPECT_NE(node_of(0, "A:\\ZED\\DEEP\\DEEPER"), 0);
}

}  // namespace
