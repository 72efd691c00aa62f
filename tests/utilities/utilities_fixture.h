// The utilities over the main screen of real temporary directories: the
// dispatcher's fixture, definition lines put straight into the table, and
// the screen as it stood at the first wait (a menu or an editor open).
#pragma once
#include <sys/xattr.h>

#include <fstream>
#include <set>
#include <sstream>

#include "dispatch/dispatch_fixture.h"
#include "screen/texts.h"
#include "tree/treefile.h"
#include "utilities/jump.h"
#include "utilities/rename.h"
#include "utilities/volume_label.h"

class UtilitiesTest : public DispatchTest {
 protected:
  // The definition table holds these lines, as the loader stores them.
  static void set_definitions(const std::vector<std::string>& lines) {
    std::memset(def_table, 0, DEF_TABLE_BYTES);
    for (size_t i = 0; i < lines.size() && i < 200; ++i) {
      const std::string line = lines[i] + "\r\n";
      std::memcpy(def_table + i * 80, line.data(), std::min<size_t>(line.size(), 80));
    }
  }

  std::string read_host(const std::string& rel) const {
    std::ifstream in(root + "/" + rel, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::set<std::string> host_names(const std::string& rel) const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(root + "/" + rel)) names.insert(e.path().filename());
    return names;
  }
  void write_host(const std::string& rel, const std::string& data) const {
    fs::create_directories(fs::path(root + "/" + rel).parent_path());
    std::ofstream(root + "/" + rel, std::ios::binary) << data;
  }
  bool labels_work(const std::string& rel) const {
    const std::string p = root + "/" + rel;
    if (setxattr(p.c_str(), "user.qvel.probe", "1", 1, 0) != 0) return false;
    removexattr(p.c_str(), "user.qvel.probe");
    return true;
  }
  // A start of the program on the same drives, as after leaving it.
  void restart(const std::vector<std::string>& drives) {
    arena_destroy();
    start(drives);
  }
  static void cursor_to(int p, const char* path) {
    const int n = node_of(p, path);
    ASSERT_NE(n, 0) << path;
    tree_show_node(p, n);
    read_directory(p, n, READ_SYNC_TREE | READ_FILES);
    redraw_screen();
  }
};

// The screen and the console cursor at the first wait.
struct FirstWait {
  static inline std::vector<std::string> rows;
  static inline std::vector<std::string> cell_rows;  // single-byte cells, else '?'
  static inline int cursor_x = -1, cursor_y = -1;
  static inline bool taken = false;
  static void hook() {
    if (taken) return;
    taken = true;
    rows.clear();
    cell_rows.clear();
    for (int y = 0; y < screen_rows; ++y) {
      rows.push_back(headless_row(y));
      std::string cells;
      for (int x = 0; x < SCREEN_COLS; ++x) {
        const uint16_t c = headless_char(x, y);
        cells += c < 0x100 ? (char)c : '?';
      }
      cell_rows.push_back(cells);
    }
    int visible = 0;
    headless_cursor(&cursor_x, &cursor_y, &visible);
  }
  FirstWait() {
    taken = false;
    headless_wait_hook = hook;
  }
  ~FirstWait() { headless_wait_hook = nullptr; }
  static bool has(const std::string& utf8) {
    for (const std::string& r : rows)
      if (r.find(utf8) != std::string::npos) return true;
    return false;
  }
};
