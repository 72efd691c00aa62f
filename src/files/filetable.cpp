// The per-pane file tables: marks and their counters, sizes, names.
#include "files/filetable.h"

#include <cstring>

#include "files/filewin.h"
#include "files/names.h"
#include "tree/tree.h"

namespace {

// Uses the cluster size of the drive the pane is on, so marked_bytes must be added to and
// subtracted from under the same cluster size.
uint64_t rounded_size(int pane, int index) {
  return round_to_cluster(file_entry_size(pane, index), cluster_bytes[pane_drive[pane]]);
}

}  // namespace

uint64_t round_to_cluster(uint64_t size, uint32_t cluster) {
  if (cluster == 0) return size;
  uint64_t q = size / cluster;
  // With a cluster of 512, 1025 gives q = 2 and 1024 + 512 = 1536, while 1024 has no remainder and
  // stays 1024.
  return q * cluster + (size % cluster ? cluster : 0);
}

void mark_lists_stale() { list_stale[0] = list_stale[1] = 2; }

void set_mark(int pane, int index, int mode) {
  if (file_count[pane] == 0 || index < 0 || index >= file_count[pane]) return;
  FileEntry* t = file_table[pane];
  // mark_order is the 1-based position in the order of marking, 0 for an unmarked entry. Setting a
  // state the entry already has changes nothing.
  uint16_t k = t[index].mark_order;
  if (mode == 2) mode = k ? 0 : 1;
  if (mode == 1 && k == 0) {
    t[index].mark_order = ++mark_count[pane];
    marked_bytes[pane] += rounded_size(pane, index);
  } else if (mode == 0 && k != 0) {
    mark_count[pane]--;
    marked_bytes[pane] -= rounded_size(pane, index);
    t[index].mark_order = 0;
    // Closes the gap so that the orders stay 1..mark_count: with orders 1, 2, 3, unmarking 2 turns
    // 3 into 2. Otherwise the next mark would get a number already in use.
    for (int i = 0; i < file_count[pane]; i++)
      if (t[i].mark_order > k) t[i].mark_order--;
  }
}

void set_all_marks(int pane, int on) {
  marked_bytes[pane] = 0;
  FileEntry* t = file_table[pane];
  for (int i = 0; i < file_count[pane]; i++) {
    // Marking all numbers the entries in table order and discards the order of earlier marks.
    t[i].mark_order = (uint16_t)((i + 1) * (on ? 1 : 0));
    if (on) marked_bytes[pane] += rounded_size(pane, i);
  }
  mark_count[pane] = on ? file_count[pane] : 0;
}

void clear_marks(int pane) {
  // Relies on the counter to skip the walk, so mark_count must agree with the entries.
  if (mark_count[pane] != 0) set_all_marks(pane, 0);
}

int is_marked(int pane, int index) { return file_table[pane][index].mark_order != 0; }

int is_read_only(int pane, int index) { return (file_table[pane][index].attributes & 0x01) != 0; }

uint64_t marked_bytes_sum(int pane, int exact) {
  uint64_t sum = 0;
  for (int i = 0; i < file_count[pane]; i++)
    if (file_table[pane][i].mark_order) sum += exact ? file_entry_size(pane, i) : rounded_size(pane, i);
  return sum;
}

// dst needs 13 bytes: 8 + dot + 3 + terminator.
char* format_entry_name(int pane, int index, char* dst, int keep_blanks) {
  const FileEntry& e = file_table[pane][index];
  memcpy(dst, e.base_name, 8);
  int n = 8;
  if (e.extension[0] != ' ') {
    dst[n++] = '.';
    memcpy(dst + n, e.extension, 3);
    n += 3;
  }
  dst[n] = 0;
  if (!keep_blanks) strip_blanks(dst);
  return dst;
}

int find_entry_name(int pane, const char* name) {
  char entry[13];
  for (int i = 0; i < file_count[pane]; i++)
    if (strcmp(format_entry_name(pane, i, entry, 0), name) == 0) return i;
  return -1;
}

void entry_name_from_dos(const char* dos_name, char* base_name, char* extension) {
  memset(base_name, ' ', 8);
  memset(extension, ' ', 3);
  char* out = base_name;
  int pos = 0, limit = 8;
  for (int i = 0; i < 12 && dos_name[i]; i++) {
    uint8_t b = (uint8_t)dos_name[i];
    // Only the first dot switches fields; bytes beyond a full field are dropped, and neither field
    // gets a terminator.
    if (b == '.' && out == base_name) {
      out = extension;
      pos = 0;
      limit = 3;
      continue;
    }
    if (pos < limit) out[pos++] = (char)b;
  }
}
