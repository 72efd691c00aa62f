// Making a directory: the name is typed on a new tree line that opens
// below the cursor and already shows the branch the directory will have,
// so the user sees where it will stand before it exists.
#include "dispatch/mkdir.h"

#include <cstring>

#include "dispatch/mainscreen.h"
#include "files/filetable.h"
#include "files/names.h"
#include "platform/dos.h"
#include "screen/editor.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/startup.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "tree/treefile.h"
#include "tree/treewin.h"
#include "screen/texts.h"

namespace {

constexpr int NAME_FIELD = 20;
constexpr char MAKE_LABEL[] = ":Make Tree";
constexpr int LABEL_GAP = 21;  // the label starts this far right of the field
// The field, its brackets and the label stay on the screen however deep the
// node and wide the indentation.
constexpr int FIELD_X_MAX = SCREEN_COLS - LABEL_GAP - (int)sizeof MAKE_LABEL + 1;

// Screen cells of the tree rows moved to open the line (19 columns at most).
uint8_t open_buffer[4 * SCREEN_COLS * 40];

void refuse() { info_box(tx(TX_MAKE_TREE_FAILED)); }

// Moves the tree rows y .. h - 1 one row down; the lowest row is dropped.
void open_line(int left, int width, int y) {
  const int last = screen_rows - 4;
  if (y > last) return;
  save_rect(left, y, left + width - 1, last, open_buffer);
  restore_rect(left, y + 1, left + width - 1, last + 1, open_buffer);
}

// The branch marks of a new last-or-first child of the node: its own branch
// continues as ':' when it has later siblings, and the new one is '+' when
// the node already has children (the new directory is not its last).
void new_child_marks(int pane, int node, char* marks) {
  const int d = tree_depth(pane, node);
  const char* row = branch_table[pane][node];
  for (int i = 0; i < d - 1; ++i) marks[i] = row[i];
  if (d > 0) marks[d - 1] = row[d - 1] == '+' ? ':' : ' ';
  marks[d] = tree_depth(pane, node + 1) == d + 1 ? '+' : '=';
  marks[d + 1] = '\0';
}

}  // namespace

int make_directory(int pane, int node) {
  const int d = tree_depth(pane, node);
  if (d >= MAX_DEPTH) {
    refuse();
    return 0;
  }
  const int left = tree_window_left(pane);
  const int width = tree_window_width();
  const int y = tree_row[pane] + 1;
  open_line(left, width, y);

  char marks[MAX_DEPTH + 2];
  new_child_marks(pane, node, marks);
  char line[2 * SCREEN_COLS + 1];
  tree_compose_marks(marks, "", width, line);
  current_attr = tree_attr;
  put_text(left, y, line);

  int field = left + 1 + (state_block->tree_width + 1) * (d + 1);
  if (field > FIELD_X_MAX) field = FIELD_X_MAX;
  current_attr = ATTR_GREEN_REVERSE;
  put_text(field + LABEL_GAP, y, MAKE_LABEL);
  command_line[0] = '\0';
  const int edited = edit_line(field, y, 0, NAME_FIELD, NAME_FIELD, EDIT_BRACKETS, 0x89);
  reset_attr();
  if (edited < 0) return 0;

  const int typed = prepare_typed_name(command_line);
  if (typed == 0) return 0;
  if (typed < 0) {
    refuse();
    return 0;
  }
  // The tree holds the name's alias: the name itself when it is already a
  // DOS name, else at most 8 + 1 + 3 bytes.
  char dos_form[32];
  std::strncpy(dos_form, command_line, sizeof dos_form - 1);
  dos_form[sizeof dos_form - 1] = 0;
  char upper[sizeof dos_form];
  std::strcpy(upper, dos_form);
  str_to_upper(upper);
  const bool own_alias = !clean_file_name(dos_form) && std::strcmp(dos_form, upper) == 0 &&
                         std::strchr(upper, '.') == std::strrchr(upper, '.');
  const size_t name = std::strlen(command_line), alias = own_alias ? name : 12;
  tree_node_path(pane, node, 0);  // after the cleaning, which uses path_buf
  char path[DOS_PATH_MAX];
  const size_t base = std::strlen(path_buf);
  // Refused before DOS sees it: a path the tree could not hold.
  if (base + 1 + alias > (size_t)TREE_PATH_MAX || base + 1 + name >= (size_t)DOS_PATH_MAX) {
    refuse();
    return 0;
  }
  std::memcpy(path, path_buf, base);
  path[base] = '\\';
  std::memcpy(path + base + 1, command_line, name + 1);
  if (dos_mkdir(path) != DOS_OK) {
    refuse();
    return 0;
  }

  // The new directory enters the tree; the caller redraws.
  main_screen_refresh(pane, node, REFRESH_NO_REDRAW);
  return 1;
}
