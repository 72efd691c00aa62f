// Between the parts of the copy engine only.
#pragma once
#include <cstdint>

#include "copy/copy.h"
#include "platform/dos.h"

// The directories of the run in progress ("A:" or "A:\DIR"); empty outside
// a run.  The namesake checks look at the disk through them.
extern char copy_source_dir[DOS_PATH_MAX];
extern char copy_dest_dir[DOS_PATH_MAX];

// dir + "\" + name into out (DOS_PATH_MAX bytes); 0 when it does not fit.
int copy_join(char* out, const char* dir, const char* name);

// The destination entry of a source file: its list entry when the list
// shows it (1, *index set), else the file of that name on the disk (2,
// *index -1, the entry built from the disk), else 0.
int copy_find_namesake(int source_index, int* index, FileEntry* entry, uint64_t* size);
// The entry ask_same_name shows for dest_index -1.
extern FileEntry copy_unlisted_entry;
extern uint64_t copy_unlisted_size;

// compare_stamps of the source entry with any destination entry.
int copy_compare_entries(int source_index, const FileEntry& dest);

// The batch question: 0 cancelled, else the mode chosen (files unmarked by
// A or N already).
int copy_batch_question(int count, int operation);

// ---- progress box ------------------------------------------------------------
// The next redraw_source_list draws the whole list (the screen was drawn
// over meanwhile).
void source_list_forget();
// The list as draw_file_list left it is what the next redraw_source_list
// draws over.
void source_list_as_drawn();
void progress_box_draw(uint64_t buffer_bytes);
// The box's top row (it stands at columns 56-75, six rows high).
int progress_box_top();
