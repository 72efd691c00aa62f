// The screens of single letters on the real main screen: settings with the
// width submenu, information, utilities, beep, help, the calculator on K,
// and the file-name mask that filters the active pane's list.
#include <algorithm>
#include <functional>

#include "dispatch/settings.h"
#include "dispatch_fixture.h"
#include "screen/dialog.h"
#include "screen/dialog_script.h"
#include "utilities/utilities.h"

namespace {

// Runs `look` at every wait while the test's keys are taken.
struct WaitLook {
  // Static because hook() has no object to reach. A second WaitLook alive at the same time would
  // replace this look, and the first of the two to die would switch off both.
  static inline std::function<void()> look;
  static void hook() { if (look) look(); }
  explicit WaitLook(std::function<void()> f) {
    look = std::move(f);
    headless_wait_hook = hook;
  }
  // The looks capture the test's locals by reference. A WaitLook is therefore declared after the
  // variables it fills: it dies before them, and the hook goes with it.
  ~WaitLook() {
    headless_wait_hook = nullptr;
    look = nullptr;
  }
};

class SettingsTest : public DispatchTest {
 protected:
  // Only queues the key. Tests queue the answers first and call press() last, because the screen
  // that press() opens reads them before press() returns.
  void key(uint16_t scan, char ch) { headless_key(scan, (uint16_t)ch); }
  void esc() { headless_key(SCAN_ESC, 0x1B); }
  void ret() { headless_key(SCAN_RETURN, 0x0D); }
};

TEST_F(SettingsTest, FunctionWidthTogglesBackAndForcesTheLabelLine) {
  start({"a", "b"});
  const int first = state_block->fkey_label_width;
  for (int round = 0; round < 2; ++round) {
    // Cleared in each round, so that the 1 below must come from this round's change.
    fkey_labels_stale = 0;
    key(SCAN_F, 'f');
    press(SCAN_A);
    EXPECT_EQ(fkey_labels_stale, 1);
    EXPECT_EQ(key_scan, SCAN_A);
    // The width switches between 5 and 6. Starting from 5, round 0 must leave something other than
    // 5 and round 1 something other than 6; the check after the loop then asks for exactly 5
    // again.
    EXPECT_NE(state_block->fkey_label_width, round == 0 ? first : first == 5 ? 6 : 5);
  }
  EXPECT_EQ(state_block->fkey_label_width, first);
}

TEST_F(SettingsTest, TabItemShowsTheWidthAndTheMessageItsNewDigit) {
  start({"a", "b"});
  ASSERT_EQ(state_block->tab_width, 8);
  bool item8 = false, item4 = false, message4 = false;
  WaitLook look([&] {
    for (int y = 0; y < screen_rows; ++y) {
      const std::string r = row(y);
      if (r.find("T TAB 8 桁") != std::string::npos) item8 = true;
      if (r.find("T TAB 4 桁") != std::string::npos) item4 = true;
      if (r.find("4桁に変更しました。") != std::string::npos) message4 = true;
    }
  });
  key(SCAN_T, 't');
  ret();  // the message box's OK
  press(SCAN_A);
  EXPECT_EQ(state_block->tab_width, 4);
  esc();
  // The settings are opened a second time so that the item can be seen with its new digit; the ESC
  // queued before closes them.
  press(SCAN_A);
  EXPECT_TRUE(item8);
  EXPECT_TRUE(message4);
  EXPECT_TRUE(item4);
  EXPECT_EQ(key_scan, SCAN_A);  // ESC re-stamped: no exit dialog
}

TEST_F(SettingsTest, AttributesItemToggles) {
  start({"a", "b"});
  const int before = state_block->show_attributes;
  key(SCAN_A, 'a');
  press(SCAN_A);
  EXPECT_NE(state_block->show_attributes, before);
  // The screen must now show the opposite of the old state: the time if attributes were on before,
  // otherwise the attributes.
  EXPECT_TRUE(screen_has(before ? "時刻" : "属性"));
}

// The attributes of the five width items while the submenu waits.
std::vector<uint8_t> width_item_attrs() {
  std::vector<uint8_t> a;
  // Column 36 lies inside the item text. The items fill rows 14 to 18, right below the row 13 on
  // which the looks find the title.
  for (int i = 0; i < 5; ++i) a.push_back(headless_attr(36, 14 + i));
  return a;
}

TEST_F(SettingsTest, WidthSubmenuMarksTheCurrentWidthAndSetsTheChosenOne) {
  start({"a", "b"});
  state_block->tree_width = 1;
  std::vector<uint8_t> attrs;
  WaitLook look([&] { if (row(13).find(" Wide ") != std::string::npos) attrs = width_item_attrs(); });
  key(SCAN_W, 'w');
  // Keys count from 1 and stored widths from 0: the key 4, three scan codes after 1, must store 3.
  key((uint16_t)(SCAN_1 + 3), '4');
  press(SCAN_A);
  // Stays empty if the submenu was not seen at a wait; stopping here keeps the indexing below
  // within bounds.
  ASSERT_EQ(attrs.size(), 5u);
  EXPECT_EQ(attrs[1], ATTR_GREEN | 0x04);  // current and selected
  EXPECT_EQ(attrs[0], ATTR_WHITE);
  EXPECT_EQ(state_block->tree_width, 3);
}

TEST_F(SettingsTest, WidthFiveMarksNoItemAndSelectsTheLast) {
  start({"a", "b"});
  // The items stand for widths 0 to 4, so 5 has no item of its own: nothing is marked as current
  // and the selection falls on the last item, index 4.
  state_block->tree_width = 5;
  std::vector<uint8_t> attrs;
  std::string preview;
  WaitLook look([&] {
    if (row(13).find(" Wide ") != std::string::npos) {
      attrs = width_item_attrs();
      preview = row(18);
    }
  });
  key(SCAN_W, 'w');
  esc();
  press(SCAN_A);
  ASSERT_EQ(attrs.size(), 5u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(attrs[i], ATTR_WHITE) << i;
  EXPECT_EQ(attrs[4], ATTR_WHITE | 0x04);  // selected, not current
  EXPECT_EQ(state_block->tree_width, 5);   // ESC leaves it
  EXPECT_NE(preview.find("5 "), std::string::npos);
}

TEST_F(SettingsTest, InformationShowsTheRealFigures) {
  for (int rows : {25, 40}) {
    SCOPED_TRACE(rows);
    start({"a", "b"}, rows);
    // Top row of the box, which moves with the screen height: 7 on 25 rows, 15 on 40.
    const int r = rows / 2 - 5;
    std::vector<std::string> shown;
    WaitLook look([&] {
      // Copies the box only at the first sighting; without the check on empty, later waits would
      // append their rows again and the size would pass 6.
      if (row(r).find("【Infomation】") != std::string::npos && shown.empty())
        for (int i = 0; i < 6; ++i) shown.push_back(row(r + i));
    });
    ret();
    press(SCAN_I);
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(column_in(shown[0], " 【Infomation】 "), 26);
    EXPECT_EQ(column_in(shown[1], "Qvel version 1.06"), 26);
    EXPECT_EQ(column_in(shown[2], "CRT " + std::to_string(rows) + "行 :"), 26);
    EXPECT_EQ(column_in(shown[2], "Normal mode"), 37);
    char dos[32];
    // The minor number is padded to two digits, so 5 and 0 give "5.00".
    std::snprintf(dos, sizeof dos, "DOS version %d.%02d", dos_version[0], dos_version[1]);
    EXPECT_EQ(column_in(shown[3], dos), 26);
    EXPECT_EQ(column_in(shown[4], "EMS used:free"), 26);
    EXPECT_EQ(key_scan, SCAN_I);
    // Gives the next height a fresh fixture. The closing SetUp() also leaves one for the
    // framework's own TearDown() after the last round.
    TearDown();
    SetUp();
  }
}

TEST_F(SettingsTest, UtilityMenuStaysOpenUntilEsc) {
  start({"a", "b"});
  int menus = 0;
  bool notice = false, calculator = false;
  bool menu_up = false;  // counts the menu drawn anew
  WaitLook look([&] {
    const bool up = screen_has("Qvelのおまけ");
    // Counts only the change from absent to present, so a menu that stays up over several waits
    // counts once.
    if (up && !menu_up) ++menus;
    menu_up = up;
    if (screen_has("フォーマット機能は未完成です。")) notice = true;
    if (screen_has("す～ぱぁー計算機能")) calculator = true;
  });
  key(SCAN_F, 'f');
  ret();  // the notice's OK
  key(SCAN_K, 'k');
  esc();  // leaves the calculator
  esc();  // leaves the menu
  press(SCAN_U);
  EXPECT_TRUE(notice);
  EXPECT_TRUE(calculator);
  EXPECT_GE(menus, 1);
  // Each stage must take exactly its own keys; a menu closing too early would leave some in the
  // queue.
  EXPECT_EQ(headless_keys_pending(), 0);
  EXPECT_EQ(key_scan, SCAN_U);
}

TEST_F(SettingsTest, BeepMenuPlaysTheChosenPatternsUntilEsc) {
  start({"a", "b"});
  // Compared as a difference, so bells rung earlier do not matter.
  const int before = headless_bells();
  key((uint16_t)(SCAN_1 + 2), '3');
  esc();
  press(SCAN_B);
  EXPECT_EQ(headless_bells() - before, 1);  // pattern 3; the click of ESC is silent
  EXPECT_EQ(key_scan, SCAN_B);
}

TEST_F(SettingsTest, HelpBoxStaysInsideEveryScreen) {
  for (int rows : {20, 25, 40}) {
    SCOPED_TRACE(rows);
    start({"a", "b"}, rows);
    int first = -1, last = -1;
    WaitLook look([&] {
      for (int y = 0; y < screen_rows; ++y) {
        if (row(y).find("esc Qvelの終了") != std::string::npos) first = y;
        if (row(y).find("詳しくはマニュアル") != std::string::npos) last = y;
      }
    });
    ret();
    press(SCAN_HELP);
    // The box moves up on a low screen. With 20 rows the text runs from 11 to 17 and the frame is
    // on 18, the last row allowed by the check below.
    EXPECT_EQ(first, rows >= 25 ? 14 : 11);
    EXPECT_EQ(last, first + 6);
    EXPECT_LE(last + 1, rows - 2);  // the bottom frame above the label line
    EXPECT_EQ(key_scan, SCAN_HELP);
    TearDown();
    SetUp();
  }
}

TEST_F(SettingsTest, CalculatorOnK) {
  start({"a", "b"});
  std::string result;
  WaitLook look([&] {
    // Overwritten at each wait that shows the answer, so the last look wins; by the time press()
    // returns, the box is gone.
    if (row(11).find("答") != std::string::npos) result = row(11);
  });
  headless_input("2(3+4)");
  ret();
  esc();
  press(SCAN_K);
  // A number before a parenthesis multiplies: 2(3+4) is 2 times 7.
  EXPECT_NE(result.find("答 : 14"), std::string::npos) << result;
  EXPECT_EQ(column_in(result, "答"), 5);
  EXPECT_EQ(key_scan, SCAN_K);
  EXPECT_FALSE(screen_has("す～ぱぁー計算機能"));  // the rows under the box are back
}

// ---- the file-name mask ------------------------------------------------------

class MaskTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    make_dir("a");
    // The lower-case name is expected in the list as THREE.TXT, and README covers a name without
    // extension.
    for (const char* f : {"a/ONE.TXT", "a/TWO.TXT", "a/NOTE.DOC", "a/README", "a/three.txt"}) touch(f);
    make_dir("b");
    touch("b/OTHER.DOC");
  }
  void mask(const char* typed) {
    // HOME/CLR empties the line, then the mask is typed.
    headless_key(SCAN_HOME, 0);
    headless_input(std::string(typed) + "\r");
    press(SCAN_N);
  }
  std::vector<std::string> listed(int p) {
    std::vector<std::string> names;
    char name[16];
    // One buffer serves all entries because each name is copied into its own string before the
    // next call.
    for (int i = 0; i < file_count[p]; ++i) names.push_back(format_entry_name(p, i, name, 0));
    // Sorted so that the expected names do not depend on the pane's sort order.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(MaskTest, MasksFilterTheActivePaneOnly) {
  start({"a", "b"});
  ASSERT_EQ(file_count[0], 5);
  struct Case {
    const char* typed;
    std::vector<std::string> names;
    const char* title;
  } cases[] = {
      {"*.txt", {"ONE.TXT", "THREE.TXT", "TWO.TXT"}, " mask:*.TXT "},
      {"  *.DOC   readme ", {"NOTE.DOC", "README"}, " mask:*.DOC RE"},
      {"T??.*", {"TWO.TXT"}, " mask:T??.* "},
      {"*", {"README"}, " mask:* "},
      {"", {"NOTE.DOC", "ONE.TXT", "README", "THREE.TXT", "TWO.TXT"}, " mask:*.* "},
      {"*.*", {"NOTE.DOC", "ONE.TXT", "README", "THREE.TXT", "TWO.TXT"}, " mask:*.* "},
  };
  // The masks follow one another on the same pane, so each must filter the whole directory and not
  // the previous result: NOTE.DOC has to reappear after *.txt.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    mask(c.typed);
    EXPECT_EQ(listed(0), c.names);
    EXPECT_TRUE(screen_has(c.title)) << row(1);
    // The other pane (on the same directory) keeps its whole list.
    EXPECT_EQ(file_count[1], 5);
    EXPECT_EQ(key_scan, SCAN_N);
  }
}

TEST_F(MaskTest, MarksAndCountersSeeOnlyListedFiles) {
  start({"a", "b"});
  mask("*.TXT");
  // On the main screen HOME marks the listed files; in the mask prompt the same key empties the
  // line.
  press(SCAN_HOME);
  EXPECT_EQ(mark_count[0], 3);
  EXPECT_EQ(file_count[0], 3);
  for (int i = 0; i < file_count[0]; ++i) EXPECT_TRUE(is_marked(0, i));
  // Marks of files still listed stay when the mask widens.
  mask("*.*");
  EXPECT_EQ(file_count[0], 5);
  EXPECT_EQ(mark_count[0], 3);
}

TEST_F(MaskTest, EscKeepsTheMask) {
  start({"a", "b"});
  mask("*.DOC");
  // Typed without mask(), whose final return would accept the changed line.
  headless_input("X");
  esc();
  press(SCAN_N);
  EXPECT_STREQ(pane_mask(0), "*.DOC");
  EXPECT_EQ(file_count[0], 1);
}

TEST_F(MaskTest, EachPaneKeepsItsMaskInTheStateBlock) {
  start({"a", "b"});
  mask("*.TXT");
  press(SCAN_TAB);
  EXPECT_TRUE(screen_has(" mask:*.* "));
  mask("*.XYZ");
  // A mask that fits nothing is accepted and leaves an empty list.
  EXPECT_EQ(file_count[1], 0);
  EXPECT_STREQ(state_block->pane_mask[0], "*.TXT");
  EXPECT_STREQ(state_block->pane_mask[1], "*.XYZ");
  press(SCAN_TAB);
  EXPECT_TRUE(screen_has(" mask:*.TXT "));
  // A list read again (as after a resume) goes through the kept mask.
  mark_lists_stale();
  read_directory(0, tree_cursor_node(0), READ_FILES);
  EXPECT_EQ(file_count[0], 3);
}

TEST(MaskMatch, DosWildcardsOnTheElevenBytes) {
  struct Case {
    const char* masks;
    // Names come in directory form, padded with blanks to 8 and 3 bytes. A ? also accepts a
    // padding blank, so A?.TXT takes A and AB but not ABC. Characters after a * in the same part
    // are ignored, so AB*CD.* takes ABXYZ.
    const char* base;
    const char* ext;
    // One fitting mask of several is enough, and an empty string lets everything through. A mask
    // without extension asks for a blank one: * takes README but not README.MD.
    int match;
  } cases[] = {
      {"*.*", "ANY     ", "EXT", 1},   {"", "ANY     ", "   ", 1},
      {"*.TXT", "A       ", "TXT", 1}, {"*.TXT", "A       ", "TX ", 0},
      {"A?.TXT", "A       ", "TXT", 1}, {"A?.TXT", "AB      ", "TXT", 1},
      {"A?.TXT", "ABC     ", "TXT", 0}, {"*", "README  ", "   ", 1},
      {"*", "README  ", "MD ", 0},       {"AB*CD.*", "ABXYZ   ", "C  ", 1},
      {"*.T*", "X       ", "TOC", 1},   {"X.DOC *.TXT", "Y       ", "TXT", 1},
      {"X.DOC *.TXT", "Y       ", "DOC", 0}, {"*.", "NOEXT   ", "   ", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mask_matches(c.masks, c.base, c.ext), c.match) << c.masks << " / " << c.base << "." << c.ext;
}

}  // namespace
