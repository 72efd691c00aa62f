// The tree window as a user meets it: the branch glyphs, the counter,
// moving with five rows of margin and one-row scrolls, W writing QVEL.DIR
// and a second start that takes the tree from it instead of the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/qvl_session.h"

namespace fs = std::filesystem;

namespace {

class TreeWindowE2E : public ::testing::Test {
 protected:
  QvlWorkDir w{"tree-e2e"};

  void SetUp() override {
    w.mkdirs({"fix/DOCS", "fix/SRC/APP", "fix/SRC/LIB/DEEP"});
    // ZZZ holds 30 directories: 37 records in all, longer than the window.
    for (int i = 1; i <= 30; ++i) fs::create_directories(w.path("fix/ZZZ/D" + std::to_string(i)));
    w.touch("fix/README.TXT");
  }

  std::string command() const {
    // Without EMS: the second start must not bring back the first one's
    // cursor, only the tree from QVEL.DIR.
    return w.command("fix", "A=" + w.path("fix"), "TERM=xterm-256color QVEL_EMS_PAGES=0");
  }

  // The notice of a start without EMS, then the main screen.
  static void start(Tmux& t, const std::string& cmd) {
    ASSERT_TRUE(t.start(cmd));
    ASSERT_TRUE(t.wait_for("DEEP")) << t.screen();
    ASSERT_TRUE(t.wait_for("了解")) << t.screen();
    ASSERT_TRUE(t.press("Enter", gone("了解"))) << t.why();
  }
  // Row 1 of the left tree window: the node at tree_top.
  static std::string first_row(Tmux& t) { return t.line(1).substr(0, 3 * 20); }
  // The tree's records in order (names in alphabetical order: D1, D10 …).
  static std::string record(int i) {
    static const std::vector<std::string> records = [] {
      std::vector<std::string> r = {"\\", "DOCS", "SRC", "APP", "LIB", "DEEP", "ZZZ"}, d;
      for (int n = 1; n <= 30; ++n) d.push_back("D" + std::to_string(n));
      std::sort(d.begin(), d.end());
      r.insert(r.end(), d.begin(), d.end());
      return r;
    }();
    return records[i];
  }
  // What one cursor step must show: the cursor bar on screen row `row`
  // over record `at`, and record `top` on the window's first row.
  static Change tree_at(int row, int at, int top) {
    const std::string name = record(at), first = record(top);
    return {"cursor on " + name + " at row " + std::to_string(row) + ", " + first + " on top",
            [=](Tmux& t) {
              // the left tree window's 20 columns (ASCII names, narrow frames)
              std::string bar = t.highlight(row);
              size_t cut = 0;
              for (int column = 0; cut < bar.size() && column < 20; ++column)
                do ++cut; while (cut < bar.size() && (static_cast<unsigned char>(bar[cut]) & 0xC0) == 0x80);
              bar.erase(cut);
              bar.erase(bar.find_last_not_of(' ') + 1);
              return bar.size() >= name.size() && bar.compare(bar.size() - name.size(), name.size(), name) == 0 &&
                     first_row(t).find(first) != std::string::npos;
            }};
  }
};

}  // namespace

TEST_F(TreeWindowE2E, GlyphsCounterMarginsScrollingAndQvelDir) {
  {
    Tmux t;
    start(t, command());
    const std::string s = t.screen();
    EXPECT_NE(s.find("├─DOCS"), std::string::npos) << s;
    EXPECT_NE(s.find("│ ├─APP"), std::string::npos) << s;
    EXPECT_NE(s.find("│ └─LIB"), std::string::npos) << s;
    EXPECT_NE(s.find("│   └─DEEP"), std::string::npos) << s;
    EXPECT_NE(s.find("└─ZZZ"), std::string::npos) << s;
    EXPECT_NE(s.find("  ├─D1 "), std::string::npos) << s;
    EXPECT_NE(t.line(24).find("Tree 37"), std::string::npos) << t.line(24);

    // Down: the cursor walks to row 17 (five rows above the bottom of the
    // 22-row window) before the tree scrolls, one row per step.
    int at = 0, top = 0;
    for (int i = 0; i < 16; ++i) {
      ++at;
      ASSERT_TRUE(t.press("Down", tree_at(at - top + 1, at, top))) << t.why();
    }
    EXPECT_NE(first_row(t).find("\\"), std::string::npos) << t.screen();
    ASSERT_TRUE(t.press("Down", tree_at(17, ++at, ++top))) << t.why();
    EXPECT_NE(first_row(t).find("├─DOCS"), std::string::npos) << t.screen();
    ASSERT_TRUE(t.press("Down", tree_at(17, ++at, ++top))) << t.why();
    EXPECT_NE(first_row(t).find("├─SRC"), std::string::npos) << t.screen();
    // Up: the cursor climbs to row 6 before the tree scrolls back.
    for (int i = 0; i < 11; ++i) {
      --at;
      ASSERT_TRUE(t.press("Up", tree_at(at - top + 1, at, top))) << t.why();
    }
    EXPECT_NE(first_row(t).find("├─SRC"), std::string::npos) << t.screen();
    ASSERT_TRUE(t.press("Up", tree_at(6, --at, --top))) << t.why();
    EXPECT_NE(first_row(t).find("├─DOCS"), std::string::npos) << t.screen();

    ASSERT_TRUE(t.type("w", notice("qvel.dirを書き込みました。"))) << t.why();
    ASSERT_TRUE(t.press("Enter", gone("qvel.dirを書き込みました。"))) << t.why();
    quit_with_y(t);
  }
  std::ifstream f(w.path("fix/QVEL.DIR"), std::ios::binary);
  const std::string dir((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(dir.rfind("\\\r\n+DOCS\r\n+SRC\r\n:+APP\r\n:=LIB\r\n: =DEEP\r\n=ZZZ\r\n", 0), 0u) << dir;
  EXPECT_EQ(dir.back(), '\x1a');

  // A directory made while qvl was away, below a level the start does not
  // read: the second start trusts QVEL.DIR, and the new directory shows
  // only once the cursor reaches its parent.
  fs::create_directories(w.path("fix/SRC/APP/NEWSUB"));
  {
    Tmux t;
    start(t, command());
    EXPECT_EQ(t.screen().find("NEWSUB"), std::string::npos) << t.screen();
    for (int at = 1; at <= 3; ++at) ASSERT_TRUE(t.press("Down", tree_at(at + 1, at, 0))) << t.why();
    EXPECT_TRUE(t.wait_for("NEWSUB")) << t.screen();
    EXPECT_NE(t.line(24).find("Tree 38"), std::string::npos) << t.line(24);
    quit_with_y(t);
  }
  std::ifstream g(w.path("fix/QVEL.DIR"), std::ios::binary);
  const std::string again((std::istreambuf_iterator<char>(g)), std::istreambuf_iterator<char>());
  EXPECT_NE(again.find(":+APP\r\n::=NEWSUB\r\n:=LIB\r\n"), std::string::npos) << again;
}
