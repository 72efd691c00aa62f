// Tree operations over real temporary drives: the tree cursors put on
// directories by path, T pressed as the dispatcher passes it, and the
// texts that appeared on the screen while the operation waited.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "copy/copy_fixture.h"
#include "tree/tree.h"

// Counts how often each wanted text came up (a wait showing it after one
// that did not).
struct TextCounter {
  static inline std::vector<std::string> wanted;
  static inline std::vector<int> count;
  static inline std::vector<bool> shown;
  static void hook() {
    for (size_t k = 0; k < wanted.size(); ++k) {
      bool on = false;
      for (int y = 0; y < screen_rows && !on; ++y) on = headless_row(y).find(wanted[k]) != std::string::npos;
      if (on && !shown[k]) count[k]++;
      shown[k] = on;
    }
  }
  explicit TextCounter(std::vector<std::string> texts) {
    wanted = std::move(texts);
    count.assign(wanted.size(), 0);
    shown.assign(wanted.size(), false);
    headless_wait_hook = hook;
  }
  ~TextCounter() { headless_wait_hook = nullptr; }
  int operator[](size_t k) const { return count[k]; }
};

class TreeOpsTest : public CopyTest {
 protected:
  // The node of a DOS path in the pane's tree (0 when absent).
  static int node_of(int pane, const std::string& dos) {
    char p[256];
    std::snprintf(p, sizeof p, "%s", dos.c_str());
    return tree_find_path(pane, p);
  }
  static void cursor(int pane, const std::string& dos) {
    const int n = node_of(pane, dos);
    ASSERT_TRUE(n != 0 || dos.size() <= 3) << dos;
    tree_show_node(pane, n);
  }
  // T with these keys waiting for the dialogs.
  static int press_t(const std::vector<std::pair<uint16_t, uint16_t>>& ks) {
    keys(ks);
    key_scan = SCAN_T;
    key_char = 'T';
    return tree_operation();
  }
  // Every entry below a host directory: relative path -> contents ("/"
  // for a directory, "->target" for a link).
  std::map<std::string, std::string> snapshot(const std::string& rel) const {
    std::map<std::string, std::string> out;
    const fs::path top = path(rel);
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
      const std::string r = fs::relative(it->path(), top).string();
      if (it->is_symlink()) out[r] = "->" + fs::read_symlink(it->path()).string();
      else if (it->is_directory()) out[r] = "/";
      else out[r] = read_file(rel + "/" + r);
    }
    return out;
  }
  void make_link(const std::string& target, const std::string& rel) {
    ASSERT_EQ(symlink(target.c_str(), path(rel).c_str()), 0);
  }
};

constexpr std::pair<uint16_t, uint16_t> K_C{SCAN_C, 'c'};
constexpr std::pair<uint16_t, uint16_t> K_M{SCAN_M, 'm'};
constexpr std::pair<uint16_t, uint16_t> K_D{SCAN_D, 'd'};
constexpr std::pair<uint16_t, uint16_t> K_P{SCAN_P, 'p'};
constexpr std::pair<uint16_t, uint16_t> K_Y{SCAN_Y, 'y'};
constexpr std::pair<uint16_t, uint16_t> K_G{SCAN_G, 'g'};
constexpr std::pair<uint16_t, uint16_t> K_N{SCAN_N, 'n'};
