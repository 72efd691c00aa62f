// The state block: everything that survives a restart, as one packed
// record copied byte for byte into an EMS page, and the process-wide
// globals of start-up.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int MAX_STATE_BLOCK = 16000;
constexpr int HISTORY_ENTRIES = 10;
constexpr int HISTORY_BYTES = 128;
constexpr int PANE_PATH_BYTES = 64;
constexpr int DRIVE_LETTERS = 26;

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
  uint8_t reserved_5828[MAX_STATE_BLOCK - 5828];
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

constexpr char STATE_VERSION_TAG[] = "Qvel1.06";

// Allocated with the other large blocks.
extern StateBlock* state_block;

// Process-wide globals of start-up (not saved).
constexpr int COMMAND_LINE_BYTES = 256;
extern char command_line[COMMAND_LINE_BYTES];
extern char aux_text[COMMAND_LINE_BYTES];
extern char program_dir[80];     // DOS path ending in a backslash
extern uint16_t launcher_seg;    // 0: not found
extern uint16_t ems_handle;      // 0: EMS not used
extern uint8_t dos_version[2];   // major, minor
