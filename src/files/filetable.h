// Marks and names of the per-pane file tables behind the file window,
// and reading a directory into them.
#pragma once
#include <cstdint>

// FileEntry, the tables, their counters and the file cursor are shared
// state.
#include "startup/state.h"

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
// The index of the entry whose name (as format_entry_name gives it, without
// blanks) is `name`; -1 when the list has none.
int find_entry_name(int pane, const char* name);
// The entry's 11 name bytes from a DOS name "ABC.TXT".
void entry_name_from_dos(const char* dos_name, char* base_name, char* extension);

// ---- mask.cpp: the file-name mask ------------------------------------
// The pane's mask as shown: "*.*" when none is set.
const char* pane_mask(int pane);
// Sets the pane's mask from typed text: blanks at the ends dropped, runs of
// blanks made one, upper case; an empty text is "*.*".  1 when it changed.
int set_pane_mask(int pane, const char* text);
// Whether the 11 name bytes (blank padded) match one of the blank-separated
// DOS wildcards of masks: '?' any byte of its field (a blank included),
// '*' the rest of its field; a mask without '.' has a blank extension.
int mask_matches(const char* masks, const char* base_name, const char* extension);

// ---- readdir.cpp: reading a directory ---------------------------------
// Reads the directory of the pane's tree node into the table and/or
// synchronises its tree level (READ_* flags).  Only files that match the
// pane's mask are listed.  Returns 1 when the tree
// level changed.
int read_directory(int pane, int node, int flags);
// From begin to end (the start-up) each directory is read once: a level
// synchronised already is not read again, and a pane on the directory the
// other pane has read takes that table.  Nothing may change the disk or the
// tables in between but these reads.
// From now on the pane's list holds only the files whose 8+3 name (11
// bytes, as in FileEntry) comes after name11 in the search order, until
// a call with null: the tree operations go through a directory of more
// files than the table holds one table at a time.
void read_window_after(int pane, const char* name11);
void read_once_begin();
void read_once_end();
// In that period: the node's level is as a synchronisation would make
// it (a scan has just walked it and found nothing it leaves out).
void read_once_level_known(int pane, int node);
// Device and inode of the entry as the read that filled the table found
// it; 0 when unknown (a table restored after a restart, or changed since).
struct DosFileId;
int file_entry_identity(int pane, int index, DosFileId* id);
// The host name (bytes as on disk) behind the entry, under the same
// condition; null when unknown.
const char* file_entry_host_name(int pane, int index);
// Both at once, the table checked once: the host name (and *id), or null.
const char* file_entry_listed(int pane, int index, DosFileId* id);
