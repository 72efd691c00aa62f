// The program's shared state, in one place: the state block (everything
// that survives a restart, one packed record copied byte for byte into an
// EMS page), the per-pane tables with their counters and cursors, the
// drive figures, the scratch buffers and the process-wide texts.  This is
// the bottom layer: every area may include it, and it includes nothing of
// the program.  The definitions and state_reset are in state_globals.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int MAX_STATE_BLOCK = 16000;
constexpr int HISTORY_ENTRIES = 10;
constexpr int HISTORY_BYTES = 128;
constexpr int PANE_PATH_BYTES = 64;
constexpr int DRIVE_LETTERS = 26;
constexpr int PANE_MASK_BYTES = 24;

// exec_flags bits
enum : uint8_t { EXEC_C = 0x01, EXEC_F = 0x02, EXEC_W = 0x04, EXEC_N = 0x08, EXEC_L = 0x10, EXEC_M = 0x20 };

#pragma pack(push, 1)
struct StateBlock {
  char version_tag[16];        // 0
  uint8_t viewer_mode;         // 16
  uint8_t fkey_label_width;    // 17
  uint8_t tab_width;           // 18
  uint8_t viewer_attr_bits;    // 19
  uint8_t show_attributes;     // 20
  uint8_t exec_flags;          // 21
  uint8_t file_focus;          // 22
  uint8_t roll_step;           // 23
  uint16_t tree_width;         // 24
  uint8_t start_drive;         // 26
  uint16_t saved_break;        // 27
  uint32_t start_time;         // 29
  uint16_t active_pane;        // 33
  uint16_t other_pane;         // 35
  // Ours: start_time on a clock that never goes back, for the run time.
  uint32_t start_clock;        // 37
  uint8_t reserved_41[87];
  char temp_dir[256];                                   // 128
  char pane_path[2][PANE_PATH_BYTES];                   // 384
  char history[HISTORY_ENTRIES][HISTORY_BYTES];         // 512
  char drive_dirs[2][DRIVE_LETTERS][PANE_PATH_BYTES];   // 1792 .. 5119
  // The saved view follows the remembered directories: at its historical
  // place (3456) it would lie inside pane 1's drive_dirs and a hand-over
  // would overwrite them.
  uint16_t saved_drive[2];       // 5120
  uint8_t saved_ready[2];        // 5124
  uint16_t saved_current_node[2];// 5126
  uint16_t saved_file_row[2];    // 5130
  uint16_t saved_file_top[2];    // 5134
  uint16_t saved_tree_row[2];    // 5138
  uint16_t saved_tree_top[2];    // 5142
  uint16_t saved_tree_last[2];   // 5146
  uint8_t reserved_5150[20];
  char saved_command[256];       // 5170
  char saved_aux[256];           // 5426
  // File-list counters of both panes, which the EMS page map does not
  // carry, so that marks survive a hand-over.
  uint16_t saved_file_count[2];  // 5682
  uint16_t saved_mark_count[2];  // 5686
  uint64_t saved_marked_bytes[2];// 5690
  uint64_t saved_total_bytes[2]; // 5706
  uint8_t saved_list_flags[2];   // 5722  bit 0: list incomplete
  // Per drive letter, a hash of the host directory the drive_dirs entries
  // of that letter were remembered on: a letter maps another directory
  // when qvl starts elsewhere, and then its old entries mean nothing.
  uint32_t drive_root_hash[DRIVE_LETTERS];  // 5724
  // Per pane, the file-name mask of its list: DOS wildcards separated by
  // blanks, upper case; empty is "*.*" (a block of older runs has zeros).
  char pane_mask[2][PANE_MASK_BYTES];       // 5828
  uint8_t reserved_5876[MAX_STATE_BLOCK - 5876];
};
#pragma pack(pop)

static_assert(sizeof(StateBlock) == MAX_STATE_BLOCK);
static_assert(offsetof(StateBlock, viewer_mode) == 16);
static_assert(offsetof(StateBlock, tree_width) == 24);
static_assert(offsetof(StateBlock, start_drive) == 26);
static_assert(offsetof(StateBlock, saved_break) == 27);
static_assert(offsetof(StateBlock, start_time) == 29);
static_assert(offsetof(StateBlock, active_pane) == 33);
static_assert(offsetof(StateBlock, other_pane) == 35);
static_assert(offsetof(StateBlock, start_clock) == 37);
static_assert(offsetof(StateBlock, temp_dir) == 128);
static_assert(offsetof(StateBlock, pane_path) == 384);
static_assert(offsetof(StateBlock, history) == 512);
static_assert(offsetof(StateBlock, drive_dirs) == 1792);
static_assert(offsetof(StateBlock, drive_dirs[1][0]) == 1792 + 1664);
static_assert(offsetof(StateBlock, saved_drive) == 5120);
static_assert(offsetof(StateBlock, saved_ready) == 5124);
static_assert(offsetof(StateBlock, saved_current_node) == 5126);
static_assert(offsetof(StateBlock, saved_tree_last) == 5146);
static_assert(offsetof(StateBlock, saved_command) == 5170);
static_assert(offsetof(StateBlock, saved_aux) == 5426);
static_assert(offsetof(StateBlock, saved_file_count) == 5682);
static_assert(offsetof(StateBlock, saved_list_flags) == 5722);
static_assert(offsetof(StateBlock, drive_root_hash) == 5724);
static_assert(offsetof(StateBlock, pane_mask) == 5828);
static_assert(offsetof(StateBlock, reserved_5876) == 5876);

constexpr char STATE_VERSION_TAG[] = "Qvel1.06";

// Allocated with the other large blocks.
extern StateBlock* state_block;

// The panes by role: the active one and the other one.
inline int pane_active() { return state_block->active_pane & 1; }
inline int pane_other() { return 1 - pane_active(); }

// ---- the file tables (read and marked by files/) ----------------------------
constexpr int FILE_CAPACITY = 1300;

#pragma pack(push, 1)
struct FileEntry {
  char base_name[8];     // blank padded
  char extension[3];     // blank padded
  uint32_t size;         // saturated at 0xFFFFFFFF; exact size in file_exact_size
  uint16_t date;         // DOS date
  uint16_t time;         // DOS time
  uint8_t attributes;    // 0x01 RO, 0x02 hidden, 0x04 system, 0x10 dir, 0x20 archive
  uint16_t mark_order;   // 0 unmarked, else 1..mark_count
};
#pragma pack(pop)
static_assert(sizeof(FileEntry) == 22);
static_assert(offsetof(FileEntry, size) == 11);
static_assert(offsetof(FileEntry, date) == 15);
static_assert(offsetof(FileEntry, time) == 17);
static_assert(offsetof(FileEntry, attributes) == 19);
static_assert(offsetof(FileEntry, mark_order) == 20);
constexpr int FILE_TABLE_BYTES = FILE_CAPACITY * (int)sizeof(FileEntry);
static_assert(FILE_TABLE_BYTES == 28600);

// Allocated with the large blocks: entries, and beside them the exact
// 64-bit sizes (the entry's 32-bit field cannot hold 4 GiB and more).
extern FileEntry* file_table[2];
extern uint64_t* file_exact_size[2];

extern uint16_t file_count[2];
extern uint16_t mark_count[2];
extern uint64_t marked_bytes[2];   // cluster-rounded sum of the marked sizes
extern uint64_t total_bytes[2];    // exact sum of all sizes
extern uint8_t list_stale[2];      // 2: must be read again
extern uint8_t list_incomplete[2]; // 1: the directory had more entries than the table holds
// Why the last read of the list found nothing: it could not be read.
enum : uint8_t { LIST_READ = 0, LIST_DENIED = 1, LIST_OUTSIDE = 2 };
extern uint8_t list_unreadable[2];
extern uint16_t file_row[2];       // the file cursor: screen row of list row 1 is 2
extern uint16_t file_top[2];

// ---- the trees (kept by tree/) ------------------------------------------------
constexpr int TREE_CAPACITY = 500;
constexpr int MAX_DEPTH = 32;
// One byte longer than the historical 32 so that a row of depth 32 keeps
// its terminator; the table is rebuilt after a resume and never saved.
constexpr int BRANCH_ROW_BYTES = 33;
// The longest DOS path of a directory in the tree ("A:\DIR\SUB"), without
// its terminator: the 64-byte work path of the scan and pane_path hold it.
constexpr int TREE_PATH_MAX = 63;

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
extern uint16_t tree_row[2];        // the tree cursor: window row (= screen row)
extern uint16_t tree_top[2];
extern uint16_t current_node[2];
extern uint16_t pane_drive[2];
extern uint8_t pane_ready[2];
// The limits the tree hit and was cut at (each said once): more
// directories than the table holds, a path deeper than a DOS path holds.
enum : uint8_t { TREE_CUT_SIZE = 1, TREE_CUT_DEPTH = 2 };
extern uint8_t tree_incomplete[2];

// Scan totals of a statistics scan.
extern uint64_t scan_file_count;
extern uint64_t scan_file_bytes;
extern uint64_t scan_disk_bytes;

// ---- drive figures ---------------------------------------------------------------
extern uint8_t drive_count;
extern uint8_t drive_daua[16];
extern uint32_t cluster_bytes[26];   // the real cluster size (0: unknown)
extern uint64_t free_clusters[26];   // widened: a Linux disk has more than 65535
extern uint8_t drive_state[26];      // last hard-error code, 0x40 none
extern char drive_label[26][13];     // volume label of the drive list

constexpr uint8_t DRIVE_STATE_NONE = 0x40;

// ---- scratch buffers: one user at a time, callers copy what they keep ---------
// Paths and formatted texts.  Overwritten by clip_text, tree_node_path
// and history_menu, so also by everything that calls them: tree_find_path,
// read_directory, tree_scan, the tree-line composer and tree_draw_cursor,
// the pane-directory operations, validate_file_name, the menus and the
// line editor.
extern char path_buf[256];
// Saved screen rectangles, the tree file's text, name and item lists.
constexpr int WORK_BUF_BYTES = 12800;
extern uint8_t* work_buf;
// The definition file's lines.
constexpr int DEF_TABLE_BYTES = 16000;
extern char* def_table;

// ---- process-wide texts and figures (not saved) --------------------------------
constexpr int COMMAND_LINE_BYTES = 256;
extern char command_line[COMMAND_LINE_BYTES];
extern char aux_text[COMMAND_LINE_BYTES];
extern char program_dir[80];     // DOS path ending in a backslash
extern uint16_t launcher_seg;    // 0: not found
extern uint16_t ems_handle;      // 0: EMS not used
extern uint8_t dos_version[2];   // major, minor

// Every global above back to its start: both panes on drive A: with empty
// lists and the cursors home, trees of the root alone and the file
// tables cleared when the blocks are there, the drive figures unknown,
// the buffers and texts empty.  The state block is
// cleared (init_state_defaults gives it its settings).  Start-up calls it
// before it allocates the blocks (they come zeroed); every test fixture
// calls it first.
void state_reset();
// The root entry of each tree table there: what state_reset leaves in a
// cleared table, for tables allocated (zeroed) after it.
void state_set_tree_roots();
