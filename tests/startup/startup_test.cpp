/*
 * Checks the stages of a start separately: accepting or refusing the launcher, the first console
 * output, counting drives, reading drive letters, carrying the view through the state block, and
 * judging whether saved state may be resumed. The tests call the start-up functions in this
 * process and share globals with them, such as drive_count, pane_drive, state_block and the tree
 * and file tables, so inputs are set just before a call. Several are table-driven: prepare a good
 * situation, let a row's function damage it, then look at the outcome. Damage to DOS structures is
 * written straight into the emulated arena.
 */
#include <string>
#include <vector>

#include "platform/console.h"
#include "startup/machine_fixture.h"

using machine_fixture::Machine;
using machine_fixture::seen;

namespace {

std::string log_text() { return headless_console_log(); }

class Startup : public Machine {};

// One call of startup_early: damage runs on a freshly written launcher prefix, then status is the
// expected return value, 0 meaning that the start may go on.
struct EarlyRow {
  const char* name;
  const char* path;
  void (*damage)();
  int status;
  const char* says;        // in the console log
  const char* box;         // on the screen while waiting, or null
};

void no_damage() {}
// Flipping all the bits of one byte guarantees a mismatch, whatever the signature holds there.
void wipe_signature() { far_ptr(ARENA_LAUNCHER_PSP, LAUNCHER_SIGNATURE_OFF)[0] ^= 0xFF; }
// A DOS memory control block sits one paragraph below the segment it describes, and its first byte
// must be 'M' or, for the last block, 'Z'.
void break_chain() { *far_ptr(ARENA_LAUNCHER_PSP - 1, 0) = 'X'; }
// A block size that jumps past conventional memory without a 'Z'.
void runaway_chain() {
  // The block's size in paragraphs is the little-endian word at offset 3, so these two bytes make
  // it 0xFFFF, nearly 1 MB.
  uint8_t* m = far_ptr(ARENA_FIRST_MCB, 0);
  m[3] = 0xFF;
  m[4] = 0xFF;
}
void already_active() { *far_ptr(ARENA_LAUNCHER_PSP, LAUNCHER_STATE_OFF) = LAUNCHER_ACTIVE; }

const EarlyRow early_rows[] = {
    {"path exactly QVL.EXE", "QVL.EXE", no_damage, 1,
     "Qvelの場所がわかりませんでした。m(__)m\n[QVL.EXE]\n", nullptr},
    {"lower-case name", "c:\\tools\\qvl.exe", no_damage, 1, "[c:\\tools\\qvl.exe]", nullptr},
    {"renamed copy", "D:\\QVL2.EXE", no_damage, 1, "の場所がわかりませんでした", nullptr},
    {"no launcher", "C:\\QVL.EXE", wipe_signature, 1, "qvl.comが認識できませんでした。\n", nullptr},
    {"broken memory chain", "C:\\QVL.EXE", break_chain, 1, "qvl.comが認識できませんでした。",
     "MCBが壊れてます。"},
    {"chain past the end of memory", "C:\\QVL.EXE", runaway_chain, 1,
     "qvl.comが認識できませんでした。", "MCBが壊れてます。"},
    {"launcher already active", "C:\\QVL.EXE", already_active, 1, "qvl.exeが使用できません。\n",
     nullptr},
    {"accepted", "C:\\QVL.EXE", no_damage, 0, "", nullptr},
};

TEST_F(Startup, EarlyEndsAsTheTableSays) {
  for (const EarlyRow& row : early_rows) {
    SCOPED_TRACE(row.name);
    headless_reset();
    // A box counts only when the terminal shows it: on the main screen.
    headless_wait_hook = [] {
      if (headless_main_screen()) machine_fixture::capture_screen();
    };
    // The captured text is a global that only grows, so a box from an earlier row would otherwise
    // satisfy this one.
    seen.clear();
    // The order matters: a new arena drops the previous row's damage, the prefix is written into
    // it, and only then can the row spoil either of them.
    arena_create();
    launcher_prefix_init(far_ptr(ARENA_LAUNCHER_PSP, 0));
    row.damage();
    // Read after the damage, because the row with an active launcher begins in LAUNCHER_ACTIVE and
    // must still be in it after the refusal.
    uint8_t before = launcher_state();
    // Filled with a marker so that a variable startup_early never wrote is not taken for a
    // reported state.
    uint8_t previous = 0xEE;
    EXPECT_EQ(startup_early(row.path, &previous), row.status);
    EXPECT_NE(log_text().find(row.says), std::string::npos) << log_text();
    if (row.box) {
      EXPECT_NE(seen.find(row.box), std::string::npos) << seen;
    }
    EXPECT_EQ(headless_main_screen(), 0) << "the lines after a box reach the terminal";
    if (row.status) {
      EXPECT_EQ(launcher_state(), before) << "an early end leaves the state as it was";
    } else {
      // The caller gets the state found on entry, while the launcher's own byte has already moved
      // on to active.
      EXPECT_EQ(previous, LAUNCHER_IDLE);
      EXPECT_EQ(launcher_state(), LAUNCHER_ACTIVE);
      // The directory keeps its trailing backslash: only the file name is cut from C:\QVL.EXE.
      EXPECT_STREQ(program_dir, "C:\\");
      EXPECT_EQ(launcher_seg, ARENA_LAUNCHER_PSP);
    }
  }
}

// A line whose text ends in a line end gets a second one: a blank line.
TEST_F(Startup, TheVersionLineIsFollowedByABlankLine) {
  new_machine(EMS_DEFAULT_PAGES);
  uint8_t previous = 0;
  ASSERT_EQ(startup_early("C:\\QVL.EXE", &previous), 0);
  char* argv[] = {(char*)"QVL.EXE"};
  startup_state(1, argv, previous);
  // Position 0 means that nothing may be printed ahead of the version line.
  EXPECT_EQ(log_text().find("qvl.exe ver1.06\n\n"), 0u) << log_text();
}

TEST_F(Startup, CountsDrivesButNotJoinedOnes) {
  count_drives();
  EXPECT_EQ(drive_count, 4);  // A: B: C: and the program's drive
  // Marks the drive with index 1, B:, as joined, which takes the count from 4 to 3.
  dos_cds(1)[0x44] = 0x60;
  count_drives();
  EXPECT_EQ(drive_count, 3);
}

TEST_F(Startup, CountsDrivesUnderDos2ByReselectingTheDrive) {
  uint8_t* major = far_ptr(ARENA_KERNEL_SEG, 0x0A);
  *major = 2;
  dos_cds(1)[0x44] = 0x60;  // tables DOS 2 does not have
  far_ptr(ARENA_KERNEL_SEG, ARENA_LOL_OFF)[0x20] = 1;
  count_drives();
  // Still 4, where the same mark on B: gave 3 before: with major version 2 neither of the two
  // changed tables may influence the count.
  EXPECT_EQ(drive_count, 4);
}

// The arguments after the program name and the drives expected for both panes, numbered from 0 for
// A:.
struct LetterRow {
  std::vector<const char*> args;
  int left, right;
};

// The first two usable letters go to the left and right pane, and a single one goes to both. With
// three drives, "x" is out of range, so {"x", "b"} leaves only b and gives 1, 1, while "abc" gives
// 0, 1 and its c is ignored.
TEST_F(Startup, DriveLettersFromTheCommandLine) {
  const LetterRow rows[] = {
      {{"ac"}, 0, 2},
      {{"x", "b"}, 1, 1},
      {{"abc"}, 0, 1},
      {{"b"}, 1, 1},
      {{"B:"}, 1, 1},
      {{"a:", "c:"}, 0, 2},
      {{"9", "\x82\xa0", "c"}, 2, 2},    // digits and Shift-JIS bytes skipped
      {{}, 3, 3},                         // none: the start drive stays
  };
  drive_count = 3;
  for (const LetterRow& row : rows) {
    std::vector<char*> argv = {(char*)"QVL.EXE"};
    for (const char* a : row.args) argv.push_back((char*)a);
    // Drive 3 cannot come from a letter while drive_count is 3, so it shows whether a pane was
    // left alone.
    pane_drive[0] = pane_drive[1] = 3;
    take_drive_letters((int)argv.size(), argv.data());
    EXPECT_EQ(pane_drive[0], row.left) << (row.args.empty() ? "" : row.args[0]);
    EXPECT_EQ(pane_drive[1], row.right) << (row.args.empty() ? "" : row.args[0]);
  }
}

TEST_F(Startup, OnlyTheFirst128CharactersOfAnArgumentCount) {
  drive_count = 3;
  // The b is character 129 and must be ignored. That leaves c as the only letter, so the left pane
  // gets 2; had b counted, it would be 1.
  std::string long_arg(128, '-');
  long_arg += "b";
  char* argv[] = {(char*)"QVL.EXE", long_arg.data(), (char*)"c"};
  pane_drive[0] = pane_drive[1] = 0;
  take_drive_letters(3, argv);
  EXPECT_EQ(pane_drive[0], 2);
}

TEST_F(Startup, SavedViewCarriesTheListCounters) {
  init_state_defaults();
  drive_count = 3;
  for (int p = 0; p < 2; p++) {
    pane_drive[p] = (uint16_t)(p + 1);
    tree_last[p] = 4;
    tree_row[p] = 2;
    tree_top[p] = 1;
    current_node[p] = 3;
    file_count[p] = (uint16_t)(900 + p);
    mark_count[p] = 7;
    // Above 32 bits, so a byte total cut to a long would show; adding p tells the two panes apart.
    marked_bytes[p] = 5000000000ull + p;
    total_bytes[p] = 1ull << 40;
    list_incomplete[p] = (uint8_t)p;
  }
  strcpy(command_line, "make all");
  save_view();
  // Wipes the live variables, so that the values checked below can only have come back through the
  // state block.
  for (int p = 0; p < 2; p++) {
    file_count[p] = mark_count[p] = 0;
    marked_bytes[p] = total_bytes[p] = 0;
    list_incomplete[p] = 0;
    pane_drive[p] = 0;
  }
  command_line[0] = 0;
  restore_view();
  EXPECT_EQ(file_count[1], 901);
  EXPECT_EQ(mark_count[0], 7);
  EXPECT_EQ(marked_bytes[1], 5000000001ull);
  EXPECT_EQ(total_bytes[0], 1ull << 40);
  EXPECT_EQ(list_incomplete[1], 1);
  EXPECT_EQ(pane_drive[1], 2);
  EXPECT_STREQ(command_line, "make all");
}

// The function gets the state block, but it may equally spoil the global tree and file tables,
// which the resume check reads too.
struct SoundRow {
  const char* name;
  void (*spoil)(StateBlock*);
};

TEST_F(Startup, UnsoundStateBlocksAreRefused) {
  const SoundRow rows[] = {
      {"foreign tag", [](StateBlock* s) { s->version_tag[5] = '2'; }},
      {"history not terminated", [](StateBlock* s) { memset(s->history[3], 'x', HISTORY_BYTES); }},
      {"drive dir not terminated",
       [](StateBlock* s) { memset(s->drive_dirs[1][25], 'x', PANE_PATH_BYTES); }},
      {"mask not terminated", [](StateBlock* s) { memset(s->pane_mask[1], '*', PANE_MASK_BYTES); }},
      {"pane out of range", [](StateBlock* s) { s->active_pane = 2; }},
      {"other pane inconsistent", [](StateBlock* s) { s->other_pane = 0; }},
      {"tree width", [](StateBlock* s) { s->tree_width = 9; }},
  };
  init_state_defaults();
  // The defaults must pass first; otherwise the refusals below would prove nothing.
  EXPECT_TRUE(state_block_sound());
  for (const SoundRow& row : rows) {
    init_state_defaults();
    row.spoil(state_block);
    EXPECT_FALSE(state_block_sound()) << row.name;
  }
}

TEST_F(Startup, UnsoundResumeTablesAreRefused) {
  drive_count = 3;
  // Builds state that may be resumed, for both panes. Nodes are stored parent first with their
  // depth, so LIB at depth 2 lies inside SRC, and the zeroed entry after DOC ends the tree. Rows
  // count from 1, and the one mark has number 1, matching a mark count of 1.
  auto good = [] {
    init_state_defaults();
    for (int p = 0; p < 2; p++) {
      TreeNode* t = tree_table[p];
      memset(t, 0, TREE_TABLE_BYTES);
      t[0] = {0, "\\"};
      t[1] = {1, "SRC"};
      t[2] = {2, "LIB"};
      t[3] = {1, "DOC"};
      StateBlock* s = state_block;
      s->saved_tree_last[p] = 3;
      s->saved_tree_row[p] = 1;
      s->saved_tree_top[p] = 0;
      s->saved_current_node[p] = 2;
      s->saved_file_row[p] = 1;
      s->saved_file_top[p] = 0;
      s->saved_file_count[p] = 2;
      s->saved_mark_count[p] = 1;
      file_table[p][0].mark_order = 1;
      s->saved_command[0] = s->saved_aux[0] = 0;
    }
  };
  // The limits follow from the good state. With drive_count 3, drive 3 is the first invalid one;
  // with tree_last 3, node 4 is; and with two files listed from the top, file row 3 points below
  // the last.
  const SoundRow rows[] = {
      {"root missing", [](StateBlock*) { tree_table[0][0].name[0] = 'X'; }},
      {"depth jumps two levels", [](StateBlock*) { tree_table[1][3].depth = 4; }},
      {"name not terminated", [](StateBlock*) { memset(tree_table[0][2].name, 'A', 13); }},
      {"tree_last beyond the table", [](StateBlock* s) { s->saved_tree_last[0] = TREE_CAPACITY; }},
      {"current node beyond tree_last", [](StateBlock* s) { s->saved_current_node[1] = 4; }},
      {"file count beyond capacity", [](StateBlock* s) { s->saved_file_count[0] = FILE_CAPACITY + 1; }},
      {"mark order beyond mark count", [](StateBlock*) { file_table[0][1].mark_order = 5; }},
      {"drive beyond the drives", [](StateBlock* s) { s->saved_drive[1] = 3; }},
      {"command not terminated", [](StateBlock* s) { memset(s->saved_command, 'x', 256); }},
      {"file row 0", [](StateBlock* s) { s->saved_file_row[0] = 0; }},
      {"file row below any screen", [](StateBlock* s) { s->saved_file_row[1] = TEXT_MAX_ROWS + 1; }},
      {"tree row below any screen", [](StateBlock* s) { s->saved_tree_row[1] = TEXT_MAX_ROWS + 1; }},
      {"file cursor below the last file", [](StateBlock* s) { s->saved_file_row[0] = 3; }},
      {"mark number given twice", [](StateBlock*) { file_table[0][1].mark_order = 1; }},
      {"mark count above the marks", [](StateBlock* s) { s->saved_mark_count[1] = 2; }},
      {"backslash in a name", [](StateBlock*) { memcpy(tree_table[0][3].name, "A\\B", 4); }},
      {"name of a dot", [](StateBlock*) { memcpy(tree_table[1][1].name, ".\0\0", 4); }},
      {"path past 63 bytes", [](StateBlock* s) {
         // Six nested names of 12 characters need 72 bytes plus 5 separators, 77 in all, although
         // each name and each depth step is valid by itself.
         for (int d = 1; d <= 6; d++) tree_table[0][d] = {(uint8_t)d, "ABCDEFGH.EXT"};
         tree_table[0][7] = {};
         s->saved_tree_last[0] = 6;
       }},
      {"no room for the terminator", [](StateBlock* s) {
         // Fills the table to its last entry with distinct, valid names. The last index is within
         // the table, yet the tree is refused because no empty entry can follow it.
         for (int i = 1; i < TREE_CAPACITY; i++) {
           tree_table[1][i] = {1, ""};
           snprintf(tree_table[1][i].name, sizeof tree_table[1][i].name, "D%d", i);
         }
         s->saved_tree_last[1] = TREE_CAPACITY - 1;
       }},
  };
  good();
  EXPECT_TRUE(resume_tables_sound());
  for (const SoundRow& row : rows) {
    good();
    row.spoil(state_block);
    EXPECT_FALSE(resume_tables_sound()) << row.name;
  }
}

}  // namespace
