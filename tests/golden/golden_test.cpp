// The main screens after a first start and a few keys, compared whole with
// their stored copies: frames, headings, lists, marks, faces, colours.
#include "golden_fixture.h"

namespace {

using golden::GoldenTest;
using golden::Screen;

struct Key {
  uint16_t scan, ch;
};
constexpr Key DOWN{SCAN_DOWN, 0}, RETURN{SCAN_RETURN, 0x0D}, SPACE{SCAN_SPACE, ' '},
    KEY_L{SCAN_L, 'l'}, KEY_M{SCAN_M, 'm'}, ESC{SCAN_ESC, 0x1B}, KEY_N{SCAN_N, 'n'},
    KEY_F{SCAN_F, 'f'}, KEY_D{SCAN_D, 'd'}, KEY_X{SCAN_X, 'x'}, KEY_V{SCAN_V, 'v'},
    KEY_T{SCAN_T, 't'}, KEY_A{SCAN_A, 'a'}, KEY_W{SCAN_W, 'w'}, KEY_I{SCAN_I, 'i'},
    KEY_U{SCAN_U, 'u'}, KEY_B{SCAN_B, 'b'}, KEY_K{SCAN_K, 'k'}, KEY_R{SCAN_R, 'r'},
    HELP{SCAN_HELP, 0}, NFER{SCAN_NFER, 0}, NONE{0, 0};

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
};

// The tree cursor on DOC, the file cursor on CHANGES.TXT (many lines).
#define ON_CHANGES DOWN, DOWN, RETURN
// The tree cursor on SRC.
#define ON_SRC DOWN, DOWN, DOWN, DOWN, DOWN

const GoldenCase cases[] = {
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

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

// The screen at the last wait before the closing key was taken.
Screen waiting_screen;
void catch_waiting_screen() {
  if (headless_keys_pending() == 1) waiting_screen = golden::capture_screen();
}

class Golden : public GoldenTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(Golden, ScreenMatchesTheStoredCopy) {
  const GoldenCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(first_start(c.rows, c.narrow));
  ASSERT_EQ(screen_rows, c.rows);
  waiting_screen = Screen{};
  for (size_t i = 0; i < c.keys.size(); ++i) {
    const bool last = i + 1 == c.keys.size();
    if (last && c.waits) {
      for (const Key& k : c.then) headless_key(k.scan, k.ch);
      if (*c.typed) headless_input(c.typed);
      headless_key(c.close.scan, c.close.ch);
      headless_wait_hook = catch_waiting_screen;
    }
    headless_key_now(c.keys[i].scan, c.keys[i].ch);
    main_loop_pass();
  }
  headless_wait_hook = nullptr;
  Screen s = c.waits ? waiting_screen : golden::capture_screen();
  ASSERT_EQ(s.rows.size(), (size_t)c.rows) << "nothing waited for the closing key";
  EXPECT_EQ(headless_keys_pending(), 0) << "a scripted key was left over";
  if (c.mask & MASK_FREE) golden::mask_free_space(&s, c.narrow);
  if (c.mask & MASK_STATS) golden::mask_disk_size(&s);
  golden::check_plane(c.name, ".txt", s.rows);
  golden::check_plane(c.name, ".attr", s.attrs);
}

INSTANTIATE_TEST_SUITE_P(Screens, Golden, ::testing::ValuesIn(cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(GoldenMask, ReplacesCellsNotBytes) {
  // "日" takes two columns, so column 3 is the second digit.
  EXPECT_EQ(golden::mask_cells("日12345", 3, 2, '#'), "日1##45");
  EXPECT_EQ(golden::mask_cells("ab日cd", 1, 2, '#'), "a###cd") << "a wide glyph cut in half";
  EXPECT_EQ(golden::mask_cells("abc", 5, 3, '#'), "abc");
}

}  // namespace
