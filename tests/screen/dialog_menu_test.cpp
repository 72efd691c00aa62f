// The selection menu and the history list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/sjis.h"
#include "screen/dialog.h"
#include "screen/dialog_script.h"
#include "screen/screen.h"
#include "tree/tree.h"

namespace {

constexpr Key KEY_C{SCAN_C, 'c', 0}, KEY_D{SCAN_D, 'd', 0}, KEY_E{SCAN_E, 'e', 0};
constexpr Key ROLL_UP{SCAN_ROLL_UP, 0, 0}, ROLL_DOWN{SCAN_ROLL_DOWN, 0, 0};
// Bytes from one item to the next: the attribute, up to 38 bytes of text and a terminator.
constexpr int STRIDE = 40;

std::vector<char> menu_items(const std::vector<std::string>& texts) {
  std::vector<char> items(texts.size() * STRIDE, 0);
  for (size_t i = 0; i < texts.size(); i++) {
    items[i * STRIDE] = static_cast<char>(ATTR_WHITE);
    // At most 38 bytes go to offsets 1 to 38. Byte 39 keeps the zero from the vector's
    // constructor, which ends a text of full length, since strncpy adds no terminator then.
    strncpy(items.data() + i * STRIDE + 1, texts[i].c_str(), STRIDE - 2);
  }
  return items;
}

class MenuTest : public ::testing::Test {
 protected:
  // The clock is drawn once here, so that the waits inside a menu do not
  // draw it into a snapshot taken afterwards.
  void SetUp() override {
    headless_reset(25);
    show_clock(72, 0);
  }
  // The item buffer lives only for this call, which is enough because select_menu returns after
  // the menu has closed.
  int run(const std::vector<std::string>& texts, int x, int y, int initial, int flags,
          const char* title = "", const char* subtitle = "") {
    std::vector<char> items = menu_items(texts);
    return select_menu(static_cast<int>(texts.size()), STRIDE, x, y, items.data(), initial, flags,
                       title, subtitle);
  }
};

// Two texts begin with the letter C in different case, which makes the hot key ambiguous on
// purpose. "Delete" is the widest and sets the width of the frame.
const std::vector<std::string> CCD = {"Copy", "cut", "Delete"};

struct MenuCase {
  const char* name;
  std::vector<Key> keys;
  int initial;
  int flags;
  int answer;
};

class MenuKeysTest : public MenuTest, public ::testing::WithParamInterface<MenuCase> {};

// For a menu at (10, 5) the texts start at column 12 and the first item is on row 6. Without
// MENU_SAVE the menu stays on the screen, so its attributes can still be read after it returns. A
// cancelled menu leaves no item in reverse.
TEST_P(MenuKeysTest, Answers) {
  const MenuCase& c = GetParam();
  script(c.keys);
  EXPECT_EQ(run(CCD, 10, 5, c.initial, c.flags), c.answer);
  EXPECT_EQ(headless_keys_pending(), 0) << "the menu closed before its last key";
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(headless_attr(12, 6 + i), c.answer == i + 1 ? ATTR_WHITE_REVERSE : ATTR_WHITE) << i;
  EXPECT_EQ(current_attr, ATTR_WHITE);
}

// A matching hot key closes the menu without Return, while the arrow and roll keys only move the
// bar. The roll keys go against their names: two ROLL_UP lead from item 1 to 3, and one ROLL_DOWN
// back to 2. An initial item outside 1..3 is moved to the nearer end, so 0 becomes 1 and 9 becomes
// 3.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuKeysTest,
    ::testing::Values(
        MenuCase{"Return", {RET}, 1, 0, 1}, MenuCase{"InitialTwo", {RET}, 2, 0, 2},
        MenuCase{"LastHotKeyMatchWins", {KEY_C}, 1, 0, 2}, MenuCase{"HotKeyD", {KEY_D}, 1, 0, 3},
        MenuCase{"HotKeyWithoutItem", {KEY_E, RET}, 1, 0, 1},
        MenuCase{"UpOnFirstWrapsToLast", {UP, RET}, 1, 0, 3},
        MenuCase{"DownOnLastWrapsToFirst", {DOWN, RET}, 3, 0, 1},
        MenuCase{"RollDownUpAndRollUpDown", {ROLL_UP, ROLL_UP, ROLL_DOWN, RET}, 1, 0, 2},
        MenuCase{"RightSelectsLastWithoutClosing", {RIGHT, RET}, 1, 0, 3},
        MenuCase{"LeftSelectsFirst", {LEFT, RET}, 3, 0, 1},
        MenuCase{"EscCancels", {ESC}, 2, 0, 0},
        MenuCase{"EscRefused", {ESC, DOWN, RET}, 1, MENU_NO_ESC, 2},
        MenuCase{"InitialBelowOneClamped", {RET}, 0, 0, 1},
        MenuCase{"InitialAboveCountClamped", {RET}, 9, 0, 3}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The bell count is used as a running total over three menus, so their order matters. The quiet
// one must come first, while zero can still be expected. The last is quiet too, so a count above
// the second menu's can only come from the refused Esc.
TEST_F(MenuTest, RefusedEscBeepsAndOpeningBeepIsOptional) {
  script({RET});
  run(CCD, 10, 5, 1, MENU_QUIET);
  EXPECT_EQ(headless_bells(), 0);
  script({RET});
  run(CCD, 10, 5, 1, 0);
  int opening = headless_bells();
  EXPECT_GT(opening, 0);
  script({ESC, RET});
  run(CCD, 10, 5, 1, MENU_QUIET | MENU_NO_ESC);
  EXPECT_GT(headless_bells(), opening);
}

TEST_F(MenuTest, FrameTitleSubtitleAndRestoredRows) {
  // With 25 rows the 26 letters never repeat, so a row put back in the wrong place shows up in the
  // comparison.
  for (int y = 0; y < 25; y++) fill_row(0, y, 80, static_cast<uint8_t>('a' + y % 26));
  std::vector<std::string> before = screen_rows_text();
  // This key is queued ahead of the Return below; together they select the last item and close the
  // menu, hence the answer 3.
  headless_key(SCAN_RIGHT, 0);
  // Inspect the open menu from inside its wait.
  static std::vector<std::string> open;
  // The lambda captures nothing and can reach only static data, and a static keeps its value when
  // the test is repeated in one process, so it is emptied here.
  open.clear();
  // Only the first wait takes a snapshot, which is before the queued RIGHT has moved the bar.
  headless_wait_hook = [] { if (open.empty()) open = screen_rows_text(); };
  script({RET});
  EXPECT_EQ(run(CCD, 10, 5, 1, MENU_SAVE | MENU_ROUND | MENU_QUIET, "Title", "Sub"), 3);
  // The hook is removed before the ASSERT below, which would leave the function early and the hook
  // in place.
  headless_wait_hook = nullptr;
  ASSERT_FALSE(open.empty());
  EXPECT_NE(open[4], before[4]);
  EXPECT_NE(open[4].find("Title"), std::string::npos);  // top border, one row above y
  EXPECT_NE(open[5].find("Sub"), std::string::npos);
  EXPECT_NE(open[6].find(" Copy   "), std::string::npos);  // widest text + 1 = 7 columns
  // The menu covers rows 4 to 9: title, subtitle, three items and the bottom border. Rows 3 and 10
  // are its neighbours and must stay untouched.
  EXPECT_EQ(open[3], before[3]);
  EXPECT_EQ(open[10], before[10]);
  EXPECT_EQ(screen_rows_text(), before) << "every covered row, the title row too, comes back";
}

// The number of items that fit is rows - y - 2: 25 - 20 - 2 = 3, and for y = 23 it is 0. RIGHT
// therefore stops at item 3 of 12, and L, the letter of the twelfth, does nothing, so the Return
// after it still answers 1.
TEST_F(MenuTest, TooManyItemsOfferOnlyThoseThatFit) {
  std::vector<std::string> texts;
  for (int i = 0; i < 12; i++) texts.push_back(std::string(1, static_cast<char>('A' + i)) + "item");
  std::vector<std::string> before = screen_rows_text();
  // y = 20 on 25 rows: rows 21..23 for items, the bottom border on row 24.
  script({RIGHT, RET});
  EXPECT_EQ(run(texts, 10, 20, 1, MENU_SAVE), 3);
  EXPECT_EQ(screen_rows_text(), before);
  script({{SCAN_L, 'l', 0}, RET});  // the hot key of an item that is not offered
  EXPECT_EQ(run(texts, 10, 20, 1, 0), 1);
  EXPECT_EQ(column_of(23, "Citem"), 12);
  EXPECT_EQ(column_of(24, "Ditem"), -1);
  EXPECT_EQ(run(texts, 10, 23, 1, 0), 0) << "no row left for an item: nothing offered";
}

// The text starts at column 52 and the right border takes column 79, which leaves columns 52 to
// 78, that is 27 of the 38 letters.
TEST_F(MenuTest, WideMenuIsCutToTheScreen) {
  script({RET});
  EXPECT_EQ(run({std::string(38, 'W')}, 50, 5, 1, MENU_QUIET), 1);
  // Both vertical borders drawn, the right one on column 79.
  EXPECT_EQ(headless_char(79, 6), headless_char(50, 6));
  EXPECT_EQ(column_of(6, std::string(27, 'W')), 52);
  EXPECT_EQ(column_of(6, std::string(28, 'W')), -1);
}

// No key is queued and the item pointer is null: with a count of 0 the menu must return before it
// waits, and without the opening beep, though MENU_QUIET is not given.
TEST_F(MenuTest, NoItemsReturnsAtOnce) {
  EXPECT_EQ(select_menu(0, STRIDE, 10, 5, nullptr, 1, 0, "", ""), 0);
  EXPECT_EQ(headless_bells(), 0);
}

// ---- history ----------------------------------------------------------------

constexpr int HSTRIDE = 16;

class HistoryTest : public ::testing::Test {
 protected:
  // Entry i starts at i * HSTRIDE and holds at most 15 bytes and a terminator.
  char list[HISTORY_LIST_ENTRIES * HSTRIDE];
  void SetUp() override {
    headless_reset(25);
    show_clock(72, 0);
    // The list is filled with garbage first, so entries read as empty only because history_clear
    // made them so.
    memset(list, 'x', sizeof list);
    history_clear(list, HSTRIDE);
  }
  void fill(int count) {
    for (int i = 0; i < count; i++) snprintf(list + i * HSTRIDE, HSTRIDE, "e%d", i);
  }
  std::vector<std::string> entries() {
    std::vector<std::string> out;
    for (int i = 0; i < HISTORY_LIST_ENTRIES; i++) out.push_back(list + i * HSTRIDE);
    return out;
  }
};

struct AddCase {
  const char* name;
  int filled;
  std::string text;
  std::vector<std::string> after;
};

class HistoryAddTest : public HistoryTest, public ::testing::WithParamInterface<AddCase> {};

// The whole list is compared, so entries that should not move are checked along with those that
// do.
TEST_P(HistoryAddTest, Order) {
  const AddCase& c = GetParam();
  fill(c.filled);
  history_add(list, HSTRIDE, c.text.c_str());
  EXPECT_EQ(entries(), c.after);
}

// Adding a known text shifts only the entries in front of its old place: e0 to e3 move down by one
// into the gap left by e4, while e5 to e9 stay. A new text shifts the complete list, and the tenth
// entry falls out.
INSTANTIATE_TEST_SUITE_P(
    Lists, HistoryAddTest,
    ::testing::Values(
        AddCase{"EntryFourMovesToFront", 10, "e4",
                {"e4", "e0", "e1", "e2", "e3", "e5", "e6", "e7", "e8", "e9"}},
        AddCase{"NewTextDropsEntryNine", 10, "new",
                {"new", "e0", "e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8"}},
        AddCase{"FrontStaysFront", 3, "e0", {"e0", "e1", "e2", "", "", "", "", "", "", ""}},
        AddCase{"IntoEmptyList", 0, "dir", {"dir", "", "", "", "", "", "", "", "", ""}},
        AddCase{"EmptyTextNotAdded", 3, "", {"e0", "e1", "e2", "", "", "", "", "", "", ""}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A cut at 15 bytes would keep the first half of the double-byte character, so the entry ends at
// 14. The second text is plain ASCII and uses the full 15; as it differs from the first, both stay
// in the list.
TEST_F(HistoryTest, LongTextIsCutOnACharacterBoundary) {
  // 14 ASCII bytes then a double-byte character: 16 bytes, 15 fit.
  std::string text = "abcdefghijklmn" + std::string(SJ("あ"));
  history_add(list, HSTRIDE, text.c_str());
  EXPECT_STREQ(list, "abcdefghijklmn");
  history_add(list, HSTRIDE, "abcdefghijklmnopq");
  EXPECT_STREQ(list, "abcdefghijklmno");
  EXPECT_STREQ(list + HSTRIDE, "abcdefghijklmn");
}

// The text points into the list that is being shifted. Moving e0 to e2 down writes e2 over slot 3,
// so the text has to be saved before the shift, or e2 would end up in front as well.
TEST_F(HistoryTest, AddingAnEntryOfTheListItself) {
  fill(6);
  history_add(list, HSTRIDE, list + 3 * HSTRIDE);
  EXPECT_EQ(entries()[0], "e3");
  EXPECT_EQ(entries()[3], "e2");
  EXPECT_EQ(entries()[4], "e4");
}

TEST_F(HistoryTest, MenuOnEmptyListDrawsNothing) {
  std::vector<std::string> before = screen_rows_text();
  EXPECT_EQ(history_menu(list, 10, 5, HSTRIDE, 20), 0);
  EXPECT_EQ(screen_rows_text(), before);
  EXPECT_EQ(headless_bells(), 0);
}

TEST_F(HistoryTest, MenuChoosesByDigitAndGivesTheFullEntry) {
  fill(3);
  strcpy(list + 1 * HSTRIDE, "copy a.txt b:");
  std::vector<std::string> before = screen_rows_text();
  static std::string item_row;
  item_row.clear();
  // The menu is at y = 5, so its items are on rows 6 to 8 and the second one, with digit 1, is on
  // row 7. The row is kept from the first wait, because the menu is gone when the call returns.
  headless_wait_hook = [] { if (item_row.empty()) item_row = headless_row(7); };
  script({{SCAN_1, '1', 0}});  // items are "0 e0", "1 copy a", "2 e2"
  EXPECT_EQ(history_menu(list, 10, 5, HSTRIDE, 6), 1);
  headless_wait_hook = nullptr;
  // The width of 6 limits only what is displayed; the chosen text arrives in path_buf uncut.
  EXPECT_STREQ(path_buf, "copy a.txt b:");
  EXPECT_EQ(column_in(item_row, "1 copy a "), 12) << "the item shows the entry cut to 6 columns";
  EXPECT_EQ(item_row.find("1 copy a."), std::string::npos);
  EXPECT_EQ(screen_rows_text(), before);
}

// Esc on a filled list gives the same 0 as an empty list, so a caller cannot tell the two apart by
// the result.
TEST_F(HistoryTest, MenuEscReturnsZero) {
  fill(2);
  script({ESC});
  EXPECT_EQ(history_menu(list, 10, 5, HSTRIDE, 20), 0);
}

}  // namespace
