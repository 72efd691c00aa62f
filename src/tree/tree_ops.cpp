// Operations on the whole subtree under the active tree cursor (T): its
// statistics, a copy or move into the other pane's directory, a delete,
// and packing through the eXecute prompt.  The copy creates every target
// directory first and stops when one cannot be had; a move deletes only
// what has a verified copy; the deleting walks never reach through a
// symbolic link.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "commands/commands.h"
#include "copy/copy.h"
#include "dispatch/mainscreen.h"
#include "fileops/fileops.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "files/names.h"
#include "platform/dos.h"
#include "screen/dialog.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "screen/texts.h"
#include "startup/startup.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "tree/treewin.h"

namespace {

constexpr int ITEM_STRIDE = 20;
constexpr int PATH_BYTES = DOS_PATH_MAX;

enum : int { OP_COPY = 1, OP_MOVE = 2, OP_DELETE = 3, OP_PACK = 4 };

// The DOS path of a node, with "\" after a drive letter alone, into out.
void node_path(int pane, int node, char* out) {
  tree_node_path(pane, node, 0);
  std::snprintf(out, PATH_BYTES, "%.*s", PATH_BYTES - 1, path_buf);
}

void with_root_slash(const char* dos, char* out) {
  std::snprintf(out, PATH_BYTES + 1, "%s%s", dos, dos[0] && dos[1] == ':' && !dos[2] ? "\\" : "");
}

// The real host path of a DOS directory: every link and every drive
// mapping resolved, so that two names of one directory compare equal.
bool real_host_path(const char* dos, char* out) {
  char d[PATH_BYTES + 1], host[PATH_MAX];
  with_root_slash(dos, d);
  if (dos_host_path(d, host, sizeof host) != DOS_OK) return false;
  return realpath(host, out) != nullptr;
}

bool host_within(const char* inner, const char* outer) {
  const size_t n = std::strlen(outer);
  if (std::strncmp(inner, outer, n) != 0) return false;
  return inner[n] == 0 || inner[n] == '/' || (n > 0 && outer[n - 1] == '/');
}

const char* host_leaf(const char* host) {
  const char* slash = std::strrchr(host, '/');
  return slash ? slash + 1 : host;
}

// The counterpart of the source directory (named `name`) below the target
// directory `parent`: made when `create`, then found by the host name the
// copy carries over (its DOS name in the target may be another alias).
// 1 and its DOS path in out when it is a real directory there.
int target_of(const char* source, const char* name, const char* parent, int create, char* out) {
  char want[PATH_BYTES];
  if (std::snprintf(want, sizeof want, "%s\\%s", parent, name) >= TREE_PATH_MAX + 1) return 0;
  if (create) {
    dos_copy_origin(source);
    dos_mkdir(want);
    dos_copy_origin(nullptr);
  }
  char d[PATH_BYTES + 1], source_host[PATH_MAX], parent_host[PATH_MAX], expected[PATH_MAX + 16];
  with_root_slash(parent, d);
  if (dos_host_path(source, source_host, sizeof source_host) != DOS_OK ||
      dos_host_path(d, parent_host, sizeof parent_host) != DOS_OK)
    return 0;
  const size_t n = std::strlen(parent_host);
  if (std::snprintf(expected, sizeof expected, "%s%s%s", parent_host, n && parent_host[n - 1] == '/' ? "" : "/",
                    host_leaf(source_host)) >= static_cast<int>(sizeof expected))
    return 0;
  struct stat lst;
  char found[16];
  if (lstat(expected, &lst) == 0 && S_ISDIR(lst.st_mode) && dos_name_in(d, host_leaf(source_host), found) == DOS_OK) {
    if (std::snprintf(out, PATH_BYTES, "%s\\%s", parent, found) >= TREE_PATH_MAX + 1) return 0;
    return 1;
  }
  // A directory of that DOS name made before, under another host name.
  DosFileInfo info;
  if (dos_path_info(want, &info) == DOS_OK && info.is_directory && dos_link_kind(want) == DOS_NOT_LINK) {
    std::snprintf(out, PATH_BYTES, "%s", want);
    return 1;
  }
  return 0;
}

// tree_find_path on a copy of the path.
int find_node(int pane, const char* path) {
  char p[PATH_BYTES];
  std::snprintf(p, sizeof p, "%s", path);
  return tree_find_path(pane, p);
}

// find_node, trying the nodes just after `hint` first: the copy walk makes
// and finds its targets in the order it walks the sources.
int find_node_after(int pane, const char* path, int hint) {
  char p[PATH_BYTES];
  std::snprintf(p, sizeof p, "%s", path);
  str_to_upper(p);
  for (int i = hint + 1; hint > 0 && i <= hint + 2 && i <= tree_last[pane]; i++) {
    tree_node_path(pane, i, PATH_ROOT_SLASH);
    if (std::strcmp(path_buf, p) == 0) return i;
  }
  return tree_find_path(pane, p);
}

struct Walk {
  int a = 0, o = 0;       // active and other pane
  int s = 0, d = 0;       // the subtree's root and the target node
  char s_path[PATH_BYTES];
  char d_path[PATH_BYTES];
  char targets[MAX_DEPTH + 2][PATH_BYTES];  // by depth below S: the target of each ancestor
  // What the directories' phase found, by node below S: the source's path
  // and its target, so that the files' phase need not look again.
  int made = 0;
  char made_source[TREE_CAPACITY][PATH_BYTES];
  char made_target[TREE_CAPACITY][PATH_BYTES];
};
Walk walk;

void face_and_box(int face, int text) {
  show_face(face);
  info_box(tx(text));
}

// Reads the next table of the node's directory and marks it all; -1 when
// the directory is empty.  The walk's first table, or one whose read
// changed the tree, draws the whole screen and gives 1; otherwise 0, and
// the caller draws what moved.
int next_table(int pane, int node, bool* whole, char* last, bool* more) {
  const int changed = read_directory(pane, node, READ_SYNC_TREE | READ_FILES);
  if (file_count[pane] == 0) return -1;
  std::memcpy(last, file_table[pane][file_count[pane] - 1].base_name, 11);
  *more = list_incomplete[pane] != 0;
  set_all_marks(pane, 1);
  if (!*whole && !changed) return 0;
  redraw_screen();
  *whole = false;
  return 1;
}

// The files of one directory, one table at a time, each table fully
// marked and handed to `step`; 0 when a step stopped.  The walk's first
// table draws the whole screen; after it only what moved: both trees'
// windows and cursors and the list (all, when reading the table changed
// the tree).  The copy draws its own box and faces over that.
template <typename Step>
int each_table(int pane, int node, bool* whole, Step step) {
  read_window_after(pane, nullptr);
  for (;;) {
    char last[11];
    bool more = false;
    const int got = next_table(pane, node, whole, last, &more);
    if (got < 0) break;
    if (got == 0) {
      const int other = 1 - pane;
      tree_draw_window(other);
      tree_draw_inactive(other);
      tree_draw_window(pane);
      tree_draw_cursor(pane);
      tree_draw_counter(pane);
      draw_file_list();
    }
    if (!step()) {
      read_window_after(pane, nullptr);
      return 0;
    }
    if (!more) break;
    read_window_after(pane, last);
  }
  read_window_after(pane, nullptr);
  return 1;
}

// After the engine moved a table: the sources still there whose copy it
// verified (their delete was refused, as for read-only files) and that
// still match the copy by name, size and stamp go by the quiet delete.
// Namesakes skipped, renames that failed and files added meanwhile stay.
int delete_moved_leftovers(const char* source_dir, const char* target_dir) {
  const int a = walk.a;
  clear_marks(a);
  int n = 0;
  for (int k = 0; k < file_count[a]; k++) {
    if (!copy_verified(k)) continue;
    char name[16], src[PATH_BYTES], dst[PATH_BYTES];
    format_entry_name(a, k, name, 0);
    if (std::snprintf(src, sizeof src, "%s\\%s", source_dir, name) >= PATH_BYTES ||
        std::snprintf(dst, sizeof dst, "%s\\%s", target_dir, name) >= PATH_BYTES)
      continue;
    DosFileId listed, now;
    if (!file_entry_identity(a, k, &listed) || dos_identity(src, &now) != DOS_OK || !dos_same_file(listed, now))
      continue;
    DosFind rec;
    if (dos_find_first(dst, DOS_ATTR_READ_ONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, &rec) != DOS_OK) continue;
    const FileEntry& e = file_table[a][k];
    if (dos_find_size(&rec) != file_entry_size(a, k) || rec.date != e.date || rec.time != e.time) continue;
    set_mark(a, k, 1);
    n++;
  }
  if (n == 0) return 1;
  redraw_screen();
  return file_operation(FILE_OP_DELETE, FILE_OP_QUIET);
}

int is_link_node(int pane, int node) {
  char p[PATH_BYTES];
  node_path(pane, node, p);
  return dos_link_kind(p) != DOS_NOT_LINK;
}

// The target directories of the subtree, parents first; 0 (said) when one
// cannot be had.  Nothing is copied before all of them are there.
int make_targets(int create) {
  const int a = walk.a;
  const int base = tree_depth(a, walk.s);
  std::snprintf(walk.targets[0], PATH_BYTES, "%s", walk.d_path);
  walk.made = 0;
  for (int i = walk.s; i < tree_subtree_end(a, walk.s); i++) {
    const int level = tree_depth(a, i) - base;
    char src[PATH_BYTES];
    node_path(a, i, src);
    if (level < 0 || level > MAX_DEPTH ||
        !target_of(src, tree_table[a][i].name, walk.targets[level], create, walk.targets[level + 1])) {
      face_and_box(FACE_FAILURE, TX_MAKE_TREE_FAILED);
      return 0;
    }
    if (walk.made < TREE_CAPACITY) {
      std::memcpy(walk.made_source[walk.made], src, PATH_BYTES);
      std::memcpy(walk.made_target[walk.made], walk.targets[level + 1], PATH_BYTES);
      walk.made++;
    }
  }
  return 1;
}

// The target of the source directory src (node i, k-th below S) for the
// files' phase: the one the directories' phase found for it, else (the
// subtree grew or moved meanwhile) found or made now.
int files_target(int i, int k, int level, const char* src) {
  if (k < walk.made && std::strcmp(walk.made_source[k], src) == 0) {
    std::memcpy(walk.targets[level + 1], walk.made_target[k], PATH_BYTES);
    return 1;
  }
  return target_of(src, tree_table[walk.a][i].name, walk.targets[level], 1, walk.targets[level + 1]);
}

// Copy walk; 1 when every directory was copied.
int copy_walk(int move) {
  const int a = walk.a, o = walk.o;
  show_face(move ? FACE_MOVING : FACE_COPYING);
  // Phase 0: the directories.
  if (!make_targets(1)) return 0;
  tree_scan(o, walk.d, 0);
  if (panes_same_drive()) {
    tree_show_node(a, find_node(a, walk.s_path));
    tree_show_node(o, find_node(o, walk.d_path));
    walk.s = tree_cursor_node(a);
    walk.d = tree_cursor_node(o);
    tree_refind_current();
  }
  // Phase 1: the files, directory by directory.
  const int base = tree_depth(a, walk.s);
  int ok = 1;
  bool whole = true;
  int t = walk.d;
  for (int i = walk.s; ok && i < tree_subtree_end(a, walk.s); i++) {
    const int level = tree_depth(a, i) - base;
    char src[PATH_BYTES], target[PATH_BYTES];
    node_path(a, i, src);
    if (level < 0 || level > MAX_DEPTH || !files_target(i, i - walk.s, level, src)) {
      face_and_box(FACE_FAILURE, TX_MAKE_TREE_FAILED);
      return 0;
    }
    std::snprintf(target, sizeof target, "%s", walk.targets[level + 1]);
    tree_show_node(a, i);
    t = find_node_after(o, target, t);
    if (t == 0) {
      // Made after the rescan (the subtree grew meanwhile): once more.
      tree_scan(o, find_node(o, walk.d_path), 0);
      t = find_node(o, target);
    }
    if (t == 0) {
      face_and_box(FACE_FAILURE, TX_MAKE_TREE_FAILED);
      return 0;
    }
    tree_show_node(o, t);
    // A linked directory's files are copied, never moved: they belong
    // where the link leads.
    const int operation = move && !is_link_node(a, i) ? COPY_OPERATION_MOVE : COPY_OPERATION_COPY;
    ok = each_table(a, i, &whole, [&] {
      beep(0);
      copy_list_on_screen();
      if (!copy_marked_files(operation, 0)) return 0;
      return operation == COPY_OPERATION_MOVE ? delete_moved_leftovers(src, target) : 1;
    });
    if (panes_same_drive()) {
      // The refreshes on the way may have moved the indexes.
      i = find_node(a, src);
      walk.s = find_node(a, walk.s_path);
      if (i < walk.s || walk.s == 0) return 0;
    }
  }
  if (!ok) return 0;
  walk.s = find_node(a, walk.s_path);
  walk.d = find_node(o, walk.d_path);
  tree_show_node(a, walk.s);
  tree_show_node(o, walk.d);
  redraw_screen();
  return 1;
}

// The tree cursor's bar and the position gauge as tree_draw_cursor draws
// them, without its check that the directory is still there (two changes
// of directory): the walk has just read it.
void draw_walk_cursor(int pane) {
  current_attr = ATTR_TREE_CURSOR;
  tree_draw_line(pane, tree_cursor_node(pane), tree_window_left(pane), tree_row[pane], tree_window_width());
  reset_attr();
  if (state_block->file_focus == 0) show_position_gauge(tree_cursor_node(pane), tree_last[pane], 0);
}

// The files of one directory for the delete walk, a table at a time as
// each_table, each deleted quietly; 0 when a delete stopped or the
// directory became a link before a later table (*linked).  The walk's
// first table draws the whole screen (its questions are on it); after
// that the quiet delete has left the screen drawn, so only what moved is
// drawn: the tree window, and the list where the delete does not draw it
// first (all, when reading the table changed the tree).
int empty_directory(int pane, int node, const char* path, bool* whole, bool* linked) {
  read_window_after(pane, nullptr);
  int ok = 1;
  for (int tables = 0;; tables++) {
    char last[11];
    bool more = false;
    const int got = next_table(pane, node, whole, last, &more);
    if (got < 0) {
      // Nothing to delete here: the list an earlier directory's delete
      // left drawn is emptied, as a refresh after it would have.
      if (tables == 0 && !*whole) draw_file_list();
      break;
    }
    if (got == 0) {
      tree_draw_window(pane);
      draw_walk_cursor(pane);
      // The quiet delete draws the list at its first file; only its
      // question about read-only files would come up before, over it.
      bool read_only = false;
      for (int k = 0; k < file_count[pane] && !read_only; k++) read_only = is_read_only(pane, k) != 0;
      if (read_only) draw_file_list();
    }
    if (tables > 0 && dos_walk_enter(path) != DOS_OK) {
      *linked = true;
      ok = 0;
      break;
    }
    if (!file_operation(FILE_OP_DELETE, FILE_OP_QUIET | FILE_OP_FRESH)) {
      ok = 0;
      break;
    }
    if (!more) break;
    read_window_after(pane, last);
  }
  read_window_after(pane, nullptr);
  return ok;
}

// A thick frame with the lines of a question.
void question_box(int x1, int y1, int x2, int y2) { draw_box(x1, y1, x2, y2, BOX_THICK | BOX_CLEAR); }

// Delete walk (delete, or the second half of a move); 1 when it ran.
int delete_walk(int move) {
  const int a = walk.a, o = walk.o;
  int s = walk.s;
  if (current_node[a] >= s && current_node[a] < tree_subtree_end(a, s)) {
    question_box(43, 8, 78, 14);
    put_text(45, 9, tx(TX_TREE_CURDIR_1));
    put_text(51, 10, tx(TX_TREE_CURDIR_2));
    put_text(45, 11, tx(TX_TREE_CURDIR_3));
    if (ask_go_no(48, 14, ASK_ESC) != 1) return 0;
    set_pane_dir(a, tree_parent(a, s));
    tree_draw_inactive(o);
    tree_draw_cursor(a);
  }
  if (!move) {
    if (tree_subtree_end(a, s) > s + 1) {
      question_box(33, 10, 68, 14);
      put_text(35, 11, tx(TX_TREE_SUBDIRS_1));
      put_text(40, 12, tx(TX_TREE_SUBDIRS_2));
      if (ask_yes_no(44, 14, ASK_ESC) != 1) return 0;
    }
    show_face(FACE_LAST_WARNING);
    question_box(18, 8, 50, 12);
    put_text(29, 9, tx(TX_TREE_FINAL_1));
    put_text(26, 10, tx(TX_TREE_FINAL_2));
    if (ask_go_no(22, 12, ASK_ESC) != 1) return 0;
    show_face(FACE_DELETING);
  }
  char other_path[PATH_BYTES];
  node_path(o, tree_cursor_node(o), other_path);
  const int d_before = tree_cursor_node(o);

  // Emptying (a move's files went with the copy walk).
  if (!move) {
    bool whole = true;
    for (int i = s; i < tree_subtree_end(a, s); i++) {
      tree_show_node(a, i);
      char p[PATH_BYTES];
      node_path(a, i, p);
      // A link is removed itself below; what it leads to stays.  The check
      // reaches the directory itself without following a link, so only a
      // path it refuses needs asking whether the directory is one.
      if (dos_walk_enter(p) != DOS_OK) {
        if (dos_link_kind(p) != DOS_NOT_LINK) continue;
        face_and_box(FACE_FAILURE, TX_TREE_LINK_FOUND);
        tree_show_node(a, s);
        return 0;
      }
      // A directory of more files than a table holds may become a link
      // before its next table: checked again, as at its first.
      bool linked = false;
      const int ok = empty_directory(a, i, p, &whole, &linked);
      if (linked) face_and_box(FACE_FAILURE, TX_TREE_LINK_FOUND);
      if (!ok) {
        tree_show_node(a, s);
        return 0;
      }
    }
  }
  // Removing, children before their parents.
  tree_show_node(a, s);
  const int end = tree_subtree_end(a, s);
  const int parent = tree_parent(a, s);
  for (int j = end - 1; j >= s; j--) {
    char p[PATH_BYTES];
    node_path(a, j, p);
    // The removal refuses anything but a real directory; only then is
    // the node asked whether it is a link, which goes itself.
    int err = dos_rmdir_in_walk(p);
    if (err != DOS_OK && dos_link_kind(p) != DOS_NOT_LINK) err = dos_delete(p);
    if (err != DOS_OK) error_box(tx(TX_TREE_DELETE_FAILED));
  }
  tree_show_node(a, s > 0 ? s - 1 : 0);
  read_directory(a, parent, READ_SYNC_TREE | READ_FILES);
  tree_share(a, 0);
  tree_show_node(a, tree_cursor_node(a));
  if (panes_same_drive()) {
    if (d_before >= s && d_before < end) {
      tree_show_node(o, s > 0 ? s - 1 : 0);
    } else {
      tree_show_node(o, tree_find_path(o, other_path));
    }
  }
  return 1;
}

int choose(int y) {
  static const int texts[4] = {TX_TREE_OP_COPY, TX_TREE_OP_MOVE, TX_TREE_OP_DELETE, TX_TREE_OP_PACK};
  static const uint8_t attrs[4] = {0xA1, 0x81, 0x41, 0xC1};
  std::memset(command_line, 0, 4 * ITEM_STRIDE);
  for (int k = 0; k < 4; k++) {
    command_line[k * ITEM_STRIDE] = static_cast<char>(attrs[k]);
    std::snprintf(command_line + k * ITEM_STRIDE + 1, ITEM_STRIDE - 1, "%s", tx(texts[k]));
  }
  show_face(FACE_WHICH);
  return select_menu(4, ITEM_STRIDE, 46, y - 9, command_line, 1, 0, tx(TX_TREE_MENU_TITLE),
                     tx(TX_TREE_MENU_SUBTITLE));
}

// A copy or move into the subtree itself (D equal to S or below it, by
// the real host paths); said when refused.
int refuse_into_itself() {
  char s_real[PATH_MAX], d_real[PATH_MAX];
  if (panes_same_node()) {
    face_and_box(FACE_WRONG, TX_SAME_DIRECTORY);
    return 1;
  }
  if (!real_host_path(walk.s_path, s_real) || !real_host_path(walk.d_path, d_real)) {
    face_and_box(FACE_FAILURE, TX_MAKE_TREE_FAILED);
    return 1;
  }
  if (host_within(d_real, s_real)) {
    face_and_box(FACE_WRONG, TX_SAME_DIRECTORY);
    return 1;
  }
  return 0;
}

void run_chosen(int choice) {
  const int a = walk.a;
  switch (choice) {
    case OP_COPY:
    case OP_MOVE:
      if (refuse_into_itself()) return;
      dos_set_no_follow(choice == OP_MOVE);
      if (copy_walk(choice == OP_MOVE) && choice == OP_MOVE) {
        walk.s = tree_cursor_node(a);
        delete_walk(1);
      }
      dos_set_no_follow(0);
      return;
    case OP_DELETE:
      dos_set_no_follow(1);
      delete_walk(0);
      dos_set_no_follow(0);
      return;
    case OP_PACK:
      std::snprintf(command_line, COMMAND_LINE_BYTES, "%s", tx(TX_TREE_PACK_COMMAND));
      execute_prompt();
      return;
    default: return;
  }
}

}  // namespace

void tree_statistics() {
  const int a = pane_active();
  const int y = screen_rows / 2 - 4;
  const int node = tree_cursor_node(a);
  tree_place_cursor(a, node, y);
  tree_scan(a, node, SCAN_STATISTICS);
  redraw_screen();
  // Counted after the scan, which has brought the subtree up to date.
  const int below = tree_subtree_end(a, node) - node - 1;
  current_attr = 0xA1;
  draw_box(45, y, 76, y + 5, BOX_ROUND | BOX_CLEAR);
  reset_attr();
  char text[64];
  std::snprintf(text, sizeof text, "%s%8d", tx(TX_STAT_SUBDIRS), below);
  put_text(47, y + 1, text);
  std::snprintf(text, sizeof text, "%s%16llu", tx(TX_STAT_FILES), static_cast<unsigned long long>(scan_file_count));
  put_text(47, y + 2, text);
  put_text(47, y + 3, tx(TX_STAT_BYTES));
  put_figure(63, y + 3, scan_file_bytes);
  put_text(47, y + 4, tx(TX_STAT_DISK));
  put_figure(63, y + 4, scan_disk_bytes);
}

int tree_operation() {
  if (key_scan != SCAN_T) return 0;
  const int y = screen_rows / 2;
  walk.a = pane_active();
  walk.o = pane_other();
  tree_statistics();
  walk.s = tree_cursor_node(walk.a);
  walk.d = tree_cursor_node(walk.o);
  node_path(walk.a, walk.s, walk.s_path);
  node_path(walk.o, walk.d, walk.d_path);
  if (walk.s == 0) {
    info_box(tx(TX_TREE_ROOT_REFUSED));
  } else {
    run_chosen(choose(y));
  }
  read_window_after(walk.a, nullptr);
  dos_set_no_follow(0);
  mark_lists_stale();
  main_screen_refresh(walk.a, tree_cursor_node(walk.a),
                      REFRESH_FILES | REFRESH_KEEP_MARKS | REFRESH_STALE | REFRESH_OTHER);
  key_scan = SCAN_T;
  key_char = 'T';
  return 1;
}
