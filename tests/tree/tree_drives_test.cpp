// Removable drives: the sense over host directories and the watch that
// empties and reloads a pane.
#include "tree_fixture.h"

using TreeDrives = TreeTest;

TEST_F(TreeDrives, SenseFollowsTheHostDirectory) {
  map_drives({"a", "fd1m:b"});
  ASSERT_EQ(drive_daua[1] >> 4, 9);
  EXPECT_TRUE(daua_is_floppy(drive_daua[1]));
  EXPECT_FALSE(daua_is_floppy(drive_daua[0]));
  EXPECT_EQ(floppy_sense(drive_daua[1]), 0);
  fs::remove_all(host("b"));
  EXPECT_EQ(floppy_sense(drive_daua[1]), 1);
  EXPECT_EQ(floppy_sense(0x71), 1);  // no such drive
}

TEST_F(TreeDrives, RemovedMediumEmptiesThePaneAndItsReturnReloads) {
  map_drives({"a", "fd1m:b"});
  mkdirs({"b/DOCS/OLD", "b/PICS"});
  touch("b/README.TXT");
  for (int p = 0; p < 2; p++) {
    pane_drive[p] = 1;
    std::strcpy(state_block->pane_path[p], "B:\\");
  }
  tree_load(0, LOAD_FILE);
  read_directory(0, 0, READ_SYNC_TREE | READ_FILES);
  ASSERT_EQ(tree_last[1], 3);
  ASSERT_EQ(file_count[0], 1);
  ASSERT_EQ(tree_file_write(0, TREE_FILE_CREATE), 1);

  headless_set_clock(10000);
  drive_watch();  // ready: nothing changes
  EXPECT_EQ(tree_last[0], 3);

  fs::rename(host("b"), host("b-out"));
  headless_set_clock(10500);
  drive_watch();  // within a second of the last sense
  EXPECT_EQ(pane_ready[0], 1);
  headless_set_clock(11000);
  drive_watch();
  for (int p = 0; p < 2; p++) {
    EXPECT_EQ(pane_ready[p], 0) << p;
    EXPECT_EQ(tree_last[p], 0) << p;
    expect_valid(p);
  }
  EXPECT_EQ(file_count[0], 0);
  EXPECT_EQ(drive_state[1], 2);

  fs::rename(host("b-out"), host("b"));
  headless_set_clock(12000);
  drive_watch();
  for (int p = 0; p < 2; p++) {
    EXPECT_EQ(pane_ready[p], 1) << p;
    EXPECT_EQ(records(p), (Records{{1, "DOCS"}, {2, "OLD"}, {1, "PICS"}})) << p;
  }
}

// A drive DOS cannot measure keeps its cluster size and has nothing free.
TEST_F(TreeDrives, FreeSpaceOfMappedAndMissingDrives) {
  map_a();
  cluster_bytes[0] = 0;
  read_disk_free(0);
  EXPECT_GT(cluster_bytes[0], 0u);
  EXPECT_GT(free_clusters[0], 0u);
  cluster_bytes[20] = 4096;
  free_clusters[20] = 7;
  read_disk_free(20);
  EXPECT_EQ(cluster_bytes[20], 4096u);
  EXPECT_EQ(free_clusters[20], 0u);
}

// An emptied pane holds every entry there is: its counter must not go on
// saying "more than the table holds".
TEST_F(TreeDrives, RemovedMediumClearsTheIncompleteList) {
  map_drives({"a", "fd1m:b"});
  touch("b/README.TXT");
  pane_drive[0] = 1;
  pane_drive[1] = 0;
  std::strcpy(state_block->pane_path[0], "B:\\");
  tree_load(0, LOAD_FILE);
  read_directory(0, 0, READ_SYNC_TREE | READ_FILES);
  ASSERT_EQ(file_count[0], 1);
  list_incomplete[0] = 1;  // as after a directory larger than the table

  headless_set_clock(10000);
  fs::rename(host("b"), host("b-out"));
  drive_watch();
  ASSERT_EQ(pane_ready[0], 0);
  EXPECT_EQ(file_count[0], 0);
  EXPECT_EQ(list_incomplete[0], 0);
}
