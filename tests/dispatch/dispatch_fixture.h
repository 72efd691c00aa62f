// The main screen over real temporary directories: a drive map of host
// directories, both panes opened as a first start opens them, and keys
// pressed the way the main loop takes them (one poll, one dispatch).
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dispatch/dispatch.h"
#include "dispatch/drivelist.h"
#include "dispatch/mainscreen.h"
#include "dispatch/mkdir.h"
#include "ems/ems.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "platform/arena.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/drives.h"
#include "platform/headless.h"
#include "platform/sjis.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/startup.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "tree/treewin.h"

namespace fs = std::filesystem;

class DispatchTest : public ::testing::Test {
 protected:
  std::string root;

  void SetUp() override {
    char templ[] = "/tmp/qvl-dispatch-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root = templ;
    fs::create_directories(root + "/home");
  }

  void TearDown() override {
    headless_wait_hook = nullptr;
    arena_destroy();
    unsetenv("QVEL_DRIVES");
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // A directory below the temporary root, with `files` empty files.
  std::string make_dir(const std::string& rel, int files = 0) {
    const std::string path = root + "/" + rel;
    fs::create_directories(path);
    for (int i = 0; i < files; ++i) touch(rel + "/F" + std::to_string(i) + ".TXT");
    return path;
  }
  void touch(const std::string& rel) {
    FILE* f = std::fopen((root + "/" + rel).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }

  // Opens the program's screen on a map of drives ("A=<root>/a;B=...",
  // paths relative to the root; a "fd1m:" prefix stays before the path).
  void start(const std::vector<std::string>& drives, int rows = 25) {
    std::string map;
    for (size_t i = 0; i < drives.size(); ++i) {
      std::string d = drives[i];
      std::string type;
      const size_t colon = d.find(':');
      if (colon != std::string::npos) {
        type = d.substr(0, colon + 1);
        d = d.substr(colon + 1);
      }
      if (!map.empty()) map += ';';
      map += std::string(1, (char)('A' + i)) + "=" + type + root + "/" + d;
    }
    setenv("QVEL_DRIVES", map.c_str(), 1);
    setenv("QVEL_HOME", (root + "/home").c_str(), 1);
    ASSERT_EQ(drive_map_load(root.c_str()), 1) << drive_map_error();
    ASSERT_EQ(arena_create(), 1);
    headless_reset(rows);
    screen_rows = (uint8_t)rows;
    alloc_buffers(0);
    state_reset();
    init_state_defaults();
    main_screen_install();
    narrow_trees = 0;
    dos_critical_hook = critical_error_handler;
    count_drives();
    read_daua_table();
    open_panes();
  }

  // First start's panes: paths, probes, trees, remembered directories,
  // file lists, the whole screen.
  void open_panes() {
    StateBlock* s = state_block;
    for (int p = 0; p < 2; ++p) read_drive_cwd(p, s->pane_path[p]);
    for (int p = 0; p < 2; ++p) pane_ready[p] = (uint8_t)probe_drive(pane_drive[p]);
    read_disk_free(pane_drive[0]);
    if (!panes_same_drive()) read_disk_free(pane_drive[1]);
    screen_enter_main();
    draw_main_frame();
    tree_home(0);
    tree_home(1);
    tree_load(0, LOAD_FILE);
    if (!panes_same_drive()) tree_load(1, LOAD_FILE);
    for (int p = 0; p < 2; ++p) {
      restore_drive_dir(p);
      read_directory(p, tree_cursor_node(p), READ_SYNC_TREE | READ_FILES);
    }
    redraw_screen();
  }

  // Directories eight deep below a/ (D0 to D7) with both panes on A:,
  // pane 1 active in the widest tree: the deepest one's node in pane 1,
  // where a level takes 6 columns.
  int open_deep_tree() {
    std::string deep = "a", dos = "A:";
    for (int i = 0; i < 8; ++i) {
      deep += "/D" + std::to_string(i);
      dos += "\\D" + std::to_string(i);
    }
    make_dir(deep);
    start({"a", "b"});
    state_block->tree_width = 5;
    state_block->active_pane = 1;
    state_block->other_pane = 0;
    pane_drive[1] = 0;
    tree_share(0, SHARE_CURSOR);
    return node_of(1, dos.c_str());
  }

  // One pass of the main loop's key handling.
  static void press(uint16_t scan, uint16_t ch = 0, uint16_t shift = 0) {
    headless_key_now(scan, ch, shift);
    poll_key(KEY_CLOCK | KEY_LABELS | KEY_RAW);
    dispatch_key();
  }
  static void ctrl(uint16_t scan) { press(scan, 0, SHIFT_CTRL); }

  static int pane() { return state_block->active_pane; }
  static int cursor(int p) { return tree_cursor_node(p); }
  // The node index of a path in a pane's tree ("A:\DIR").
  static int node_of(int p, const char* path) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s", path);
    return tree_find_path(p, buf);
  }
  static std::string node_path(int p, int node) {
    tree_node_path(p, node, PATH_ROOT_SLASH);
    return path_buf;
  }
  static bool dos_dir_exists(const char* dos_path) {
    uint8_t attr = 0;
    return dos_get_attr(dos_path, &attr) == DOS_OK && (attr & DOS_ATTR_DIRECTORY);
  }
  // Row y of the screen as UTF-8.
  static std::string row(int y) { return headless_row(y); }
  // Cells x .. x + n - 1 of row y: single-byte characters, else '?'.
  static std::string cells(int x, int y, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
      const uint16_t c = headless_char(x + i, y);
      out += c < 0x100 ? (char)c : '?';
    }
    return out;
  }
  static bool screen_has(const char* utf8) {
    for (int y = 0; y < screen_rows; ++y)
      if (row(y).find(utf8) != std::string::npos) return true;
    return false;
  }
};

// Remembers whether a text was on the screen at any wait (a box that
// waits for its OK is gone again when the call returns).
struct ScreenWatch {
  static inline std::string wanted;
  static inline bool seen = false;
  static inline int waits = 0;
  static void hook() {
    ++waits;
    for (int y = 0; y < screen_rows; ++y)
      if (headless_row(y).find(wanted) != std::string::npos) seen = true;
  }
  explicit ScreenWatch(const char* utf8) {
    wanted = utf8;
    seen = false;
    waits = 0;
    headless_wait_hook = hook;
  }
  ~ScreenWatch() { headless_wait_hook = nullptr; }
};
