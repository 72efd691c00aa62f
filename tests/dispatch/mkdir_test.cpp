// Making a directory in place: the opened line and its branch marks, the
// name made legal, the refusals, and the other pane's cursor.
#include "dispatch_fixture.h"

namespace {

class MkdirTest : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    make_dir("a/HAS/KID");
    make_dir("a/LEAF");
    make_dir("a/ZED");
  }
  void cursor_to(int p, const char* path) {
    const int n = node_of(p, path);
    ASSERT_NE(n, 0) << path;
    tree_show_node(p, n);
    redraw_screen();
  }
  // What put_text draws for a Shift-JIS glyph, read back from a cell.
  static uint16_t drawn(uint16_t sjis) {
    const char text[3] = {(char)(sjis >> 8), (char)(sjis & 0xFF), 0};
    const uint16_t keep = headless_char(79, 0);
    put_text(79, 0, text);
    const uint16_t cell = headless_char(79, 0);
    put_cell(79, 0, keep);
    return cell;
  }
  // Types the name and RETURN (or ESC when name is null), then M.
  static void make(const char* name) {
    if (name) headless_input(std::string(name) + "\r");
    else headless_key(SCAN_ESC, 0x1B);
    press(SCAN_M);
  }
};

TEST_F(MkdirTest, TheOpenedLineShowsTheBranchTheDirectoryWillHave) {
  start({"a", "b"});
  const int w = state_block->tree_width + 1;
  const struct { const char* node; uint16_t glyph; const char* name; } cases[] = {
      {"A:\\LEAF", TREE_GLYPH_CORNER, "without children: a corner"},
      {"A:\\HAS", TREE_GLYPH_BRANCH, "with children: a branch that goes on"},
  };
  for (const auto& c : cases) {
    cursor_to(0, c.node);
    const int y = tree_row[0] + 1;
    const std::string below = row(y);
    headless_key(SCAN_ESC, 0x1B);
    EXPECT_EQ(make_directory(0, cursor(0)), 0);
    // depth 1 under a depth-1 node: the node's own column, then the new mark
    EXPECT_EQ(headless_char(1 + w, y), drawn(c.glyph)) << c.name;
    EXPECT_EQ(headless_char(1 + w + 1, y), drawn(TREE_GLYPH_HORIZONTAL)) << c.name;
    EXPECT_EQ(row(y + 1).substr(0, 20), below.substr(0, 20)) << c.name << ": the rows moved down";
    redraw_screen();
  }
}

TEST_F(MkdirTest, ATypedNameIsMadeLegalBeforeDosSeesIt) {
  start({"a", "b"});
  cursor_to(0, "A:\\LEAF");
  const int before = tree_last[0];
  make("new*dir.txtx");
  EXPECT_TRUE(dos_dir_exists("A:\\LEAF\\NEWDIR.TXT"));
  EXPECT_EQ(tree_last[0], before + 1);
  EXPECT_NE(node_of(0, "A:\\LEAF\\NEWDIR.TXT"), 0);
  EXPECT_EQ(key_scan, SCAN_M);
}

TEST_F(MkdirTest, RefusalsCreateNothing) {
  start({"a", "b"});
  cursor_to(0, "A:\\HAS");
  const int before = tree_last[0];
  const struct { const char* name; const char* typed; } cases[] = {
      {"an existing name", "KID"},
      {"ESC", nullptr},
  };
  for (const auto& c : cases) {
    ScreenWatch watch("ツリー製作に失敗しました。");
    make(c.typed);
    EXPECT_EQ(watch.seen, c.typed != nullptr) << c.name;
    EXPECT_EQ(tree_last[0], before) << c.name;
  }
}

TEST_F(MkdirTest, APathLongerThanDosHoldsIsRefused) {
  // A: and 6 x "\DIRNAMEn" = 56 bytes: a backslash and 7 bytes more make
  // 64, one more than a DOS path holds.
  std::string deep = "a";
  std::string dos = "A:";
  for (int i = 0; i < 6; ++i) {
    deep += "/DIRNAME" + std::to_string(i);
    dos += "\\DIRNAME" + std::to_string(i);
  }
  make_dir(deep);
  start({"a", "b"});
  const int node = node_of(0, dos.c_str());
  ASSERT_NE(node, 0);
  ASSERT_EQ(dos.size(), 2u + 6 * 9);
  ScreenWatch watch("ツリー製作に失敗しました。");
  headless_input("ABCDEFG\r");
  EXPECT_EQ(make_directory(0, node), 0);
  EXPECT_TRUE(watch.seen);
  EXPECT_FALSE(fs::exists(root + "/" + deep + "/ABCDEFG"));
  // one byte shorter fits exactly
  headless_input("ABCDEF\r");
  EXPECT_EQ(make_directory(0, node), 1);
  EXPECT_TRUE(dos_dir_exists((dos + "\\ABCDEF").c_str()));
}

TEST_F(MkdirTest, ANodeAtTheDeepestLevelIsRefusedBeforeTheLineOpens) {
  start({"a", "b"});
  // The deepest level as the table can hold it, without a disk behind it.
  for (int i = 1; i <= MAX_DEPTH; ++i) {
    tree_table[0][i].depth = (uint8_t)i;
    std::snprintf(tree_table[0][i].name, sizeof tree_table[0][i].name, "L%d", i);
  }
  tree_table[0][MAX_DEPTH + 1] = TreeNode{};
  tree_last[0] = MAX_DEPTH;
  tree_build_branches(0);
  ScreenWatch watch("ツリー製作に失敗しました。");
  EXPECT_EQ(make_directory(0, MAX_DEPTH), 0);
  EXPECT_TRUE(watch.seen);
}

TEST_F(MkdirTest, TheFieldAndLabelStayOnTheScreen) {
  const int node = open_deep_tree();
  ASSERT_EQ(tree_depth(1, node), 8);
  tree_show_node(1, node);
  const int y = tree_row[1] + 1;
  headless_key(SCAN_ESC, 0x1B);
  make_directory(1, node);
  EXPECT_EQ(cells(70, y, 10), ":Make Tree");
}

TEST_F(MkdirTest, OnTheLastRowsNothingScrolls) {
  for (int i = 0; i < 30; ++i) make_dir("a/N" + std::to_string(10 + i));
  start({"a", "b"});
  const int h = screen_rows - 3;
  for (int last_row : {h - 1, h}) {
    redraw_screen();
    tree_top[0] = 0;
    tree_row[0] = (uint16_t)last_row;
    const std::string above = row(last_row);
    const std::string at = row(last_row + 1);
    headless_key(SCAN_ESC, 0x1B);
    make_directory(0, cursor(0));
    EXPECT_EQ(row(last_row), above) << last_row;
    // the input line is drawn over the row below; the field is there
    EXPECT_NE(row(last_row + 1), at) << last_row;
    EXPECT_NE(row(last_row + 1).find('['), std::string::npos) << last_row;
  }
}

TEST_F(MkdirTest, TheOtherPaneOnTheSameDriveKeepsItsDirectory) {
  start({"a", "b"});
  press(SCAN_TAB);
  press(SCAN_1);  // both panes on A:
  ASSERT_EQ(pane_drive[1], 0);
  cursor_to(1, "A:\\ZED");
  press(SCAN_TAB);
  cursor_to(0, "A:\\HAS");
  const int before = cursor(1);
  make("AAA");
  ASSERT_TRUE(dos_dir_exists("A:\\HAS\\AAA"));
  EXPECT_EQ(node_path(1, cursor(1)), "A:\\ZED");
  EXPECT_EQ(cursor(1), before + 1);
  EXPECT_EQ(tree_last[1], tree_last[0]);
}

}  // namespace
