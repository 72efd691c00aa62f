// The directory jump: which lines of the J section the menu offers, and
// where a chosen entry takes the active pane.
#include "utilities_fixture.h"

namespace {

class JumpTest : public UtilitiesTest {
 protected:
  void SetUp() override {
    UtilitiesTest::SetUp();
    make_dir("a/DOCS/SUB", 3);
    make_dir("a/SRC", 1);
    make_dir("a/ZED");
    make_dir("b/BDIR/INNER", 2);
  }
  // The entry of the menu letter chosen, or ESC when letter is 0.
  static void jump(char letter) {
    if (letter) headless_key(0, (uint16_t)letter);
    else headless_key(SCAN_ESC, 0x1B);
    press(SCAN_NFER);
  }
};

TEST_F(JumpTest, TheMenuOffersTheLetterLinesOfTheSection) {
  start({"a", "b"});
  set_definitions({
      "*S", "TW2", "d \"A:\\OUTSIDE\" \"before the section\"",
      "*J",
      "d \"A:\\DOCS\" \"documents\"",
      "1 \"A:\\SRC\" \"a digit\"",
      " x \"A:\\SRC\" \"a blank\"",
      ";x \"A:\\SRC\" \"a comment\"",
      "s \"a:\\src\"",
      "*M",
      "m \"dir\" \"after the section\"",
  });
  FirstWait w;
  jump(0);
  EXPECT_TRUE(w.has(" directory jump ")) << w.rows[4];
  EXPECT_TRUE(w.has("d documents"));
  EXPECT_TRUE(w.has("s a:\\src")) << "without a label: the path";
  for (const char* left_out : {"a digit", "a blank", "a comment", "before the section", "after the section"})
    EXPECT_FALSE(w.has(left_out)) << left_out;
  // ESC changes nothing; the key counts as consumed.
  EXPECT_EQ(node_path(0, cursor(0)), "A:\\");
  EXPECT_EQ(key_scan, SCAN_NFER);
}

TEST_F(JumpTest, AChosenEntryTakesThePaneThere) {
  start({"a", "b"});
  set_definitions({
      "*J",
      "s \"a:\\docs\\sub\" \"lower case\"",
      "u \"A:\\SRC\\\"",
      "b \"B:\\BDIR\\INNER\" \"another drive\"",
      "n \"A:\\NOPE\" \"not in the tree\"",
  });
  const struct {
    char letter;
    int drive;
    const char* path;
    int files;
  } cases[] = {
      {'s', 0, "A:\\DOCS\\SUB", 3},
      {'u', 0, "A:\\SRC", 1},  // a backslash after the directory
      {'b', 1, "B:\\BDIR\\INNER", 2},
      {'n', 0, "A:\\", 0},     // back from B:; not in the tree: the root
  };
  for (const auto& c : cases) {
    jump(c.letter);
    EXPECT_EQ(pane_drive[0], c.drive) << c.letter;
    EXPECT_EQ(node_path(0, cursor(0)), c.path) << c.letter;
    EXPECT_EQ(file_count[0], c.files) << c.letter;
    EXPECT_EQ(key_scan, SCAN_NFER);
  }
}

TEST_F(JumpTest, AnEntryOnThePanesOwnDriveDoesNotReloadTheTree) {
  start({"a", "b"});
  set_definitions({"*J", "d \"A:\\DOCS\\SUB\""});
  // The other pane elsewhere, so that a reload could not take its tree.
  press(SCAN_TAB);
  press(SCAN_1 + 1);  // B:
  press(SCAN_TAB);
  ASSERT_EQ(pane_drive[1], 1);
  // A directory the tree does not know yet: a reload would find it.
  make_dir("a/ZED/NEWKID");
  const int last = tree_last[0];
  jump('d');
  EXPECT_EQ(node_path(0, cursor(0)), "A:\\DOCS\\SUB");
  EXPECT_EQ(tree_last[0], last);
  EXPECT_EQ(node_of(0, "A:\\ZED\\NEWKID"), 0);
}

TEST_F(JumpTest, ADriveBeyondTheLastIsRefused) {
  start({"a", "b"});
  set_definitions({"*J", "z \"Z:\\X\"", "e \"\""});
  cursor_to(0, "A:\\SRC");
  for (char letter : {'z', 'e'}) {
    ScreenWatch watch("ドライブがありません。");
    jump(letter);
    EXPECT_TRUE(watch.seen) << letter;
    EXPECT_EQ(pane_drive[0], 0);
    EXPECT_EQ(node_path(0, cursor(0)), "A:\\SRC");
  }
}

TEST_F(JumpTest, OnlyTheItemsThatFitAreOfferedAndNoneWhenThereIsNoSection) {
  start({"a", "b"});
  std::vector<std::string> lines{"*J"};
  for (int i = 0; i < 199; ++i) lines.push_back("x \"A:\\DOCS\" \"item " + std::to_string(i + 1) + "\"");
  set_definitions(lines);
  {
    FirstWait w;
    jump(0);
    const int shown = screen_rows - 6;  // rows 5 .. below the menu's top on row 4
    EXPECT_TRUE(w.has("item " + std::to_string(shown) + " "));
    EXPECT_FALSE(w.has("item " + std::to_string(shown + 1) + " "));
  }
  // The last matching letter that is shown wins.
  jump('x');
  EXPECT_EQ(node_path(0, cursor(0)), "A:\\DOCS");

  set_definitions({"*S", "TW2"});
  FirstWait none;
  press(SCAN_NFER);
  EXPECT_FALSE(none.taken && FirstWait::has(" directory jump "));
  EXPECT_EQ(key_scan, SCAN_NFER);
  EXPECT_EQ(jump_section(), 0);
}

TEST(JumpQuotedText, TheQuotedTextsOfALine) {
  char line[80] = {};
  const char text[] = "a CW \"A:\\DIR\" \"label\"\r\n";
  std::memcpy(line, text, sizeof text - 1);
  char out[80];
  ASSERT_EQ(jump_quoted_text(line, 0, out, sizeof out), 1);
  EXPECT_STREQ(out, "A:\\DIR");
  ASSERT_EQ(jump_quoted_text(line, 1, out, sizeof out), 1);
  EXPECT_STREQ(out, "label");
  // No closing quote: to the end of the line, not its CR LF.
  std::memset(line, 0, sizeof line);
  std::memcpy(line, "a \"A:\\OPEN\r\n", 12);
  ASSERT_EQ(jump_quoted_text(line, 0, out, sizeof out), 1);
  EXPECT_STREQ(out, "A:\\OPEN");
  EXPECT_EQ(jump_quoted_text(line, 1, out, sizeof out), 0);
  // A line of 80 bytes without a terminator stays inside its 80 bytes.
  char full[160];
  std::memset(full, 'x', sizeof full);
  full[2] = '"';
  ASSERT_EQ(jump_quoted_text(full, 0, out, sizeof out), 1);
  EXPECT_EQ(std::strlen(out), 77u);
  // Cut to the room on a character boundary.
  std::memset(line, 0, sizeof line);
  std::memcpy(line, "a \"AB\x93\xfa\"", 8);
  char small[4];
  ASSERT_EQ(jump_quoted_text(line, 0, small, sizeof small), 1);
  EXPECT_STREQ(small, "AB");
}

}  // namespace
