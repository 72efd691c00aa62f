// Golden screens: the real first start over a fixed directory tree, a
// script of keys, and the whole screen compared with a stored copy, text
// (expected/<name>.txt) and attributes (expected/<name>.attr).
//
// When a change to a screen is intended, rewrite the stored copies with
//   QVL_UPDATE_GOLDEN=1 build/bin/test_golden
// then read the new files (git diff) before keeping them.
//
// The .attr files hold one character per cell: the colour (attribute bits
// 5-7, 0 black .. 7 white) plus 8 when reversed, as a hex digit; the same
// value as a letter g..v when the cell is also underlined; '.' for a
// secret (invisible) cell.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/default_definitions.h"
#include "ems/ems.h"
#include "platform/arena.h"
#include "platform/dos.h"
#include "platform/drives.h"
#include "platform/ems.h"
#include "platform/glyphs.h"
#include "platform/headless.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/launcher_protocol.h"
#include "startup/startup.h"
#include "startup/state.h"

namespace golden {

namespace fs = std::filesystem;

// Stamps are shown in local time: pin the zone so the files read the same
// everywhere.  2024-03-21 09:00:00 UTC, an even second (FAT keeps two).
constexpr time_t BASE_STAMP = 1711011600;

struct Screen {
  std::vector<std::string> rows;
  std::vector<std::string> attrs;
};

// One cell's attribute as the .attr files write it.
inline char attr_code(uint8_t a) {
  if (!(a & 0x01)) return '.';
  const int v = (a >> 5) | ((a & 0x04) ? 8 : 0);
  if (a & 0x08) return (char)('g' + v);
  return "0123456789abcdef"[v];
}

inline Screen capture_screen() {
  Screen s;
  for (int y = 0; y < screen_rows; ++y) {
    s.rows.push_back(headless_row(y));
    std::string a;
    for (int x = 0; x < SCREEN_COLS; ++x) a += attr_code(headless_attr(x, y));
    s.attrs.push_back(a);
  }
  return s;
}

// Cells x .. x + n - 1 of a UTF-8 row replaced by a marker (a wide glyph
// takes two columns, as headless_row draws it); with `figure_only` only
// the cells a figure is made of (digits, commas, blanks).
inline std::string mask_cells(const std::string& row, int x, int n, char marker,
                              bool figure_only = false) {
  std::string out;
  int col = 0;
  size_t i = 0;
  while (i < row.size()) {
    const unsigned char c = (unsigned char)row[i];
    const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len && i + k < row.size(); ++k) cp = cp << 6 | (row[i + k] & 0x3F);
    const int width = glyph_is_wide(cp) ? 2 : 1;
    const bool kept = figure_only && !(isdigit(c) || c == ',' || c == ' ');
    if (col + width <= x || col >= x + n || kept) out.append(row, i, len);
    else out.append((size_t)width, marker);
    col += width;
    i += len;
  }
  return out;
}

// The free-space figures of the bottom borders depend on the disk the
// test runs on.  Their columns are written out here rather than taken
// from the layout, so that a figure that moves still shows as a change.
// The figure's 13th column is the access lamp, which stays compared.
inline void mask_free_space(Screen* s, bool narrow) {
  const int row = (int)s->rows.size() - 2;
  const int columns[2] = {narrow ? 2 : 6, narrow ? 19 : 27};
  for (int x : columns) s->rows[row] = mask_cells(s->rows[row], x, FIGURE_COLUMNS - 1, '#');
}

// The disk-size figure of the tree statistics box counts clusters of the
// host disk.  Its row follows the box, which stands at rows / 2 - 4.  A
// dialog drawn over the figure stays compared.
inline void mask_disk_size(Screen* s) {
  const int row = (int)s->rows.size() / 2 - 4 + 4;
  s->rows[row] = mask_cells(s->rows[row], 63, FIGURE_COLUMNS, '#', true);
}

inline bool updating() {
  const char* v = getenv("QVL_UPDATE_GOLDEN");
  return v && strcmp(v, "1") == 0;
}

inline std::string expected_path(const std::string& name, const char* ext) {
  return std::string(QVL_SOURCE_DIR) + "/tests/golden/expected/" + name + ext;
}

inline std::vector<std::string> read_lines(const std::string& path, bool* found) {
  std::ifstream in(path);
  *found = (bool)in;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline void write_lines(const std::string& path, const std::vector<std::string>& lines) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::trunc);
  for (const std::string& line : lines) out << line << '\n';
  ASSERT_TRUE((bool)out) << path;
}

// Compares (or, when updating, stores) one plane; the report names every
// row that differs.
inline void check_plane(const std::string& name, const char* ext,
                        const std::vector<std::string>& actual) {
  const std::string path = expected_path(name, ext);
  if (updating()) {
    write_lines(path, actual);
    return;
  }
  bool found = false;
  const std::vector<std::string> expected = read_lines(path, &found);
  ASSERT_TRUE(found) << path << " is missing; make it with QVL_UPDATE_GOLDEN=1";
  std::ostringstream diff;
  const size_t n = std::max(expected.size(), actual.size());
  for (size_t y = 0; y < n; ++y) {
    const std::string e = y < expected.size() ? expected[y] : "(none)";
    const std::string a = y < actual.size() ? actual[y] : "(none)";
    if (e != a) diff << "row " << y << "\n  expected |" << e << "|\n  actual   |" << a << "|\n";
  }
  EXPECT_TRUE(diff.str().empty()) << path << " differs (QVL_UPDATE_GOLDEN=1 rewrites it):\n"
                                  << diff.str();
}

// The machine: a fixture tree on A:, a small B:, a removable C: that is
// not plugged in, Qvel's home, the runtime directory, an EMS machine and
// the launcher's prefix, as the launcher leaves them before QVL.EXE runs.
class GoldenTest : public ::testing::Test {
 protected:
  std::string root;
  std::string saved_tz;
  bool had_tz = false;

  void SetUp() override {
    char templ[] = "/tmp/qvl-golden-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root = templ;
    if (const char* tz = getenv("TZ")) {
      had_tz = true;
      saved_tz = tz;
    }
    setenv("TZ", "UTC0", 1);
    tzset();
    for (const char* d : {"/home", "/run"}) ASSERT_EQ(mkdir((root + d).c_str(), 0700), 0) << d;
    ASSERT_NO_FATAL_FAILURE(make_tree());
    // What a new user has: the default definition file.
    ASSERT_TRUE(write_default_definitions_text((root + "/home").c_str(),
                                               default_definitions_text('B', 'D')));
    setenv("QVEL_HOME", (root + "/home").c_str(), 1);
    setenv("QVEL_RUNTIME", (root + "/run").c_str(), 1);
    setenv("QVEL_DRIVES",
           ("A=" + root + "/a;B=" + root + "/b;C=fd1m:" + root + "/usb").c_str(), 1);
  }

  void TearDown() override {
    headless_wait_hook = nullptr;
    headless_flush_hook = nullptr;
    narrow_trees = 0;
    free_buffers(0);
    ems_machine_close();
    arena_destroy();
    for (const char* v : {"QVEL_DRIVES", "QVEL_HOME", "QVEL_RUNTIME"}) unsetenv(v);
    if (had_tz) setenv("TZ", saved_tz.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  void file(const std::string& rel, off_t bytes, int days, int minutes = 0, mode_t mode = 0644) {
    const std::string path = root + "/" + rel;
    const int f = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(f, 0) << path;
    ASSERT_EQ(ftruncate(f, bytes), 0) << path;  // sparse: the 5 GiB one costs nothing
    close(f);
    stamp(rel, days, minutes);
  }
  void stamp(const std::string& rel, int days, int minutes = 0) {
    const time_t t = BASE_STAMP - (time_t)days * 86400 + minutes * 60;
    const timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root + "/" + rel).c_str(), times, 0), 0) << rel;
  }

  // A file's bytes: `text` repeated and cut to exactly `bytes`, so the last
  // line may end without a line break.
  void fill_text(const std::string& rel, size_t bytes, int days, int minutes,
                 const std::string& text) {
    std::string body;
    while (body.size() < bytes) body += text;
    body.resize(bytes);
    std::ofstream out(root + "/" + rel, std::ios::binary | std::ios::trunc);
    out << body;
    out.close();
    ASSERT_TRUE((bool)out) << rel;
    stamp(rel, days, minutes);
  }
  // Shift JIS: 日本語 and 変更; a TAB, a lone CR, an end-of-file mark.
  static std::string short_text() {
    return "notes\r\n\t\x93\xfa\x96\x7b\x8c\xea\r\nCR\ralone\r\n\x1a";
  }
  // Many numbered lines, one longer than the screen (folded), full-width
  // text, a control character and a byte that is not text.
  static std::string long_text() {
    std::string t = "CHANGES \x95\xcf\x8d\x58\x97\x9a\x97\xf0\r\n";
    t += std::string(100, '=') + "\r\n";
    t += "tab\tstop\there\r\nbell\x07 and \xff byte\r\n";
    for (int i = 1; i <= 400; ++i) {
      char line[64];
      snprintf(line, sizeof line, "%04d  fixed the thing number %d\r\n", i, i * 7 % 1000);
      t += line;
    }
    return t;
  }

  void make_tree() {
    const char* dirs[] = {"a/BIN", "a/DOC/MANUAL/JA", "a/SRC/CORE/UTIL", "a/SRC/UI",
                          "a/TMP", "b/WORK"};
    for (const char* d : dirs) fs::create_directories(root + "/" + d);
    struct F { const char* rel; off_t bytes; int days, minutes; };
    const F files[] = {
        {"a/AUTOEXEC.BAT", 512, 400, 0},
        {"a/CONFIG.SYS", 384, 400, 2},
        {"a/README.TXT", 2 << 20, 30, 75},
        {"a/日本語.txt", 1234, 12, 600},
        {"a/My Report 2026.docx", 98765, 5, 301},
        {"a/.profile", 220, 90, 0},
        {"a/HUGE.IMG", (off_t)5 << 30, 2, 45},
        {"a/notes.txt", 77, 1, 900},
        {"a/BIN/QV.COM", 1530, 700, 0},
        {"a/BIN/ED.EXE", 64000, 650, 30},
        {"a/BIN/LS.EXE", 20480, 650, 31},
        {"a/BIN/RUN.BAT", 96, 10, 0},
        {"a/DOC/INDEX.DOC", 8800, 60, 0},
        {"a/DOC/CHANGES.TXT", 15210, 3, 120},
        {"a/DOC/MANUAL/CH1.TXT", 30000, 100, 0},
        {"a/DOC/MANUAL/CH2.TXT", 31000, 99, 0},
        {"a/DOC/MANUAL/CH3.TXT", 29000, 98, 0},
        {"a/DOC/MANUAL/JA/CH1.TXT", 41000, 97, 0},
        {"a/SRC/MAIN.C", 7000, 20, 10},
        {"a/SRC/MAIN.H", 900, 20, 11},
        {"a/SRC/MAKEFILE", 1500, 20, 12},
        {"a/SRC/CORE/TREE.C", 12000, 15, 0},
        {"a/SRC/CORE/LIST.C", 11000, 15, 1},
        {"a/SRC/CORE/UTIL/STR.C", 3000, 40, 0},
        {"a/SRC/CORE/UTIL/MEM.C", 2500, 40, 2},
        {"a/SRC/UI/SCREEN.C", 18000, 8, 0},
        {"a/SRC/UI/KEYS.C", 6500, 8, 4},
        {"b/WORK/TODO.TXT", 300, 0, 0},
        {"b/LOG.TXT", 65536, 0, 30},
        {"b/DATA.BIN", 1048576, 6, 0},
    };
    for (const F& f : files) ASSERT_NO_FATAL_FAILURE(file(f.rel, f.bytes, f.days, f.minutes));
    // Text for the viewer: same sizes and stamps, so the lists do not change.
    ASSERT_NO_FATAL_FAILURE(fill_text("a/notes.txt", 77, 1, 900, short_text()));
    ASSERT_NO_FATAL_FAILURE(fill_text("a/DOC/CHANGES.TXT", 15210, 3, 120, long_text()));
    ASSERT_EQ(chmod((root + "/a/CONFIG.SYS").c_str(), 0444), 0);
    // Directories last, deepest first: making their entries moved them.
    const char* stamped[] = {"a/SRC/CORE/UTIL", "a/SRC/CORE", "a/SRC/UI", "a/SRC",
                             "a/DOC/MANUAL/JA", "a/DOC/MANUAL", "a/DOC", "a/BIN",
                             "a/TMP", "a", "b/WORK", "b"};
    int days = 50;
    for (const char* d : stamped) ASSERT_NO_FATAL_FAILURE(stamp(d, days++));
  }

  // QVL.EXE's first start on `rows` rows, as far as the main loop, at a
  // fixed time of day.
  void first_start(int rows, bool narrow) {
    headless_reset(rows);
    headless_set_time_of_day(9, 41, 30);
    narrow_trees = narrow ? 1 : 0;
    ASSERT_EQ(drive_map_load((root + "/a").c_str()), 1) << drive_map_error();
    ASSERT_TRUE(arena_create());
    launcher_prefix_init(far_ptr(ARENA_LAUNCHER_PSP, 0));
    launcher_seg = 0;
    ems_handle = 0;
    std::string why;
    ASSERT_TRUE(ems_machine_create(EMS_DEFAULT_PAGES, EMS_HANDLE_NAME, &why)) << why;
    ASSERT_EQ(dos_set_start_directory((root + "/a").c_str()), 1);
    uint8_t previous = 0;
    ASSERT_EQ(startup_early("D:\\QVL.EXE", &previous), 0);
    char* argv[] = {(char*)"QVL.EXE", (char*)"ab"};
    ASSERT_EQ(startup_state(2, argv, previous), 0);
  }
};

}  // namespace golden
