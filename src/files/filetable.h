// The per-pane file tables behind the file window, their counters and
// marks, and reading a directory into them.
#pragma once
#include <cstddef>
#include <cstdint>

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
extern uint16_t file_row[2];
extern uint16_t file_top[2];
extern char file_mask[16];

// read_directory flags
enum : int {
  READ_INTERRUPTIBLE = 0x01,
  READ_SYNC_TREE = 0x02,
  READ_FILES = 0x04,
  READ_KEEP_MARKS = 0x08,
  READ_IF_STALE = 0x10,
};
