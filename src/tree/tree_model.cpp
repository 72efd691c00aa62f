// The tree table: pre-order walks, paths, sharing, branch rows, and the
// one splice through which a scan and a level synchronisation change it.
#include <cstdio>
#include <cstring>

#include "files/names.h"
#include "screen/frame.h"
#include "tree/tree.h"
#include "tree/treewin.h"
#include "screen/texts.h"

uint8_t tree_depth(int pane, int node) { return tree_table[pane][node].depth; }

int tree_cursor_node(int pane) { return tree_row[pane] + tree_top[pane] - 1; }

void tree_home(int pane) {
  tree_row[pane] = 1;
  tree_top[pane] = 0;
}

int panes_same_drive() { return pane_drive[0] == pane_drive[1] ? 1 : 0; }

int panes_same_node() {
  return panes_same_drive() && tree_cursor_node(0) == tree_cursor_node(1) ? 1 : 0;
}

int tree_subtree_end(int pane, int node) {
  const TreeNode* t = tree_table[pane];
  int depth = t[node].depth;
  if (depth == 0) return tree_last[pane] + 1;
  int i = node + 1;
  while (i < TREE_CAPACITY && i != tree_last[pane] + 1 && t[i].depth > depth) i++;
  return i;
}

int tree_parent(int pane, int node) {
  const TreeNode* t = tree_table[pane];
  int depth = t[node].depth;
  int i = node - 1;
  while (i > 0 && t[i].depth >= depth) i--;
  return i < 0 ? 0 : i;
}

void tree_node_path(int pane, int node, int flags) {
  const TreeNode* t = tree_table[pane];
  char* p = path_buf;
  *p++ = (char)('A' + pane_drive[pane]);
  *p++ = ':';
  int depth = t[node].depth;
  if (depth == 0 || depth > MAX_DEPTH) {
    if (flags & PATH_ROOT_SLASH) *p++ = '\\';
    *p = 0;
    return;
  }
  // Nearest record at or above the node of each level, from the node up.
  const char* names[MAX_DEPTH + 1];
  int level = depth;
  for (int i = node; i > 0 && level > 0; i--) {
    if (t[i].depth == level) names[level--] = t[i].name;
  }
  char* end = path_buf + sizeof path_buf - 1;
  for (int d = level + 1; d <= depth; d++) {
    if (p < end) *p++ = '\\';
    for (const char* s = names[d]; *s && p < end; s++) *p++ = *s;
  }
  *p = 0;
}

int tree_find_path(int pane, char* path) {
  str_to_upper(path);
  if (path[0] == 0 || path[1] != ':' || path[2] != '\\') return 0;
  int wanted = count_char(path + 3, '\\') + 1;
  for (int i = 0; i <= tree_last[pane]; i++) {
    if (tree_table[pane][i].depth != wanted) continue;
    tree_node_path(pane, i, PATH_ROOT_SLASH);
    if (strcmp(path_buf, path) == 0) return i;
  }
  return 0;
}

void tree_refind_current() {
  char path[PANE_PATH_BYTES];
  snprintf(path, sizeof path, "%s", state_block->pane_path[0]);
  current_node[0] = (uint16_t)tree_find_path(0, path);
  if (panes_same_drive()) {
    current_node[1] = current_node[0];
    return;
  }
  snprintf(path, sizeof path, "%s", state_block->pane_path[1]);
  current_node[1] = (uint16_t)tree_find_path(1, path);
}

void tree_reset(int pane) {
  TreeNode* t = tree_table[pane];
  memset(&t[0], 0, 2 * sizeof(TreeNode));
  t[0].name[0] = '\\';
  tree_last[pane] = 0;
  branch_table[pane][0][0] = 0;
  branch_table[pane][1][0] = 0;
  tree_incomplete[pane] = 0;
  tree_home(pane);
}

namespace {

// The node of a path, or of its nearest ancestor that the tree holds.
int find_nearest(int pane, char* path) {
  for (;;) {
    int node = tree_find_path(pane, path);
    size_t len = strlen(path);
    if (node != 0 || len <= 3) return node;
    cut_last_component(path);
    if (strlen(path) <= 2 || strlen(path) == len) return 0;
  }
}

}  // namespace

int tree_share(int pane, int flags) {
  if (!panes_same_drive()) return 0;
  int other = 1 - pane;
  if (tree_table[other] == tree_table[pane]) return 1;
  // Indexes shift when a tree changes: the other cursor stays on its
  // directory (or the nearest one left of its path), in its row.
  char keep[sizeof path_buf];
  if (!(flags & SHARE_CURSOR)) {
    tree_node_path(other, tree_cursor_node(other), PATH_ROOT_SLASH);
    memcpy(keep, path_buf, sizeof keep);
  }
  int count = tree_last[pane] + 2;
  tree_last[other] = tree_last[pane];
  memcpy(tree_table[other], tree_table[pane], count * sizeof(TreeNode));
  memcpy(branch_table[other], branch_table[pane], count * sizeof(BranchRow));
  current_node[other] = current_node[pane];
  tree_incomplete[other] = tree_incomplete[pane];
  if (flags & SHARE_CURSOR) {
    tree_row[other] = tree_row[pane];
    tree_top[other] = tree_top[pane];
  } else {
    int node = find_nearest(other, keep);
    if (node != tree_cursor_node(other)) tree_place_cursor(other, node, tree_row[other]);
  }
  return 1;
}

void tree_build_branches(int pane) {
  const TreeNode* t = tree_table[pane];
  BranchRow* rows = branch_table[pane];
  rows[0][0] = 0;
  for (int i = 1; i <= tree_last[pane] && i < TREE_CAPACITY; i++) {
    int d = t[i].depth;
    if (d == 0 || d > MAX_DEPTH) {
      snprintf(path_buf, sizeof path_buf, tx(TX_DEPTH_FORMAT), i, d);
      error_box(path_buf);
      // The rows from here on stay valid strings, however stale.
      for (int j = i; j <= tree_last[pane] + 1 && j < TREE_CAPACITY; j++) rows[j][0] = 0;
      return;
    }
    memset(rows[i], ' ', d - 1);
    rows[i][d - 1] = '=';
    rows[i][d] = 0;
    // Rows shorter than the column are left alone: a valid pre-order never
    // has one between two siblings.
    for (int up = i - 1; up > 0; up--) {
      if (t[up].depth < d) break;
      char* c = &rows[up][d - 1];
      if (*c == ' ') { *c = ':'; continue; }
      if (*c == '=') *c = '+';
      break;
    }
  }
  if (tree_last[pane] + 1 < TREE_CAPACITY) rows[tree_last[pane] + 1][0] = 0;
}

void tree_recount(int pane) {
  for (int i = 1; i < TREE_CAPACITY; i++) {
    if (tree_table[pane][i].depth == 0) {
      tree_last[pane] = (uint16_t)(i - 1);
      return;
    }
  }
  // No terminator: the table is cut so that it has one.
  tree_table[pane][TREE_CAPACITY - 1] = TreeNode{};
  tree_last[pane] = TREE_CAPACITY - 2;
}

int tree_subtree_room(int pane, int node) {
  int end = tree_subtree_end(pane, node);
  int outside = tree_last[pane] + 1 - (end - node - 1);  // records kept, root included
  return TREE_CAPACITY - 1 - outside;                    // one for the terminator
}

int tree_replace_subtree(int pane, int node, const TreeNode* records, int n) {
  TreeNode* t = tree_table[pane];
  int room = tree_subtree_room(pane, node);
  if (n > room) {
    n = room;
    tree_note_incomplete(pane);
  }
  int end = tree_subtree_end(pane, node);
  int tail = tree_last[pane] + 2 - end;  // records after the subtree, terminator included
  if (end - node - 1 != n) memmove(&t[node + 1 + n], &t[end], tail * sizeof(TreeNode));
  memcpy(&t[node + 1], records, n * sizeof(TreeNode));
  tree_last[pane] = (uint16_t)(tree_last[pane] - (end - node - 1) + n);
  return n;
}

namespace {
void note_cut(int pane, uint8_t cut, TextId text) {
  if (tree_incomplete[pane] & cut) return;
  tree_incomplete[pane] |= cut;
  if (panes_same_drive()) tree_incomplete[1 - pane] |= cut;
  info_box(tx(text));
}
}  // namespace

void tree_note_incomplete(int pane) { note_cut(pane, TREE_CUT_SIZE, TX_TREE_TOO_MANY); }

void tree_note_too_deep(int pane) { note_cut(pane, TREE_CUT_DEPTH, TX_TREE_TOO_DEEP); }
