// The shared console on the headless backend: DOS input through the
// function-key strings, the held-key groups, console text and rectangles.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/console.h"
#include "platform/console_internal.h"
#include "platform/headless.h"
#include "platform/sjis.h"

namespace {

class Console : public ::testing::Test {
 protected:
  void SetUp() override { headless_reset(25); }
};

// The line editor's scheme: each editing key types one control code and
// tells itself apart by the key group it reports as held.
TEST_F(Console, EditingKeysAreToldFromControlCharacters) {
  fkey_set(0x1B, "\x08");  // →
  fkey_set(0x1A, "\x07");  // ←
  struct Case { const char* input; int byte; int group; int bits; };
  const Case cases[] = {
      {"\x1b[C", 0x08, 7, 1 << 4},   // → held
      {"\x7f", 0x08, 1, 1 << 6},     // BS is in group 1
      {"\x1b[D", 0x07, 7, 1 << 3},
      {"\x1b[104;5u", 0x08, 7, 0},   // CTRL+H as the kitty protocol reports it
  };
  for (const Case& c : cases) {
    headless_input(c.input);
    EXPECT_EQ(dos_getch(), c.byte) << c.input;
    EXPECT_EQ(bios_key(4, c.group), c.bits) << c.input;
  }
  headless_input("\x1b[104;5u");
  dos_getch();
  EXPECT_EQ(bios_key(4, 1), 0);  // nothing of group 1 either
}

TEST_F(Console, FunctionKeyStringsAndText) {
  fkey_set(1, "ab");
  fkey_set(0x1F, "\x0c");  // SHIFT+HOME/CLR
  fkey_set(0x0B, "S1");    // SHIFT+f1
  headless_input("\x1bOP");
  headless_input("\x1b[1;2H");
  headless_input("\x1b[1;2P");
  headless_input("漢");
  headless_input("\x1b[23~");  // XFER types nothing and is skipped
  headless_input("z");
  std::string got;
  for (int i = 0; i < 8; i++) got += static_cast<char>(dos_getch());
  EXPECT_EQ(got, "ab\x0cS1\x8A\xBFz");
  EXPECT_EQ(dos_kbhit(), 0);
}

TEST_F(Console, SecondByteOfAPairIsWaiting) {
  headless_input("あ");
  EXPECT_EQ(dos_getch(), 0x82);
  EXPECT_NE(dos_kbhit(), 0);
  EXPECT_EQ(dos_getch(), 0xA0);
}

TEST_F(Console, FunctionKeyBlockRoundTrips) {
  char all[FKEY_ALL_BYTES], again[FKEY_ALL_BYTES], one[FKEY_STRING_BYTES];
  fkey_get(0, all);
  fkey_set(5, "123456789012345678");  // longer than a key holds
  fkey_get(5, one);
  EXPECT_STREQ(one, "123456789012345");
  fkey_set(0, all);
  fkey_get(0, again);
  EXPECT_EQ(memcmp(all, again, sizeof all), 0);
}

TEST_F(Console, BiosBufferPeekTakeAndShift) {
  headless_key_now(0x1D, 'A', 0x01);
  EXPECT_EQ(bios_key(1), 0x1D41);
  EXPECT_EQ(bios_key(1), 0x1D41);  // looking does not take
  EXPECT_EQ(bios_key(5), 0x1D41);
  EXPECT_EQ(bios_key(2), 0x01);
  EXPECT_EQ(bios_key(5), 0);
  EXPECT_EQ(bios_key(2), 0);  // no key, no modifier
  headless_hold_shift(0x10);
  EXPECT_EQ(bios_key(2), 0x10);
  headless_key_now(0x10, 'q');
  bios_key_reset();
  EXPECT_EQ(bios_key(1), 0);
}

TEST_F(Console, ScriptedKeysArriveOnlyWhenTheProgramWaits) {
  headless_key(0x1D, 'a');
  EXPECT_EQ(bios_key(1), 0);
  console_idle_wait(10);
  EXPECT_EQ(bios_key(5), 0x1D61);
  uint32_t t = clock_ms();
  console_idle_wait(50);  // nothing left: the clock moves instead
  EXPECT_EQ(clock_ms(), t + 50);
}

TEST_F(Console, PcSequencesAreCarriedOutAndTextLogged) {
  con_print("\x1b[>1h");
  EXPECT_EQ(headless_main_screen(), 1);
  con_print("\x1b[>5h");
  int x, y, visible;
  headless_cursor(&x, &y, &visible);
  EXPECT_EQ(visible, 0);
  con_goto(3, 2);
  con_print("\x1b[31mR\x1b[0m%s", SJ("漢"));
  EXPECT_EQ(headless_char(2, 1), 'R');
  EXPECT_EQ(headless_attr(2, 1), 0x41);
  EXPECT_EQ(headless_attr(3, 1), 0xE1);
  EXPECT_EQ(headless_row(1).substr(0, 6), "  R漢");
  con_print("\x1b[>5l\x1b[>1l");
  headless_cursor(&x, &y, &visible);
  EXPECT_EQ(visible, 1);
  EXPECT_EQ(headless_main_screen(), 0);
  std::string log = headless_console_log();
  EXPECT_NE(log.find("R"), std::string::npos);
  EXPECT_NE(log.find("漢"), std::string::npos);
}

TEST_F(Console, SequenceSplitAcrossWrites) {
  con_write("\x1b[>", 3);
  con_write("1h", 2);
  EXPECT_EQ(headless_main_screen(), 1);
}

// One read of the terminal can bring more than the decoder's pending bytes
// (a paste, a burst of keys): every key of it arrives, none is garbled.
TEST_F(Console, AReadLongerThanThePendingBytesLosesNoKey) {
  std::string burst;
  for (int i = 0; i < 40; i++) burst += "\x1b[A";
  burst += "xy";
  EXPECT_EQ(keyq_feed(burst.data(), burst.size(), false), 0u);
  ASSERT_EQ(keyq_count(), 42);
  KeyEvent ev;
  for (int i = 0; i < 40; i++) {
    ASSERT_EQ(keyq_take(&ev), 1);
    EXPECT_EQ(ev.scan, 0x3A) << i;
  }
  ASSERT_EQ(keyq_take(&ev), 1);
  EXPECT_EQ(ev.ch, 'x');
  ASSERT_EQ(keyq_take(&ev), 1);
  EXPECT_EQ(ev.ch, 'y');
}

TEST_F(Console, RectanglesOutsideAreRefusedAndCutHalvesBlankedUnlessWholeAgain) {
  uint16_t buf[4 * 80 * 2] = {};
  EXPECT_EQ(con_save_rect(0, 1, 10, 1, buf), 0);
  EXPECT_EQ(con_save_rect(1, 1, 81, 1, buf), 0);
  EXPECT_EQ(con_save_rect(1, 25, 1, 26, buf), 0);
  EXPECT_EQ(con_save_rect(5, 1, 4, 1, buf), 0);
  EXPECT_EQ(buf[0], 0);
  // A pair at columns 2-3 (1-based 3-4) cut by a rectangle from column 4,
  // and one at columns 10-11 cut by its right edge.
  text_chars[2] = 0x4134;
  text_chars[3] = 0x41B4;
  text_chars[10] = 0x2430;
  text_chars[11] = 0x24B0;
  ASSERT_EQ(con_save_rect(4, 1, 11, 1, buf), 1);
  // The halves outside still belong to the saved ones: whole again.
  ASSERT_EQ(con_restore_rect(4, 1, 11, 1, buf), 1);
  EXPECT_EQ(text_chars[2], 0x4134);
  EXPECT_EQ(text_chars[3], 0x41B4);
  EXPECT_EQ(text_chars[10], 0x2430);
  EXPECT_EQ(text_chars[11], 0x24B0);
  // Another character outside now: no half is left alone.
  text_chars[2] = 'x';
  text_chars[11] = 'y';
  ASSERT_EQ(con_restore_rect(4, 1, 11, 1, buf), 1);
  EXPECT_EQ(text_chars[3], ' ');
  EXPECT_EQ(text_chars[2], 'x');
  EXPECT_EQ(text_chars[10], ' ');
  EXPECT_EQ(text_chars[11], 'y');
  // The other half overwritten by a different character's half.
  text_chars[2] = 0x4234;
  ASSERT_EQ(con_restore_rect(4, 1, 11, 1, buf), 1);
  EXPECT_EQ(text_chars[2], ' ');
  EXPECT_EQ(text_chars[3], ' ');
}

// A window whose left or top lies beyond the screen shrinks to the screen's
// last column or row; clearing it stays inside them.
TEST_F(Console, WindowBeyondTheScreenStaysInsideIt) {
  text_chars[TEXT_COLS] = 'X';       // row 1, column 0
  text_chars[25 * TEXT_COLS] = 'Y';  // row 25, below the 25 rows in use
  text_chars[TEXT_COLS - 1] = 'Z';
  con_window(90, 1, 50, 1);
  con_clear();
  EXPECT_EQ(text_chars[TEXT_COLS], 'X');
  EXPECT_EQ(text_chars[TEXT_COLS - 1], ' ');
  con_window(1, 30, 80, 10);
  con_clear();
  EXPECT_EQ(text_chars[25 * TEXT_COLS], 'Y');
  int x, y, visible;
  headless_cursor(&x, &y, &visible);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 24);
}

}  // namespace
