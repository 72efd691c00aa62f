// The table walks, paths, branch rows and sharing on trees set in memory.
#include "tree_fixture.h"

using TreeModel = TreeTest;

// In a row, '+' marks a node with a later sibling and '=' the last child. The places before it
// show ':' where an ancestor has more siblings to come and a blank where it has none.
TEST_F(TreeModel, BranchRowsFollowSiblingsAndLastChildren) {
  struct Case {
    Records tree;
    std::vector<std::string> rows;
  } cases[] = {
      {{{1, "A"}, {2, "A1"}, {2, "A2"}, {1, "B"}}, {"", "+", ":+", ":=", "="}},
      {{{1, "A"}, {2, "A1"}}, {"", "=", " ="}},
      {{}, {""}},
      {{{1, "A"}, {2, "A1"}, {3, "X"}, {2, "A2"}, {1, "B"}}, {"", "+", ":+", "::=", ":=", "="}},
  };
  for (const auto& c : cases) {
    set_tree(0, c.tree);
    EXPECT_EQ(rows(0), c.rows);
  }
}

TEST_F(TreeModel, DepthOutsideRangeReportsAndLeavesValidRows) {
  map_a();
  set_tree(0, {{1, "A"}, {2, "A1"}, {1, "B"}});
  // One more than the greatest depth, 32. The message must name the record, 2, and the value, 33.
  tree_table[0][2].depth = 33;
  ScreenWatch watch("Depth 2行,33");
  tree_build_branches(0);
  EXPECT_EQ(watch.seen, 1);
  // The rows end at the bad record: A gets '=' as the last one left, though B follows it in the
  // table, and the rows from 2 up to the terminator's are empty.
  EXPECT_STREQ(branch_table[0][1], "=");
  for (int i = 2; i <= 4; i++) EXPECT_EQ(branch_table[0][i][0], 0) << i;
}

TEST_F(TreeModel, PathsAndLookups) {
  set_tree(0, {{1, "SRC"}, {2, "LIB"}, {1, "DOC"}});
  pane_drive[0] = 2;
  EXPECT_EQ(path_of(0, 2), "C:\\SRC\\LIB");
  tree_node_path(0, 0, 0);
  EXPECT_STREQ(path_buf, "C:");
  tree_node_path(0, 0, PATH_ROOT_SLASH);
  EXPECT_STREQ(path_buf, "C:\\");

  // A writable array, since the lookup turns the path into capitals in place.
  char lower[] = "c:\\src\\lib";
  EXPECT_EQ(tree_find_path(0, lower), 2);
  EXPECT_STREQ(lower, "C:\\SRC\\LIB");
  struct {
    const char* path;
    int node;
  } cases[] = {
      {"C:\\DOC", 3}, {"C:\\", 0}, {"C:\\NONE", 0}, {"C:\\SRC\\", 0}, {"C:SRC", 0}, {"", 0},
  };
  // 0 is the answer both for the root and for a path that is not found.
  for (const auto& c : cases) EXPECT_EQ(node_of(0, c.path), c.node) << c.path;
}

TEST_F(TreeModel, SubtreeEndAndParent) {
  set_tree(0, {{1, "A"}, {2, "A1"}, {3, "A11"}, {2, "A2"}, {1, "B"}});
  struct {
    // end is the first entry after the subtree: node 1 has 2, 3 and 4 below it, so 5. The root is
    // its own parent.
    int node, end, parent;
  } cases[] = {{0, 6, 0}, {1, 5, 0}, {2, 4, 1}, {3, 4, 2}, {4, 5, 1}, {5, 6, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(tree_subtree_end(0, c.node), c.end) << c.node;
    EXPECT_EQ(tree_parent(0, c.node), c.parent) << c.node;
  }
}

TEST_F(TreeModel, ShareCopiesOnlyOnTheSameDrive) {
  set_tree(0, {{1, "A"}, {1, "B"}});
  current_node[0] = 2;
  tree_row[0] = 3;
  pane_drive[1] = 1;
  EXPECT_EQ(tree_share(0, SHARE_CURSOR), 0);
  EXPECT_EQ(tree_last[1], 0);
  pane_drive[1] = 0;
  EXPECT_EQ(tree_share(0, 0), 1);
  EXPECT_EQ(records(1), records(0));
  EXPECT_EQ(rows(1), rows(0));
  // The current node goes over with the tree in any case, but the screen row only with
  // SHARE_CURSOR: first it is 1, then 3.
  EXPECT_EQ(current_node[1], 2);
  EXPECT_EQ(tree_row[1], 1);
  EXPECT_EQ(tree_share(0, SHARE_CURSOR), 1);
  EXPECT_EQ(tree_row[1], 3);
}

TEST_F(TreeModel, ReplaceSubtreeKeepsTheTableWithinCapacity) {
  map_a();
  set_tree(0, {{1, "A"}, {1, "B"}});
  std::vector<TreeNode> many(TREE_CAPACITY);
  for (int i = 0; i < TREE_CAPACITY; i++) {
    many[i] = TreeNode{};
    many[i].depth = 2;
    std::snprintf(many[i].name, sizeof many[i].name, "D%03d", i);
  }
  ScreenWatch watch("ツリーは途中までです");
  int kept = tree_replace_subtree(0, 1, many.data(), TREE_CAPACITY);
  tree_build_branches(0);
  EXPECT_EQ(kept, TREE_CAPACITY - 4);  // root, A, B and the terminator stay
  // A, the TREE_CAPACITY - 4 new nodes and B make TREE_CAPACITY - 2, the last index that leaves
  // room for the terminator.
  EXPECT_EQ(tree_last[0], TREE_CAPACITY - 2);
  EXPECT_STREQ(tree_table[0][tree_last[0]].name, "B");
  expect_valid(0);
  EXPECT_EQ(tree_incomplete[0], 1);
  // Cut again: no second notice.
  tree_replace_subtree(0, 1, many.data(), TREE_CAPACITY);
  EXPECT_EQ(watch.seen, 1);
}
