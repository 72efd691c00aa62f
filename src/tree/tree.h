// The per-pane directory tree: walking the flat pre-order table and its
// branch marks, scanning and loading it, and the drive figures.
#pragma once
#include <cstdint>

// TreeNode, the tree and branch tables, the per-pane tree state, the
// drive figures and path_buf are shared state.
#include "startup/state.h"

// Declared for the level synchronisation of files/ (it lives in
// tree/treefile.h).
int tree_file_write(int pane, int flags);

// ---- tree_model.cpp: walking the pre-order table ---------------------------
uint8_t tree_depth(int pane, int node);
int tree_cursor_node(int pane);
void tree_home(int pane);
int panes_same_drive();
int panes_same_node();
// Index of the first record after the node's subtree.
int tree_subtree_end(int pane, int node);
// The root for a top-level node and for the root itself.
int tree_parent(int pane, int node);
// Full path of the node into path_buf; flag 1: the root ends with '\'.
enum : int { PATH_ROOT_SLASH = 1 };
void tree_node_path(int pane, int node, int flags);
// Node whose full path equals path (upper-cased in place), 0 when none.
int tree_find_path(int pane, char* path);
// current_node of both panes found again from their pane_path after the
// tree changed.
void tree_refind_current();
// The tree becomes the root alone; the cursor goes home.
void tree_reset(int pane);
// Copies this pane's tree to the other pane when both show the same drive
// (flag 1: the cursor position too).  1 when copied.
enum : int { SHARE_CURSOR = 1 };
int tree_share(int pane, int flags);
// Rebuilds the branch rows; "Depth %d行,%d" on a depth outside 1..32.
void tree_build_branches(int pane);
// tree_last from the first terminator at 1..TREE_CAPACITY-1.
void tree_recount(int pane);
// Replaces the records below the node (its subtree) by n new records in
// pre-order, at most as many as the table has room for; moves the records
// after the subtree, keeps the terminator and tree_last right.  Returns
// the number of new records kept (less than n: the tree was cut, and the
// pane's notice has been shown).  No branch rows, sharing or rewriting.
int tree_replace_subtree(int pane, int node, const TreeNode* records, int n);
// Room for new records below the node: what the subtree may grow to.
int tree_subtree_room(int pane, int node);
// Marks the pane's tree as cut by a limit; says so once per pane until
// the tree is reset.
void tree_note_incomplete(int pane);
// The same for a directory left out because its path (or its depth) is
// beyond what a DOS path and the tree hold.
void tree_note_too_deep(int pane);

// ---- tree_scan.cpp: scanning and loading ----------------------------------
enum : int { SCAN_STATISTICS = 2 };
// 1 when the subtree below the node changed.
int tree_scan(int pane, int node, int flags);
void tree_rescan(int pane);
// flag 1: take the other pane's tree when both show the drive; flag 2:
// try the tree information file first.  1 when taken over, else 0.
enum : int { LOAD_SHARE = 1, LOAD_FILE = 2 };
int tree_load(int pane, int flags);

// ---- tree_ops.cpp: operations on a whole subtree (T) ------------------------
// The statistics box of the active pane's tree cursor node (a statistics
// scan of its subtree; system files are not counted, hidden ones are).
void tree_statistics();
// The T key: the statistics, then the " Tree " menu (copy or move the
// subtree into the directory under the other pane's tree cursor, delete
// it, pack it through the eXecute prompt) and the refresh.  0 when the
// last key is not T, else 1.
int tree_operation();

// ---- tree_drives.cpp: drive figures ---------------------------------------
// (drive_watch, the removable-drive watch, is in dispatch/drivelist.h.)
// 0 ready, 1 not ready, 2 ready and write-protected.
int floppy_sense(uint8_t device_code);
// 1 for the device codes of the 640K and 1M floppy drives.
int daua_is_floppy(uint8_t device_code);
void read_daua_table();
void read_disk_free(int drive);
