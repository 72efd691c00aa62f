// The main screen as a user sees it: qvl started in a tmux pane on a
// fixture directory; the headings, file lines, counter line, free-space
// figure and lamps stand where the main screen puts them, on 20, 25 and
// 40 rows.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "e2e/qvl_session.h"

namespace {

// Display columns first .. first + count - 1 of a line of single-column
// text (the parts checked here are ASCII after the box-drawing frame).
std::string columns(const std::string& line, int first, int count) {
  std::string out;
  int column = 0;
  for (size_t i = 0; i < line.size() && column < first + count;) {
    const unsigned char b = static_cast<unsigned char>(line[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (column >= first) out += n == 1 ? line.substr(i, 1) : "?";
    column += 1;
    i += n;
  }
  return out;
}

class FrameE2E : public ::testing::TestWithParam<int> {
 protected:
  QvlWorkDir w{"frame-e2e"};
  void SetUp() override {
    w.mkdirs({"work/SUB1", "work/SUB2"});
    w.touch("work/README", "hello\n");
    w.touch("work/DATA.BIN", std::string(12345, 'x'));
    // 5 GiB without the disk space: the size column's scaled form.
    w.touch("work/BIG.ISO", "");
    if (truncate(w.path("work/BIG.ISO").c_str(), 5ll << 30) != 0) big_failed = true;
    stamp("README");
    stamp("DATA.BIN");
    stamp("BIG.ISO");
  }
  // 7 March 2024, 09:05 local time.
  void stamp(const char* name) {
    struct tm tm {};
    tm.tm_year = 124;
    tm.tm_mon = 2;
    tm.tm_mday = 7;
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_isdst = -1;
    const time_t t = mktime(&tm);
    struct timeval times[2] = {{t, 0}, {t, 0}};
    utimes(w.path(std::string("work/") + name).c_str(), times);
  }
  // The left pane on the fixture, the right one on a floppy drive whose
  // medium is missing.
  std::string command() {
    return w.command("work", "A=" + w.path("work") + ";B=fd1m:" + w.path("nofloppy"), "", "ab");
  }
  bool big_failed = false;
  // The free space of drive A: as sampled from before the start to the
  // check: other processes write and delete meanwhile, by gigabytes on a
  // busy machine, so the figure shown need only lie between the extremes.
  double free_low = 0, free_high = 0;
  void sample_free() {
    struct statvfs vfs {};
    if (statvfs(w.path("work").c_str(), &vfs) != 0) return;
    const double f = static_cast<double>(vfs.f_bavail) * (vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize);
    if (free_high == 0 || f < free_low) free_low = f;
    if (f > free_high) free_high = f;
  }
};

TEST_P(FrameE2E, MainScreenShowsWhatTheUserHas) {
  const int rows = GetParam();
  Tmux t(80, rows);
  sample_free();
  ASSERT_TRUE(t.start(command()));
  ASSERT_TRUE(t.wait_until([&] {
    sample_free();
    const std::string s = t.screen();
    return s.find("Qvelですぅ") != std::string::npos && s.find("README") != std::string::npos;
  })) << t.screen();
  const int bottom = rows - 2;

  // Titles and the status line.
  EXPECT_EQ(display_column(t.line(0), "A: "), 2) << t.line(0);
  EXPECT_EQ(display_column(t.line(0), "B: "), 23) << t.line(0);
  EXPECT_EQ(display_column(t.line(0), "(^^)v  Qvelですぅ～。"), 44) << t.line(0);

  // Headings in the file window's top border.
  const std::string headings = t.line(1);
  EXPECT_EQ(display_column(headings, " mask:*.* "), 44) << headings;
  EXPECT_EQ(display_column(headings, "size"), 59) << headings;
  EXPECT_EQ(display_column(headings, "日付"), 67) << headings;
  EXPECT_EQ(display_column(headings, "時刻"), 74) << headings;

  // File lines, in the order the directory search gives them.
  const std::string screen = t.screen();
  int readme_row = -1, big_row = -1;
  for (int y = 2; y < bottom; y++) {
    if (t.line(y).find("README") != std::string::npos) readme_row = y;
    if (t.line(y).find("BIG") != std::string::npos) big_row = y;
  }
  ASSERT_GE(readme_row, 2) << screen;
  EXPECT_EQ(columns(t.line(readme_row), 44, 35), "README  .          6 24/03/07  9:05")
      << t.line(readme_row);
  if (!big_failed) {
    ASSERT_GE(big_row, 2) << screen;
    EXPECT_EQ(columns(t.line(big_row), 44, 35), "BIG     .ISO5242880K 24/03/07  9:05")
        << t.line(big_row);
  }
  // The tree of the left pane.
  EXPECT_NE(t.line(2).find("SUB1"), std::string::npos) << screen;

  // The bottom border: free space, lamps, counter line.
  const std::string border = t.line(bottom);
  EXPECT_EQ(display_column(border, "free"), 2) << border;
  EXPECT_EQ(columns(border, 44, 9), "file   3 ") << border;
  EXPECT_EQ(display_column(border, "size"), 55) << border;
  EXPECT_EQ(display_column(border, "byte"), 72) << border;
  const uint64_t total = 6 + 12345 + (big_failed ? 0 : 5ull << 30);
  char figure[32];
  std::snprintf(figure, sizeof figure, big_failed ? "      12,351 " : "%12llu ",
                static_cast<unsigned long long>(total));
  EXPECT_EQ(columns(border, 59, 13), figure) << border;

  // The free-space figure of drive A: (the scaled forms round to 1 %).
  sample_free();
  ASSERT_GT(free_high, 0);
  std::string text = columns(border, 6, 12);
  double shown = 0, unit = 1;
  for (char c : text) {
    if (c >= '0' && c <= '9') shown = shown * 10 + (c - '0');
    if (c == 'K') unit = 1024.0;
    if (c == 'M') unit = 1024.0 * 1024;
    if (c == 'G') unit = 1024.0 * 1024 * 1024;
  }
  shown *= unit;
  const double slack = free_high * 0.01 + 1024 * 1024;
  EXPECT_GE(shown, free_low - slack) << border << "\nsampled " << free_low << " .. " << free_high;
  EXPECT_LE(shown, free_high + slack) << border << "\nsampled " << free_low << " .. " << free_high;

  // Lamps: the missing floppy's 'N' after its figure, none for A:.
  EXPECT_EQ(columns(border, 18, 1), " ") << border;
  EXPECT_EQ(columns(border, 39, 1), "N") << border;
  EXPECT_EQ(display_column(border, "free           0N"), 23) << border;

  // The other pane: its list is the notice of a drive that is not ready.
  ASSERT_TRUE(t.press("Right", "ドライブの準備ができてないよ～")) << t.why();
  EXPECT_EQ(display_column(t.line(rows / 2 - 1), "ドライブの準備ができてないよ～"), 46) << t.screen();
  EXPECT_EQ(columns(t.line(bottom), 44, 9), "file   0 ") << t.line(bottom);
  ASSERT_TRUE(t.press("Left", "README")) << t.why();

  quit_with_y(t);
}

INSTANTIATE_TEST_SUITE_P(Rows, FrameE2E, ::testing::Values(20, 25, 40));

}  // namespace
