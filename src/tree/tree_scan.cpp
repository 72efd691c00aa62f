// Scanning a subtree in one pass over the disk with an explicit stack of
// saved find records, merging it into the table, and loading a pane's tree.
#include <cstring>

#include "files/filetable.h"
#include "platform/dos.h"
#include "screen/frame.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "startup/startup.h"
#include "tree/treefile.h"
#include "tree/treewin.h"

namespace {

TreeNode scan_list[TREE_CAPACITY];
DosFind scan_stack[MAX_DEPTH];

struct Walk {
  char path[TREE_PATH_MAX + 1 + 4];  // the directory searched, then "\*.*"
  int path_len;
  int n;
  uint64_t files;
  int cut;   // more than the table holds
  int deep;  // a path beyond the DOS path limit
  int system_dirs;  // system directories in the first level, left out
  uint8_t attr;  // the search mask
};

// The first level is searched with system entries too, so that the scan
// knows whether it left any directory out there; they are passed over as
// the mask would have.
// Below the first level the search starts from the parent's record
// (scan_stack[level - 1]), not from a walk down the whole path.
int search_first(Walk* w, DosFind* rec, int level) {
  memcpy(w->path + w->path_len, "\\*.*", 5);
  int rc = level == 0 ? dos_find_first(w->path, w->attr | DOS_ATTR_SYSTEM, rec)
                      : dos_find_first_below(&scan_stack[level - 1], w->path, w->attr, rec);
  w->path[w->path_len] = 0;
  return rc;
}

void count_file(int pane, int flags, Walk* w, const DosFind* rec) {
  w->files++;
  if (!(flags & SCAN_STATISTICS)) return;
  uint64_t size = dos_find_size(rec);
  scan_file_bytes += size;
  scan_disk_bytes += round_to_cluster(size, cluster_bytes[pane_drive[pane]]);
}

// Walks the directory tree below w->path; the records land in scan_list.
// Stops adding at `room` records, and (but for statistics) stops walking.
void walk(int pane, int base, int room, int flags, Walk* w) {
  DosFind rec;
  int level = 0;
  int rc = search_first(w, &rec, 0);
  for (;;) {
    if (rc != DOS_OK) {
      if (level == 0) return;
      level--;
      while (w->path_len > 0 && w->path[w->path_len - 1] != '\\') w->path_len--;
      w->path[--w->path_len] = 0;
      rec = scan_stack[level];
      rc = dos_find_next(&rec);
      continue;
    }
    if (level == 0 && (rec.attr & DOS_ATTR_SYSTEM)) {
      if (rec.attr & DOS_ATTR_DIRECTORY) w->system_dirs = 1;
      rc = dos_find_next(&rec);
      continue;
    }
    if (!(rec.attr & DOS_ATTR_DIRECTORY)) {
      count_file(pane, flags, w, &rec);
      rc = dos_find_next(&rec);
      continue;
    }
    int name_len = (int)strnlen(rec.name, 12);
    int depth = base + level + 1;
    if (rec.name[0] == '.' || name_len == 0) {
      rc = dos_find_next(&rec);
      continue;
    }
    if (depth > MAX_DEPTH || w->path_len + 1 + name_len > TREE_PATH_MAX) {
      w->deep = 1;
      rc = dos_find_next(&rec);
      continue;
    }
    if (w->n >= room) {
      w->cut = 1;
      if (!(flags & SCAN_STATISTICS)) return;
    } else {
      TreeNode* t = &scan_list[w->n++];
      memset(t, 0, sizeof *t);
      t->depth = (uint8_t)depth;
      memcpy(t->name, rec.name, name_len);
    }
    // A linked directory is listed but never entered: it may lead back
    // up the tree or to another disk.
    if (dos_find_is_link(&rec)) {
      rc = dos_find_next(&rec);
      continue;
    }
    scan_stack[level++] = rec;
    w->path[w->path_len++] = '\\';
    memcpy(w->path + w->path_len, rec.name, name_len + 1);
    w->path_len += name_len;
    rc = search_first(w, &rec, level);
  }
}

int subtree_differs(int pane, int node, int n) {
  int end = tree_subtree_end(pane, node);
  if (end - node - 1 != n) return 1;
  const TreeNode* t = tree_table[pane];
  for (int i = 0; i < n; i++) {
    const TreeNode& a = t[node + 1 + i];
    const TreeNode& b = scan_list[i];
    if (a.depth != b.depth || strncmp(a.name, b.name, sizeof a.name) != 0) return 1;
  }
  return 0;
}

}  // namespace

int tree_scan(int pane, int node, int flags) {
  if (flags & SCAN_STATISTICS) {
    scan_file_count = 0;
    scan_file_bytes = 0;
    scan_disk_bytes = 0;
  }
  int base = tree_depth(pane, node);
  show_face(FACE_SCANNING);
  Walk w{};
  // Only the statistics count files; else the files are not even stat'ed.
  w.attr = DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN;
  if (!(flags & SCAN_STATISTICS)) w.attr |= DOS_ATTR_ONLY_DIRS;
  tree_node_path(pane, node, 0);
  w.path_len = (int)strnlen(path_buf, TREE_PATH_MAX);
  memcpy(w.path, path_buf, w.path_len);
  w.path[w.path_len] = 0;
  show_access_lamp(pane == 0 ? LAMP_READ : LAMP_IDLE, pane == 1 ? LAMP_READ : LAMP_IDLE);

  int room = tree_subtree_room(pane, node);
  walk(pane, base, room, flags, &w);
  if (w.cut) tree_note_incomplete(pane);
  if (w.deep) tree_note_too_deep(pane);

  int changed = subtree_differs(pane, node, w.n);
  if (changed) {
    int other = 1 - pane;
    char other_path[sizeof path_buf];
    tree_node_path(other, tree_cursor_node(other), 0);
    memcpy(other_path, path_buf, sizeof other_path);
    tree_replace_subtree(pane, node, scan_list, w.n);
    tree_refind_current();
    tree_build_branches(pane);
    tree_share(pane, 0);
    tree_file_write(pane, 0);
    tree_show_node(other, tree_find_path(other, other_path));
  }
  // The root's level now holds what its synchronisation would find: the
  // start need not read it again.
  if (node == 0 && !w.cut && !w.deep && !w.system_dirs) read_once_level_known(pane, node);
  if (flags & SCAN_STATISTICS) scan_file_count = w.files;
  show_access_lamp(LAMP_IDLE, LAMP_IDLE);
  return changed;
}

void tree_rescan(int pane) {
  tree_reset(pane);
  tree_scan(pane, 0, 0);
}

int tree_load(int pane, int flags) {
  if ((flags & LOAD_SHARE) && tree_share(1 - pane, 0)) return 1;
  int read = 0;
  if (flags & LOAD_FILE) read = tree_file_read(pane);
  if (read != 1) tree_rescan(pane);
  if (read == TREE_FILE_BROKEN) tree_file_write(pane, TREE_FILE_CREATE);
  tree_share(pane, 0);
  reopen_drive_cwd(pane);
  return 0;
}
