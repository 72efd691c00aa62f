// The definition file: the loader over a real file in Qvel's directory,
// the lookups, the builds and the handlers that run a definition (the
// command runner is not part of this area: what a handler leaves in
// command_line and exec_flags is what would run).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/default_definitions.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "platform/dos_test_fixture.h"
#include "platform/console_internal.h"
#include "platform/headless.h"
#include "platform/sjis.h"
#include "screen/screen.h"
#include "screen/texts.h"
#include "startup/state.h"
#include "static_blocks.h"

namespace {

using namespace static_blocks;

std::string seen;  // the screen at every wait: message boxes show there
void capture() {
  for (int y = 0; y < screen_rows; y++) seen += headless_row(y) + "\n";
}

std::string entry(int i) {
  const char* p = def_table + i * DEF_LINE_BYTES;
  return std::string(p, strnlen(p, DEF_LINE_BYTES));
}

std::string row(int y) { return headless_row(y); }

class Definitions : public DosTemp {
 protected:
  static inline uint8_t ran_flags = 0;
  void SetUp() override {
    DosTemp::SetUp();
    headless_reset(25);
    screen_rows = 25;
    memset(&state, 0, sizeof state);
    state.fkey_label_width = 5;
    state.tree_width = 1;
    attach();
    memset(definitions, 0, sizeof definitions);
    strcpy(program_dir, "C:\\");  // drive C: is Qvel's own directory here
    beep_enabled = 1;
    key_shift = 0;
    command_line[0] = aux_text[0] = 0;
    seen.clear();
    headless_wait_hook = capture;
    // What would run is left in command_line; its options are kept here,
    // since after_command clears them.
    ran_flags = 0;
    run_command_hook = [] { ran_flags = state_block->exec_flags; };
  }
  void TearDown() override {
    run_command_hook = nullptr;
    headless_wait_hook = nullptr;
    detach();
    DosTemp::TearDown();
  }

  // Writes QVEL.DEF (text in UTF-8 unless raw) and loads it.
  int load(const std::string& text, bool raw = false) {
    write_file(home + "/QVEL.DEF", raw ? text : sjis_from_utf8(text));
    return load_definitions();
  }
  bool said(int id) { return seen.find(tx_utf8(id)) != std::string::npos; }
};

// ---- the loader ---------------------------------------------------------------

TEST_F(Definitions, HeaderIsTheNameInAnyCase) {
  struct Case { const char* text; int loaded; };
  const Case cases[] = {
      {"QVEL.DEF\r\n*F\r\nF01 \"ls\"\r\n", 1},
      {"qvel.def\r\n*F\r\nF01 \"ls\"\r\n", 1},
      {"Qvel.Def the rest of the line is ignored\n*F\nF01 \"ls\"\n", 1},
      {"QVEL.DEF", 1},  // nothing after the name: loaded, empty
      {"QVEL.DEX\r\n*F\r\nF01 \"ls\"\r\n", 0},
      {"QVEL.DE", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    seen.clear();
    EXPECT_EQ(load(c.text, true), c.loaded);
    EXPECT_EQ(said(TX_NOT_FOUND), c.loaded == 0);
    if (!c.loaded) {
      EXPECT_EQ(find_def_section('F'), 0);  // the table is empty
    }
  }
}

TEST_F(Definitions, MissingFileIsSaidAndLeavesAnEmptyTable) {
  definitions[0] = 'x';
  EXPECT_EQ(load_definitions(), 0);
  EXPECT_TRUE(seen.find("\"QVEL.DEF\"の場所がわかりませんでした。m(__)m") != std::string::npos);
  EXPECT_EQ(definitions[0], 0);
}

TEST_F(Definitions, LongLinesAreCutAtTheEntry) {
  struct Case { int length; const char* end; std::string stored; };
  const std::string l79(79, 'a'), l80(80, 'b'), l81(81, 'c');
  const Case cases[] = {
      {79, "\n", l79 + "\n"},             // fills the entry with its line feed
      {78, "\r\n", std::string(78, 'a') + "\r\n"},
      {79, "\r\n", l79 + "\r"},          // the CR stays, the LF is cut
      {80, "\n", l80},                    // no terminator
      {81, "\n", std::string(80, 'c')},  // the 81st is not a new line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const char fill = c.length == 81 ? 'c' : c.length == 80 ? 'b' : 'a';
    ASSERT_EQ(load("QVEL.DEF\n" + std::string(c.length, fill) + c.end + "F02 \"x\"\n"), 1);
    EXPECT_EQ(entry(0), c.stored);
    EXPECT_EQ(entry(1), "F02 \"x\"\n");
  }
}

TEST_F(Definitions, TabsBecomeBlanksAndCommentsAreNotStored) {
  ASSERT_EQ(load("QVEL.DEF\n; comment\n\n comment\n日本語の注釈\n-x\n*M\ta\t\"ls\"\n.X\n+Y\n9\n"), 1);
  EXPECT_EQ(entry(0), "*M a \"ls\"\n");
  EXPECT_EQ(entry(1), ".X\n");
  EXPECT_EQ(entry(2), "+Y\n");
  EXPECT_EQ(entry(3), "9\n");
  EXPECT_EQ(entry(4), "");
}

TEST_F(Definitions, OnlyUpperCaseEEndsTheFile) {
  ASSERT_EQ(load("QVEL.DEF\n*F\n*e\nF01 \"one\"\n*E\nF02 \"two\"\n"), 1);
  EXPECT_EQ(entry(1), "*e\n");
  EXPECT_EQ(entry(2), "F01 \"one\"\n");
  EXPECT_EQ(entry(3), "");
  EXPECT_EQ(find_def_section('e'), 0);  // a section is named by an upper-case letter
}

TEST_F(Definitions, FileLongerThan32000BytesUsesTheFirst32000) {
  std::string text = "QVEL.DEF\n";
  while (text.size() < 32000 - 40) text += "; padding padding padding padding\n";
  text += std::string(31988 - 1 - text.size(), ';') + "\n";
  text += "F01 \"abcdefgh\"";  // from byte 31988: its 'h' is the 32001st byte
  text.resize(32001);
  ASSERT_EQ(load(text, true), 1);
  EXPECT_TRUE(said(TX_DEF_TOO_LARGE));
  parse_def_entry(def_table, 3);
  EXPECT_STREQ(command_line, "abcdefg");  // byte 32001 ('h') is not read
}

TEST_F(Definitions, MoreThan200LinesAreSaidAndCut) {
  std::string text = "QVEL.DEF\n";
  for (int i = 0; i < 201; i++) text += "L" + std::to_string(i) + "\n";
  ASSERT_EQ(load(text), 1);
  EXPECT_TRUE(said(TX_DEF_TOO_MANY));
  EXPECT_EQ(entry(199), "L199\n");
  seen.clear();
  text.resize(text.size() - 5);  // 200 lines: no message
  ASSERT_EQ(load(text), 1);
  EXPECT_FALSE(said(TX_DEF_TOO_MANY));
}

// ---- settings --------------------------------------------------------------------

TEST_F(Definitions, SettingsBeforeTheFirstSectionOnlyWithoutAnSLine) {
  ASSERT_EQ(load("QVEL.DEF\nFGW6\nTW0\nBe0\n*F\n"), 1);
  EXPECT_EQ(state.fkey_label_width, 6);
  EXPECT_EQ(state.tree_width, 0);
  EXPECT_EQ(beep_enabled, 0);
  EXPECT_EQ(def_setting_line("FGW"), def_table);  // the table's first line

  beep_enabled = 1;
  ASSERT_EQ(load("QVEL.DEF\nFGW6\nTW0\nBe0\n*S\nTW3\n*F\n"), 1);
  EXPECT_EQ(state.fkey_label_width, 5);
  EXPECT_EQ(state.tree_width, 3);
  EXPECT_EQ(beep_enabled, 1);
  EXPECT_EQ(def_setting_line("FGW"), nullptr);
  EXPECT_EQ(find_setting("TW"), 4);
}

TEST_F(Definitions, SettingValues) {
  struct Case { const char* lines; int width, tree, beep, idle; const char* idle_cmd; uint8_t idle_fl; };
  const Case cases[] = {
      {"TW7\n", 5, 1, 1, 0, "", 0},           // 7 is no tree width
      {"TW0\nTW4\n", 5, 0, 1, 0, "", 0},      // the first line counts
      {"FGW6\n", 6, 1, 1, 0, "", 0},
      {"FGW7\n", 5, 1, 1, 0, "", 0},
      {"fgw6\n", 5, 1, 1, 0, "", 0},          // names are case-sensitive
      {"Be0\nBe1\nBe0\n", 5, 1, 0, 0, "", 0},  // the last Be wins
      {"Be0\nBe\n", 5, 1, 1, 0, "", 0},
      {"ScSa3 WM \"idle cmd\"\n", 5, 1, 1, 3, "idle cmd", EXEC_W | EXEC_M},
      {"ScSax \"idle\"\n", 5, 1, 1, 0, "idle", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    state.tree_width = 1;
    beep_enabled = 1;
    ASSERT_EQ(load(std::string("QVEL.DEF\n*S\n") + c.lines), 1);
    EXPECT_EQ(state.fkey_label_width, c.width);
    EXPECT_EQ(state.tree_width, c.tree);
    EXPECT_EQ(beep_enabled, c.beep);
    EXPECT_EQ(idle_minutes, c.idle);
    EXPECT_STREQ(idle_command, c.idle_cmd);
    EXPECT_EQ(idle_flags, c.idle_fl);
  }
}

TEST_F(Definitions, BuildsLeaveAPendingCommandAlone) {
  ASSERT_EQ(load("QVEL.DEF\n*S\nScSa1 \"x\"\n*F\nF01 \"ls\"\n*C\nC6 \".EXE\"\n"), 1);
  strcpy(command_line, "pending");
  strcpy(aux_text, "aux");
  state.exec_flags = EXEC_N;
  build_fkey_labels();
  build_ext_colours();
  apply_beep_setting();
  apply_idle_setting();
  EXPECT_STREQ(command_line, "pending");
  EXPECT_STREQ(aux_text, "aux");
  EXPECT_EQ(state.exec_flags, EXEC_N);
}

// ---- the definition entry ------------------------------------------------------------

TEST_F(Definitions, DefinitionEntry) {
  struct Case { std::string line; int column; uint8_t flags; const char* command; const char* aux; };
  const Case cases[] = {
      {"a WM \"dir /w\" \"directory list\"\r\n", 1, EXEC_W | EXEC_M, "dir /w", "directory list"},
      {"F01 cfwnlm \"x\"\n", 3, 0x3F, "x", ""},
      {"F01 ZQ \"x\"\n", 3, 0, "x", ""},
      {"F01 \"unclosed\r\n", 3, 0, "unclosed", ""},
      {"F01 \"a\" \"unclosed\r\n", 3, 0, "a", "unclosed"},
      {"F01 W\r\n", 3, EXEC_W, "", ""},
      // A lead byte takes its trail along: 0x83 0x4C is a kana, not L.
      {"F01 \x83\x4C \"x\"\n", 3, 0, "x", ""},
      {"F01 \"a\"W\"b\"\n", 3, 0, "a", "b"},
      {"F01 \"" + std::string(75, 'x'), 3, 0, "", ""},  // filled below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    char line[DEF_LINE_BYTES] = {};
    memcpy(line, c.line.data(), std::min(c.line.size(), sizeof line));
    strcpy(command_line, "old");
    strcpy(aux_text, "old");
    parse_def_entry(line, c.column);
    EXPECT_EQ(state.exec_flags, c.flags);
    if (c.line.size() == 80) {
      EXPECT_EQ(std::string(command_line), std::string(75, 'x'));  // to the entry's end
      continue;
    }
    EXPECT_STREQ(command_line, c.command);
    EXPECT_STREQ(aux_text, c.aux);
  }
}

// ---- function keys -------------------------------------------------------------------

TEST_F(Definitions, FunctionKeyLabels) {
  ASSERT_EQ(load("QVEL.DEF\n*F\nF00 \"zero\"\nF31 \"big\"\nF01 \"ls -l\" \"list files\"\n"
                 "F02 \"make\"\nF03 W\nF10 \"ten\"\nF20 \"twenty\"\nF30 \"thirty\"\nF4 \"x\"\n"
                 "F05 \"\" \"nolab\"\n"),
            1);
  EXPECT_STREQ(fkey_labels[0], "list ");
  EXPECT_STREQ(fkey_labels[1], "make ");
  EXPECT_STREQ(fkey_labels[2], "     ");  // no command: the blank label
  EXPECT_STREQ(fkey_labels[3], "     ");
  EXPECT_STREQ(fkey_labels[4], "     ");
  EXPECT_STREQ(fkey_labels[9], "ten  ");
  EXPECT_STREQ(fkey_labels[19], "twent");
  EXPECT_STREQ(fkey_labels[29], "thirt");
  for (int i : {10, 11, 20, 28}) EXPECT_STREQ(fkey_labels[i], "     ") << i;
}

TEST_F(Definitions, LabelLineWidthsAndBanks) {
  const std::string text =
      "QVEL.DEF\n*F\nF01 \"a\" \"one\"\nF05 \"e\" \"five\"\nF06 \"f\" \"six\"\nF10 \"j\" \"ten\"\n"
      "F11 \"s\" \"shift\"\nF21 \"c\" \"ctrl\"\n";
  ASSERT_EQ(load(text), 1);
  // Width 5: labels at 0, 6, 12, 18, 24, then 32 .. 56; 62 columns.
  auto at = [](std::initializer_list<std::pair<int, const char*>> labels) {
    std::string line(80, ' ');
    for (auto& [x, label] : labels) line.replace((size_t)x, strlen(label), label);
    return line;
  };
  draw_fkey_labels(FKEY_FORCE);
  EXPECT_EQ(row(24), at({{0, "one"}, {24, "five"}, {32, "six"}, {56, "ten"}}));
  // Reverse white labels, a plain blank between, two more after the fifth.
  EXPECT_EQ(headless_attr(0, 24), ATTR_WHITE_REVERSE);
  EXPECT_EQ(headless_attr(5, 24), ATTR_WHITE);
  EXPECT_EQ(headless_attr(29, 24), ATTR_WHITE);
  EXPECT_EQ(headless_attr(31, 24), ATTR_WHITE);
  EXPECT_EQ(headless_attr(32, 24), ATTR_WHITE_REVERSE);
  EXPECT_EQ(headless_attr(60, 24), ATTR_WHITE_REVERSE);
  EXPECT_EQ(headless_attr(61, 24), ATTR_WHITE);
  // Width 6: 0, 7, ... 28, then 37 .. 65; 72 columns.
  ASSERT_EQ(load("QVEL.DEF\nFGW6\n" + text.substr(9)), 1);
  draw_fkey_labels(FKEY_FORCE);
  EXPECT_EQ(row(24), at({{0, "one"}, {28, "five"}, {37, "six"}, {65, "ten"}}));
  EXPECT_EQ(headless_attr(70, 24), ATTR_WHITE_REVERSE);
  EXPECT_EQ(headless_attr(71, 24), ATTR_WHITE);

  // The bank follows what the terminal reports held (kitty protocol),
  // through the same decoder as the terminal backend.
  auto terminal = [](const char* bytes) { keyq_feed(bytes, strlen(bytes), true); };
  terminal("\x1b[57441;2u");  // SHIFT pressed
  poll_key(KEY_LABELS);
  EXPECT_EQ(row(24).substr(0, 6), "shift ");
  terminal("\x1b[57441;1:3u\x1b[57442;5u");  // released, CTRL pressed
  poll_key(KEY_LABELS);
  EXPECT_EQ(row(24).substr(0, 6), "ctrl  ");
  terminal("\x1b[57442;1:3u");
  poll_key(KEY_LABELS);
  EXPECT_EQ(row(24).substr(0, 6), "one   ");
}

TEST_F(Definitions, UnchangedBankDrawsNothing) {
  ASSERT_EQ(load("QVEL.DEF\n*F\nF01 \"a\" \"one\"\n"), 1);
  draw_fkey_labels(FKEY_FORCE);
  put_text(0, 24, "X");
  draw_fkey_labels(FKEY_CLICK);
  EXPECT_EQ(row(24).substr(0, 3), "Xne");
  draw_fkey_labels(FKEY_FORCE);
  EXPECT_EQ(row(24).substr(0, 3), "one");
}

TEST_F(Definitions, FunctionKeysRunEveryLineOfTheKeyInOrder) {
  ASSERT_EQ(load("QVEL.DEF\n*F\nF05 W \"first\"\nF15 \"shifted\"\nF05 N \"second\"\nF25 M \"ctrl\"\n"), 1);
  struct Case { uint16_t scan; const char* last; uint8_t flags; };
  const Case cases[] = {
      {SCAN_F1 + 4, "second", EXEC_N},  // both F05 lines ran; the second last
      {SCAN_SHIFT_F1 + 4, "shifted", 0},
      {SCAN_CTRL_F1 + 4, "ctrl", EXEC_M},
  };
  for (const Case& c : cases) {
    command_line[0] = 0;
    state.exec_flags = 0xFF;
    key_scan = c.scan;
    EXPECT_EQ(run_fkey(), 1);
    EXPECT_STREQ(command_line, c.last);
    EXPECT_EQ(ran_flags, c.flags);
  }
  strcpy(command_line, "none");
  key_scan = SCAN_F1 + 1;  // no F02 line: handled, nothing read
  EXPECT_EQ(run_fkey(), 1);
  EXPECT_STREQ(command_line, "none");
  key_scan = SCAN_A;
  EXPECT_EQ(run_fkey(), 0);
}

// ---- associations ---------------------------------------------------------------------

TEST_F(Definitions, Associations) {
  ASSERT_EQ(load("QVEL.DEF\n*X\n.CPP \"cpp\"\n.C W \"c one\"\n+C \"c shift\"\n.c \"c two\"\n"
                 ".\x82\xa0 \"kana\"\n.TXT\t\"txt\"\n*M\n.C \"not here\"\n"),
            1);
  struct Case { const char* ext; int skip, shift, position; const char* command; };
  const Case cases[] = {
      {"C  ", 0, 0, 2, "c one"},  // compared as C and two blanks: not CPP
      {"C  ", 2, 0, 4, "c two"},  // lower case in the file matches
      {"C  ", 4, 0, 0, " %F "},   // the *M line is another section
      {"C  ", 0, 1, 3, "c shift"},
      {"CPP", 0, 0, 1, "cpp"},
      {"TXT", 0, 0, 6, "txt"},
      {"\x82\xa0 ", 0, 0, 0, " %F "},  // a double-byte extension matches nothing
      {"   ", 0, 0, 0, " %F "},
      {"H  ", 0, 0, 0, " %F "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ext) + " skip " + std::to_string(c.skip));
    EXPECT_EQ(find_association_ext(c.ext, c.skip, c.shift), c.position);
    EXPECT_STREQ(command_line, c.command);
  }
}

TEST_F(Definitions, ReturnRunsEveryAssociationInMemory) {
  ASSERT_EQ(load("QVEL.DEF\n*X\n.TXT W \"one\"\n.TXT \"two\"\n"), 1);
  FileEntry* table = file_table[0];
  memset(table, 0, 2 * sizeof(FileEntry));
  memcpy(table[0].base_name, "README  ", 8);
  memcpy(table[0].extension, "TXT", 3);
  memcpy(table[1].base_name, "MAKEFILE", 8);
  memcpy(table[1].extension, "   ", 3);
  file_count[0] = 2;
  EXPECT_EQ(run_associations(0, 0), 1);
  // "two" ran last (the W of "one" is gone), in memory; the search that
  // found no third left its " %F ".
  EXPECT_EQ(ran_flags, EXEC_M);
  EXPECT_STREQ(command_line, " %F ");
  EXPECT_EQ(run_associations(0, 1), 0);
  EXPECT_EQ(find_association(0, 1, 0, 0), 0);
  EXPECT_STREQ(command_line, " %F ");
}

// ---- extension colours -----------------------------------------------------------------

TEST_F(Definitions, ExtensionColours) {
  ASSERT_EQ(load("QVEL.DEF\n*C\nC6\".EXE.COM.BAT\"\nX1 \".NO\"\nC4 \". .ABCD.x.\"\nC5 \".txt\"\n"), 1);
  struct Want { const char* ext; uint8_t attr; };
  const Want want[] = {{"EXE", 0xC1}, {"COM", 0xC1}, {"BAT", 0xC1},
                       {"ABC", 0x81}, {"x", 0x81},   {"txt", 0xA1}};
  for (int i = 0; i < 6; i++) {
    EXPECT_STREQ(ext_colour_table[i].ext, want[i].ext) << i;
    EXPECT_EQ(ext_colour_table[i].attr, want[i].attr) << i;
  }
  EXPECT_EQ(ext_colour_table[6].ext[0], 0);
  EXPECT_EQ(ext_colour_lookup("TXT"), 6);  // a lower-case entry matches
  EXPECT_EQ(ext_colour_lookup("X"), 5);
  EXPECT_EQ(ext_colour_lookup("NO"), 0);

  std::string many = "QVEL.DEF\n*C\n";
  for (int i = 0; i < 9; i++) many += "C7 \".A" + std::to_string(i) + ".B.C.D.E.F.G.H.I.J\"\n";
  ASSERT_EQ(load(many), 1);
  EXPECT_STREQ(ext_colour_table[79].ext, "J");
  EXPECT_EQ(ext_colour_lookup("A8"), 0);  // the table holds 80
}

// ---- the command menu -----------------------------------------------------------------

TEST_F(Definitions, CommandMenuRunsTheChosenItem) {
  ASSERT_EQ(load("QVEL.DEF\n*M\na W \"ls -la\" \"list\"\n.X\n+Y\nb   \"make\"\n;c\n"
                 "cM  \"df\" \"free\"\n*F\nF01 \"x\"\n"),
            1);
  uint8_t lines[MENU_ITEMS_MAX];
  ASSERT_EQ(command_menu_items(reinterpret_cast<char*>(work), lines), 3);
  EXPECT_STREQ(reinterpret_cast<char*>(work) + 1, "a list");
  EXPECT_STREQ(reinterpret_cast<char*>(work) + 81, "b make");
  EXPECT_EQ((uint8_t)work[0], ATTR_WHITE);

  struct Case { uint16_t scan, ch; const char* command; uint8_t flags; };
  const Case cases[] = {
      {SCAN_B, 'b', "make", 0},  // after the '.' and '+' lines: still b
      {SCAN_C, 'c', "df", EXEC_M},  // options in column 1 count when it runs
      {SCAN_RETURN, 0x0D, "ls -la", EXEC_W},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    headless_key(c.scan, c.ch);
    strcpy(aux_text, "old");
    EXPECT_EQ(command_menu(), 1);
    EXPECT_TRUE(seen.find(" command menu ") != std::string::npos);
    EXPECT_STREQ(command_line, c.command);
    EXPECT_STREQ(aux_text, "");
    EXPECT_EQ(ran_flags, c.flags);
    EXPECT_EQ(key_scan, SCAN_XFER);
  }
  strcpy(command_line, "untouched");
  headless_key(SCAN_ESC, 0x1B);
  EXPECT_EQ(command_menu(), 1);
  EXPECT_STREQ(command_line, "untouched");
  EXPECT_EQ(key_scan, SCAN_XFER);
}

TEST_F(Definitions, CommandMenuOffersAtMost160Items) {
  std::string text = "QVEL.DEF\n*M\n";
  for (int i = 0; i < 199; i++) text += "a \"c\"\n";
  ASSERT_EQ(load(text), 1);
  uint8_t lines[MENU_ITEMS_MAX];
  EXPECT_EQ(command_menu_items(reinterpret_cast<char*>(work), lines), MENU_ITEMS_MAX);
}

// ---- the shipped file ------------------------------------------------------------------

TEST_F(Definitions, ShippedFileLoadsAndEverySectionYields) {
  const std::string text = default_definitions_text('B', 'C');
  // Shift JIS with CR LF lines, each within 79 characters.
  size_t start = 0;
  for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
    ASSERT_GT(lf, start);
    EXPECT_EQ(text[lf - 1], '\r');
    EXPECT_LE(lf - 1 - start, 79u) << text.substr(start, lf - start);
  }
  EXPECT_EQ(start, text.size());
  ASSERT_EQ(load(text, true), 1);
  EXPECT_FALSE(said(TX_DEF_TOO_MANY));
  // Settings.
  EXPECT_EQ(state.fkey_label_width, 5);
  EXPECT_EQ(state.tree_width, 1);
  EXPECT_EQ(beep_enabled, 1);
  EXPECT_EQ(idle_minutes, 0);
  const char* ed = def_setting_line("ED");
  ASSERT_NE(ed, nullptr);
  parse_def_entry(ed, 3);
  EXPECT_STREQ(command_line, "${VISUAL:-${EDITOR:-vi}}");
  for (const char* name : {"Aexe", "Eexe", "Copy_EMS1", "T4"})
    EXPECT_NE(def_setting_line(name), nullptr) << name;
  // Function keys and their labels.
  EXPECT_STREQ(fkey_labels[0], "edit ");
  EXPECT_STREQ(fkey_labels[2], "make ");
  key_scan = SCAN_F1;
  run_fkey();
  EXPECT_STREQ(command_line, "${VISUAL:-${EDITOR:-vi}} %F");
  key_scan = SCAN_F1 + 3;
  run_fkey();
  EXPECT_STREQ(command_line, "git status");
  EXPECT_EQ(ran_flags, EXEC_W);
  // Colours.
  EXPECT_EQ(ext_colour_table[ext_colour_lookup("SH") - 1].attr, 0xC1);
  EXPECT_EQ(ext_colour_table[ext_colour_lookup("ZIP") - 1].attr, 0x61);
  EXPECT_EQ(ext_colour_table[ext_colour_lookup("CPP") - 1].attr, 0x81);
  EXPECT_EQ(ext_colour_table[ext_colour_lookup("PNG") - 1].attr, 0xA1);
  // Associations.
  struct Assoc { const char* ext; int shift; const char* command; };
  const Assoc assoc[] = {
      {"TXT", 0, "${VISUAL:-${EDITOR:-vi}} %F"}, {"MD ", 0, "${VISUAL:-${EDITOR:-vi}} %F"},
      {"C  ", 0, "${VISUAL:-${EDITOR:-vi}} %F"}, {"H  ", 0, "${VISUAL:-${EDITOR:-vi}} %F"},
      {"CPP", 0, "${VISUAL:-${EDITOR:-vi}} %F"}, {"LZH", 0, "lha l %F | ${PAGER:-less}"},
      {"TAR", 0, "tar tvf %F | ${PAGER:-less}"}, {"ZIP", 0, "unzip -l %F | ${PAGER:-less}"},
      {"TXT", 1, "${PAGER:-less} %F"},
  };
  for (const Assoc& as : assoc) {
    EXPECT_NE(find_association_ext(as.ext, 0, as.shift), 0) << as.ext;
    EXPECT_STREQ(command_line, as.command) << as.ext;
  }
  EXPECT_NE(find_association_ext("GZ ", 0, 0), 0);
  // The command menu.
  uint8_t lines[MENU_ITEMS_MAX];
  const int items = command_menu_items(reinterpret_cast<char*>(work), lines);
  EXPECT_GE(items, 6);
  EXPECT_STREQ(reinterpret_cast<char*>(work) + 1 + 2 * MENU_ITEM_BYTES, "m make");
  // The jump list: home and Qvel's own directory.
  const int j = find_def_section('J');
  ASSERT_NE(j, 0);
  parse_def_entry(def_table + j * DEF_LINE_BYTES, 1);
  EXPECT_STREQ(command_line, "B:\\");
  parse_def_entry(def_table + (j + 1) * DEF_LINE_BYTES, 1);
  EXPECT_STREQ(command_line, "C:\\");
}

// A file-size limit below the default file's size: with its signal
// ignored the write fails as on a full disk; not ignored, the start is
// killed in the middle of it.  No part of a file is left either way, as
// it would be read as the user's definitions at every start after.
TEST_F(Definitions, DefaultFileIsWholeOrNotThere) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "full");
    unlink((home + "/QVEL.DEF").c_str());
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
      struct rlimit lim = {1024, 1024};
      setrlimit(RLIMIT_FSIZE, &lim);
      _exit(write_default_definitions(home.c_str()) == 0 ? 7 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (killed) {
      EXPECT_TRUE(WIFSIGNALED(status)) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
    }
    struct stat st;
    EXPECT_NE(lstat((home + "/QVEL.DEF").c_str(), &st), 0) << st.st_size;
  }
}

TEST_F(Definitions, DefaultFileIsWrittenOnceWithMode0600) {
  ASSERT_EQ(write_default_definitions(home.c_str()), 1);
  struct stat st;
  ASSERT_EQ(stat((home + "/QVEL.DEF").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(write_default_definitions(home.c_str()), 0);  // never over a file
  ASSERT_EQ(load_definitions(), 1);
  // The jump list names Qvel's own drive of this map (C:).
  const int j = find_def_section('J');
  ASSERT_NE(j, 0);
  bool config = false;
  for (int i = j; i < DEF_LINES && def_table[i * DEF_LINE_BYTES] && def_table[i * DEF_LINE_BYTES] != '*'; i++) {
    parse_def_entry(def_table + i * DEF_LINE_BYTES, 1);
    if (!strcmp(command_line, "C:\\")) config = true;
  }
  EXPECT_TRUE(config);
}

}  // namespace
