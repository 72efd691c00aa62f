// Definitions of the per-pane tree state, the
// drive figures and the shared path buffer declared in tree/tree.h.
#include "tree/tree.h"

// tree_table and branch_table belong to the large-block allocator.
uint16_t tree_last[2];
uint16_t tree_row[2] = {1, 1};
uint16_t tree_top[2];
uint16_t current_node[2];
uint16_t pane_drive[2];
uint8_t pane_ready[2];
uint8_t tree_incomplete[2];

uint16_t scan_file_count;
uint64_t scan_file_bytes;
uint64_t scan_disk_bytes;

uint8_t drive_count;
uint8_t drive_daua[16];
uint32_t cluster_bytes[26];
uint64_t free_clusters[26];
uint8_t drive_state[26] = {
    DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE,
    DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE,
    DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE,
    DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE,
    DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE,
    DRIVE_STATE_NONE};
char drive_label[26][13];

char path_buf[256];
