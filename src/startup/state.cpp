/*
 * Fills the state block with defaults, copies the panes' cursors, counts and command texts into it
 * and back out, and judges whether a block and its tables can be used again. save_view and
 * restore_view mirror each other field by field, so a field added to one belongs in the other.
 * restore_view checks almost nothing itself: startup_state first has resume_tables_sound and
 * state_block_sound pass, and falls back to init_state_defaults when either refuses. The checks
 * compare against drive_count and read file_table and tree_table, so these must be filled before.
 */
#include <cstring>

#include "files/filetable.h"
#include "platform/console.h"
#include "startup/startup.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "tree/treefile.h"

namespace {

// The search stops at `size`, so a field without a NUL is not read past its end; strlen on such
// text is allowed only after this.
bool terminated(const char* text, size_t size) { return memchr(text, 0, size) != nullptr; }

bool view_indexes_sound(int p) {
  StateBlock* s = state_block;
  uint16_t last = s->saved_tree_last[p];
  if (last >= TREE_CAPACITY || s->saved_drive[p] >= drive_count || s->saved_ready[p] > 1)
    return false;
  // Top plus row minus 1 is the cursor's node: top 10 and row 5 mean node 14, so last must be 14
  // or more. The sum is done in int and cannot wrap at 16 bits.
  if (s->saved_current_node[p] > last || s->saved_tree_row[p] < 1 ||
      s->saved_tree_row[p] > TEXT_MAX_ROWS || s->saved_tree_top[p] + s->saved_tree_row[p] - 1 > last)
    return false;
  uint16_t files = s->saved_file_count[p];
  if (files > FILE_CAPACITY || s->saved_mark_count[p] > files) return false;
  // Rows are 1-based screen rows: row 0 would index the entry before the
  // table.
  if (s->saved_file_top[p] > files || s->saved_file_row[p] < 1 ||
      s->saved_file_row[p] > TEXT_MAX_ROWS)
    return false;
  // The cursor on an entry of the list (at the top of an empty one).
  if (files ? s->saved_file_top[p] + s->saved_file_row[p] - 1 >= files : s->saved_file_top[p] != 0)
    return false;
  // The marks numbered 1..mark_count, each number once: unmarking counts
  // down and renumbers, which a gap or a twice-given number would wrap.
  static uint8_t order_taken[FILE_CAPACITY + 1];
  // Static, so it still holds the other pane's numbers from the call before.
  memset(order_taken, 0, sizeof order_taken);
  int marked = 0;
  for (int i = 0; i < files; i++) {
    uint16_t k = file_table[p][i].mark_order;
    if (k == 0) continue;
    // The range test comes first: k is then at most mark_count, hence at most FILE_CAPACITY, and a
    // valid index.
    if (k > s->saved_mark_count[p] || order_taken[k]) return false;
    order_taken[k] = 1;
    marked++;
  }
  // Distinct numbers within 1..mark_count leave no gap only if there are mark_count of them: marks
  // 1 and 3 with a count of 3 give 2 here and are refused.
  return marked == s->saved_mark_count[p];
}

// Pre-order with the root first, depths stepping down at most one level,
// names as the tree file takes them, every path within what the scan and
// pane_path hold, the terminator after the last record (so the table has
// room for it).
bool tree_sound(int p, uint16_t last) {
  const TreeNode* t = tree_table[p];
  if (last + 1 >= TREE_CAPACITY) return false;
  // strcmp against a one-character text ends by the second byte, so the root's name needs no
  // terminator check.
  if (t[0].depth != 0 || strcmp(t[0].name, "\\") != 0) return false;
  // Path length of the latest node at each depth. For A:\DIR\SUB: 2, then 2+1+3 = 6, then 6+1+3 =
  // 10.
  int path_len[MAX_DEPTH + 1];
  path_len[0] = 2;  // "A:"
  for (int i = 1; i <= last; i++) {
    int d = t[i].depth;
    // Going down one level at most also guarantees that path_len[d - 1] has been set.
    if (d < 1 || d > MAX_DEPTH || d > t[i - 1].depth + 1) return false;
    if (!terminated(t[i].name, sizeof t[i].name)) return false;
    int len = (int)strlen(t[i].name);
    if (!tree_name_valid(t[i].name, len)) return false;
    path_len[d] = path_len[d - 1] + 1 + len;
    if (path_len[d] > TREE_PATH_MAX) return false;
  }
  return t[last + 1].depth == 0;
}

}  // namespace

// The values must stay within what state_block_sound accepts, or a block saved with them would be
// refused when it comes back.
void init_state_defaults() {
  StateBlock* s = state_block;
  memset(s->version_tag, 0, sizeof s->version_tag);
  memcpy(s->version_tag, STATE_VERSION_TAG, sizeof STATE_VERSION_TAG);
  s->viewer_mode = 1;
  s->fkey_label_width = 5;
  s->tab_width = 8;
  s->viewer_attr_bits = 0;
  s->show_attributes = 0;
  s->exec_flags = 0;
  s->file_focus = 0;
  s->roll_step = 7;
  s->tree_width = 1;
  s->active_pane = 0;
  s->other_pane = 1;
  s->temp_dir[0] = 0;
  for (auto& h : s->history) h[0] = 0;
  for (auto& pane : s->drive_dirs)
    for (auto& d : pane) d[0] = 0;
}

// Only counts, cursors and texts go into the block; the file and tree tables themselves are not
// copied here.
void save_view() {
  StateBlock* s = state_block;
  for (int p = 0; p < 2; p++) {
    s->saved_drive[p] = pane_drive[p];
    s->saved_ready[p] = pane_ready[p];
    s->saved_current_node[p] = current_node[p];
    s->saved_file_row[p] = file_row[p];
    s->saved_file_top[p] = file_top[p];
    s->saved_tree_row[p] = tree_row[p];
    s->saved_tree_top[p] = tree_top[p];
    s->saved_tree_last[p] = tree_last[p];
    s->saved_file_count[p] = file_count[p];
    s->saved_mark_count[p] = mark_count[p];
    s->saved_marked_bytes[p] = marked_bytes[p];
    s->saved_total_bytes[p] = total_bytes[p];
    s->saved_list_flags[p] = list_incomplete[p] ? 1 : 0;
  }
  memcpy(s->saved_command, command_line, sizeof s->saved_command);
  memcpy(s->saved_aux, aux_text, sizeof s->saved_aux);
}

void restore_view() {
  const StateBlock* s = state_block;
  for (int p = 0; p < 2; p++) {
    pane_drive[p] = s->saved_drive[p];
    pane_ready[p] = s->saved_ready[p];
    current_node[p] = s->saved_current_node[p];
    file_row[p] = s->saved_file_row[p];
    file_top[p] = s->saved_file_top[p];
    tree_row[p] = s->saved_tree_row[p];
    tree_top[p] = s->saved_tree_top[p];
    tree_last[p] = s->saved_tree_last[p];
    file_count[p] = s->saved_file_count[p];
    mark_count[p] = s->saved_mark_count[p];
    marked_bytes[p] = s->saved_marked_bytes[p];
    total_bytes[p] = s->saved_total_bytes[p];
    list_incomplete[p] = s->saved_list_flags[p] & 1;
  }
  memcpy(command_line, s->saved_command, sizeof command_line);
  memcpy(aux_text, s->saved_aux, sizeof aux_text);
  // Both texts end inside their buffers whatever the block held.
  command_line[COMMAND_LINE_BYTES - 1] = 0;
  aux_text[COMMAND_LINE_BYTES - 1] = 0;
}

int state_block_sound() {
  const StateBlock* s = state_block;
  // The compare includes the tag's NUL, so a longer tag with the same beginning fails too. An
  // all-zero block also ends here.
  if (memcmp(s->version_tag, STATE_VERSION_TAG, sizeof STATE_VERSION_TAG) != 0) return 0;
  if (!terminated(s->temp_dir, sizeof s->temp_dir)) return 0;
  for (auto& t : s->pane_path)
    if (!terminated(t, sizeof t)) return 0;
  for (auto& t : s->history)
    if (!terminated(t, sizeof t)) return 0;
  for (auto& pane : s->drive_dirs)
    for (auto& t : pane)
      if (!terminated(t, sizeof t)) return 0;
  for (auto& t : s->pane_mask)
    if (!terminated(t, sizeof t)) return 0;
  // The panes must be 0 and 1 in either order; two equal numbers would make both roles one pane.
  if (s->active_pane > 1 || s->other_pane != 1 - s->active_pane || s->file_focus > 1) return 0;
  if (s->viewer_mode > 2 || (s->fkey_label_width != 5 && s->fkey_label_width != 6)) return 0;
  if ((s->tab_width != 8 && s->tab_width != 4) || (s->viewer_attr_bits & ~8)) return 0;
  if (s->tree_width > 5 || s->roll_step < 1 || s->roll_step > TEXT_MAX_ROWS) return 0;
  return 1;
}

int resume_tables_sound() {
  const StateBlock* s = state_block;
  if (!terminated(s->saved_command, sizeof s->saved_command) ||
      !terminated(s->saved_aux, sizeof s->saved_aux))
    return 0;
  for (int p = 0; p < 2; p++)
    if (!view_indexes_sound(p) || !tree_sound(p, s->saved_tree_last[p])) return 0;
  return 1;
}
