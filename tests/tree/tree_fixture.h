// Trees over real temporary directories: a drive map of host directories,
// the tables in static storage, both panes on drive A: at the root.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "dispatch/drivelist.h"
#include "dispatch/mainscreen.h"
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
#include "tree/treefile.h"
#include "tree/treewin.h"
#include "static_blocks.h"

namespace tree_fixture {
using namespace static_blocks;
}  // namespace tree_fixture

namespace fs = std::filesystem;

// A record list written as "depth name" pairs.
using Records = std::vector<std::pair<int, std::string>>;

// SetUp makes the host directories and clears the tables, which is enough for tests on trees in
// memory. Tests that need DOS drives call map_drives or map_a as well; TearDown undoes both.
class TreeTest : public ::testing::Test {
 public:
  std::string root;

  void SetUp() override {
    char templ[] = "/tmp/qvl-tree-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root = templ;
    fs::create_directories(root + "/a");
    fs::create_directories(root + "/home");
    reset_tables();
  }

  void TearDown() override {
    // The hook, the arena and the environment belong to the whole process, so anything left set
    // would reach the next test.
    headless_wait_hook = nullptr;
    arena_destroy();
    unsetenv("QVEL_DRIVES");
    unsetenv("QVEL_HOME");
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
  }

  void reset_tables(int rows = 25) {
    using namespace tree_fixture;
    headless_reset(rows);
    screen_rows = (uint8_t)rows;
    current_attr = ATTR_WHITE;
    beep_enabled = 1;
    // The block pointers must be set before the resets and the loop below use the blocks. From
    // here on state and *state_block are the same object.
    attach();
    state_reset();
    main_screen_install();
    init_state_defaults();
    narrow_trees = 0;
    face_index = FACE_NONE;
    for (int p = 0; p < 2; p++) {
      pane_ready[p] = 1;
      tree_reset(p);
      std::strcpy(state.pane_path[p], "A:\\");
    }
    // Gives all 26 drive letters a known cluster size, also for tests that never map a drive.
    for (int d = 0; d < 26; d++) cluster_bytes[d] = 4096;
    drive_watch_reset();
  }

  // Drives from "a", "fd1m:b" ... below the temporary root.
  void map_drives(const std::vector<std::string>& drives) {
    // Entries are lettered from A in order: {"a", "fd1m:b"} under root /r becomes
    // "A=/r/a;B=fd1m:/r/b".
    std::string map;
    for (size_t i = 0; i < drives.size(); ++i) {
      std::string d = drives[i], type;
      const size_t colon = d.find(':');
      if (colon != std::string::npos) {
        // The type keeps its colon, so an entry without a type simply adds nothing to the map
        // string.
        type = d.substr(0, colon + 1);
        d = d.substr(colon + 1);
      }
      fs::create_directories(root + "/" + d);
      if (!map.empty()) map += ';';
      map += std::string(1, (char)('A' + i)) + "=" + type + root + "/" + d;
    }
    // Set before the map is loaded, and removed again in TearDown.
    setenv("QVEL_DRIVES", map.c_str(), 1);
    setenv("QVEL_HOME", (root + "/home").c_str(), 1);
    // A fatal failure here ends only this helper; the test that called it goes on.
    ASSERT_EQ(drive_map_load(root.c_str()), 1) << drive_map_error();
    ASSERT_EQ(arena_create(), 1);
    dos_reset_directories();
    // Counted after the load, when the number of mapped drives is known.
    drive_count = (uint8_t)drive_map_count();
    read_daua_table();
  }
  void map_a() { map_drives({"a"}); }

  std::string host(const std::string& rel) { return root + "/" + rel; }
  void mkdirs(const std::vector<std::string>& rels) {
    for (const auto& r : rels) fs::create_directories(host(r));
  }
  // Creates the file or cuts an existing one, then fills it with size bytes; its directory must
  // exist.
  void touch(const std::string& rel, size_t size = 0) {
    std::ofstream f(host(rel), std::ios::binary);
    f << std::string(size, 'x');
  }
  std::string read_file(const std::string& rel) {
    std::ifstream f(host(rel), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  void write_file(const std::string& rel, const std::string& bytes) {
    std::ofstream f(host(rel), std::ios::binary);
    f << bytes;
  }

  // The pane's tree as records; set it from records (branches rebuilt).
  static Records records(int pane) {
    // Entry 0 is the root and is left out, so a tree holding only the root gives an empty list.
    Records r;
    for (int i = 1; i <= tree_last[pane]; i++)
      r.emplace_back(tree_table[pane][i].depth, tree_table[pane][i].name);
    return r;
  }
  // Record i goes to entry i + 1, behind the root that tree_reset leaves at 0. At most
  // TREE_CAPACITY - 2 records fit, with the root and the terminator.
  static void set_tree(int pane, const Records& r) {
    tree_reset(pane);
    for (size_t i = 0; i < r.size(); i++) {
      TreeNode& t = tree_table[pane][i + 1];
      // Clearing the node first leaves a zero behind the name, as the copy below takes at most 12
      // bytes and no terminator.
      std::memset(&t, 0, sizeof t);
      t.depth = (uint8_t)r[i].first;
      std::memcpy(t.name, r[i].second.c_str(), std::min<size_t>(r[i].second.size(), 12));
    }
    tree_table[pane][r.size() + 1] = TreeNode{};
    tree_last[pane] = (uint16_t)r.size();
    // Comes last, because the branch rows are worked out from the finished records.
    tree_build_branches(pane);
  }
  static std::vector<std::string> rows(int pane) {
    std::vector<std::string> v;
    for (int i = 0; i <= tree_last[pane]; i++) v.push_back(branch_table[pane][i]);
    return v;
  }
  static int node_of(int pane, const char* path) {
    // tree_find_path changes the path it is given to capitals, so it gets a copy and never the
    // caller's literal.
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s", path);
    return tree_find_path(pane, buf);
  }
  static std::string path_of(int pane, int node) {
    tree_node_path(pane, node, PATH_ROOT_SLASH);
    // path_buf is shared and the next path overwrites it; the returned string is a copy.
    return path_buf;
  }
  // Every table invariant: root, depths 1..32 stepping by at most one,
  // terminator right after tree_last.
  static void expect_valid(int pane) {
    const TreeNode* t = tree_table[pane];
    // Leaves a place for the terminator, which is read at tree_last + 1 below.
    ASSERT_LT(tree_last[pane], TREE_CAPACITY - 1);
    EXPECT_EQ(t[0].depth, 0);
    EXPECT_STREQ(t[0].name, "\\");
    for (int i = 1; i <= tree_last[pane]; i++) {
      ASSERT_GE(t[i].depth, 1) << i;
      ASSERT_LE(t[i].depth, MAX_DEPTH) << i;
      ASSERT_LE(t[i].depth, t[i - 1].depth + 1) << i;
      // A branch row has one character per level, so a node at depth 2 has a row such as ":+".
      ASSERT_EQ(std::strlen(branch_table[pane][i]), t[i].depth) << i;
      tree_node_path(pane, i, 0);
      ASSERT_LE(std::strlen(path_buf), (size_t)TREE_PATH_MAX) << i;
    }
    EXPECT_EQ(t[tree_last[pane] + 1].depth, 0);
    EXPECT_EQ(t[tree_last[pane] + 1].name[0], 0);
  }
};

// Counts the boxes showing a text while they wait for their OK.
struct ScreenWatch {
  // Static because the wait hook is a plain function without an object; hence only one watch can
  // be in use at a time.
  static inline std::string wanted;
  static inline int seen = 0;
  static inline bool showing = false;
  static void hook() {
    bool now = false;
    for (int y = 0; y < screen_rows; ++y)
      if (headless_row(y).find(wanted) != std::string::npos) now = true;
    // Counts the change from absent to present, so a box that stays up over several waits counts
    // once, and one that goes away between two waits and returns counts twice.
    if (now && !showing) ++seen;
    showing = now;
  }
  explicit ScreenWatch(const char* utf8) {
    wanted = utf8;
    seen = 0;
    showing = false;
    headless_wait_hook = hook;
  }
  ~ScreenWatch() { headless_wait_hook = nullptr; }
};
