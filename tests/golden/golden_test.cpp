// The main screens after a first start and a few keys, compared whole with
// their stored copies: frames, headings, lists, marks, faces, colours.
#include <deque>

#include "commands/commands.h"
#include "platform/console.h"
#include "golden_fixture.h"
#include "screen/dialog.h"

namespace {

using golden::GoldenTest;
using golden::Screen;

struct Key {
  uint16_t scan, ch, shift = 0;
};
constexpr Key DOWN{SCAN_DOWN, 0}, RETURN{SCAN_RETURN, 0x0D}, SPACE{SCAN_SPACE, ' '},
    KEY_L{SCAN_L, 'l'}, KEY_M{SCAN_M, 'm'}, ESC{SCAN_ESC, 0x1B}, KEY_N{SCAN_N, 'n'},
    KEY_F{SCAN_F, 'f'}, KEY_D{SCAN_D, 'd'}, KEY_X{SCAN_X, 'x'}, KEY_V{SCAN_V, 'v'},
    KEY_T{SCAN_T, 't'}, KEY_A{SCAN_A, 'a'}, KEY_W{SCAN_W, 'w'}, KEY_I{SCAN_I, 'i'},
    KEY_U{SCAN_U, 'u'}, KEY_B{SCAN_B, 'b'}, KEY_K{SCAN_K, 'k'}, KEY_R{SCAN_R, 'r'},
    HELP{SCAN_HELP, 0}, NFER{SCAN_NFER, 0}, NONE{0, 0}, UP{SCAN_UP, 0}, KEY_C{SCAN_C, 'c'},
    KEY_P{SCAN_P, 'p'}, KEY_S{SCAN_S, 's'}, KEY_Y{SCAN_Y, 'y'}, XFER{SCAN_XFER, 0},
    SHIFT_DOWN{SCAN_DOWN, 0, SHIFT_SHIFT}, THREE{SCAN_1 + 2, '3'}, NINE{SCAN_1 + 8, '9'},
    ONE{SCAN_1, '1'}, RIGHT{SCAN_RIGHT, 0};

// 61 times %1 (A:\ at the root): 122 typed bytes, 183 once expanded.
#define LONG_COMMAND                                                                          \
  "%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1" \
  "%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1"

// Text typed key by key (plain ASCII), for a script that types between keys.
std::vector<Key> typing(const char* text) {
  std::vector<Key> keys;
  for (const char* p = text; *p; ++p) keys.push_back(Key{0, (uint16_t)(unsigned char)*p});
  return keys;
}
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What is masked before comparing.
enum Mask : uint8_t {
  MASK_NONE = 0,
  MASK_FREE = 1,   // the free-space figures of the bottom borders
  MASK_STATS = 2,  // the disk-size figure of the tree statistics box
};

struct GoldenCase {
  const char* name;
  int rows;
  bool narrow;
  std::vector<Key> keys;  // main-loop passes, one key each
  // When set, the last key opens something that waits: the keys of `then`
  // and the text `typed` are given to it, then `close` ends it, and the
  // screen is the one seen while it waited for `close`.
  bool waits;
  std::vector<Key> then;
  const char* typed;
  Key close;
  uint8_t mask;
  // Keys that follow `close` to leave what is still open under it.
  std::vector<Key> after = {};
  // Changes to the machine before the start (root of the fixture), and to
  // the state after it.
  void (*prepare)(const std::string& root) = nullptr;
  void (*setup)(const std::string& root) = nullptr;
  // When set, the screen is the one seen at this step of a long run (a
  // copy between blocks), not at the wait; every step moves the clock on
  // by a second, so the times shown are fixed.
  int at_step = 0;
  // Then ESC is pressed at that step instead, and the screen is the one
  // that waits for `close` afterwards.
  bool escape_at_step = false;
};

// The tree cursor on DOC, the file cursor on CHANGES.TXT (many lines).
#define ON_CHANGES DOWN, DOWN, RETURN
// The tree cursor on SRC.
#define ON_SRC DOWN, DOWN, DOWN, DOWN, DOWN

// The file cursor on the given entry of A:'s root (2 HUGE.IMG,
// 6 README.TXT: their marked sizes are whole clusters on any disk).
#define ON_HUGE RETURN, DOWN, DOWN
#define ON_README RETURN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN

const GoldenCase single_cases[] = {
    {"first_25", 25, false, {}, false, {}, "", NONE, MASK_FREE},
    {"first_20", 20, false, {}, false, {}, "", NONE, MASK_FREE},
    {"first_40", 40, false, {}, false, {}, "", NONE, MASK_FREE},
    {"tree_down", 25, false, {DOWN, DOWN, DOWN, DOWN, DOWN}, false, {}, "", NONE, MASK_FREE},
    // Marked sizes count whole clusters of the host disk: only sizes that
    // are multiples of any cluster (5 GiB, 2 MiB) are marked.
    {"file_two_marks", 25, false, {RETURN, DOWN, DOWN, SPACE, DOWN, DOWN, DOWN, SPACE}, false,
     {}, "", NONE, MASK_FREE},
    {"drive_list", 25, false, {KEY_L}, true, {}, "", ESC, MASK_FREE},
    {"mkdir_typed", 25, false, {DOWN, KEY_M}, true, {}, "NEWDIR", ESC, MASK_FREE},
    {"exit_dialog", 25, false, {ESC}, true, {}, "", KEY_N, MASK_FREE},
    {"narrow_first", 25, true, {}, false, {}, "", NONE, MASK_FREE},
    {"narrow_file_window", 25, true, {DOWN, DOWN, RETURN, DOWN}, false, {}, "", NONE, MASK_FREE},

    // File operation menu on the file under the cursor (HUGE.IMG: its marked
    // size is whole clusters on any disk), and its delete question.
    {"file_menu_25", 25, false, {RETURN, DOWN, DOWN, KEY_F}, true, {}, "", ESC, MASK_FREE},
    {"file_menu_20", 20, false, {RETURN, DOWN, DOWN, KEY_F}, true, {}, "", ESC, MASK_FREE},
    {"file_menu_40", 40, false, {RETURN, DOWN, DOWN, KEY_F}, true, {}, "", ESC, MASK_FREE},
    {"file_delete_25", 25, false, {RETURN, DOWN, DOWN, KEY_F}, true, {KEY_D}, "", KEY_N, MASK_FREE},
    {"file_delete_20", 20, false, {RETURN, DOWN, DOWN, KEY_F}, true, {KEY_D}, "", KEY_N, MASK_FREE},
    {"file_delete_40", 40, false, {RETURN, DOWN, DOWN, KEY_F}, true, {KEY_D}, "", KEY_N, MASK_FREE},

    // eXecute prompt: from the tree (" %c ") and from a .TXT file (its association).
    {"execute_tree_25", 25, false, {KEY_X}, true, {}, "ls -l", ESC, MASK_FREE},
    {"execute_tree_20", 20, false, {KEY_X}, true, {}, "ls -l", ESC, MASK_FREE},
    {"execute_tree_40", 40, false, {KEY_X}, true, {}, "ls -l", ESC, MASK_FREE},
    {"execute_file_25", 25, false, {ON_CHANGES, KEY_X}, true, {}, "", ESC, MASK_FREE},

    // The viewer in its three modes (it opens with the gauge; SPACE steps to
    // the line numbers, then to none), and a file
    // shorter than the screen, which shows the title row at once.
    {"view_gauge_25", 25, false, {ON_CHANGES, KEY_V}, true, {}, "", ESC, MASK_NONE},
    {"view_numbers_25", 25, false, {ON_CHANGES, KEY_V}, true, {SPACE}, "", ESC, MASK_NONE},
    {"view_plain_25", 25, false, {ON_CHANGES, KEY_V}, true, {SPACE, SPACE}, "", ESC,
     MASK_NONE},
    {"view_gauge_20", 20, false, {ON_CHANGES, KEY_V}, true, {}, "", ESC, MASK_NONE},
    {"view_numbers_20", 20, false, {ON_CHANGES, KEY_V}, true, {SPACE}, "", ESC, MASK_NONE},
    {"view_plain_20", 20, false, {ON_CHANGES, KEY_V}, true, {SPACE, SPACE}, "", ESC,
     MASK_NONE},
    {"view_gauge_40", 40, false, {ON_CHANGES, KEY_V}, true, {}, "", ESC, MASK_NONE},
    {"view_numbers_40", 40, false, {ON_CHANGES, KEY_V}, true, {SPACE}, "", ESC, MASK_NONE},
    {"view_plain_40", 40, false, {ON_CHANGES, KEY_V}, true, {SPACE, SPACE}, "", ESC,
     MASK_NONE},
    {"view_short_25", 25, false, {RETURN, DOWN, DOWN, DOWN, DOWN, KEY_V}, true, {}, "", ESC,
     MASK_NONE},

    // Tree statistics (SPACE in the tree window, shown while it waits for a
    // key) and the tree menu (T), which keeps the box under it.
    {"tree_stats_25", 25, false, {ON_SRC, SPACE}, true, {}, "", ESC, MASK_FREE | MASK_STATS},
    {"tree_stats_20", 20, false, {ON_SRC, SPACE}, true, {}, "", ESC, MASK_FREE | MASK_STATS},
    {"tree_stats_40", 40, false, {ON_SRC, SPACE}, true, {}, "", ESC, MASK_FREE | MASK_STATS},
    {"tree_menu_25", 25, false, {ON_SRC, KEY_T}, true, {}, "", ESC, MASK_FREE | MASK_STATS},
    {"tree_menu_20", 20, false, {ON_SRC, KEY_T}, true, {}, "", ESC, MASK_FREE | MASK_STATS},
    {"tree_menu_40", 40, false, {ON_SRC, KEY_T}, true, {}, "", ESC, MASK_FREE | MASK_STATS},

    // The letter screens.
    {"settings", 25, false, {KEY_A}, true, {}, "", ESC, MASK_FREE},
    {"settings_wide", 25, false, {KEY_A}, true, {KEY_W}, "", ESC, MASK_FREE},
    {"info_25", 25, false, {KEY_I}, true, {}, "", RETURN, MASK_FREE},
    {"info_20", 20, false, {KEY_I}, true, {}, "", RETURN, MASK_FREE},
    {"info_40", 40, false, {KEY_I}, true, {}, "", RETURN, MASK_FREE},
    {"utility", 25, false, {KEY_U}, true, {}, "", ESC, MASK_FREE},
    {"beep", 25, false, {KEY_B}, true, {}, "", ESC, MASK_FREE},
    {"mask", 25, false, {KEY_N}, true, {}, "", ESC, MASK_FREE},
    {"help_25", 25, false, {HELP}, true, {}, "", ESC, MASK_FREE},
    // On 20 rows the box's bottom border lies on the free-space row, so the
    // mask hides a few of its cells.
    {"help_20", 20, false, {HELP}, true, {}, "", ESC, MASK_FREE},
    {"help_40", 40, false, {HELP}, true, {}, "", ESC, MASK_FREE},
    {"calculator", 25, false, {KEY_K}, true, {}, "2(3+4)\r", ESC, MASK_FREE},
    {"jump", 25, false, {NFER}, true, {}, "", ESC, MASK_FREE},

    // Rename fields: a file, a directory, the volume label of a root.
    {"rename_file", 25, false, {RETURN, KEY_R}, true, {}, "", ESC, MASK_FREE},
    {"rename_dir", 25, false, {DOWN, KEY_R}, true, {}, "", ESC, MASK_FREE},
    {"rename_label", 25, false, {KEY_R}, true, {}, "", ESC, MASK_FREE},
};

// A namesake of README.TXT on B:, older and smaller.
void namesake_on_b(const std::string& root) {
  std::ofstream(root + "/b/README.TXT") << "old";
  const timespec t[2] = {{golden::BASE_STAMP - 90 * 86400, 0}, {golden::BASE_STAMP - 90 * 86400, 0}};
  utimensat(AT_FDCWD, (root + "/b/README.TXT").c_str(), t, 0);
}
// NOTES.TXT gone after the list was read.
void notes_removed(const std::string& root) { unlink((root + "/a/notes.txt").c_str()); }
// README.TXT read-only (CONFIG.SYS is too, but its marked size would be
// whole clusters of the host disk).
void readme_read_only(const std::string& root) { chmod((root + "/a/README.TXT").c_str(), 0444); }
void execute_history(const std::string&) {
  for (const char* c : {"make all", "ls -l", "git status"})
    history_add(state_block->history[0], HISTORY_BYTES, c);
}

// Screens compared on 20, 25 and 40 rows; the name gets the rows.
const GoldenCase sized_cases[] = {
    // The eXecute prompt's history list.
    {"execute_history", 0, false, {KEY_X}, true, {UP}, "", ESC, MASK_FREE, {ESC}, nullptr,
     execute_history},
    // The calculator's history list after two formulas were stored (the
    // notice of each closes at once: SHIFT is still held).
    {"calc_history", 0, false, {KEY_K}, true,
     typing("2(3+4)") + std::vector<Key>{SHIFT_DOWN} + typing("*2") +
         std::vector<Key>{SHIFT_DOWN, UP},
     "", ESC, MASK_FREE, {ESC}},
    // The viewer's key list.
    {"view_help", 0, false, {ON_CHANGES, KEY_V}, true, {HELP}, "", ESC, MASK_NONE, {ESC}},

    // The dialogs of the file operation menu on HUGE.IMG.
    {"file_stamp", 0, false, {ON_HUGE, KEY_F}, true, {KEY_T}, "", ESC, MASK_FREE},
    {"file_attrib", 0, false, {ON_HUGE, KEY_F}, true, {KEY_A}, "", ESC, MASK_FREE},
    {"file_pack", 0, false, {ON_HUGE, KEY_F}, true, {KEY_P}, "", ESC, MASK_FREE},
    // Marks against the list order (README.TXT, then HUGE.IMG): packing
    // asks for the order first.
    {"file_order", 0, false, {ON_README, SPACE, UP, UP, UP, UP, UP, SPACE, KEY_F}, true, {KEY_P},
     "", KEY_M, MASK_FREE, {ESC}},
    // Deleting a read-only file: after the confirmation and its notice.
    {"file_read_only", 0, false, {ON_README, KEY_F}, true, {KEY_D, RETURN, SPACE}, "", KEY_N,
     MASK_FREE, {}, readme_read_only},
    // The file operations' closing notice (a copy of AUTOEXEC.BAT to B:).
    {"file_copied", 0, false, {RETURN, KEY_F}, true, {KEY_C}, "", RETURN, MASK_FREE},
    // A copy of README.TXT (2 MiB) in the middle of its run.
    {"copy_progress", 0, false, {ON_README, KEY_F}, true, {KEY_C}, "", RETURN, MASK_FREE, {},
     nullptr, nullptr, 60},
    // ESC in the middle of that copy.
    {"copy_stopped", 0, false, {ON_README, KEY_F}, true, {KEY_C}, "", RETURN, MASK_FREE, {},
     nullptr, nullptr, 60, true},
    // Both panes on A:'s root.
    {"copy_same_dir", 0, false, {RIGHT, ONE, RETURN, KEY_F}, true, {KEY_C}, "", RETURN,
     MASK_FREE},
    // Namesakes: the batch question, the file-by-file comparison, its
    // "which one" menu and the new name.
    {"same_batch", 0, false, {ON_README, KEY_F}, true, {KEY_C}, "", ESC, MASK_FREE, {},
     namesake_on_b},
    {"same_compare", 0, false, {ON_README, KEY_F}, true, {KEY_C, KEY_L}, "", ESC, MASK_FREE, {},
     namesake_on_b},
    {"same_which", 0, false, {ON_README, KEY_F}, true, {KEY_C, KEY_L, KEY_R}, "", ESC,
     MASK_FREE, {ESC}, namesake_on_b},
    {"same_new_name", 0, false, {ON_README, KEY_F}, true, {KEY_C, KEY_L, KEY_R, KEY_S},
     "NEW.TXT", ESC, MASK_FREE, {ESC, ESC}, namesake_on_b},

    // The questions of a tree delete: SRC made the current directory first,
    // SRC with subdirectories, the final one.
    {"tree_delete_current", 0, false, {ON_SRC, KEY_C, KEY_T}, true, {KEY_D}, "", ESC,
     MASK_FREE | MASK_STATS},
    {"tree_delete_subdirs", 0, false, {ON_SRC, KEY_T}, true, {KEY_D}, "", ESC,
     MASK_FREE | MASK_STATS},
    {"tree_delete_final", 0, false, {ON_SRC, KEY_T}, true, {KEY_D, RETURN}, "", ESC,
     MASK_FREE | MASK_STATS},

    // Notices: an unfinished utility, the root refused by T, a drive key
    // beyond the last drive, a drive that is not ready, a directory name
    // with characters a DOS name cannot hold, an expanded command too long
    // for DOS, a division by zero, the TAB width changed.
    {"not_implemented", 0, false, {KEY_U}, true, {KEY_C}, "", RETURN, MASK_FREE, {ESC}},
    {"tree_root_refused", 0, false, {KEY_T}, true, {}, "", RETURN, MASK_FREE | MASK_STATS},
    {"no_drive", 0, false, {NINE}, true, {}, "", RETURN, MASK_FREE},
    {"drive_not_ready", 0, false, {THREE}, false, {}, "", NONE, MASK_FREE},
    {"mkdir_bad_name", 0, false, {DOWN, KEY_M}, true, {}, "A*B\r", RETURN, MASK_FREE},
    {"execute_too_long", 0, false, {KEY_X}, true, typing(LONG_COMMAND) + std::vector<Key>{RETURN},
     "", RETURN, MASK_FREE, {ESC}},
    {"calc_error", 0, false, {KEY_K}, true, {}, "1/0\r", ESC, MASK_FREE},
    {"settings_tab", 0, false, {KEY_A}, true, {KEY_T}, "", RETURN, MASK_FREE},
    // The viewer on a file that went away, and a new volume label.
    {"view_open_failed", 0, false, {RETURN, DOWN, DOWN, DOWN, DOWN, KEY_V}, true, {}, "", RETURN,
     MASK_FREE, {}, nullptr, notes_removed},
    {"label_create", 0, false, {KEY_R}, true, {}, "NEWLABEL\r", RETURN, MASK_FREE},
    // A directory without files.
    {"empty_dir", 0, false, {DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN}, false, {},
     "", NONE, MASK_FREE},

    // C in the tree window (SRC becomes the current directory), and the
    // pack of a tree (its eXecute prompt).
    {"curdir_moved", 0, false, {ON_SRC, KEY_C}, true, {}, "", RETURN, MASK_FREE},
    {"tree_pack", 0, false, {ON_SRC, KEY_T}, true, {KEY_P}, "", ESC, MASK_FREE | MASK_STATS},

    // The command menu of the definition file, and the notice of W.
    {"command_menu", 0, false, {XFER}, true, {}, "", ESC, MASK_FREE},
    {"tree_written", 0, false, {KEY_W}, true, {}, "", RETURN, MASK_FREE},
};

// Screens first compared on 25 rows only, by their old names; here on 20
// and 40 rows too.
const GoldenCase other_sizes[] = {
    {"drive_list", 0, false, {KEY_L}, true, {}, "", ESC, MASK_FREE},
    {"mkdir_typed", 0, false, {DOWN, KEY_M}, true, {}, "NEWDIR", ESC, MASK_FREE},
    {"exit_dialog", 0, false, {ESC}, true, {}, "", KEY_N, MASK_FREE},
    {"execute_file", 0, false, {ON_CHANGES, KEY_X}, true, {}, "", ESC, MASK_FREE},
    {"settings", 0, false, {KEY_A}, true, {}, "", ESC, MASK_FREE},
    {"settings_wide", 0, false, {KEY_A}, true, {KEY_W}, "", ESC, MASK_FREE},
    {"utility", 0, false, {KEY_U}, true, {}, "", ESC, MASK_FREE},
    {"beep", 0, false, {KEY_B}, true, {}, "", ESC, MASK_FREE},
    {"mask", 0, false, {KEY_N}, true, {}, "", ESC, MASK_FREE},
    {"calculator", 0, false, {KEY_K}, true, {}, "2(3+4)\r", ESC, MASK_FREE},
    {"jump", 0, false, {NFER}, true, {}, "", ESC, MASK_FREE},
    {"rename_file", 0, false, {RETURN, KEY_R}, true, {}, "", ESC, MASK_FREE},
    {"rename_dir", 0, false, {DOWN, KEY_R}, true, {}, "", ESC, MASK_FREE},
    {"rename_label", 0, false, {KEY_R}, true, {}, "", ESC, MASK_FREE},
};

std::vector<GoldenCase> all_cases() {
  static std::deque<std::string> names;  // the cases keep pointers into it
  std::vector<GoldenCase> all(std::begin(single_cases), std::end(single_cases));
  auto sized = [&](const GoldenCase& c, int rows) {
    names.push_back(std::string(c.name) + "_" + std::to_string(rows));
    GoldenCase copy = c;
    copy.name = names.back().c_str();
    copy.rows = rows;
    all.push_back(copy);
  };
  for (const GoldenCase& c : sized_cases)
    for (int rows : {20, 25, 40}) sized(c, rows);
  for (const GoldenCase& c : other_sizes)
    for (int rows : {20, 40}) sized(c, rows);
  return all;
}

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

// The screen at the last wait before the closing key was taken, or at the
// chosen step of a long run.
Screen waiting_screen;
int waiting_pending = 1;
int steps_to_capture = 0;
void catch_waiting_screen() {
  if (headless_keys_pending() == waiting_pending) waiting_screen = golden::capture_screen();
}
bool escape_at_step = false;
void catch_step_screen() {
  headless_set_clock(clock_ms() + 1000);
  if (--steps_to_capture != 0) return;
  if (!escape_at_step) {
    waiting_screen = golden::capture_screen();
    return;
  }
  headless_key_now(SCAN_ESC, 0x1B);
  headless_flush_hook = nullptr;
  headless_wait_hook = catch_waiting_screen;
}

void script(const std::vector<Key>& keys) {
  for (const Key& k : keys) headless_key(k.scan, k.ch, k.shift);
}

class Golden : public GoldenTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(Golden, ScreenMatchesTheStoredCopy) {
  const GoldenCase& c = GetParam();
  if (c.prepare) c.prepare(root);
  ASSERT_NO_FATAL_FAILURE(first_start(c.rows, c.narrow));
  ASSERT_EQ(screen_rows, c.rows);
  if (c.setup) c.setup(root);
  waiting_screen = Screen{};
  for (size_t i = 0; i < c.keys.size(); ++i) {
    const bool last = i + 1 == c.keys.size();
    if (last && c.waits) {
      script(c.then);
      if (*c.typed) headless_input(c.typed);
      script({c.close});
      script(c.after);
      waiting_pending = 1 + (int)c.after.size();
      if (c.at_step) {
        steps_to_capture = c.at_step;
        escape_at_step = c.escape_at_step;
        headless_flush_hook = catch_step_screen;
      } else {
        headless_wait_hook = catch_waiting_screen;
      }
    }
    headless_key_now(c.keys[i].scan, c.keys[i].ch, c.keys[i].shift);
    main_loop_pass();
  }
  headless_wait_hook = nullptr;
  headless_flush_hook = nullptr;
  Screen s = c.waits ? waiting_screen : golden::capture_screen();
  ASSERT_EQ(s.rows.size(), (size_t)c.rows)
      << (c.at_step ? "the run ended before its step" : "nothing waited for the closing key");
  EXPECT_EQ(headless_keys_pending(), 0) << "a scripted key was left over";
  if (c.mask & MASK_FREE) golden::mask_free_space(&s, c.narrow);
  if (c.mask & MASK_STATS) golden::mask_disk_size(&s);
  golden::check_plane(c.name, ".txt", s.rows);
  golden::check_plane(c.name, ".attr", s.attrs);
}

INSTANTIATE_TEST_SUITE_P(Screens, Golden, ::testing::ValuesIn(all_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The report after a command that asked for it, as the terminal gets it
// (escape sequences shown as \e), and the main screen after its key.  The
// run is one of the definition file's kind, in memory (M) with its time
// (W); a handed-over command ends in the same report at the resume.
std::vector<std::string> report_lines;
size_t report_from = 0;  // what the start wrote is not the run's
void catch_report() {
  if (headless_keys_pending() != 1) return;
  report_lines.clear();
  std::string line;
  for (char c : headless_console_log().substr(report_from)) {
    if (c == '\n') {
      report_lines.push_back(line);
      line.clear();
    } else if (c == '\x1b') {
      line += "\\e";
    } else {
      line += c;
    }
  }
  report_lines.push_back(line);
}

class GoldenRun : public GoldenTest, public ::testing::WithParamInterface<int> {};

TEST_P(GoldenRun, ReportAndTheScreenAfterIt) {
  const int rows = GetParam();
  setenv("COMSPEC", "/bin/sh", 1);
  ASSERT_NO_FATAL_FAILURE(first_start(rows, false));
  report_from = headless_console_log().size();
  snprintf(command_line, sizeof command_line, "true");
  state_block->exec_flags = EXEC_M | EXEC_W;
  report_lines.clear();
  headless_key(SCAN_SPACE, ' ');
  headless_wait_hook = catch_report;
  run_command();
  after_command();
  headless_wait_hook = nullptr;
  unsetenv("COMSPEC");
  EXPECT_EQ(headless_keys_pending(), 0) << "the report did not wait for its key";
  ASSERT_FALSE(report_lines.empty());
  // The seconds are the real ones the command took.
  const std::string done = "秒実行しました";
  bool timed = false;
  for (std::string& line : report_lines)
    if (line.size() > 2 && line.find(done) == 3) {
      line.replace(0, 2, "##");
      timed = true;
    }
  EXPECT_TRUE(timed) << "no time in the report";
  golden::check_plane("run_report", ".txt", report_lines);
  main_loop_pass();  // the clock comes back at the next pass
  Screen s = golden::capture_screen();
  golden::mask_free_space(&s, false);
  const std::string name = "run_return_" + std::to_string(rows);
  golden::check_plane(name, ".txt", s.rows);
  golden::check_plane(name, ".attr", s.attrs);
}

INSTANTIATE_TEST_SUITE_P(Rows, GoldenRun, ::testing::Values(20, 25, 40));

TEST(GoldenMask, ReplacesCellsNotBytes) {
  // "日" takes two columns, so column 3 is the second digit.
  EXPECT_EQ(golden::mask_cells("日12345", 3, 2, '#'), "日1##45");
  EXPECT_EQ(golden::mask_cells("ab日cd", 1, 2, '#'), "a###cd") << "a wide glyph cut in half";
  EXPECT_EQ(golden::mask_cells("abc", 5, 3, '#'), "abc");
  EXPECT_EQ(golden::mask_cells("x 1,234┃な", 1, 9, '#', true), "x######┃な")
      << "only a figure's cells";
}

}  // namespace
