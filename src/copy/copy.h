// The copy engine: copying and moving the marked files of the active pane
// into the directory of the other pane, with large buffers, the progress
// box and the settling of namesakes.  The file operation menu, the C key
// and the tree operations call copy_marked_files.
#pragma once
#include <cstdint>

#include "startup/state.h"

// Operation codes: bit 0 selects a move.  They index the operation words
// (TX_COPY, TX_MOVE).
enum : int { COPY_OPERATION_COPY = 0, COPY_OPERATION_MOVE = 1 };
// Report flag: the closing face and message after the whole list.
enum : int { COPY_REPORT = 1 };

constexpr int MAX_COPY_BUFFERS = 8;
constexpr uint32_t COPY_BUFFER_SIZE = 65530;
// The EMS copy area takes at most this many groups of four pages, and at
// most half of the free pages, so that the store keeps room for others.
constexpr int EMS_COPY_GROUPS_MAX = 16;

// ---- engine.cpp --------------------------------------------------------------
// 1 when the list was processed to its end or there was nothing to do; 0
// when the user cancelled, a check refused the operation or an error
// stopped it.  Both panes' lists are marked stale once buffers existed.
int copy_marked_files(int operation, int report);
// 1 when the last run wrote a copy of the active pane's entry `index` that
// it found whole and the source unchanged while it was read (valid until
// the next run).  A move's source still there afterwards (its delete was
// refused) has such a copy; a skipped namesake has none.
int copy_verified(int index);
// The active pane's list is on the screen just as draw_file_list draws
// it: the next run draws only what changes there instead of all of it.
void copy_list_on_screen();

// ---- samename.cpp: namesakes -------------------------------------------------
enum SameNameMode : uint8_t { OVERWRITE_ALL = 1, NEWER_ONLY = 2, DECIDE_LATER = 3, SKIP_ALL = 4 };
enum SameNameAction : uint8_t {
  SAME_CANCEL = 0, SAME_OVERWRITE = 1, SAME_SKIP = 2, SAME_RENAME_COPY = 3, SAME_RENAME_EXISTING = 4,
};
// 1 + the index of the other pane's first entry with the same 11-byte name
// as the source entry, or 0.
int find_same_name(int source_pane, int source_index);
// 0 the source is newer, 2 the destination, 1 both equal (DOS date, then
// time; equal stamps at a bound of the DOS range are decided by the host
// times when the directories are known to the engine).
int compare_stamps(int source_pane, int source_index, int dest_index);
// The per-file dialog of the decide-later mode.  The new name of the two
// rename answers is left in command_line.  dest_index may be -1 for a file
// of the destination directory that its list does not show (the engine
// passes its entry through copy_unlisted_entry).
int ask_same_name(int source_index, int dest_index, int operation);

// ---- progress.cpp --------------------------------------------------------------
// "%2ld:%02ld:%02ld" of the seconds (days dropped) into path_buf.
void format_hms(int64_t seconds);
// format_hms at column 66 on the progress box's elapsed row, and the clock.
void show_elapsed(int64_t seconds);
void draw_fill_gauge(int x, int y, int n, uint64_t value, uint64_t max, uint8_t attr);
// The source list with the cursor on `index` (attribute by operation),
// drawn around the progress box unless `whole` is set.
void redraw_source_list(int index, int operation, int whole);
