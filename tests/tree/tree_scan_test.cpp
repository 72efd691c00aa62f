// Scanning real directories: order, merging, sharing, attributes, totals,
// and the limits on trees larger or deeper than the table.
#include "tree_fixture.h"

using TreeScan = TreeTest;

TEST_F(TreeScan, RescanListsPreOrderInSearchOrderAndIsStable) {
  map_a();
  mkdirs({"a/ZED/SUB", "a/ALPHA", "a/MID/X/Y"});
  touch("a/MID/FILE.TXT");
  tree_rescan(0);
  const Records want = {{1, "ALPHA"}, {1, "MID"}, {2, "X"}, {3, "Y"}, {1, "ZED"}, {2, "SUB"}};
  EXPECT_EQ(records(0), want);
  expect_valid(0);
  EXPECT_EQ(tree_scan(0, 0, 0), 0);
  EXPECT_EQ(records(0), want);
}

TEST_F(TreeScan, UnchangedSubtreeDoesNotRewriteTheFile) {
  map_a();
  mkdirs({"a/ONE/TWO"});
  tree_rescan(0);
  ASSERT_EQ(tree_file_write(0, TREE_FILE_CREATE), 1);
  struct stat before {};
  ASSERT_EQ(stat(host("a/QVEL.DIR").c_str(), &before), 0);
  EXPECT_EQ(tree_scan(0, 1, 0), 0);
  EXPECT_EQ(tree_scan(0, 0, 0), 0);
  struct stat after {};
  ASSERT_EQ(stat(host("a/QVEL.DIR").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);

  mkdirs({"a/ONE/NEW"});
  EXPECT_EQ(tree_scan(0, 1, 0), 1);
  ASSERT_EQ(stat(host("a/QVEL.DIR").c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);
  EXPECT_NE(read_file("a/QVEL.DIR").find("NEW"), std::string::npos);
}

TEST_F(TreeScan, AddedDirectoriesShiftRecordsAndTheOtherPaneFollows) {
  map_a();
  mkdirs({"a/BBB", "a/CCC/DEEP"});
  tree_rescan(0);
  tree_share(0, 0);
  const int deep = node_of(1, "A:\\CCC\\DEEP");
  ASSERT_EQ(deep, 3);
  tree_show_node(1, deep);
  mkdirs({"a/BBB/N1", "a/BBB/N2/N3"});
  EXPECT_EQ(tree_scan(0, node_of(0, "A:\\BBB"), 0), 1);
  EXPECT_EQ(records(1), records(0));
  EXPECT_EQ(path_of(1, tree_cursor_node(1)), "A:\\CCC\\DEEP");
  EXPECT_EQ(tree_cursor_node(1), 6);
  expect_valid(1);
  // The same through the level synchronisation of a directory read, and a
  // cursor whose directory goes lands on the nearest one left.
  fs::remove_all(host("a/BBB/N2"));
  tree_show_node(1, node_of(1, "A:\\CCC\\DEEP"));
  EXPECT_EQ(read_directory(0, node_of(0, "A:\\BBB"), READ_SYNC_TREE), 1);
  EXPECT_EQ(path_of(1, tree_cursor_node(1)), "A:\\CCC\\DEEP");
  tree_show_node(1, node_of(1, "A:\\BBB\\N1"));
  fs::remove_all(host("a/BBB"));
  EXPECT_EQ(read_directory(0, 0, READ_SYNC_TREE), 1);
  EXPECT_EQ(tree_cursor_node(1), 0);
  EXPECT_EQ(records(1), (Records{{1, "CCC"}, {2, "DEEP"}}));
}

// After a scan that changed one pane's tree the other pane's cursor is
// shown again on its directory, on another drive as well: its window row
// comes from the node, not from where it was left.
TEST_F(TreeScan, TheOtherPaneOnAnotherDriveIsShownAgainOnItsNode) {
  map_drives({"a", "b"});
  for (int i = 10; i < 50; i++) mkdirs({"b/B" + std::to_string(i)});
  pane_drive[1] = 1;
  tree_rescan(1);
  const int node = node_of(1, "B:\\B30");
  tree_place_cursor(1, node, 1);
  const int row = tree_row[1], top = tree_top[1];
  tree_show_node(1, node);
  const int shown_row = tree_row[1], shown_top = tree_top[1];
  ASSERT_TRUE(shown_row != row || shown_top != top) << "the two placements differ";
  tree_place_cursor(1, node, 1);
  mkdirs({"a/NEW"});
  EXPECT_EQ(tree_scan(0, 0, 0), 1);
  EXPECT_EQ(tree_cursor_node(1), node);
  EXPECT_EQ(tree_row[1], shown_row);
  EXPECT_EQ(tree_top[1], shown_top);
}

// Host dot directories are hidden and system, like directories given the
// system attribute: a scan passes them, the level synchronisation lists them.
TEST_F(TreeScan, SystemDirectoriesOnlyBySynchronisation) {
  map_a();
  mkdirs({"a/.hidden/IN", "a/PLAIN", "a/SYS/IN"});
  const bool xattrs = dos_set_attr("A:\\SYS", DOS_ATTR_SYSTEM) == DOS_OK;
  tree_rescan(0);
  const Records plain = xattrs ? Records{{1, "PLAIN"}} : Records{{1, "PLAIN"}, {1, "SYS"}, {2, "IN"}};
  EXPECT_EQ(records(0), plain);
  read_directory(0, 0, READ_SYNC_TREE);
  EXPECT_EQ(records(0).size(), plain.size() + (xattrs ? 2 : 1));
  if (xattrs) {
    EXPECT_NE(node_of(0, "A:\\SYS"), 0);
  }
  expect_valid(0);
}

TEST_F(TreeScan, StatisticsCountFilesAndClusters) {
  map_a();
  mkdirs({"a/D/E"});
  touch("a/ROOT.TXT", 1);
  touch("a/D/TWO.BIN", 4096);
  touch("a/D/E/THREE.BIN", 4097);
  cluster_bytes[0] = 4096;
  tree_rescan(0);
  tree_scan(0, 0, SCAN_STATISTICS);
  EXPECT_EQ(scan_file_count, 3);
  EXPECT_EQ(scan_file_bytes, 1u + 4096 + 4097);
  EXPECT_EQ(scan_disk_bytes, 4096u + 4096 + 8192);
  tree_scan(0, node_of(0, "A:\\D"), SCAN_STATISTICS);
  EXPECT_EQ(scan_file_count, 2);
}

TEST_F(TreeScan, LimitsKeepTheTableValidAndSaySoOnce) {
  map_a();
  struct Case {
    const char* what;
    void (*make)(TreeScan*);
    int min_last, max_last;
    uint8_t cut;  // and the notice that says which limit
  } cases[] = {
      {"600 directories",
       [](TreeScan* t) {
         for (int i = 0; i < 600; i++) t->mkdirs({"a/D" + std::to_string(i)});
       },
       TREE_CAPACITY - 2, TREE_CAPACITY - 2, TREE_CUT_SIZE},
      {"depth 40",
       [](TreeScan* t) {
         std::string p = "a";
         for (int i = 0; i < 40; i++) p += "/L";
         t->mkdirs({p});
       },
       // "A:" and 30 levels of "\L" fill the 63 bytes before depth 32 does.
       30, 30, TREE_CUT_DEPTH},
      {"70-byte path",
       [](TreeScan* t) {
         std::string p = "a";
         for (int i = 0; i < 7; i++) p += "/DIRNAME" + std::to_string(i);
         t->mkdirs({p});
       },
       6, 6, TREE_CUT_DEPTH},
  };
  for (const auto& c : cases) {
    fs::remove_all(host("a"));
    fs::create_directories(host("a"));
    c.make(this);
    const char* const many = "ディレクトリが多すぎて、ツリーは途中までです。";
    const char* const deep = "階層が深すぎて、ＤＯＳのパスに収まりません。";
    const char* said = c.cut == TREE_CUT_SIZE ? many : deep;
    ScreenWatch watch(said);
    tree_rescan(0);
    SCOPED_TRACE(c.what);
    expect_valid(0);
    EXPECT_GE(tree_last[0], c.min_last);
    EXPECT_LE(tree_last[0], c.max_last);
    EXPECT_EQ(tree_incomplete[0], c.cut);
    EXPECT_EQ(watch.seen, 1);
    // Said once: a second scan of the cut tree says nothing.
    ScreenWatch again(said);
    tree_scan(0, 0, 0);
    EXPECT_EQ(again.seen, 0);
    // The other limit is not blamed.
    ScreenWatch other(said == many ? deep : many);
    tree_rescan(0);
    EXPECT_EQ(other.seen, 0);
  }
}

TEST_F(TreeScan, LinkedDirectoriesAreListedButNeverEntered) {
  map_a();
  mkdirs({"a/REAL/IN", "a/ZLEAF"});
  fs::create_directory_symlink("..", host("a/REAL/LOOP"));
  // A directory whose only directory is a link: its link count says it
  // holds none, and it must be read all the same.
  fs::create_directory_symlink("..", host("a/ZLEAF/UP"));
  tree_rescan(0);
  expect_valid(0);
  const Records want = {{1, "REAL"}, {2, "IN"}, {2, "LOOP"}, {1, "ZLEAF"}, {2, "UP"}};
  EXPECT_EQ(records(0), want);
  EXPECT_EQ(tree_incomplete[0], 0);
}
