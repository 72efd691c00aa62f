// The line editor fed through the terminal's key decoder, and the
// function-key strings it redefines and gives back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/headless.h"
#include "platform/sjis.h"
#include "screen/editor.h"
#include "screen/screen.h"
#include "startup/state.h"

namespace {

class EditorInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_reset(25);
    // The key string test never sets a text itself and expects an empty line, so what an earlier
    // case typed must not remain.
    command_line[0] = 0;
  }
};

struct InputCase {
  const char* name;
  std::string start;      // UTF-8
  std::string terminal;   // bytes as the terminal sends them
  std::string expected;   // UTF-8 of command_line afterwards
  int result;
};

class TerminalInputTest : public EditorInputTest, public ::testing::WithParamInterface<InputCase> {};

// The bytes are queued with their ending key, and the line is compared as Shift JIS, the form in
// which the editor stores it.
TEST_P(TerminalInputTest, ArrivesAsShiftJis) {
  const InputCase& c = GetParam();
  strcpy(command_line, sjis_from_utf8(c.start).c_str());
  headless_input(c.terminal);
  EXPECT_EQ(edit_line(9, 20, 99, 70, 122, EDIT_UPDOWN, ATTR_WHITE), c.result);
  EXPECT_EQ(std::string(command_line), sjis_from_utf8(c.expected));
  EXPECT_EQ(headless_keys_pending(), 0);
}

// Results again count Shift JIS bytes: "日本語" has 6, so the cursor gives 7, while the half-width
// kana take one byte each, 3 + 7 + 1 = 11. Two Lefts in "ファイル" go from byte 8 to 4, where "名" is
// inserted. An escape byte with nothing after it is the Esc key; followed by "[A" it is Up.
INSTANTIATE_TEST_SUITE_P(
    Terminal, TerminalInputTest,
    ::testing::Values(
        InputCase{"Kanji", "", "日本語\r", "日本語", 7},
        InputCase{"KanaAndAscii", "", "cd ﾃﾞｨﾚｸﾄﾘ\r", "cd ﾃﾞｨﾚｸﾄﾘ", 11},
        InputCase{"ArrowsBetweenCharacters", "", "ファイル\x1b[D\x1b[D名\r", "ファ名イル", 7},
        InputCase{"BackspaceRemovesWholeCharacter", "漢字", "\x7f\r", "漢", 3},
        InputCase{"HomeClears", "abc", "\x1b[Hz\r", "z", 2},
        InputCase{"UpRecallsHistory", "abc", "\x1b[A", "abc", EDIT_UP},
        InputCase{"EscapeCancels", "abc", "x\x1b", "abcx", EDIT_ESC}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Number 0 fetches the strings of all keys in one block. The result keeps its full length, so zero
// bytes inside it do not end the comparison early.
std::string all_keys() {
  std::string keys(FKEY_ALL_BYTES, 0);
  fkey_get(0, keys.data());
  return keys;
}

struct ExitCase {
  const char* name;
  uint16_t scan, ch;
  int flags, result;
};

class KeyStringsTest : public EditorInputTest, public ::testing::WithParamInterface<ExitCase> {};

// Key 1 gets a text ending in Return first: if that stayed active, f1 would type "dir". The hook
// samples at each wait, and the start value "unset" shows up if it never ran. Number 0x1A is the
// left key.
TEST_P(KeyStringsTest, RedefinedWhileEditingRestoredOnEveryExit) {
  const ExitCase& c = GetParam();
  fkey_set(1, "dir\r");
  std::string before = all_keys();
  static std::string during_f1, during_left;
  during_f1 = during_left = "unset";
  headless_wait_hook = [] {
    char key[FKEY_STRING_BYTES];
    fkey_get(1, key);
    during_f1 = key;
    fkey_get(0x1A, key);  // left
    during_left = key;
  };
  headless_key(SCAN_F1, 0);
  headless_key(c.scan, c.ch);
  EXPECT_EQ(edit_line(9, 20, 0, 70, 122, c.flags, ATTR_WHITE), c.result);
  headless_wait_hook = nullptr;
  EXPECT_EQ(during_f1, "\x01");
  EXPECT_EQ(during_left, "\x07");
  EXPECT_EQ(all_keys(), before);
  EXPECT_STREQ(command_line, "") << "f1 types nothing in the editor";
}

// Up, Down and Help come with the flag that makes them end the editor; each way out has to restore
// the strings. Return gives 1 because the cursor is still at byte 0.
INSTANTIATE_TEST_SUITE_P(
    Exits, KeyStringsTest,
    ::testing::Values(ExitCase{"Return", SCAN_RETURN, 0x0D, 0, 1},
                      ExitCase{"Esc", SCAN_ESC, 0x1B, 0, EDIT_ESC},
                      ExitCase{"Up", SCAN_UP, 0, EDIT_UPDOWN, EDIT_UP},
                      ExitCase{"Down", SCAN_DOWN, 0, EDIT_UPDOWN, EDIT_DOWN},
                      ExitCase{"Help", SCAN_HELP, 0, EDIT_HELP, EDIT_HELPKEY}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
