// The terminal backend for real: the demo program in a tmux pane.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "e2e/tmux.h"

namespace {

// "hh:mm:ss" with a blank for a leading zero of the hour.
bool has_clock(const std::string& line) {
  for (size_t i = 0; i + 8 <= line.size(); i++) {
    const char* p = line.c_str() + i;
    auto d = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    if ((p[0] == ' ' || d(p[0])) && d(p[1]) && p[2] == ':' && d(p[3]) && d(p[4]) && p[5] == ':' && d(p[6]) &&
        d(p[7]))
      return true;
  }
  return false;
}

const std::string kDemo = std::string(QVL_BIN_DIR) + "/qvl_demo_screen";

// After the program, the pane's shell reports the terminal mode it got back.
const std::string kThenStty =
    "; echo \"rc=$?\"; stty -a | tr ' ' '\\n' | grep -E '^-?(icanon|ixon|isig|echo)$' | sort | tr '\\n' ' '; echo; sleep 30";
const char kCooked[] = "echo icanon isig ixon";

TEST(ConsoleE2E, DrawsDecodesKeysAndGivesTheTerminalBack) {
  Tmux t;
  ASSERT_TRUE(t.start(kDemo + kThenStty));
  ASSERT_TRUE(t.wait_for("Qvel 画面テスト")) << t.screen();
  EXPECT_EQ(t.line(0).substr(0, 3), "┌");
  EXPECT_NE(t.screen().find("┏━━"), std::string::npos) << t.screen();
  EXPECT_NE(t.screen().find("╭──"), std::string::npos);
  EXPECT_NE(t.screen().find("太枠 ｶﾀｶﾅ φ ･ ①"), std::string::npos) << t.screen();  // narrow glyphs keep two cells
  EXPECT_NE(t.screen().find("█▏▎▍▌▋▊▉█"), std::string::npos) << t.screen();
  EXPECT_TRUE(has_clock(t.line(0))) << t.line(0);

  struct Case { const char* keys; bool literal; const char* shown; };
  const Case cases[] = {
      {"a", true, "scan=1D char=61 shift=00"},
      {"Up", false, "scan=3A char=00 shift=00"},
      {"PageDown", false, "scan=36 char=00 shift=00"},
      {"F1", false, "scan=62 char=00 shift=00"},
      {"C-s", false, "scan=3B char=00 shift=00"},   // through the CTRL diamond: no flow control
      {"C-c", false, "scan=3D char=00 shift=01"},   // and no signal
      {"Q", true, "scan=10 char=51 shift=01"},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(c.literal ? t.type(c.keys, c.shown) : t.press(c.keys, c.shown)) << c.keys << "\n" << t.why();

  // main screen away: console text straight to the terminal
  ASSERT_TRUE(t.type("x", "console text yellow 漢字")) << t.why();
  EXPECT_EQ(t.screen().find("Qvel 画面テスト"), std::string::npos);
  ASSERT_TRUE(t.type("z", "Qvel 画面テスト")) << t.why();  // back: the whole screen again
  EXPECT_EQ(t.screen().find("console text"), std::string::npos);

  // a lone ESC is known without a second key
  ASSERT_TRUE(t.press("Escape", "rc=0")) << t.why();
  EXPECT_TRUE(t.wait_for(kCooked)) << t.screen();
}

TEST(ConsoleE2E, TooSmallTerminalGetsAMessage) {
  Tmux t(70, 25);
  ASSERT_TRUE(t.start(kDemo + kThenStty));
  ASSERT_TRUE(t.wait_for("rc=2")) << t.screen();
  EXPECT_NE(t.screen().find("80"), std::string::npos);
}

TEST(ConsoleE2E, ResizeBelowEightyColumnsAndBack) {
  Tmux t;
  ASSERT_TRUE(t.start(kDemo + kThenStty));
  ASSERT_TRUE(t.wait_for("Qvel 画面テスト")) << t.screen();
  t.resize(70, 25);
  ASSERT_TRUE(t.wait_for("Terminal too small (70x25)", 4000)) << t.screen();
  t.resize(80, 25);
  ASSERT_TRUE(t.wait_for("Qvel 画面テスト", 4000)) << t.screen();
  EXPECT_EQ(t.screen().find("too small"), std::string::npos);
  EXPECT_TRUE(t.press("Escape", "rc=0")) << t.why();
}

TEST(ConsoleE2E, TerminalRestoredAfterSigterm) {
  Tmux t;
  // The inner shell becomes the demo, which its own background child ends.
  ASSERT_TRUE(t.start("sh -c '(sleep 1; kill -TERM $$) & exec " + kDemo + "'" + kThenStty));
  ASSERT_TRUE(t.wait_for("Qvel")) << t.screen();
  ASSERT_TRUE(t.wait_for("rc=143", 8000)) << t.screen();
  EXPECT_TRUE(t.wait_for(kCooked)) << t.screen();
}

// The screen with its colours, the clock and the line of the last key
// taken out: what must be the same however the screen was drawn.
std::string steady_screen(Tmux& t) {
  std::string s = t.screen_with_colours(), out;
  size_t start = 0;
  while (start < s.size()) {
    size_t end = s.find('\n', start);
    if (end == std::string::npos) end = s.size();
    std::string line = s.substr(start, end - start);
    if (line.find("scan=") != std::string::npos) line.clear();
    for (size_t i = 0; i + 8 <= line.size(); i++) {
      std::string c = line.substr(i, 8);
      if (has_clock(c)) line.replace(i, 8, "hh:mm:ss");
    }
    out += line + "\n";
    start = end + 1;
  }
  return out;
}

// The first frame is written by the console itself, later whole screens
// by curses: the terminal must end up with the same picture either way,
// whatever terminal description curses works from.
TEST(ConsoleE2E, FirstFrameIsThePictureCursesDraws) {
  for (const char* term : {"xterm-256color", "screen", "tmux-256color"}) {
    Tmux t;
    ASSERT_TRUE(t.start(std::string("TERM=") + term + " " + kDemo + kThenStty));
    ASSERT_TRUE(t.wait_for("keys: ESC end")) << term << "\n" << t.screen();
    // The frame goes out top to bottom: its bottom border's corner is the
    // last of it the pane takes in.
    ASSERT_TRUE(t.wait_line(24, "┘")) << term << "\n" << t.why();
    const std::string first = steady_screen(t);
    ASSERT_TRUE(t.type("x", "console text")) << term << "\n" << t.why();
    ASSERT_TRUE(t.type("z", "Qvel 画面テスト")) << term << "\n" << t.why();  // a whole screen through curses
    EXPECT_TRUE(t.wait_until([&] { return steady_screen(t) == first; }, 4000))
        << term << "\nfirst frame:\n" << first << "\nthen:\n" << steady_screen(t);
    ASSERT_TRUE(t.press("Escape", "rc=0")) << t.why();
  }
}

}  // namespace
