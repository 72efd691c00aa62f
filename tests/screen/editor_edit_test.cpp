// The line editor: keys, word boundaries, limits, scrolling and drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/headless.h"
#include "platform/sjis.h"
#include "screen/dialog_script.h"
#include "screen/editor.h"
#include "screen/screen.h"
#include "startup/state.h"

namespace {

// A step is typed text (through the terminal's key decoder) or one key.
struct Step {
  // When this is not empty it is sent and the key is ignored.
  std::string text;
  Key key;
};
Step T(const std::string& utf8) { return {utf8, {}}; }
// The shift state comes before the character here, the other way round than in Key, because most
// steps need a shift state but no character.
Step K(uint16_t scan, uint16_t shift = 0, uint16_t ch = 0) { return {"", {scan, ch, shift}}; }
// CTRL_H carries the same character 0x08 as BS and differs only in scan code and shift state, so
// the editor cannot recognise Backspace by the character alone.
const Step BS = K(SCAN_BS, 0, 0x08), CTRL_BS = K(SCAN_BS, SHIFT_CTRL, 0x08),
           SHIFT_BS = K(SCAN_BS, SHIFT_SHIFT, 0x08), DEL = K(SCAN_DEL), CTRL_DEL = K(SCAN_DEL, SHIFT_CTRL),
           SHIFT_DEL = K(SCAN_DEL, SHIFT_SHIFT), L = K(SCAN_LEFT), R = K(SCAN_RIGHT),
           SL = K(SCAN_LEFT, SHIFT_SHIFT), SR = K(SCAN_RIGHT, SHIFT_SHIFT),
           CL = K(SCAN_LEFT, SHIFT_CTRL), CR = K(SCAN_RIGHT, SHIFT_CTRL), HOME = K(SCAN_HOME),
           SHIFT_HOME = K(SCAN_HOME, SHIFT_SHIFT), INS = K(SCAN_INS), UPK = K(SCAN_UP),
           DOWNK = K(SCAN_DOWN), HELP = K(SCAN_HELP), TAB = K(SCAN_TAB, 0, 0x09),
           CTRL_H = K(SCAN_H, SHIFT_CTRL, 0x08), F1 = K(SCAN_F1), ROLL = K(SCAN_ROLL_UP),
           RETK = K(SCAN_RETURN, 0, 0x0D), ESCK = K(SCAN_ESC, 0, 0x1B);

// Everything is queued before the editor starts, so a list of steps has to finish with a key that
// ends the editor.
void play(const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    if (!s.text.empty()) headless_input(s.text);
    else headless_key(s.key.scan, s.key.ch, s.key.shift);
  }
}

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override { headless_reset(25); }
  // Sets command_line (UTF-8 given, Shift JIS stored), plays the steps and
  // runs the editor at (5, 3).
  int edit(const std::string& text, int cursor, int width, int maximum, int flags,
           const std::vector<Step>& steps) {
    std::string sj = sjis_from_utf8(text);
    // strncpy fills the rest of the copied range with zeros, which removes what an earlier text
    // left behind a shorter one.
    strncpy(command_line, sj.c_str(), COMMAND_LINE_BYTES - 1);
    play(steps);
    // Position (5, 3) counts from 0: the field's first column is read back with headless_char(5,
    // 3).
    int r = edit_line(5, 3, cursor, width, maximum, flags, ATTR_WHITE_UNDERLINE);
    EXPECT_EQ(headless_keys_pending(), 0) << "the editor ended before its last key";
    return r;
  }
  std::string text() { return utf8_from_sjis(command_line); }
};

struct EditCase {
  const char* name;
  std::string before;
  int cursor;
  int flags;
  std::vector<Step> steps;
  std::string after;
  int result;  // for RETURN: cursor byte + 1 (these fields never scroll)
};

class EditKeysTest : public EditorTest, public ::testing::WithParamInterface<EditCase> {};

// Width and maximum are equal, so the view stays at the start of the text and the result can be
// read as a byte position plus one.
TEST_P(EditKeysTest, Edits) {
  const EditCase& c = GetParam();
  EXPECT_EQ(edit(c.before, c.cursor, 40, 40, c.flags, c.steps), c.result);
  EXPECT_EQ(text(), c.after);
}

// Byte positions for the word cases: "copy" at 0, the blank at 4, "abc" at 5, the dot at 8, "txt"
// at 9 and the end at 12. Shift+Left from the end stops at 8, 5 and 0, and Shift+Right from the
// start at 5, 8 and 12; the results are one higher.
const std::string CAT = "copy abc.txt";

// A cursor of 99 is moved back to the end of the text, and one inside a character to its first
// byte: 3 in "あい" becomes 2. Ctrl+Backspace and Ctrl+Delete remove everything on their side of the
// cursor, but at the end or the start of the line that is the whole text. Shift+Delete takes
// either blanks or a word: from byte 4 the first press gives "copyabc.txt", the second "copy.txt".
// Up, Down and Help end the editor only with their flag. Esc reports EDIT_ESC but does not undo
// the typing.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditKeysTest,
    ::testing::Values(
        EditCase{"TypeAtEnd", "abc", 99, 0, {T("d"), RETK}, "abcd", 5},
        EditCase{"TypeAtStart", "abc", 0, 0, {T("X"), RETK}, "Xabc", 2},
        EditCase{"CursorInsideDoubleByteStandsBeforeIt", "あい", 3, 0, {RETK}, "あい", 3},
        EditCase{"LeftRight", "abc", 99, 0, {L, L, R, T("-"), RETK}, "ab-c", 4},
        EditCase{"LeftAtStartRightAtEnd", "ab", 0, 0, {L, R, R, R, T("!"), RETK}, "ab!", 4},
        EditCase{"DoubleByteMovesAsUnit", "あいう", 99, 0, {L, T("x"), RETK}, "あいxう", 6},
        EditCase{"CtrlLeftCtrlRight", "hello", 2, 0, {CL, T("<"), CR, T(">"), RETK}, "<hello>", 8},
        EditCase{"ShiftLeft1", CAT, 99, 0, {SL, RETK}, CAT, 9},
        EditCase{"ShiftLeft2", CAT, 99, 0, {SL, SL, RETK}, CAT, 6},
        EditCase{"ShiftLeft3", CAT, 99, 0, {SL, SL, SL, RETK}, CAT, 1},
        EditCase{"ShiftLeftAtStart", CAT, 0, 0, {SL, RETK}, CAT, 1},
        EditCase{"ShiftRight1", CAT, 0, 0, {SR, RETK}, CAT, 6},
        EditCase{"ShiftRight2", CAT, 0, 0, {SR, SR, RETK}, CAT, 9},
        EditCase{"ShiftRight3", CAT, 0, 0, {SR, SR, SR, RETK}, CAT, 13},
        EditCase{"ShiftRightStopsWhereTheClassChanges", "abあい", 0, 0, {SR, RETK}, "abあい", 3},
        EditCase{"Backspace", "abc", 99, 0, {BS, RETK}, "ab", 3},
        EditCase{"BackspaceDoubleByte", "aあ", 99, 0, {BS, RETK}, "a", 2},
        EditCase{"BackspaceAtStart", "abc", 0, 0, {BS, RETK}, "abc", 1},
        EditCase{"CtrlBackspaceAtEndEmpties", CAT, 99, 0, {CTRL_BS, RETK}, "", 1},
        EditCase{"CtrlBackspaceInMiddle", "abcdef", 2, 0, {CTRL_BS, RETK}, "cdef", 1},
        EditCase{"ShiftBackspaceToDot", CAT, 99, 0, {SHIFT_BS, RETK}, "copy abc", 9},
        EditCase{"ShiftBackspaceWordAndBlank", "ab cd", 99, 0, {SHIFT_BS, SHIFT_BS, RETK}, "ab", 3},
        EditCase{"Delete", "abc", 0, 0, {DEL, RETK}, "bc", 1},
        EditCase{"DeleteAtEnd", "abc", 99, 0, {DEL, RETK}, "abc", 4},
        EditCase{"CtrlDeleteAtStartEmpties", CAT, 0, 0, {CTRL_DEL, RETK}, "", 1},
        EditCase{"CtrlDeleteInMiddle", "abcdef", 2, 0, {CTRL_DEL, RETK}, "ab", 3},
        EditCase{"ShiftDeleteWord", CAT, 0, 0, {SHIFT_DEL, RETK}, " abc.txt", 1},
        EditCase{"ShiftDeleteBlanksThenWord", CAT, 4, 0, {SHIFT_DEL, SHIFT_DEL, RETK}, "copy.txt", 5},
        EditCase{"HomeClears", CAT, 3, 0, {HOME, T("z"), RETK}, "z", 2},
        EditCase{"ShiftHomeClears", CAT, 3, 0, {SHIFT_HOME, RETK}, "", 1},
        EditCase{"InsDoesNothing", "ab", 1, 0, {INS, T("x"), RETK}, "axb", 3},
        EditCase{"CtrlHIsIgnored", "abc", 99, 0, {CTRL_H, RETK}, "abc", 4},
        EditCase{"CtrlHIsNotRight", "abc", 0, 0, {CTRL_H, T("x"), RETK}, "xabc", 2},
        EditCase{"TabTypesBlank", "ab", 99, 0, {TAB, RETK}, "ab ", 4},
        EditCase{"DownWithoutFlagTypesBlank", "ab", 99, 0, {DOWNK, RETK}, "ab ", 4},
        EditCase{"UpWithoutFlagIgnored", "ab", 99, 0, {UPK, RETK}, "ab", 3},
        EditCase{"HelpWithoutFlagIgnored", "ab", 99, 0, {HELP, RETK}, "ab", 3},
        EditCase{"FunctionKeysAndRollIgnored", "ab", 99, 0, {F1, ROLL, RETK}, "ab", 3},
        EditCase{"ControlCharactersIgnored", "ab", 99, 0, {T("\x01\x02"), RETK}, "ab", 3},
        EditCase{"EscKeepsTheEdit", "abc", 99, 0, {T("d"), ESCK}, "abcd", EDIT_ESC},
        EditCase{"UpEnds", "abc", 99, EDIT_UPDOWN, {T("d"), UPK}, "abcd", EDIT_UP},
        EditCase{"DownEnds", "abc", 99, EDIT_UPDOWN, {DOWNK}, "abc", EDIT_DOWN},
        EditCase{"HelpEnds", "abc", 99, EDIT_HELP, {HELP}, "abc", EDIT_HELPKEY}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct LimitCase {
  const char* name;
  std::string before;
  int maximum;
  std::string typed;
  std::string after;
};

class EditLimitTest : public EditorTest, public ::testing::WithParamInterface<LimitCase> {};

// The cursor of 999 lands at the end of the text, so typing appends. Only the text is compared,
// since the limit decides what is stored and not how the editor ends.
TEST_P(EditLimitTest, Limits) {
  const LimitCase& c = GetParam();
  edit(c.before, 999, 20, c.maximum, 0, {T(c.typed), RETK});
  EXPECT_EQ(text(), c.after);
}

// The maximum counts Shift JIS bytes, not characters. With "abc" and a maximum of 5, "あ" fills
// bytes 4 and 5 and "い" is refused; with "abcd" a single free byte is not enough for "あ", and no
// half of it may be stored.
INSTANTIATE_TEST_SUITE_P(
    Fields, EditLimitTest,
    ::testing::Values(LimitCase{"FullFieldTakesNothing", "abcde", 5, "f", "abcde"},
                      LimitCase{"LastByteTaken", "abcd", 5, "fg", "abcdf"},
                      LimitCase{"DoubleByteNeedsTwoFreeBytes", "abcd", 5, "あ", "abcd"},
                      LimitCase{"DoubleByteInTwoFreeBytes", "abc", 5, "あい", "abcあ"},
                      LimitCase{"HalfWidthKanaIsOneByte", "abcd", 5, "ｶﾅ", "abcdｶ"},
                      LimitCase{"ZeroMeans127", std::string(126, 'a'), 0, "bc",
                                std::string(126, 'a') + "b"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(EditorTest, LongTextIsCutToTheMaximumOnACharacterBoundary) {
  std::string long_text;
  for (int i = 0; i < 70; i++) long_text += "あ";  // 140 bytes
  // The limit of 21 falls in the middle of the eleventh character, so ten characters, 20 bytes,
  // remain. The text is shortened although nothing was typed.
  EXPECT_EQ(edit(long_text, 0, 40, 21, 0, {RETK}), 1);
  EXPECT_EQ(strlen(command_line), 20u);
  EXPECT_EQ(edit(std::string(200, 'x'), 0, 40, 0, 0, {RETK}), 1);
  EXPECT_EQ(strlen(command_line), 127u);
}

// The cursor starts behind the four bytes, at 4, and Left puts it before b, at 3. Backspace must
// then remove both bytes of the pair, which leaves the cursor at 1 and gives the result 2.
// Removing one byte would leave half a character in the line.
TEST_F(EditorTest, HalfWidthKanjiRomPairIsOneColumnTwoBytes) {
  // a, the thick horizontal line (0x86 0x44), b
  strcpy(command_line, "a\x86\x44" "b");
  headless_key(SCAN_LEFT, 0);
  headless_key(SCAN_BS, 0x08);
  headless_key(SCAN_RETURN, 0x0D);
  EXPECT_EQ(edit_line(5, 3, 99, 40, 40, 0, ATTR_WHITE), 2);
  EXPECT_STREQ(command_line, "ab");
}

// Of 26 letters 20 are accepted. The cursor then stands behind the last one, at offset 20 and so
// one column past the field, and the text must still not move left to make room for it.
TEST_F(EditorTest, NarrowFieldWithEqualMaximumNeverScrolls) {
  EXPECT_EQ(edit("", 0, 20, 20, 0, {T("abcdefghijklmnopqrstuvwxyz"), RETK}), 21);
  EXPECT_EQ(text(), "abcdefghijklmnopqrst");
  EXPECT_EQ(column_of(3, "abcdefghijklmnopqrst"), 5);
}

struct ScrollCase {
  const char* name;
  int typed;      // characters typed into an empty 70-column field, maximum 122
  int lefts;      // then this many presses of the left key
  int result;     // cursor column in the field + 1
  char first;     // the character in the field's first column
};

class EditScrollTest : public EditorTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(EditScrollTest, KeepsTheCursorBetweenOneAndSevenEighths) {
  const ScrollCase& c = GetParam();
  std::string typed;
  // The 90 characters from '!' on are printable and distinct, so the one in the first column tells
  // how far the field has scrolled: '!' + 20 means by 20.
  for (int i = 0; i < c.typed; i++) typed += static_cast<char>('!' + i % 90);
  std::vector<Step> steps = {T(typed)};
  for (int i = 0; i < c.lefts; i++) steps.push_back(L);
  steps.push_back(RETK);
  EXPECT_EQ(edit("", 0, 70, 122, 0, steps), c.result);
  EXPECT_EQ(headless_char(5, 3), static_cast<uint16_t>(c.first));
}

// In a field of 70 the cursor moves freely between columns 8 and 60. After 80 characters it stays
// at 60 and the view starts at 80 - 60 = 20. A full text of 122 scrolls by 53 at most, which puts
// the cursor on the last column, 122 - 53 = 69. Going back from 80, 52 presses reach position 28,
// column 8 of the view; one more would give column 7, so the view moves to 19 instead.
INSTANTIATE_TEST_SUITE_P(
    Fields, EditScrollTest,
    ::testing::Values(ScrollCase{"UpToColumn60", 60, 0, 61, '!'},
                      ScrollCase{"Column61Scrolls", 61, 0, 61, '"'},
                      ScrollCase{"Typing80", 80, 0, 61, '!' + 20},
                      ScrollCase{"FullTextScrollsNoFurther", 122, 0, 70, '!' + 53},
                      ScrollCase{"LeftKeepsOneEighth", 80, 53, 9, '!' + 19},
                      ScrollCase{"LeftBeforeOneEighthDoesNotScroll", 80, 52, 9, '!' + 20}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The text takes columns 5 to 7, the end marker comes right behind it at 8, and the rest is blank.
// The brackets stand outside the field, at 5 - 1 and 5 + 10.
TEST_F(EditorTest, EndMarkerAndBrackets) {
  edit("abc", 99, 10, 20, EDIT_BRACKETS, {RETK});
  EXPECT_EQ(headless_char(8, 3), 0x1D);
  EXPECT_EQ(headless_attr(8, 3), ATTR_CYAN_REVERSE);
  EXPECT_EQ(headless_attr(5, 3), ATTR_WHITE_UNDERLINE);
  EXPECT_EQ(headless_char(9, 3), ' ');
  EXPECT_EQ(headless_char(4, 3), '[');
  EXPECT_EQ(headless_char(15, 3), ']');
  EXPECT_EQ(current_attr, ATTR_WHITE);

  headless_reset(25);
  edit("abcdefghij", 99, 10, 20, 0, {RETK});
  EXPECT_EQ(column_of(3, "abcdefghij"), 5);
  // Ten characters fill the ten columns, which leaves none for the marker. The loop covers the
  // complete row, so a marker drawn outside the field would be found too.
  for (int x = 0; x < 80; x++) EXPECT_NE(headless_char(x, 3), 0x1D) << "a full field hides it";
}

TEST_F(EditorTest, CursorShownWhileEditingAndHiddenAfter) {
  static int seen_visible, seen_x, seen_y;
  // -1 means that no wait has been seen yet. The hook stores only the first one, and a value still
  // at -1 afterwards would show that the editor never waited.
  seen_visible = -1;
  headless_wait_hook = [] {
    if (seen_visible < 0) headless_cursor(&seen_x, &seen_y, &seen_visible);
  };
  edit("abc", 1, 10, 20, 0, {RETK});
  headless_wait_hook = nullptr;
  EXPECT_EQ(seen_visible, 1);
  // Field column 5 plus cursor byte 1.
  EXPECT_EQ(seen_x, 6);
  EXPECT_EQ(seen_y, 3);
  int x, y, visible;
  headless_cursor(&x, &y, &visible);
  EXPECT_EQ(visible, 0);
}

}  // namespace
