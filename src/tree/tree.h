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
extern uint8_t tree_incomplete[2];  // 1: the tree hit a limit and was cut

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
