// Tree lines and the cursor bar, with the check that the directory under
// the bar still exists.
#include <cstdio>
#include <cstring>

#include "files/filetable.h"
#include "files/filewin.h"
#include "files/names.h"
#include "platform/dos.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "startup/startup.h"
#include "tree/treewin.h"

namespace {

constexpr int TREE_WIDTH = 19;
constexpr int TREE_WIDTH_NARROW = 15;
constexpr int MAX_TREE_EXTENSION = 5;
constexpr int COUNTER_COLUMN = 61;

// Set while the check corrects the tree: the redraw it causes draws the
// bar again, which must not start a second check.
int cursor_checking;

char* put_glyph(char* p, uint16_t code) {
  if (code < 0x100) {
    *p++ = (char)code;
  } else {
    *p++ = (char)(code >> 8);
    *p++ = (char)(code & 0xFF);
  }
  return p;
}

// Only "does not exist" counts as gone: a directory that cannot be
// entered keeps the cursor.
int directory_gone(int rc) {
  return rc == DOS_ERR_PATH_NOT_FOUND || rc == DOS_ERR_FILE_NOT_FOUND;
}

// The cursor's line in the given attribute.
void tree_draw_cursor_line(int pane, uint8_t attr) {
  current_attr = attr;
  tree_draw_line(pane, tree_cursor_node(pane), tree_window_left(pane), tree_row[pane],
                 tree_window_width());
  reset_attr();
}

void draw_bar(int pane) { tree_draw_cursor_line(pane, ATTR_TREE_CURSOR); }

// Climbs from a vanished directory to its nearest existing ancestor,
// dropping what vanished from the tree.  1 when a check was made.
int check_cursor_dir(int pane) {
  if (pane_ready[pane] != 1 || cursor_checking) return 0;
  cursor_checking = 1;
  int climbed = 0;
  for (;;) {
    int node = tree_cursor_node(pane);
    tree_node_path(pane, node, PATH_ROOT_SLASH);
    if (!directory_gone(dos_chdir(path_buf)) || node == 0) break;
    int parent = tree_parent(pane, node);
    tree_place_cursor(pane, parent, tree_row[pane]);
    climbed = 1;
    if (read_directory(pane, parent, READ_SYNC_TREE))
      screen_redraw_main();
    else
      tree_draw_window(pane);
    draw_bar(pane);
    if (parent == 0) break;
  }
  if (climbed) {
    // The list held the vanished directory's files (and their marks): it
    // follows the cursor to where it landed.
    file_home(pane);
    read_directory(pane, tree_cursor_node(pane), READ_FILES);
    if (pane == state_block->active_pane) draw_file_list();
  }
  cursor_checking = 0;
  return 1;
}

}  // namespace

int tree_window_width() { return narrow_trees ? TREE_WIDTH_NARROW : TREE_WIDTH; }

int tree_window_left(int pane) { return pane * (tree_window_width() + 2) + 1; }

int tree_window_rows() { return screen_rows - 3; }

void tree_compose_marks(const char* marks, const char* name, int width, char* out) {
  char* p = out;
  int cols = 0;
  int extension = state_block->tree_width;
  if (extension > MAX_TREE_EXTENSION) extension = MAX_TREE_EXTENSION;
  for (int i = 0; i < BRANCH_ROW_BYTES && marks[i] && cols < width; i++) {
    uint16_t glyph = ' ', fill = ' ';
    switch (marks[i]) {
      case ':': glyph = TREE_GLYPH_VERTICAL; break;
      case '+': glyph = TREE_GLYPH_BRANCH; fill = TREE_GLYPH_HORIZONTAL; break;
      case '=': glyph = TREE_GLYPH_CORNER; fill = TREE_GLYPH_HORIZONTAL; break;
      default: break;
    }
    p = put_glyph(p, glyph);
    cols++;
    for (int e = 0; e < extension && cols < width; e++, cols++) p = put_glyph(p, fill);
  }
  if (cols < width && name[0]) {
    char copy[sizeof(TreeNode::name)];
    const size_t n = strnlen(name, sizeof copy - 1);
    memcpy(copy, name, n);
    copy[n] = 0;
    const char* clipped = clip_text(copy, 0, width - cols, 1);
    size_t len = strlen(clipped);
    memcpy(p, clipped, len);
    p += len;
    cols = width;
  }
  for (; cols < width; cols++) *p++ = ' ';
  *p = 0;
}

void tree_compose_line(int pane, int node, int width, char* out) {
  if (node >= 0 && node <= tree_last[pane] && node < TREE_CAPACITY)
    tree_compose_marks(branch_table[pane][node], tree_table[pane][node].name, width, out);
  else
    tree_compose_marks("", "", width, out);
}

void tree_draw_line(int pane, int node, int x, int y, int width) {
  if (y < 0 || y >= screen_rows || x < 0 || width <= 0) return;
  if (x + width > SCREEN_COLS) width = SCREEN_COLS - x;
  char line[2 * SCREEN_COLS + 1];
  tree_compose_line(pane, node, width, line);
  put_text(x, y, line);
}

void tree_draw_window(int pane) {
  int h = tree_window_rows(), x = tree_window_left(pane), w = tree_window_width();
  for (int r = 0; r < h; r++) {
    int node = tree_top[pane] + r;
    current_attr = node == current_node[pane] ? ATTR_TREE_CURRENT : tree_attr;
    tree_draw_line(pane, node, x, r + 1, w);
    reset_attr();
  }
  tree_draw_counter(pane);
}

void tree_draw_cursor(int pane) {
  draw_bar(pane);
  if (check_cursor_dir(pane)) enter_pane_dir(state_block->active_pane);
  if (state_block->file_focus == 0)
    show_position_gauge(tree_cursor_node(pane), tree_last[pane], 0);
}

void tree_draw_plain(int pane) {
  tree_draw_cursor_line(pane, tree_cursor_node(pane) == current_node[pane] ? ATTR_TREE_CURRENT : tree_attr);
}

void tree_draw_inactive(int pane) { tree_draw_cursor_line(pane, ATTR_TREE_INACTIVE); }

void tree_draw_counter(int pane) { tree_draw_count(tree_last[pane] + 1); }

void tree_draw_count(int count) {
  if (state_block->fkey_label_width != 5) return;
  char text[16];
  snprintf(text, sizeof text, " Tree%3d", count);
  current_attr = ATTR_TREE_COUNTER;
  put_text(COUNTER_COLUMN, screen_rows - 1, text);
  reset_attr();
}
