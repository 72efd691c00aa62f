// The per-pane directory tree: a flat table in pre-order, its branch
// marks, the per-pane tree state and the drive figures beside it.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int TREE_CAPACITY = 500;
constexpr int MAX_DEPTH = 32;
// One byte longer than the historical 32 so that a row of depth 32 keeps
// its terminator; the table is rebuilt after a resume and never saved.
constexpr int BRANCH_ROW_BYTES = 33;

#pragma pack(push, 1)
struct TreeNode {
  uint8_t depth;   // 0: the root, and the terminator after tree_last
  char name[13];   // 8.3 DOS name, NUL-terminated; the root is "\"
};
#pragma pack(pop)
static_assert(sizeof(TreeNode) == 14);
static_assert(offsetof(TreeNode, name) == 1);
constexpr int TREE_TABLE_BYTES = TREE_CAPACITY * (int)sizeof(TreeNode);
static_assert(TREE_TABLE_BYTES == 7000);
using BranchRow = char[BRANCH_ROW_BYTES];
constexpr int BRANCH_TABLE_BYTES = TREE_CAPACITY * BRANCH_ROW_BYTES;

// Allocated with the large blocks.
extern TreeNode* tree_table[2];
extern BranchRow* branch_table[2];

extern uint16_t tree_last[2];
extern uint16_t tree_row[2];
extern uint16_t tree_top[2];
extern uint16_t current_node[2];
extern uint16_t pane_drive[2];
extern uint8_t pane_ready[2];
// The limits the tree hit and was cut at (each said once): more
// directories than the table holds, a path deeper than a DOS path holds.
enum : uint8_t { TREE_CUT_SIZE = 1, TREE_CUT_DEPTH = 2 };
extern uint8_t tree_incomplete[2];

// Scan totals of a statistics scan.
extern uint16_t scan_file_count;
extern uint64_t scan_file_bytes;
extern uint64_t scan_disk_bytes;

// Drive figures.
extern uint8_t drive_count;
extern uint8_t drive_daua[16];
extern uint32_t cluster_bytes[26];   // the real cluster size (0: unknown)
extern uint64_t free_clusters[26];   // widened: a Linux disk has more than 65535
extern uint8_t drive_state[26];      // last hard-error code, 0x40 none
extern char drive_label[26][13];     // volume label of the drive list

constexpr uint8_t DRIVE_STATE_NONE = 0x40;

// Shared 256-byte scratch for paths and formatted texts.
extern char path_buf[256];

// Declared for the level synchronisation of files/ (tree_file_write lives
// in tree/treefile.h, tree_refind_current in startup/startup.h).
int tree_file_write(int pane, int flags);
void tree_refind_current();

// The longest DOS path of a directory in the tree ("A:\DIR\SUB"), without
// its terminator: the 64-byte work path of the scan and pane_path hold it.
constexpr int TREE_PATH_MAX = 63;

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

// ---- tree_drives.cpp: drive figures and the removable-drive watch -----------
// Once per main-loop pass; senses removable drives at most once a second.
void drive_watch();
// Forgets when drive_watch last sensed (tests, a resume).
void drive_watch_reset();
// 0 ready, 1 not ready, 2 ready and write-protected.
int floppy_sense(uint8_t device_code);
// 1 for the device codes of the 640K and 1M floppy drives.
int daua_is_floppy(uint8_t device_code);
void read_daua_table();
void read_disk_free(int drive);
