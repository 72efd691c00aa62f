// Shared by the operations on marked files (fileops/*.cpp only): the
// state of the one running operation and each operation's preparation and
// per-file action.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/dos.h"

struct FileOpRun {
  int pane;
  int operation;
  char source_dir[256];            // "A:" for a root, else "A:\DIR"
  char dest_dir[256];
  char name[13];                   // NAME.EXT of the current file
  char source_path[256 + 16];
  char dest_path[256 + 16];
  uint8_t allow_read_only;
  uint16_t stamp_date, stamp_time;
  uint8_t new_attributes;
  size_t list_length;              // bytes of the name list in work_buf
  uint8_t list_refused;            // a name that cannot go into the list
  uint8_t fresh_table;             // FILE_OP_FRESH: the table was just read
};
extern FileOpRun fileop;

// 1 when the file at fileop.source_path is still the entry `index` of the
// table was read as (device and inode; for a table this process did not
// read, size and stamp); 0 when it was replaced or is gone.
int fileop_entry_unchanged(int index);

// delete.cpp: 0 ends the call (not confirmed).
int delete_prepare(int quiet);
void delete_file(int index);
// stamp.cpp
int stamp_prepare();
void stamp_file(int index);
int attributes_prepare();
void attributes_file(int index);
// pack.cpp
void pack_prepare();
void pack_file(int index);
void pack_finish();
// execute.cpp: runs the file's associations; returns its index afterwards
// (the list was read again), -1 when it is gone.
int execute_file(int index);
