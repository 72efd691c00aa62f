// The tree window: composed lines, drawing, moving with margins and
// one-row scrolls, placing, the counter, and the cursor's existence check.
#include "tree_fixture.h"

namespace {

using TreeWindow = TreeTest;

// Two bytes each but one screen column: V runs past an ancestor with later siblings, B starts a
// directory with later siblings, C the last one, and H lengthens the branch.
const std::string V = "\x86\x45", B = "\x86\x5F", C = "\x86\x57", H = "\x86\x43";

std::string compose(int node, int width) {
  // Room for two bytes in each column, and the closing NUL.
  char out[2 * SCREEN_COLS + 1];
  tree_compose_line(0, node, width, out);
  return out;
}

// n directories directly below the root, so node i is D(i-1) and the last node is n.
Records flat(int n) {
  Records r;
  for (int i = 0; i < n; i++) r.emplace_back(1, "D" + std::to_string(i));
  return r;
}

// The tree window's cells (characters and attributes) of a pane.
std::vector<uint32_t> window_cells(int pane) {
  // Character and attribute are packed together, so a wrong colour is found as well as a wrong
  // character.
  std::vector<uint32_t> v;
  const int x = tree_window_left(pane), w = tree_window_width();
  for (int y = 1; y <= tree_window_rows(); y++)
    for (int c = x; c < x + w; c++) v.push_back(headless_char(c, y) << 8 | headless_attr(c, y));
  return v;
}

// What a full redraw of the window with its cursor bar gives.
std::vector<uint32_t> redrawn(int pane) {
  // This paints over the window, so a test must take its window_cells before calling it.
  tree_draw_window(pane);
  tree_draw_cursor(pane);
  return window_cells(pane);
}

}  // namespace

// tree_width is the number of extra columns per level. For node 4 with 5, the corner, five H and
// the name take 1 + 5 + 1 = 7 columns, and 12 blanks fill the 19. Node 2 of a tree with one
// directory lies past the end and gives a blank line.
TEST_F(TreeWindow, LinesComposeGlyphsExtensionsAndCuts) {
  struct {
    Records tree;
    int node, tree_width, width;
    std::string line;
  } cases[] = {
      {{{1, "A"}, {2, "A1"}, {2, "A2"}, {1, "B"}}, 2, 1, 19, V + " " + B + H + "A1" + std::string(13, ' ')},
      {{{1, "A"}, {2, "A1"}, {2, "A2"}, {1, "B"}}, 3, 0, 19, V + C + "A2" + std::string(15, ' ')},
      {{{1, "A"}, {2, "A1"}, {2, "A2"}, {1, "B"}}, 4, 5, 19, C + H + H + H + H + H + "B" + std::string(12, ' ')},
      {{{1, "A"}}, 0, 1, 19, "\\" + std::string(18, ' ')},
      {{{1, "A"}}, 2, 1, 19, std::string(19, ' ')},
      {{{1, "A"}}, 1, 1, 15, C + H + "A" + std::string(12, ' ')},
  };
  for (const auto& c : cases) {
    set_tree(0, c.tree);
    state_block->tree_width = (uint16_t)c.tree_width;
    EXPECT_EQ(compose(c.node, c.width), c.line) << c.node << " " << c.tree_width;
  }
  // Depth 10 needs 20 columns of branches: the name is cut off.
  Records deep;
  for (int d = 1; d <= 10; d++) deep.emplace_back(d, "N");
  set_tree(0, deep);
  state_block->tree_width = 1;
  EXPECT_EQ(compose(10, 19).find("N"), std::string::npos);
  // A double-width character that would cross the edge becomes a blank.
  Records wide;
  // Depth 8 takes 16 of the 19 columns; A and B leave one, too few for the double-width character.
  // This relies on tree_width still being 1 from above.
  for (int d = 1; d <= 8; d++) wide.emplace_back(d, d == 8 ? "AB\x88\x9F" : "N");
  set_tree(0, wide);
  const std::string line = compose(8, 19);
  EXPECT_EQ(line.substr(line.size() - 3), "AB ");
}

TEST_F(TreeWindow, DrawsCurrentNodeGreenBlankBelowAndNarrowColumns) {
  set_tree(0, {{1, "A"}, {1, "B"}});
  set_tree(1, {{1, "C"}});
  // Node 0 stands on row 1, so node 1 is the green one on row 2, and row 4 is the first below the
  // three nodes. The counter includes the root: with A and B that makes 3.
  current_node[0] = 1;
  tree_draw_window(0);
  EXPECT_EQ(headless_attr(1, 1), tree_attr);
  EXPECT_EQ(headless_attr(1, 2), ATTR_TREE_CURRENT);
  EXPECT_EQ(headless_row(4).substr(1, 19), std::string(19, ' '));
  EXPECT_EQ(headless_row(screen_rows - 1).substr(61, 8), " Tree  3");
  narrow_trees = 1;
  tree_draw_window(1);
  EXPECT_EQ(tree_window_left(1), 18);
  EXPECT_EQ(headless_row(1).substr(18, 1), "\\");
  state_block->fkey_label_width = 6;
  // The screen is cleared first, or the counter drawn earlier would still be found. With labels of
  // this width none may be drawn.
  headless_reset(25);
  tree_draw_counter(0);
  EXPECT_EQ(headless_row(screen_rows - 1).find("Tree"), std::string::npos);
}

TEST_F(TreeWindow, ShortTreeStopsOnItsLastNode) {
  set_tree(0, flat(5));
  tree_draw_window(0);
  for (int i = 0; i < 5; i++) EXPECT_EQ(tree_move(0, 1, MOVE_DOWN), 1);
  EXPECT_EQ(tree_row[0], 6);
  EXPECT_EQ(tree_top[0], 0);
  EXPECT_EQ(tree_move(0, 1, MOVE_DOWN), 0);
  EXPECT_EQ(tree_cursor_node(0), 5);
  // A move longer than the way left stops at the root and still returns 1; 0 means that the cursor
  // could not move at all.
  EXPECT_EQ(tree_move(0, 10, 0), 1);
  EXPECT_EQ(tree_cursor_node(0), 0);
  EXPECT_EQ(tree_move(0, 1, 0), 0);
}

TEST_F(TreeWindow, LongTreeKeepsMarginsAndScrollsByRows) {
  const int last = 60, h = 22;
  set_tree(0, flat(last));
  // A current directory in the middle sends its green row through the window, so the scrolls are
  // checked on attributes too.
  current_node[0] = 30;
  tree_draw_window(0);
  tree_draw_cursor(0);
  for (int i = 1; i <= last; i++) {
    ASSERT_EQ(tree_move(0, 1, MOVE_DOWN), 1);
    // On 25 screen rows the cursor goes down to row 17 (i = 16), stays there while the tree
    // scrolls until i = 55, then walks the last five rows, from 18 for i = 56 to 22 for i = 60,
    // with the top fixed at 39.
    const int want_row = i < screen_rows - 8 ? i + 1 : (i <= last - 5 ? screen_rows - 8 : h - (last - i));
    ASSERT_EQ(tree_row[0], want_row) << i;
    ASSERT_EQ(tree_cursor_node(0), i);
    // Taken before redrawn() paints the window afresh: the one-row scroll and the full redraw must
    // agree cell by cell.
    const auto moved = window_cells(0);
    ASSERT_EQ(moved, redrawn(0)) << "after step " << i;
  }
  EXPECT_EQ(tree_top[0], last - h + 1);
  for (int i = last - 1; i >= 0; i--) {
    const int top = tree_top[0];
    ASSERT_EQ(tree_move(0, 1, 0), 1);
    ASSERT_EQ(tree_cursor_node(0), i);
    // On the way up the window may scroll only with the cursor at the upper margin.
    if (tree_top[0] != top) {
      ASSERT_EQ(tree_row[0], TREE_MARGIN + 1) << i;
    }
    const auto moved = window_cells(0);
    ASSERT_EQ(moved, redrawn(0)) << "after step up to " << i;
  }
  EXPECT_EQ(tree_row[0], 1);
  // A page at once scrolls row by row the same way.
  ASSERT_EQ(tree_move(0, screen_rows - 4, MOVE_DOWN), 1);
  EXPECT_EQ(tree_cursor_node(0), screen_rows - 4);
  const auto moved = window_cells(0);
  EXPECT_EQ(moved, redrawn(0));
}

// The top is node - row + 1, held between 0 and 60 - 22 + 1 = 39, and the final row follows from
// it. Node 59 on row 10 would want top 50, gets 39 and lands on row 21; node 5 would want -4, gets
// 0 and lands on row 6.
TEST_F(TreeWindow, PlacingTheCursor) {
  set_tree(0, flat(60));
  struct {
    int node, row, want_row, want_top;
  } cases[] = {
      {0, 10, 1, 0}, {5, 10, 6, 0}, {10, 10, 10, 1}, {59, 10, 21, 39}, {60, 10, 22, 39}, {30, 3, 3, 28},
  };
  for (const auto& c : cases) {
    tree_place_cursor(0, c.node, c.row);
    EXPECT_EQ(tree_row[0], c.want_row) << c.node;
    EXPECT_EQ(tree_top[0], c.want_top) << c.node;
    EXPECT_EQ(tree_cursor_node(0), c.node);
  }
  set_tree(0, flat(5));
  tree_show_node(0, 4);
  EXPECT_EQ(tree_row[0], 5);
  EXPECT_EQ(tree_top[0], 0);
}

TEST_F(TreeWindow, VanishedDirectoryDropsOutWhenTheCursorReachesIt) {
  map_a();
  mkdirs({"a/KEEP/GONE/DEEPER", "a/KEEP/STAY", "a/OTHER"});
  tree_rescan(0);
  tree_draw_window(0);
  touch("a/KEEP/GONE/DEEPER/LOST.TXT");
  touch("a/KEEP/HERE.TXT");
  tree_show_node(0, node_of(0, "A:\\KEEP\\GONE\\DEEPER"));
  read_directory(0, tree_cursor_node(0), READ_FILES);
  ASSERT_EQ(file_count[0], 1);
  fs::remove_all(host("a/KEEP/GONE"));
  // Drawing the cursor checks that its directory still exists. DEEPER and GONE are both missing,
  // so it climbs two levels to KEEP, and GONE's subtree leaves the table.
  tree_draw_cursor(0);
  EXPECT_EQ(path_of(0, tree_cursor_node(0)), "A:\\KEEP");
  EXPECT_EQ(records(0), (Records{{1, "KEEP"}, {2, "STAY"}, {1, "OTHER"}}));
  // The list is the files of where the cursor landed, not the vanished ones.
  ASSERT_EQ(file_count[0], 1);
  EXPECT_EQ(std::string(file_table[0][0].base_name, 8), "HERE    ");
  // Climbing goes on while the parent has gone too.
  tree_show_node(0, node_of(0, "A:\\KEEP\\STAY"));
  fs::remove_all(host("a/KEEP"));
  // A move by 0 rows goes nowhere but makes the same check.
  tree_move(0, 0, MOVE_DOWN);
  EXPECT_EQ(tree_cursor_node(0), 0);
  EXPECT_EQ(records(0), (Records{{1, "OTHER"}}));
  expect_valid(0);
}

TEST_F(TreeWindow, MovingReadsTheListAndKeysWorkOnTheActivePane) {
  map_a();
  mkdirs({"a/ONE", "a/TWO"});
  touch("a/TWO/X.TXT");
  touch("a/TWO/Y.TXT");
  tree_rescan(0);
  tree_share(0, 0);
  tree_draw_window(0);
  key_scan = SCAN_DOWN;
  key_shift = 0;
  ASSERT_EQ(tree_window_key(), 1);
  key_scan = SCAN_DOWN;
  ASSERT_EQ(tree_window_key(), 1);
  EXPECT_EQ(tree_cursor_node(0), 2);
  EXPECT_EQ(file_count[0], 2);
  key_scan = SCAN_ROLL_DOWN;
  // With Ctrl the roll keys jump to the ends of the tree: to the root here, to the last node with
  // the next one.
  key_shift = SHIFT_CTRL;
  ASSERT_EQ(tree_window_key(), 1);
  EXPECT_EQ(tree_cursor_node(0), 0);
  key_scan = SCAN_ROLL_UP;
  ASSERT_EQ(tree_window_key(), 1);
  EXPECT_EQ(tree_cursor_node(0), 2);
  key_scan = SCAN_TAB;
  key_shift = 0;
  ASSERT_EQ(tree_window_key(), 1);
  EXPECT_EQ((int)state_block->active_pane, 1);
  EXPECT_EQ((int)state_block->other_pane, 0);
  key_scan = SCAN_A;
  // 0 tells the caller that the key was not taken.
  EXPECT_EQ(tree_window_key(), 0);
}

TEST_F(TreeWindow, FileListScrollsFromTheTreeLikeAFullRedraw) {
  map_a();
  for (int i = 0; i < 40; i++) touch("a/F" + std::to_string(i) + ".TXT", i);
  read_directory(0, 0, READ_FILES);
  ASSERT_EQ(file_count[0], 40);
  draw_file_list();
  // Just the list's columns on its screen_rows - 4 rows, so that changes elsewhere on the screen
  // do not enter the comparison.
  auto list_rows = [] {
    std::vector<std::string> v;
    for (int y = 2; y < screen_rows - 2; y++) v.push_back(headless_row(y).substr(43, 36));
    return v;
  };
  file_list_forward(7);
  EXPECT_EQ(file_top[0], 7);
  EXPECT_EQ(file_row[0], 1);
  auto scrolled = list_rows();
  draw_file_list();
  EXPECT_EQ(scrolled, list_rows());
  // The top stops where the last file stands on the last row, 40 - 21 = 19 on 25 screen rows.
  // Going back 3 then gives 16.
  file_list_forward(100);
  EXPECT_EQ(file_top[0], 40 - (screen_rows - 4));
  file_list_back(3);
  EXPECT_EQ(file_top[0], 40 - (screen_rows - 4) - 3);
  scrolled = list_rows();
  draw_file_list();
  EXPECT_EQ(scrolled, list_rows());
}
