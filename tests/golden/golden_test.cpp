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
    KEY_L{SCAN_L, 'l'}, KEY_M{SCAN_M, 'm'}, ESC{SCAN_ESC, 0x1B};

struct GoldenCase {
  const char* name;
  int rows;
  bool narrow;
  std::vector<Key> keys;  // main-loop passes, one key each
  // When set, the last key opens something that waits: this text is typed
  // into it, then `close` ends it, and the screen is the one seen while it
  // waited for `close`.
  bool waits;
  const char* typed;
  Key close;
};

const GoldenCase cases[] = {
    {"first_25", 25, false, {}, false, "", {}},
    {"first_20", 20, false, {}, false, "", {}},
    {"first_40", 40, false, {}, false, "", {}},
    {"tree_down", 25, false, {DOWN, DOWN, DOWN, DOWN, DOWN}, false, "", {}},
    // Marked sizes count whole clusters of the host disk: only sizes that
    // are multiples of any cluster (5 GiB, 2 MiB) are marked.
    {"file_two_marks", 25, false, {RETURN, DOWN, DOWN, SPACE, DOWN, DOWN, DOWN, SPACE}, false,
     "", {}},
    {"drive_list", 25, false, {KEY_L}, true, "", ESC},
    {"mkdir_typed", 25, false, {DOWN, KEY_M}, true, "NEWDIR", ESC},
    {"exit_dialog", 25, false, {ESC}, true, "", {SCAN_N, 'n'}},
    {"narrow_first", 25, true, {}, false, "", {}},
    {"narrow_file_window", 25, true, {DOWN, DOWN, RETURN, DOWN}, false, "", {}},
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
  golden::mask_free_space(&s, c.narrow);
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
