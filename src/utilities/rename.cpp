// Renaming in place, on the screen where the name stands: the file under
// the file cursor, the directory under the tree cursor, or on the root the
// drive's volume label.  Files and directories are renamed by the DOS
// layer, which never replaces an existing entry; the name typed becomes
// the host name as typed, and the lists show its DOS name.
#include "utilities/rename.h"

#include <cstdio>
#include <cstring>

#include "dispatch/drivelist.h"
#include "dispatch/mainscreen.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "files/names.h"
#include "platform/dos.h"
#include "platform/sjis.h"
#include "screen/editor.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "screen/texts.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "tree/treefile.h"
#include "tree/treewin.h"
#include "utilities/volume_label.h"

namespace {

constexpr int FIELD = 20;
// A name may be longer than the field (it scrolls); the label is cut to
// 11 bytes later, and 20 is what its field takes.
constexpr int NAME_BYTES = 127;
constexpr int LABEL_INPUT = 20;
constexpr uint8_t ATTR_FILE_FIELD = 0xC9;
constexpr uint8_t ATTR_TREE_FIELD = 0xA9;
// The brackets around a field stay on the screen: '[' on x - 1, ']' on
// x + FIELD.
constexpr int FIELD_X_MIN = 1;
constexpr int FIELD_X_MAX = SCREEN_COLS - 1 - FIELD;
constexpr int HOST_NAME_MAX_BYTES = 255;
constexpr int PATH_BYTES = 256;
constexpr char DOS_RESERVED[] = ":*?<>|\"";

int clamp_field(int x) { return x < FIELD_X_MIN ? FIELD_X_MIN : x > FIELD_X_MAX ? FIELD_X_MAX : x; }

void refuse() { error_box(tx(TX_NAME_CHANGE_FAILED)); }

// dir + "\" + name into out; 0 when it does not fit.
int join_path(const char* dir, const char* name, char* out) {
  return std::snprintf(out, PATH_BYTES, "%s\\%s", dir, name) < PATH_BYTES;
}

// The DOS name the directory `dir` lists the entry `path` under now (its
// alias when the host name has no 8.3 form).  0 when it is not there.
int listed_name(const char* dir, const char* path, char* name) {
  char host[4096];
  if (dos_host_path(path, host, sizeof host) != DOS_OK) return 0;
  const char* leaf = std::strrchr(host, '/');
  leaf = leaf ? leaf + 1 : host;
  char pattern[PATH_BYTES];
  if (!join_path(dir, "*.*", pattern)) return 0;
  DosFind rec;
  const uint8_t attr = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
  for (int rc = dos_find_first(pattern, attr, &rec); rc == DOS_OK; rc = dos_find_next(&rec)) {
    if (std::strcmp(dos_find_host_name(), leaf) != 0) continue;
    std::memcpy(name, rec.name, sizeof rec.name);
    return 1;
  }
  return 0;
}

// ---- files ------------------------------------------------------------------

// The file cursor on the renamed file, in its row when it can stay there.
void cursor_on_file(int pane, const char* name) {
  const int index = find_entry_name(pane, name);
  if (index >= 0) file_place_cursor(pane, index, file_row[pane]);
}

// ---- directories --------------------------------------------------------------

// A path text that lies at or below `old` (a DOS path without the root's
// backslash) is moved below `now`; 0 when it is not below or would not fit.
int move_path(char* text, int size, const char* old, const char* now) {
  const size_t n = std::strlen(old);
  if (std::strncmp(text, old, n) != 0 || (text[n] != 0 && text[n] != '\\')) return 0;
  char moved[PATH_BYTES];
  if (std::snprintf(moved, sizeof moved, "%s%s", now, text + n) >= size) return 0;
  std::strcpy(text, moved);
  return 1;
}

// What names the renamed directory by its path follows it: the panes'
// current directories, the remembered directories of the drive and DOS's
// current directory of the drive.
void follow_renamed_paths(int drive, const char* old, const char* now) {
  for (int p = 0; p < 2; p++) {
    if (pane_drive[p] == drive) move_path(state_block->pane_path[p], PANE_PATH_BYTES, old, now);
    if (drive < DRIVE_LETTERS) move_path(state_block->drive_dirs[p][drive], PANE_PATH_BYTES, old, now);
  }
  char cwd[DOS_CWD_MAX + 4] = "";
  char full[PATH_BYTES];
  if (dos_getcwd(drive, cwd) != DOS_OK) return;
  std::snprintf(full, sizeof full, "%c:\\%s", 'A' + drive, cwd);
  if (move_path(full, sizeof full, old, now)) dos_chdir(full);
}

// The node's record takes its new name in every tree that holds it, so
// that the level's synchronisation keeps its subtree.
void rename_node(int pane, int node, const char* old, const char* name) {
  std::snprintf(tree_table[pane][node].name, sizeof tree_table[pane][node].name, "%s", name);
  const int other = 1 - pane;
  if (!panes_same_drive() || tree_table[other] == tree_table[pane]) return;
  char path[PATH_BYTES];
  std::snprintf(path, sizeof path, "%s", old);
  const int mirror = tree_find_path(other, path);
  if (mirror != 0)
    std::snprintf(tree_table[other][mirror].name, sizeof tree_table[other][mirror].name, "%s", name);
}

}  // namespace

int rename_clean_name(char* name) {
  // Blanks around the name and before a dot are padding, not the name.
  char out[PATH_BYTES];
  int n = 0, blanks = 0;
  const char* s = name;
  while (*s == ' ') s++;
  for (int i = 0; s[i] && n < (int)sizeof out - 2; i++) {
    const uint8_t b = (uint8_t)s[i];
    if (b == ' ') {
      blanks++;
      continue;
    }
    if (b != '.') {
      for (; blanks > 0 && n < (int)sizeof out - 3; blanks--) out[n++] = ' ';
    }
    blanks = 0;
    out[n++] = (char)b;
    if (is_sjis_pair(b, (uint8_t)s[i + 1])) out[n++] = s[++i];
  }
  out[n] = 0;
  std::memcpy(name, out, (size_t)n + 1);

  if (n == 0 || name[0] == '.') return 0;
  for (int i = 0; i < n; i++) {
    const uint8_t b = (uint8_t)name[i];
    if (is_sjis_pair(b, (uint8_t)name[i + 1])) {
      i++;
      continue;
    }
    if (b < 0x20 || b == 0x7F || b == '/' || b == '\\' || std::strchr(DOS_RESERVED, b)) return 0;
  }
  return utf8_from_sjis(name, (size_t)n).size() <= (size_t)HOST_NAME_MAX_BYTES;
}

int rename_file(int pane) {
  if (file_count[pane] == 0) return 0;
  const int index = file_cursor_index(pane);
  char old_name[16];
  format_entry_name(pane, index, old_name, 0);
  // The stored layout: the base with its blanks, so the dot is the ninth.
  format_entry_name(pane, index, command_line, 1);
  const int x = clamp_field(file_window_layout().line_column);
  const int edited = edit_line(x, file_row[pane] + 1, 8, FIELD, NAME_BYTES, EDIT_BRACKETS,
                               ATTR_FILE_FIELD);
  reset_attr();
  if (edited < 0) return 0;
  if (!rename_clean_name(command_line)) {
    refuse();
    return 0;
  }
  const int node = tree_cursor_node(pane);
  tree_node_path(pane, node, 0);
  char dir[PATH_BYTES], old_path[PATH_BYTES], new_path[PATH_BYTES];
  std::snprintf(dir, sizeof dir, "%s", path_buf);
  if (!join_path(dir, old_name, old_path) || !join_path(dir, command_line, new_path) ||
      dos_rename(old_path, new_path) != DOS_OK) {
    refuse();
    // Taken away by another program: the list shows what is there.
    main_screen_refresh_if_gone(pane, REFRESH_KEEP_MARKS);
    return 0;
  }
  char listed[16] = "";
  listed_name(dir, new_path, listed);

  // The other pane lists the same directory: its list changed too.
  int flags = REFRESH_FILES | REFRESH_NO_REDRAW;
  const int other = 1 - pane;
  if (pane_drive[other] == pane_drive[pane]) {
    tree_node_path(other, tree_cursor_node(other), 0);
    if (std::strcmp(path_buf, dir) == 0) flags |= REFRESH_OTHER;
  }
  main_screen_refresh(pane, node, flags);
  if (listed[0]) cursor_on_file(pane, listed);
  return 1;
}

int rename_directory(int pane, int node) {
  const int depth = tree_depth(pane, node);
  const int parent = tree_parent(pane, node);
  const int row = tree_row[pane];
  std::snprintf(command_line, COMMAND_LINE_BYTES, "%s", tree_table[pane][node].name);

  // The node's line with its branches only; the name is edited after them.
  const int left = tree_window_left(pane);
  char line[2 * SCREEN_COLS + 1];
  tree_compose_marks(branch_table[pane][node], "", tree_window_width(), line);
  current_attr = tree_attr;
  put_text(left, row, line);
  reset_attr();
  const int x = clamp_field(left - 1 + (depth + 1) * (state_block->tree_width + 1));
  const int edited = edit_line(x, row, 0, FIELD, NAME_BYTES, EDIT_BRACKETS, ATTR_TREE_FIELD);
  reset_attr();
  if (edited < 0) return 0;
  if (!rename_clean_name(command_line)) {
    refuse();
    return 0;
  }

  char old_path[PATH_BYTES], parent_path[PATH_BYTES], new_path[PATH_BYTES];
  tree_node_path(pane, node, 0);
  std::snprintf(old_path, sizeof old_path, "%s", path_buf);
  tree_node_path(pane, parent, 0);
  std::snprintf(parent_path, sizeof parent_path, "%s", path_buf);
  if (!join_path(parent_path, command_line, new_path) || dos_rename(old_path, new_path) != DOS_OK) {
    refuse();
    return 0;
  }

  // The tree as the disk has it now: the node under its DOS name, its
  // subtree kept, the level in order, QVEL.DIR and the other pane with it.
  char listed[16] = "";
  char now_path[PATH_BYTES] = "";
  if (listed_name(parent_path, new_path, listed) && join_path(parent_path, listed, now_path)) {
    rename_node(pane, node, old_path, listed);
    follow_renamed_paths(pane_drive[pane], old_path, now_path);
  }
  if (!main_screen_refresh(pane, parent, REFRESH_NO_REDRAW)) tree_file_write(pane, 0);
  tree_refind_current();
  int moved = 0;
  if (now_path[0]) {
    char path[PATH_BYTES];
    std::snprintf(path, sizeof path, "%s", now_path);
    moved = tree_find_path(pane, path);
  }
  tree_place_cursor(pane, moved ? moved : parent, row);
  read_directory(pane, tree_cursor_node(pane), READ_SYNC_TREE | READ_FILES);
  return 1;
}

int rename_label(int pane) {
  const int drive = pane_drive[pane];
  probe_drive(drive);
  std::snprintf(command_line, COMMAND_LINE_BYTES, "%s", drive_label[drive % DRIVE_LETTERS]);
  const int x = clamp_field(tree_window_left(pane) + 4);
  const int edited = edit_line(x, 0, 0, FIELD, LABEL_INPUT, EDIT_BRACKETS, ATTR_TREE_FIELD);
  reset_attr();
  if (edited < 0) return 0;
  const int changed = change_volume_label();
  if (changed) {
    // change_volume_label left at most 11 bytes.
    char* remembered = drive_label[drive % DRIVE_LETTERS];
    const size_t n = strnlen(command_line, sizeof drive_label[0] - 1);
    std::memcpy(remembered, command_line, n);
    remembered[n] = 0;
  }
  probe_drive(drive);
  return changed;
}

int rename_entry() {
  if (key_scan != SCAN_R) return 0;
  const int pane = pane_active();
  if (state_block->file_focus == 1) {
    rename_file(pane);
  } else {
    const int node = tree_cursor_node(pane);
    if (node == 0) rename_label(pane);
    else rename_directory(pane, node);
  }
  redraw_screen();
  if (state_block->file_focus == 1) show_file_cursor();
  key_scan = SCAN_R;
  key_char = 'R';
  return 1;
}
