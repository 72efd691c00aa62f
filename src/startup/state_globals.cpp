// The definitions of the shared state of startup/state.h, and the one
// reset every start and every test fixture begins with.
#include <cstring>

#include "startup/state.h"

// The block pointers are filled by the large-block allocator (or a test's
// static storage).
StateBlock* state_block;
// Indexed by pane, and null until allocated; state_reset skips the blocks that are null.
FileEntry* file_table[2];
uint64_t* file_exact_size[2];
TreeNode* tree_table[2];
BranchRow* branch_table[2];
uint8_t* work_buf;
char* def_table;

uint16_t file_count[2];
uint16_t mark_count[2];
uint64_t marked_bytes[2];
uint64_t total_bytes[2];
uint8_t list_stale[2];
uint8_t list_incomplete[2];
uint8_t list_unreadable[2];
// Rows count from 1: row 1 with top 0 puts the cursor on entry 0.
uint16_t file_row[2] = {1, 1};
uint16_t file_top[2];

uint16_t tree_last[2];
uint16_t tree_row[2] = {1, 1};
uint16_t tree_top[2];
uint16_t current_node[2];
uint16_t pane_drive[2];
uint8_t pane_ready[2];
uint8_t tree_incomplete[2];

uint64_t scan_file_count;
uint64_t scan_file_bytes;
uint64_t scan_disk_bytes;

uint8_t drive_count;
uint8_t drive_daua[16];
uint32_t cluster_bytes[26];
uint64_t free_clusters[26];
// Written out in full because entries left off would be 0, not DRIVE_STATE_NONE.
uint8_t drive_state[26] = {
    DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE,
    DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE,
    DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE,
    DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE,
    DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE, DRIVE_STATE_NONE,
    DRIVE_STATE_NONE};
char drive_label[26][13];

char path_buf[256];

char command_line[COMMAND_LINE_BYTES];
char aux_text[COMMAND_LINE_BYTES];
char program_dir[80];
uint16_t launcher_seg;
uint16_t ems_handle;
uint8_t dos_version[2];

// At start-up the block pointers are still null, so only the plain globals are set; called with
// the blocks in place, it clears those as well. program_dir is left alone: startup_early has
// program_location fill it before this runs.
void state_reset() {
  if (state_block) std::memset(state_block, 0, sizeof *state_block);
  for (int p = 0; p < 2; p++) {
    if (file_table[p]) std::memset(file_table[p], 0, FILE_TABLE_BYTES);
    if (file_exact_size[p]) std::memset(file_exact_size[p], 0, FILE_CAPACITY * sizeof(uint64_t));
    if (tree_table[p]) std::memset(tree_table[p], 0, TREE_TABLE_BYTES);
    if (branch_table[p]) std::memset(branch_table[p], 0, BRANCH_TABLE_BYTES);
    file_count[p] = mark_count[p] = 0;
    marked_bytes[p] = total_bytes[p] = 0;
    // Nothing read yet: the first read of each list must happen.
    list_stale[p] = 2;
    list_incomplete[p] = 0;
    list_unreadable[p] = 0;
    file_row[p] = 1;
    file_top[p] = 0;
    // Node 0 alone is in use; the zeroed record after it has depth 0 and so serves as the
    // terminator.
    tree_last[p] = 0;
    tree_row[p] = 1;
    tree_top[p] = 0;
    current_node[p] = 0;
    pane_drive[p] = 0;
    pane_ready[p] = 0;
    tree_incomplete[p] = 0;
  }
  scan_file_count = 0;
  scan_file_bytes = scan_disk_bytes = 0;
  drive_count = 0;
  std::memset(drive_daua, 0, sizeof drive_daua);
  for (int d = 0; d < 26; d++) {
    cluster_bytes[d] = 0;
    free_clusters[d] = 0;
    drive_state[d] = DRIVE_STATE_NONE;
    // An empty first byte is enough for a text; the rest of the label is left as it was.
    drive_label[d][0] = '\0';
  }
  path_buf[0] = '\0';
  if (work_buf) std::memset(work_buf, 0, WORK_BUF_BYTES);
  if (def_table) std::memset(def_table, 0, DEF_TABLE_BYTES);
  command_line[0] = aux_text[0] = '\0';
  // Has to follow the clearing of the tree tables, which would wipe the root names again.
  state_set_tree_roots();
}

// Writes the name only; the root's depth of 0 comes from the table being zeroed. startup_early
// calls it again after alloc_buffers, since state_reset had no tables to write to then.
void state_set_tree_roots() {
  for (int p = 0; p < 2; p++)
    if (tree_table[p]) std::strcpy(tree_table[p][0].name, "\\");
}
