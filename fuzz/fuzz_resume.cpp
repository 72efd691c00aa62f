// The tables a resume takes back from EMS: any bytes in the saved view, the
// trees and the file tables.  What the soundness checks accept must really
// be in range, and the tree code must then work on it.
#include <cstdint>
#include <cstring>

#include "fuzz_common.h"
#include "platform/console.h"
#include "startup/startup.h"

namespace {

// Input: settings (state offsets 16..37), the saved view (5120..5170), the
// list counters (5682..5724), the drive count, then length-prefixed bytes
// for tree 0, tree 1 and file table 0, and the rest for file table 1.
struct Cursor {
  const uint8_t* p;
  size_t n;
  size_t take(void* dst, size_t max) {
    size_t k = n < max ? n : max;
    memcpy(dst, p, k);
    p += k;
    n -= k;
    return k;
  }
  size_t length(size_t max) {
    uint16_t v = 0;
    take(&v, sizeof v);
    return v > max ? max : v;
  }
};

void defaults() {
  init_state_defaults();
  StateBlock* s = state_block;
  memset(reinterpret_cast<char*>(s) + 5120, 0, sizeof(StateBlock) - 5120);
  for (int p = 0; p < 2; p++) {
    memset(tree_table[p], 0, TREE_TABLE_BYTES);
    tree_table[p][0] = {0, "\\"};
    memset(file_table[p], 0, FILE_TABLE_BYTES);
    s->saved_tree_row[p] = 1;
    s->saved_file_row[p] = 1;
  }
}

void check_view(int p) {
  const StateBlock* s = state_block;
  int last = s->saved_tree_last[p];
  fuzz::check_tree(tree_table[p], last);
  if (s->saved_drive[p] >= drive_count) fuzz::fail("drive", p);
  if (s->saved_current_node[p] > last) fuzz::fail("current node", p);
  if (s->saved_tree_row[p] < 1 || s->saved_tree_top[p] + s->saved_tree_row[p] - 1 > last)
    fuzz::fail("tree cursor", p);
  int files = s->saved_file_count[p];
  if (files > FILE_CAPACITY) fuzz::fail("file count", p);
  int index = s->saved_file_top[p] + s->saved_file_row[p] - 1;
  if (s->saved_file_row[p] < 1 || (files ? index >= files : s->saved_file_top[p] != 0))
    fuzz::fail("file cursor beyond the list", p);
  // The marks are numbered 1..mark_count, each number once.
  static uint8_t taken[FILE_CAPACITY + 1];
  memset(taken, 0, sizeof taken);
  int marked = 0;
  for (int i = 0; i < files; i++) {
    unsigned k = file_table[p][i].mark_order;
    if (!k) continue;
    if (k > s->saved_mark_count[p] || taken[k]) fuzz::fail("mark order", i);
    taken[k] = 1;
    marked++;
  }
  if (marked != s->saved_mark_count[p]) fuzz::fail("mark count differs from the marks", p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::setup_once();
  defaults();
  char* s = reinterpret_cast<char*>(state_block);
  Cursor in{data, size};
  in.take(s + 16, 37 - 16);
  in.take(s + 5120, 5170 - 5120);
  in.take(s + 5682, 5724 - 5682);
  uint8_t drives = 3;
  in.take(&drives, 1);
  drive_count = (uint8_t)(drives % 16 + 1);
  in.take(tree_table[0], in.length(TREE_TABLE_BYTES));
  in.take(tree_table[1], in.length(TREE_TABLE_BYTES));
  in.take(file_table[0], in.length(FILE_TABLE_BYTES));
  in.take(file_table[1], FILE_TABLE_BYTES);

  if (!(resume_tables_sound() && state_block_sound())) return 0;
  for (int p = 0; p < 2; p++) check_view(p);
  const StateBlock* st = state_block;
  if (st->active_pane > 1 || st->other_pane != 1 - st->active_pane) fuzz::fail("panes", 0);
  if (st->roll_step < 1 || st->roll_step > TEXT_MAX_ROWS) fuzz::fail("roll step", 0);

  // What a resume does with the tables next.
  restore_view();
  for (int p = 0; p < 2; p++) {
    tree_build_branches(p);
    for (int i = 0; i <= tree_last[p]; i++) {
      tree_node_path(p, i, PATH_ROOT_SLASH);
      if (strlen(path_buf) > TREE_PATH_MAX + 1) fuzz::fail("path of a node", i);
      int end = tree_subtree_end(p, i);
      if (end <= i || end > tree_last[p] + 1) fuzz::fail("subtree end", i);
      tree_parent(p, i);
    }
  }
  return 0;
}
