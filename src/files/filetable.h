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

// ---- filetable.cpp: marks and names ------------------------------------
void mark_lists_stale();
// mode 1 marks, 0 unmarks, 2 toggles
void set_mark(int pane, int index, int mode);
void set_all_marks(int pane, int on);
void clear_marks(int pane);
int is_marked(int pane, int index);
int is_read_only(int pane, int index);
// Sum over the marked entries of the exact sizes (exact = 1) or of the
// cluster-rounded ones (exact = 0), with the pane's drive's cluster size.
uint64_t marked_bytes_sum(int pane, int exact);
// Rounded up to a multiple of the cluster size; a cluster size of 0 (never
// read) leaves the size as it is.
uint64_t round_to_cluster(uint64_t size, uint32_t cluster);
// "ABC.TXT" (blanks removed) or "ABC     .TXT" (keep_blanks); returns dst.
char* format_entry_name(int pane, int index, char* dst, int keep_blanks);
// The entry's 11 name bytes from a DOS name "ABC.TXT".
void entry_name_from_dos(const char* dos_name, char* base_name, char* extension);

// ---- readdir.cpp: reading a directory ---------------------------------
// Reads the directory of the pane's tree node into the table and/or
// synchronises its tree level (READ_* flags).  Returns 1 when the tree
// level changed.
int read_directory(int pane, int node, int flags);
// From begin to end (the start-up) each directory is read once: a level
// synchronised already is not read again, and a pane on the directory the
// other pane has read takes that table.  Nothing may change the disk or the
// tables in between but these reads.
void read_once_begin();
void read_once_end();
