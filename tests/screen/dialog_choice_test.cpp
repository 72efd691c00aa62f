// The two-choice dialog, the choice bar and the OK button.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/console.h"
#include "platform/headless.h"
#include "platform/sjis.h"
#include "screen/dialog.h"
#include "screen/screen.h"
#include "screen/dialog_script.h"

namespace {

// The fields are scan, ch, shift, in this order; these are the plain letters without a shift
// state.
constexpr Key KEY_N{SCAN_N, 'n', 0}, KEY_Y{SCAN_Y, 'y', 0}, KEY_B{SCAN_B, 'b', 0}, KEY_Q{SCAN_Q, 'q', 0};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override { headless_reset(25); }
};

// The answer is 1 for the left label, 2 for the right one and 0 for a dialog left with Esc.
struct AnswerCase {
  const char* name;
  std::vector<Key> keys;
  int flags;
  int answer;
};

class AskYesNoTest : public DialogTest, public ::testing::WithParamInterface<AnswerCase> {};

// The dialog takes x and y counted from 1, the headless screen counts from 0, so (20, 10) puts the
// first label at column 19, row 9 and the second ten columns further, at 29.
TEST_P(AskYesNoTest, Answers) {
  const AnswerCase& c = GetParam();
  script(c.keys);
  EXPECT_EQ(ask_yes_no(20, 10, c.flags), c.answer);
  EXPECT_EQ(headless_keys_pending(), 0) << "the dialog ended before its last key";
  // The final state is drawn: only the chosen label is highlighted.
  EXPECT_EQ(headless_attr(19, 9), c.answer == 1 ? ATTR_CYAN_REVERSE : ATTR_WHITE);
  // With answer 0 both comparisons expect plain white, so a cancelled dialog must leave neither
  // label highlighted.
  EXPECT_EQ(headless_attr(29, 9), c.answer == 2 ? ATTR_RED_REVERSE : ATTR_WHITE);
  EXPECT_EQ(current_attr, ATTR_WHITE);
}

// Y is pressed after LEFT has moved to the second label, so answer 1 can only come from the hot
// key. If Q counted as Esc, QIsNotEsc would answer 0 and leave N pending.
INSTANTIATE_TEST_SUITE_P(
    Keys, AskYesNoTest,
    ::testing::Values(AnswerCase{"Return", {RET}, 0, 1}, AnswerCase{"N", {KEY_N}, 0, 2},
                      AnswerCase{"Y", {LEFT, KEY_Y}, 0, 1},
                      AnswerCase{"LeftReturn", {LEFT, RET}, 0, 2},
                      AnswerCase{"LeftRightReturn", {LEFT, RIGHT, RET}, 0, 1},
                      AnswerCase{"EscIgnored", {ESC, RET}, 0, 1},
                      AnswerCase{"EscCancels", {ESC}, ASK_ESC, 0},
                      AnswerCase{"QIsNotEsc", {KEY_Q, KEY_N}, ASK_ESC, 2}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The second label starts two columns after the first ends: "Yes.いい" is 8 columns wide, so 10 + 8
// + 2 = 20, and "Go! やれ！" is 10 wide, so 10 + 10 + 2 = 22.
TEST_F(DialogTest, LabelsSitAtTheirDistances) {
  script({RET});
  ask_yes_no(11, 5, 0);
  EXPECT_EQ(column_of(4, "Yes.いい"), 10);
  EXPECT_EQ(column_of(4, "No.だめ"), 20);
  script({KEY_N});
  EXPECT_EQ(ask_go_no(11, 7, 0), 2);
  EXPECT_EQ(column_of(6, "Go! やれ！"), 10);
  EXPECT_EQ(column_of(6, "No.やめてくれ～"), 22);
  EXPECT_EQ(headless_attr(22, 6), ATTR_RED_REVERSE);
  EXPECT_EQ(headless_attr(10, 6), ATTR_WHITE);
}

// Items: attribute, column, hot key, label.
std::vector<char> bar_items() {
  // A record is 12 bytes: three header bytes, then the label with its terminator, so a label may
  // have at most 8 bytes.
  std::vector<char> items(3 * 12, 0);
  const struct { uint8_t col, hot; const char* label; } def[] = {
      {10, SCAN_A, "Alpha"}, {20, SCAN_B, "Beta"}, {30, SCAN_C, "Gamma"}};
  for (int i = 0; i < 3; i++) {
    char* it = items.data() + i * 12;
    it[0] = static_cast<char>(ATTR_CYAN);
    it[1] = static_cast<char>(def[i].col);
    it[2] = static_cast<char>(def[i].hot);
    strcpy(it + 3, def[i].label);
  }
  return items;
}

struct BarCase {
  const char* name;
  std::vector<Key> keys;
  int flags;
  int answer;
};

class ChoiceBarTest : public DialogTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(ChoiceBarTest, Answers) {
  const BarCase& c = GetParam();
  std::vector<char> items = bar_items();
  script(c.keys);
  // Unlike ask_yes_no, the bar counts columns and rows from 0: row 15 is read back as row 15.
  EXPECT_EQ(choice_bar(3, 12, 15, items.data(), c.flags), c.answer);
  EXPECT_EQ(headless_keys_pending(), 0);
  if (c.answer > 0) {
    // The items stand at columns 10, 20 and 30, so answer 2 is looked up at column 20. The
    // highlight is the item's own attribute with bit 0x04 added.
    int col = 10 * c.answer;
    EXPECT_EQ(headless_attr(col, 15), ATTR_CYAN | 0x04);
    EXPECT_EQ(headless_attr(c.answer == 1 ? 20 : 10, 15), ATTR_CYAN);
  }
  EXPECT_EQ(current_attr, ATTR_WHITE);
}

// Esc cancels here unless BAR_NO_ESC is given, the reverse of ask_yes_no, where it needs ASK_ESC.
INSTANTIATE_TEST_SUITE_P(
    Keys, ChoiceBarTest,
    ::testing::Values(BarCase{"Return", {RET}, 0, 1}, BarCase{"LeftWrapsToLast", {LEFT, RET}, 0, 3},
                      BarCase{"RightWrapsToFirst", {RIGHT, RIGHT, RIGHT, RET}, 0, 1},
                      BarCase{"HotKey", {KEY_B}, 0, 2}, BarCase{"EscCancels", {ESC}, 0, 0},
                      BarCase{"EscIgnoredWithFlag", {RIGHT, ESC, RET}, BAR_NO_ESC, 2},
                      // no BS or Q conversion: Q is an ordinary key here
                      BarCase{"QIsNotEsc", {KEY_Q, RET}, 0, 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(DialogTest, OkButtonWaitsAboutTenSecondsAndConsumesTheKey) {
  // No key is queued, so the button has to give up by itself; the clock starts at a known 1000 to
  // make the elapsed time a plain subtraction.
  headless_set_clock(1000);
  ok_button(36, 12);
  uint32_t waited = clock_ms() - 1000;
  EXPECT_GE(waited, 9000u);
  EXPECT_LE(waited, 11000u);
  EXPECT_EQ(column_of(12, " 了解 "), 36);
  EXPECT_EQ(headless_attr(37, 12), ATTR_CYAN_REVERSE);

  script({KEY_Y});
  ok_button(36, 12);
  EXPECT_EQ(headless_keys_pending(), 0) << "the key is consumed";
}

}  // namespace
