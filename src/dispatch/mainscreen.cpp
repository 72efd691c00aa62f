// The main screen of both panes: the frames, headings and titles around
// the pane windows, the whole redraw, the re-layout after a resize and the
// common refresh after an operation that changed the disk.
#include "dispatch/mainscreen.h"

#include <cstdio>
#include <cstring>

#include "dispatch/drivelist.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "platform/dos.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "screen/texts.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "tree/treewin.h"

namespace {

// " mask:" stands at b + 3 and "size" at b + 18.
constexpr int MASK_SHOWN = 8;

// The drive header: "A: " then the volume label and a blank, or the
// device description (from the drive list), cut to the room before the frame.
void tree_title(int pane, char* out, int room) {
  const int drive = pane_drive[pane] % 26;
  char text[64];
  if (drive_label[drive][0] != '\0')
    std::snprintf(text, sizeof text, "%c: %s ", 'A' + drive, drive_label[drive]);
  else
    std::snprintf(text, sizeof text, "%c: %s", 'A' + drive, drive_device_name(drive));
  int length = frame_cut_length(text, room);
  std::memcpy(out, text, length);
  out[length] = '\0';
}

void draw_tree_frame(int pane, const FrameLayout& layout) {
  const int bottom = layout.bottom_row;
  current_attr = pane == pane_active() ? ATTR_CYAN : ATTR_WHITE;
  const bool focused = state_block->file_focus == 0 && pane == pane_active();
  draw_box(layout.tree_left[pane], 0, layout.tree_right[pane], bottom,
           focused ? BOX_THICK : 0);
  draw_free_space(pane);
  char title[32];
  tree_title(pane, title, layout.tree_right[pane] - layout.title_column[pane]);
  put_text(layout.title_column[pane], 0, title);
}

void draw_headings(const FrameLayout& layout) {
  const int b = layout.heading_base;
  // The mask fits before "size"; a longer list of masks shows its start.
  char shown[MASK_SHOWN + 1];
  const char* m = pane_mask(pane_active());
  const int cut = frame_cut_length(m, MASK_SHOWN);
  std::memcpy(shown, m, (size_t)cut);
  shown[cut] = 0;
  char mask[40];
  std::snprintf(mask, sizeof mask, " mask:%s ", shown);
  current_attr = ATTR_GREEN;
  put_text(b + 3, 1, mask);
  current_attr = ATTR_CYAN;
  put_text(b + 18, 1, "size");
  put_text(b + 26, 1, tx(TX_HEAD_DATE));
  put_text(b + 33, 1, state_block->show_attributes ? tx(TX_HEAD_ATTR) : tx(TX_HEAD_TIME));
}

}  // namespace

void main_screen_install() {
  main_screen_redraw_hook = redraw_screen;
  main_screen_frame_hook = draw_main_frame;
  main_screen_relayout_hook = main_screen_resize;
}

void draw_main_frame() {
  const FrameLayout layout = frame_layout();
  int style = 0;
  if (state_block->file_focus == 1) {
    current_attr = ATTR_GREEN;
    style = BOX_THICK;
  }
  draw_box(layout.file_left, 1, SCREEN_COLS - 1, layout.bottom_row, style);
  tree_draw_count(tree_last[pane_active()] + 1);
  draw_headings(layout);
  reset_attr();
  draw_file_counters();
  draw_tree_frame(0, layout);
  draw_tree_frame(1, layout);
  reset_attr();
}

void redraw_frame_and_list() {
  draw_main_frame();
  draw_file_list();
}

void redraw_screen() {
  wait_vsync();
  const FrameLayout layout = frame_layout();
  // The label line comes first: the gauges drawn below sit after the labels.
  if (draw_fkey_labels_hook) {
    draw_fkey_labels_hook(1);
  } else {
    clear_span(0, layout.label_row, SCREEN_COLS);
  }
  clock_invalidate();
  draw_file_list();
  draw_main_frame();
  show_face(FACE_IDLE);
  const int a = pane_active();
  tree_draw_window(1 - a);
  tree_draw_inactive(1 - a);
  tree_draw_window(a);
  tree_draw_cursor(a);
  tree_draw_counter(a);
}

// The layout follows the terminal: every position comes from screen_rows,
// so the cursors are put back on their node and file and all is drawn again.
void main_screen_resize() {
  for (int p = 0; p < 2; p++) {
    tree_place_cursor(p, tree_cursor_node(p), tree_row[p]);
    if (file_count[p]) file_place_cursor(p, file_cursor_index(p), file_row[p]);
  }
  redraw_screen();
}

namespace {

// The directories under both tree cursors before the refresh.
char cursor_path[2][sizeof path_buf];

void remember_cursor_paths() {
  for (int p = 0; p < 2; p++) {
    tree_node_path(p, tree_cursor_node(p), PATH_ROOT_SLASH);
    std::memcpy(cursor_path[p], path_buf, sizeof cursor_path[p]);
  }
}

// A changed tree moves the indexes after the changed directory: a pane on
// the same drive gets its cursor back on its directory (or, when that is
// gone, on the same index within the tree).
void keep_cursor(int pane) {
  char path[sizeof path_buf];
  std::memcpy(path, cursor_path[pane], sizeof path);
  const int root = std::strlen(path) <= 3;
  const int node = tree_find_path(pane, path);
  if (node != 0 || root) {
    tree_show_node(pane, node);
    return;
  }
  int cursor = tree_cursor_node(pane);
  if (cursor > tree_last[pane]) cursor = tree_last[pane];
  tree_place_cursor(pane, cursor, tree_row[pane]);
}

int refresh_directory(int pane, int node, int flags) {
  int read = READ_SYNC_TREE;
  if (flags & REFRESH_FILES) read |= READ_FILES;
  if (flags & REFRESH_KEEP_MARKS) read |= READ_KEEP_MARKS;
  int changed = 0;
  if (flags & REFRESH_RESCAN) changed = tree_scan(pane, node, 0);
  changed |= read_directory(pane, node, read);
  const int other = 1 - pane;
  if (changed && pane_drive[other] == pane_drive[pane]) keep_cursor(other);
  return changed;
}

}  // namespace

int main_screen_refresh(int pane, int node, int flags) {
  pane &= 1;
  remember_cursor_paths();
  if (flags & REFRESH_STALE) mark_lists_stale();
  int changed = refresh_directory(pane, node, flags);
  const int other = 1 - pane;
  if (flags & REFRESH_OTHER) changed |= refresh_directory(other, tree_cursor_node(other), flags);
  const int a = pane_active();
  const bool active_read = pane == a || (flags & REFRESH_OTHER);
  if ((flags & REFRESH_FILES) && active_read && file_count[a] == 0) {
    state_block->file_focus = 0;
    file_home(a);
  }
  read_disk_free(pane_drive[pane]);
  if (pane_drive[other] != pane_drive[pane]) read_disk_free(pane_drive[other]);
  if (!(flags & REFRESH_NO_REDRAW)) redraw_screen();
  return changed;
}

int main_screen_listed_gone(int pane) {
  pane &= 1;
  if (file_count[pane] == 0) return 0;
  tree_node_path(pane, tree_cursor_node(pane), PATH_ROOT_SLASH);
  char dir[sizeof path_buf];
  std::snprintf(dir, sizeof dir, "%s", path_buf);
  const size_t dir_len = std::strlen(dir);
  const char* sep = dir_len && dir[dir_len - 1] == '\\' ? "" : "\\";
  const int cursor = state_block->file_focus ? file_cursor_index(pane) : -1;
  for (int i = 0; i < file_count[pane]; i++) {
    if (i != cursor && !file_table[pane][i].mark_order) continue;
    char name[16], path[sizeof dir + 16];
    format_entry_name(pane, i, name, 0);
    std::snprintf(path, sizeof path, "%s%s%s", dir, sep, name);
    DosFileInfo info;
    const int err = dos_path_info(path, &info);
    if (err == DOS_ERR_FILE_NOT_FOUND || err == DOS_ERR_PATH_NOT_FOUND) return 1;
  }
  return 0;
}

int main_screen_refresh_if_gone(int pane, int flags) {
  if (!main_screen_listed_gone(pane)) return 0;
  main_screen_refresh(pane, tree_cursor_node(pane), flags | REFRESH_FILES);
  return 1;
}
