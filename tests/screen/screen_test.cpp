// The screen layer's rules on the headless console: halves, bad pairs,
// highlighted digits, kanji-ROM advance, clipping, rectangles, the key
// waits with their flags, the CTRL diamond, the clock and the beeper.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/headless.h"
#include "platform/sjis.h"
#include "screen/screen.h"

namespace {

// Calls the screen layer directly and reads the result back from the headless console's cells, key
// variables, clock and bell count. The fixture gives each test a blank screen of 25 rows, and time
// moves only as the headless clock is advanced or waited on. Cells are checked by their stored
// code, or as text through row(), which returns UTF-8. Offsets into that text are bytes, so they
// equal columns only as long as what stands before them is single-byte.
class Screen : public ::testing::Test {
 protected:
  // screen_measure takes its row count from the console, so it has to follow headless_reset. The
  // beeper and the clock are set here because tests leave them changed, for instance with
  // beep_enabled at 0.
  void SetUp() override {
    headless_reset(25);
    screen_measure();
    reset_attr();
    beep_enabled = 1;
    clock_invalidate();
  }
  static std::string row(int y) { return headless_row(y); }
};

TEST_F(Screen, OverwritingAHalfBlanksTheOtherHalf) {
  put_text(10, 0, SJ("漢"));
  put_cell(11, 0, 'x');  // over the right half
  EXPECT_EQ(headless_char(10, 0), ' ');
  EXPECT_EQ(headless_char(11, 0), 'x');
  put_text(20, 0, SJ("漢"));
  put_cell(20, 0, 'y');  // over the left half
  EXPECT_EQ(headless_char(21, 0), ' ');
  put_text(30, 0, SJ("漢字"));
  // This covers columns 31 and 32, the right half of the first character and the left half of the
  // second. Columns 30 and 33 would keep orphaned halves unless they are blanked.
  put_text(31, 0, SJ("字"));  // straddles both: no half of either survives
  EXPECT_EQ(headless_char(30, 0), ' ');
  EXPECT_EQ(headless_char(33, 0), ' ');
  EXPECT_EQ(row(0).substr(30, 5), " 字 ");
}

// A stored cell has the second JIS byte on top and the first byte less 0x20 below; the right half
// adds 0x80. So 0x3441 becomes 0x4114 and 0x4194. The line character 0x8644 is JIS 0x2B25, stored
// as 0x250B, and takes a single cell.
TEST_F(Screen, StoredFormOfDoubleWidthAndKanjiRom) {
  put_text(0, 1, SJ("漢"));  // JIS 0x3441
  EXPECT_EQ(headless_char(0, 1), 0x4114);
  EXPECT_EQ(headless_char(1, 1), 0x4194);
  put_text(0, 2, "\x86\x44\x86\x44X");  // thick lines advance one column each
  EXPECT_EQ(headless_char(0, 2), 0x250B);
  EXPECT_EQ(headless_char(2, 2), 'X');
  EXPECT_EQ(row(2).substr(0, 7), "━━X");
}

TEST_F(Screen, BadPairsAndHighlightedDigits) {
  current_attr = ATTR_CYAN;
  // A blank can't be a trail byte, so the lead byte is shown alone in red and the blank is then
  // drawn as a character of its own. Taking both as a pair would swallow it.
  put_text(0, 0, "a\x83 b");  // lead byte with an invalid trail
  EXPECT_EQ(headless_char(1, 0), 0x83);
  EXPECT_EQ(headless_attr(1, 0), ATTR_RED);
  EXPECT_EQ(headless_char(2, 0), ' ');
  EXPECT_EQ(headless_attr(2, 0), ATTR_CYAN);
  EXPECT_EQ(headless_char(3, 0), 'b');
  // The byte after this lead byte is the string's terminator; reading it as a trail would run past
  // the end.
  put_text(0, 1, "ab\x83");  // a text ending in a lead byte stops there
  EXPECT_EQ(headless_char(2, 1), ' ');
  // Bytes 1 to 9 are drawn as the digits '1' to '9' in the highlight colour, whatever current_attr
  // is. 0x0A lies just outside that range and is drawn as it is.
  put_text(0, 2, "\x01\x05\x09\x0a");
  const char digits[] = "159";
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(headless_char(i, 2), digits[i]);
    EXPECT_EQ(headless_attr(i, 2), ATTR_YELLOW_REVERSE);
  }
  EXPECT_EQ(headless_char(3, 2), 0x0A);
  EXPECT_EQ(headless_attr(3, 2), ATTR_CYAN);
  EXPECT_EQ(current_attr, ATTR_CYAN);
}

TEST_F(Screen, WritesOutsideTheScreenAreClipped) {
  // Only the first character fits, in columns 78 and 79.
  put_text(78, 0, SJ("あいう"));
  EXPECT_EQ(headless_char(78, 0), 0x2204);
  EXPECT_EQ(headless_char(79, 0), 0x2284);
  EXPECT_EQ(headless_char(0, 1), ' ');  // nothing wraps into the next row
  put_cell(-1, 0, 'x');
  put_cell(80, 0, 'x');
  put_cell(0, -1, 'x');
  put_cell(0, 25, 'x');
  // The span would reach column 94. Without clipping, column 80 of row 3 would be column 0 of row
  // 4 in a buffer of consecutive rows.
  fill_row(75, 3, 20, '*');
  EXPECT_EQ(headless_char(79, 3), '*');
  EXPECT_EQ(headless_char(0, 4), ' ');
  // The box is cut, not shrunk: column 79 shows the horizontal line and row 24 the vertical one,
  // with no corner moved in to the edge.
  draw_box(70, 20, 90, 30, BOX_CLEAR);
  EXPECT_EQ(headless_char(70, 20), FRAME_TL);
  EXPECT_EQ(headless_char(79, 20), FRAME_H);
  EXPECT_EQ(headless_char(70, 24), FRAME_V);
  EXPECT_EQ(text_chars[25 * 80 + 70], ' ');  // below the screen rows
}

TEST_F(Screen, BoxStyles) {
  draw_box(0, 0, 3, 2, 0);
  // The two flags together select the rounded frame, not a thick one with round corners.
  draw_box(4, 0, 7, 2, BOX_ROUND | BOX_THICK);
  draw_box(8, 0, 11, 2, BOX_THICK);
  // Lengths are in UTF-8 bytes: twelve line characters of three bytes make 36. The middle row has
  // six of them and six blanks, 24 in all.
  EXPECT_EQ(row(0).substr(0, 36), "┌──┐╭──╮┏━━┓");
  EXPECT_EQ(row(1).substr(0, 24), "│  ││  │┃  ┃");
  EXPECT_EQ(row(2).substr(0, 36), "└──┘╰──╯┗━━┛");
  put_text(1, 1, "ab");
  draw_box(0, 0, 3, 2, BOX_CLEAR);
  EXPECT_EQ(headless_char(1, 1), ' ');
  put_text(1, 1, "ab");
  clear_box_inside(0, 0, 3, 2);
  EXPECT_EQ(headless_char(2, 1), ' ');
}

// For 0x889F, the lead byte is 7 past 0x81, and the trail from 0x9F up selects the second row of
// the pair: 0x21 + 2 x 7 + 1 = 0x30, with 0x21 as the second byte. The zeros are for codes that
// have no JIS form here: leads 0xF0 and 0x7F, trails 0x20 and 0x7F.
TEST_F(Screen, SjisToJis) {
  struct Case { uint16_t sjis, jis; };
  const Case cases[] = {{0x8140, 0x2121}, {0x889F, 0x3021}, {0x829F, 0x2421}, {0x8ABF, 0x3441},
                        {0x8644, 0x2B25}, {0xEAA4, 0x7426}, {0xF040, 0}, {0x8120, 0}, {0x7F40, 0},
                        {0x817F, 0}};
  for (const Case& c : cases) EXPECT_EQ(sjis_to_jis(c.sjis), c.jis) << std::hex << c.sjis;
}

TEST_F(Screen, RectanglesOutsideTheScreenAreRefused) {
  uint8_t buf[4 * 80 * 3];
  memset(buf, 0xAB, sizeof buf);
  // In order: left of the screen, one column too wide, one row too low, above the top, and a right
  // edge before the left one.
  const int bad[][4] = {{-1, 0, 5, 0}, {70, 0, 80, 0}, {0, 23, 5, 25}, {0, -1, 0, 0}, {5, 0, 4, 0}};
  for (const auto& r : bad) {
    EXPECT_EQ(save_rect(r[0], r[1], r[2], r[3], buf), 0);
    EXPECT_EQ(restore_rect(r[0], r[1], r[2], r[3], buf), 0);
  }
  // A refused save must not have started writing to the caller's buffer.
  EXPECT_EQ(buf[0], 0xAB);
  put_text(0, 24, "bottom");
  ASSERT_EQ(save_rect(0, 22, 79, 24, buf), 1);
  // The row is wiped in between, so the text can only come back from the buffer.
  clear_span(0, 24, 80);
  ASSERT_EQ(restore_rect(0, 22, 79, 24, buf), 1);
  EXPECT_EQ(row(24).substr(0, 6), "bottom");
}

// The key sent with its flags, through wait_key or poll_key, and the scan code, character and
// modifiers that should be left in the key variables.
struct KeyCase { const char* name; int flags; bool wait; uint16_t scan, ch, shift; uint16_t want_scan, want_char, want_shift; };

// BS and Q turn into ESC with flags 0 or KEY_CLOCK, but stay as they are with 3 or KEY_RAW. The
// diamond keys lose their character and the CTRL modifier; R and C move like E and X but report
// SHIFT. CTRL+V isn't part of it and passes unchanged.
TEST_F(Screen, BsAndQAsEscAndTheCtrlDiamond) {
  const KeyCase cases[] = {
      {"wait 0 BS", 0, true, SCAN_BS, 0x08, 0, SCAN_ESC, 0x1B, 0},
      {"wait 0 Q", 0, true, SCAN_Q, 'q', 0, SCAN_ESC, 0x1B, 0},
      {"wait 3 BS", 3, true, SCAN_BS, 0x08, 0, SCAN_BS, 0x08, 0},
      {"wait 3 Q", 3, true, SCAN_Q, 'q', 0, SCAN_Q, 'q', 0},
      {"wait raw Q", KEY_RAW, true, SCAN_Q, 'q', 0, SCAN_Q, 'q', 0},
      {"poll 0 BS", 0, false, SCAN_BS, 0x08, 0, SCAN_ESC, 0x1B, 0},
      {"poll clock Q", KEY_CLOCK, false, SCAN_Q, 'q', 0, SCAN_ESC, 0x1B, 0},
      {"poll raw BS", KEY_RAW, false, SCAN_BS, 0x08, 0, SCAN_BS, 0x08, 0},
      {"ctrl W", 3, true, SCAN_W, 0x17, SHIFT_CTRL, SCAN_ROLL_DOWN, 0, 0},
      {"ctrl E", 3, true, SCAN_E, 0x05, SHIFT_CTRL, SCAN_UP, 0, 0},
      {"ctrl R", 3, true, SCAN_R, 0x12, SHIFT_CTRL, SCAN_UP, 0, SHIFT_SHIFT},
      {"ctrl S", 3, true, SCAN_S, 0x13, SHIFT_CTRL, SCAN_LEFT, 0, 0},
      {"ctrl D", 3, true, SCAN_D, 0x04, SHIFT_CTRL, SCAN_RIGHT, 0, 0},
      {"ctrl Z", 3, true, SCAN_Z, 0x1A, SHIFT_CTRL, SCAN_ROLL_UP, 0, 0},
      {"ctrl X", 3, true, SCAN_X, 0x18, SHIFT_CTRL, SCAN_DOWN, 0, 0},
      {"ctrl C", 3, false, SCAN_C, 0x03, SHIFT_CTRL, SCAN_DOWN, 0, SHIFT_SHIFT},
      {"ctrl V", 3, true, SCAN_V, 0x16, SHIFT_CTRL, SCAN_V, 0x16, SHIFT_CTRL},
      {"ctrl Q is ESC", 0, true, SCAN_Q, 0x11, SHIFT_CTRL, SCAN_ESC, 0x1B, SHIFT_CTRL},
  };
  for (const KeyCase& c : cases) {
    headless_reset(25);
    headless_key(c.scan, c.ch, c.shift);
    if (c.wait) wait_key(c.flags);
    else {
      // poll_key doesn't wait, and a key queued with headless_key arrives only once time passes.
      console_idle_wait(1);  // the key arrives
      poll_key(c.flags);
    }
    EXPECT_EQ(key_scan, c.want_scan) << c.name;
    EXPECT_EQ(key_char, c.want_char) << c.name;
    EXPECT_EQ(key_shift, c.want_shift) << c.name;
  }
}

TEST_F(Screen, TerminalKeysThroughTheDiamond) {
  // A terminal sends just the control character, without scan code or modifier, yet the result
  // must equal that of the CTRL+R case above.
  headless_input("\x12");  // CTRL+R as a terminal sends it
  wait_key(3);
  EXPECT_EQ(key_scan, SCAN_UP);
  EXPECT_EQ(key_shift, SHIFT_SHIFT);
}

TEST_F(Screen, PollKeepsTheLastKeyAndAnEmptyPollHasNoModifier) {
  headless_key_now(SCAN_A, 'A', SHIFT_SHIFT);
  headless_key_now(SCAN_S, 's', 0);
  // One poll empties the buffer and reports the last key, so the A typed before it is lost.
  poll_key(KEY_RAW);
  EXPECT_EQ(key_scan, SCAN_S);
  headless_key_now(SCAN_A, 'A', SHIFT_SHIFT);
  poll_key(KEY_RAW);
  EXPECT_EQ(key_shift, SHIFT_SHIFT);
  // With nothing to read, all three variables are cleared, or the SHIFT of the previous key would
  // seem to be still held.
  poll_key(KEY_RAW);
  EXPECT_EQ(key_scan, 0);
  EXPECT_EQ(key_char, 0);
  EXPECT_EQ(key_shift, 0);
}

TEST_F(Screen, WaitKeyDropsKeysTypedAhead) {
  // headless_key_now puts the key in the buffer before the wait starts, while headless_key
  // delivers it during the wait.
  headless_key_now(SCAN_A, 'a');
  headless_key(SCAN_S, 's');
  wait_key(3);
  EXPECT_EQ(key_scan, SCAN_S);
}

TEST_F(Screen, WaitAnyKeyTimesOutOrReturnsOnModifier) {
  uint32_t t0 = clock_ms();
  wait_any_key(3, 9);
  uint32_t waited = clock_ms() - t0;
  EXPECT_GT(waited, 9000u);
  EXPECT_LE(waited, 10500u);
  EXPECT_EQ(row(0).substr(72, 8), "12:00:10");  // the clock ran meanwhile

  t0 = clock_ms();
  headless_hold_shift(SHIFT_SHIFT);
  wait_any_key(3, 9);
  EXPECT_EQ(clock_ms(), t0);
  // The modifier is released, since a held one would end the next wait at once.
  headless_hold_shift(0);

  headless_key(SCAN_A, 'a');
  headless_key(SCAN_S, 's');
  // A marker value that shows whether the wait writes to key_scan. It takes one key and leaves the
  // second pending.
  key_scan = 0x77;
  wait_any_key(0, 9);
  EXPECT_EQ(key_scan, 0x77);  // consumed, not stored
  EXPECT_EQ(headless_keys_pending(), 1);
}

// Keys waiting before the wait: dropped, the wait goes on to the next
// key; with KEY_TYPED the first of them ends it at once.
TEST_F(Screen, WaitAnyKeyDropsKeysTypedAheadUnlessTold) {
  headless_key_now(SCAN_A, 'a');
  uint32_t t0 = clock_ms();
  wait_any_key(0, 9);
  EXPECT_GT(clock_ms() - t0, 9000u);

  headless_key_now(SCAN_A, 'a');
  headless_key_now(SCAN_S, 's');
  t0 = clock_ms();
  wait_any_key(KEY_TYPED, 9);
  EXPECT_EQ(clock_ms(), t0);
  // The call looks at the next key without waiting: A was used up by ending the wait, and S is
  // still there. The scan code is in the high byte, the character in the low one.
  EXPECT_EQ(bios_key(1), (SCAN_S << 8) | 's');
}

TEST_F(Screen, ClockDrawsOnlyWhenTheUnitsDigitChanges) {
  headless_set_time_of_day(9, 5, 7);
  show_clock(72, 0);
  EXPECT_EQ(row(0).substr(72, 8), " 9:05:07");
  // Marks over the clock show whether the next call draws at all.
  put_text(72, 0, "xxxxxxxx");
  show_clock(72, 0);  // same second
  EXPECT_EQ(row(0).substr(72, 8), "xxxxxxxx");
  clock_invalidate();
  show_clock(72, 0);
  EXPECT_EQ(row(0).substr(72, 8), " 9:05:07");
  headless_set_clock(clock_ms() + 1000);
  show_clock(72, 0);
  EXPECT_EQ(row(0).substr(72, 8), " 9:05:08");
}

// Patterns 1 to 5 ring one bell each; 0 and 6, just outside, ring none. The last pass resets the
// count and rings nothing, so it is still 0 when the disabled beeper is tried.
TEST_F(Screen, BeepPolicy) {
  for (int p = 0; p <= 6; p++) {
    headless_reset(25);
    beep(p);
    EXPECT_EQ(headless_bells(), (p >= 1 && p <= 5) ? 1 : 0) << p;
    EXPECT_EQ(clock_ms(), 0u) << p;  // no time spent on tones
  }
  beep_enabled = 0;
  for (int p = 0; p <= 5; p++) beep(p);
  EXPECT_EQ(headless_bells(), 0);
}

TEST_F(Screen, EnterAndLeaveTheMainScreen) {
  int calls = 0;
  // The hook's lambda captures nothing, so it reaches the local count through a static pointer.
  static int* counter;
  counter = &calls;
  face_reset_hook = [] { ++*counter; };
  fkey_labels_stale = 0;
  screen_enter_main();
  EXPECT_EQ(headless_main_screen(), 1);
  int x, y, visible;
  headless_cursor(&x, &y, &visible);
  EXPECT_EQ(visible, 0);
  EXPECT_EQ(fkey_labels_stale, 1);
  EXPECT_EQ(calls, 1);
  put_text(0, 0, "main");
  screen_leave_main();
  EXPECT_EQ(headless_main_screen(), 0);
  headless_cursor(&x, &y, &visible);
  EXPECT_EQ(visible, 1);
  EXPECT_EQ(row(0).substr(0, 4), "    ");
  // The hook must go before the test ends, because it would then count through a pointer to a
  // local variable that no longer exists.
  face_reset_hook = nullptr;
}

TEST_F(Screen, MeasuringTakesTheConsoleRows) {
  headless_reset(40);
  screen_measure();
  EXPECT_EQ(screen_rows, 40);
  // Row 39 can be written only after measuring, as writes below screen_rows are clipped.
  put_cell(0, 39, 'z');
  EXPECT_EQ(headless_char(0, 39), 'z');
  headless_reset(25);
  screen_measure();
  EXPECT_EQ(screen_rows, 25);
}

}  // namespace
