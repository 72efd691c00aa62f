// The viewer over real files: folding, drawing, the position display,
// paging through a large file, the hand-off text and refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "dispatch/dispatch_fixture.h"
#include "viewer/viewer.h"

namespace {

// One screen as the viewer left it at a wait: rows as text, and cells.
struct Shot {
  std::vector<std::string> rows;
  std::vector<uint16_t> chars;
  std::vector<uint8_t> attrs;
  uint16_t ch(int x, int y) const { return chars[y * 80 + x]; }
  uint8_t attr(int x, int y) const { return attrs[y * 80 + x]; }
};

std::vector<Shot> shots;
void take_shot() {
  Shot s;
  for (int y = 0; y < screen_rows; ++y) {
    s.rows.push_back(headless_row(y));
    for (int x = 0; x < 80; ++x) {
      s.chars.push_back(headless_char(x, y));
      s.attrs.push_back(headless_attr(x, y));
    }
  }
  shots.push_back(s);
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct Key {
  uint16_t scan, ch, shift;
};
const Key kEsc{SCAN_ESC, 0x1B, 0};
const Key kDown{SCAN_DOWN, 0, 0};
const Key kRollUp{SCAN_ROLL_UP, 0, 0};
const Key kRollDown{SCAN_ROLL_DOWN, 0, 0};
const Key kEnd{SCAN_ROLL_UP, 0, SHIFT_CTRL};
const Key kStart{SCAN_ROLL_DOWN, 0, SHIFT_CTRL};
const Key kSpace{SCAN_SPACE, ' ', 0};

class ViewerTest : public DispatchTest {
 protected:
  void TearDown() override {
    shots.clear();
    DispatchTest::TearDown();
  }

  void write_file(const std::string& rel, const std::string& data) {
    FILE* f = std::fopen((root + "/" + rel).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }

  // The file alone in drive A:, viewed with V from the file window; the
  // keys are typed one per wait and a shot is taken at every wait (so
  // shots[i] is the screen before key i).  ESC is added at the end.
  void view(const std::string& data, std::vector<Key> keys, const char* name = "F.TXT") {
    make_dir("a");
    write_file(std::string("a/") + name, data);
    start({"a", "home"});
    press(SCAN_RETURN, 0x0D);
    ASSERT_EQ(state_block->file_focus, 1);
    keys.push_back(kEsc);
    for (const Key& k : keys) headless_key(k.scan, k.ch, k.shift);
    headless_wait_hook = take_shot;
    press(SCAN_V, 'v');
    headless_wait_hook = nullptr;
  }

  static std::string lines_of(int n, int first = 0) {
    std::string s;
    for (int i = first; i < first + n; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
  }
};

// ---- folding ----------------------------------------------------------------

struct FoldCase {
  const char* what;
  std::string data;
  int tab;
  std::vector<int> lengths;  // display lines, up to the end
};

TEST(ViewerFold, DisplayLinesOfTheFoldingRules) {
  const std::string a80(80, 'a'), a79(79, 'a'), a75(75, 'a');
  const FoldCase cases[] = {
      {"no final line break", "ab\ncd", 8, {3, 2}},
      {"80 characters and CR LF: the line end alone follows", a80 + "\r\n", 8, {80, 2}},
      {"a double-width character at column 79 moves on", a79 + "\x82\xA0" + "b", 8, {79, 3}},
      {"a half-width pair takes one column", a79 + "\x85\x40" + "b", 8, {81, 1}},
      {"TAB at column 75 ends the line", a75 + "\tb\n", 8, {76, 2}},
      {"TAB of 4 at column 75 does not", a75 + "\tb\n", 4, {78}},
      {"CR alone is a control character", "a\rb\n", 8, {4}},
      {"a control character at column 79 moves on", a79 + "\x01", 8, {79, 1}},
      {"a lead byte with a bad trail byte is one byte", a79 + "\x82 ", 8, {79, 2}},
      {"0x1A takes one column", std::string(79, 'a') + "\x1A" + "b\n", 8, {80, 2}},
      {"a line of 81 plain bytes folds", std::string(81, 'x'), 8, {80, 1}},
  };
  for (const FoldCase& c : cases) {
    std::vector<int> got;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(c.data.data());
    uint32_t left = (uint32_t)c.data.size();
    for (int guard = 0; guard < 10; ++guard) {
      int eof = 0;
      const int n = view_fold_line(p, left, 1, c.tab, &eof);
      if (n == 0) break;
      got.push_back(n);
      p += n;
      left -= (uint32_t)n;
      if (eof) break;
    }
    EXPECT_EQ(got, c.lengths) << c.what;
  }
}

// ---- drawing ----------------------------------------------------------------

TEST_F(ViewerTest, RowsShowCaretsMarksHexAndTheEndTitle) {
  std::string data = "a\rb\n";                      // row 0: CR alone
  data += "\x82\xA0\x82 x\n";                       // row 1: あ, bad trail shown as hex
  data += "\xF0 \xF5 \xFD \xFE \xFF\n";             // row 2: non-text bytes
  data += "\x1A\x1C\x7F\x85\x40\n";                 // row 3: EOF mark, arrow, blank, half-width A
  view(data, {});
  ASSERT_FALSE(shots.empty());
  const Shot& s = shots[0];
  EXPECT_EQ(s.rows[0].substr(0, 4), "a^Mb");
  EXPECT_EQ(s.attr(1, 0), ATTR_GREEN);
  EXPECT_EQ(s.attr(2, 0), ATTR_GREEN);
  EXPECT_EQ(s.ch(4, 0), 0x1F);  // the line end
  EXPECT_EQ(s.attr(4, 0), ATTR_YELLOW);
  EXPECT_EQ(s.attr(5, 0), ATTR_WHITE);

  EXPECT_EQ(s.rows[1].substr(0, 3 + 4), "あ82 x");  // あ is three UTF-8 bytes
  EXPECT_EQ(s.attr(2, 1), ATTR_YELLOW);
  EXPECT_EQ(s.attr(3, 1), ATTR_YELLOW);

  EXPECT_EQ(s.rows[2].substr(0, 14), "F0 F5 FD FE FF");
  EXPECT_EQ(s.attr(0, 2), ATTR_YELLOW);
  EXPECT_EQ(s.attr(2, 2), ATTR_WHITE);

  EXPECT_EQ(s.ch(0, 3), 0x1D);
  EXPECT_EQ(s.attr(0, 3), ATTR_YELLOW_REVERSE);
  EXPECT_EQ(s.ch(1, 3), 0x1C);
  EXPECT_EQ(s.attr(1, 3), ATTR_GREEN);
  EXPECT_EQ(s.ch(2, 3), ' ');
  EXPECT_EQ(s.ch(4, 3), 0x1F);  // the half-width character took one column

  // a short file: the title on the bottom row at once
  EXPECT_EQ(s.rows[24].substr(0, 26), " Pim : file Zura system\u2163");
  EXPECT_EQ(s.attr(0, 24), 0x01);
  EXPECT_EQ(s.rows[5], std::string(80, ' '));
}

TEST_F(ViewerTest, ShortFileDoesNotMoveAndLeavesTheMainScreenAsItWas) {
  make_dir("a");
  write_file("a/F.TXT", lines_of(5));
  start({"a", "home"});
  press(SCAN_RETURN, 0x0D);
  std::vector<std::string> before;
  for (int y = 0; y < 25; ++y) before.push_back(row(y));
  for (const Key& k : {kDown, kRollUp, kEsc}) headless_key(k.scan, k.ch, k.shift);
  headless_wait_hook = take_shot;
  press(SCAN_V, 'v');
  headless_wait_hook = nullptr;
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[1].rows, shots[0].rows);
  EXPECT_EQ(shots[2].rows, shots[0].rows);
  EXPECT_EQ(shots[0].rows[0].substr(0, 6), "line 0");
  // all as it was (the clock is drawn again at the next wait)
  EXPECT_EQ(row(0).substr(0, 60), before[0].substr(0, 60));
  for (int y = 1; y < 25; ++y) EXPECT_EQ(row(y), before[y]) << y;
  EXPECT_EQ(state_block->tab_width, 8);
}

TEST_F(ViewerTest, GaugeMovesAtOneHundredLines) {
  for (int n : {99, 100}) {
    view(lines_of(n), {});
    ASSERT_FALSE(shots.empty());
    const Shot& s = shots.back();
    const int x = n < 100 ? 73 : 74;
    EXPECT_EQ(s.ch(x, 23), 0x8E) << n;
    EXPECT_EQ(s.ch(79, 23), 0x88) << n;
    EXPECT_EQ(s.attr(79, 23), ATTR_WHITE_REVERSE) << n;
    if (n == 99) {
      EXPECT_EQ(s.rows[23].substr(0, 7), "line 23");
    }
    TearDown();
    SetUp();
  }
}

TEST_F(ViewerTest, SpaceCyclesThePositionDisplay) {
  view(lines_of(200), {kSpace, kSpace, kSpace});
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_EQ(shots[0].ch(74, 23), 0x8E);             // mode 1: the gauge
  EXPECT_TRUE(ends_with(shots[1].rows[23], " 25/200")) << shots[1].rows[23];  // mode 2: numbers
  EXPECT_EQ(shots[1].attr(79, 23), ATTR_WHITE_REVERSE);
  EXPECT_EQ(shots[2].rows[23].substr(0, 7), "line 23");  // mode 0: the line alone
  EXPECT_TRUE(ends_with(shots[2].rows[23], std::string(72, ' '))) << shots[2].rows[23];
  EXPECT_EQ(shots[3].ch(74, 23), 0x8E);
  EXPECT_EQ(state_block->viewer_mode, 1);
}

TEST_F(ViewerTest, ScrollingLinesAndPagesKeepsRowsInStep) {
  view(lines_of(100), {kDown, kRollUp, kRollDown, kEnd, kStart});
  ASSERT_EQ(shots.size(), 6u);
  EXPECT_EQ(shots[1].rows[0].substr(0, 6), "line 1");
  EXPECT_EQ(shots[1].rows[24].substr(0, 7), "line 25");
  EXPECT_EQ(shots[2].rows[0].substr(0, 7), "line 13");
  EXPECT_EQ(shots[2].rows[22].substr(0, 7), "line 35");
  EXPECT_EQ(shots[3].rows[0].substr(0, 6), "line 1");
  // the end: the last line on row 23, the title below it
  EXPECT_EQ(shots[4].rows[23].substr(0, 7), "line 99");
  EXPECT_EQ(shots[4].rows[24].substr(0, 4), " Pim");
  EXPECT_EQ(shots[4].rows[0].substr(0, 7), "line 76");
  EXPECT_EQ(shots[5].rows[0].substr(0, 7), "line 0\xE2");
}

// A large file pages to both ends through the window; the last row is
// the file's own last line.
TEST_F(ViewerTest, HugeFilePagesToBothEnds) {
  make_dir("a");
  const std::string path = root + "/a/BIG.LOG";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  constexpr int kLines = 3000000;
  std::string block;
  for (int i = 0; i < kLines; ++i) {
    char line[80];
    const int n = std::snprintf(line, sizeof line, "%07d 2026-01-01 12:00:00 service: request handled in %3d ms: all ok\n", i,
                                i % 997);
    block.append(line, (size_t)n);
    if (block.size() > (1 << 20)) {
      std::fwrite(block.data(), 1, block.size(), f);
      block.clear();
    }
  }
  block += "the very last line";
  std::fwrite(block.data(), 1, block.size(), f);
  std::fclose(f);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_GT(st.st_size, 200LL << 20);

  start({"a", "home"});
  press(SCAN_RETURN, 0x0D);
  for (const Key& k : {kEnd, kRollDown, kStart, kRollUp, kEsc}) headless_key(k.scan, k.ch, k.shift);
  headless_wait_hook = take_shot;
  press(SCAN_V, 'v');
  headless_wait_hook = nullptr;
  ASSERT_EQ(shots.size(), 5u);
  EXPECT_EQ(shots[0].rows[0].substr(0, 8), "0000000 ");
  EXPECT_EQ(shots[1].rows[23].substr(0, 18), "the very last line");
  EXPECT_EQ(shots[1].rows[22].substr(0, 8), "2999999 ");
  EXPECT_EQ(shots[1].rows[24].substr(0, 4), " Pim");
  EXPECT_EQ(shots[2].rows[0].substr(0, 8), "2999965 ");  // half a page back
  EXPECT_EQ(shots[3].rows[0].substr(0, 8), "0000000 ");
  EXPECT_EQ(shots[4].rows[0].substr(0, 8), "0000012 ");
}

TEST_F(ViewerTest, ShiftReturnHandsTheMiddleLineToTheEditorQuoted) {
  make_dir("a");
  write_file("a/it's $(x).txt", lines_of(300));
  start({"a", "home"});
  setenv("COMSPEC", "/bin/sh", 1);
  // vz stands for the editor: a stand-in on the PATH records its words.
  const std::string bin = root + "/bin";
  make_dir("bin");
  write_file("bin/vz", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$ARGS_OUT\"\n");
  chmod((bin + "/vz").c_str(), 0700);
  setenv("ARGS_OUT", (root + "/args").c_str(), 1);
  const std::string old_path = getenv("PATH");
  setenv("PATH", (bin + ":" + old_path).c_str(), 1);
  press(SCAN_RETURN, 0x0D);
  headless_key(SCAN_ROLL_UP, 0, 0);
  headless_key(SCAN_RETURN, 0x0D, SHIFT_SHIFT);
  press(SCAN_V, 'v');
  setenv("PATH", old_path.c_str(), 1);
  unsetenv("COMSPEC");
  // top 12 after half a page, plus half the rows
  std::ifstream in(root + "/args");
  const std::string args((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(args, "[" + root + "/a/it's $(x).txt]\n[-24]\n");
  EXPECT_EQ(state_block->tab_width, 8);
}

TEST(ViewerSetting, T4ListsExtensionsAfterDots) {
  char entry[80] = {0};
  std::snprintf(entry, sizeof entry, "T4 \".C.h.CPP\"\r\n");
  EXPECT_EQ(view_setting_lists(entry, "C"), 1);
  EXPECT_EQ(view_setting_lists(entry, "H"), 1);
  EXPECT_EQ(view_setting_lists(entry, "CPP"), 1);
  EXPECT_EQ(view_setting_lists(entry, "CP"), 0);
  EXPECT_EQ(view_setting_lists(entry, ""), 0);
  std::snprintf(entry, sizeof entry, "T4 .C\r\n");  // no quoted text
  EXPECT_EQ(view_setting_lists(entry, "C"), 0);
}

TEST_F(ViewerTest, T4TakesEffectWhereverItsLineStands) {
  // The settings of a file without "*S" start at the table's first line.
  const struct { const char* what; const char* def; int column; } cases[] = {
      {"the table's first line", "QVEL.DEF\nT4 \".TXT\"\n*F\n", 4},
      {"in the settings section", "QVEL.DEF\n*S\nBe1\nT4 \".TXT\"\n", 4},
      {"not listed", "QVEL.DEF\nT4 \".DOC\"\n", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    write_file("home/QVEL.DEF", c.def);
    make_dir("a");
    write_file("a/F.TXT", "a\tb\r\n");
    start({"a", "home"});
    std::strcpy(program_dir, "B:\\");  // the home directory
    ASSERT_EQ(load_definitions(), 1);
    press(SCAN_RETURN, 0x0D);
    headless_key(SCAN_ESC, 0x1B);
    headless_wait_hook = take_shot;
    press(SCAN_V, 'v');
    headless_wait_hook = nullptr;
    ASSERT_FALSE(shots.empty());
    EXPECT_EQ(shots[0].rows[0].find('b'), (size_t)c.column) << shots[0].rows[0];
    shots.clear();
  }
}

TEST_F(ViewerTest, FifoIsRefusedAtOnce) {
  make_dir("a");
  ASSERT_EQ(mkfifo((root + "/a/PIPE").c_str(), 0600), 0);
  start({"a", "home"});
  press(SCAN_RETURN, 0x0D);
  ASSERT_EQ(state_block->file_focus, 1);
  ScreenWatch watch("オープン失敗！T^T");
  headless_key(SCAN_RETURN, 0x0D);  // the box's OK
  press(SCAN_V, 'v');
  EXPECT_TRUE(watch.seen);
  EXPECT_EQ(headless_keys_pending(), 0);
}

TEST_F(ViewerTest, EmptyFileDoesNotOpen) {
  view("", {});
  EXPECT_TRUE(shots.empty());
  EXPECT_EQ(headless_keys_pending(), 1);  // the ESC was never read
}

}  // namespace
