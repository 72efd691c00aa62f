// The tree information file QVEL.DIR in a drive's root: one line per tree
// record (branch marks, then the name, CR LF), then one 0x1A.
#pragma once
#include <cstdint>
#include "tree/tree.h"

// The longest file a full table gives: every record at depth 32 with a
// 12-byte name, CR LF, and the end mark.
constexpr int TREE_FILE_MAX = TREE_CAPACITY * (MAX_DEPTH + 12 + 2) + 1;
constexpr int TREE_FILE_BROKEN = 0xFF;
enum : int { TREE_FILE_CREATE = 1 };

// ---- treefile.cpp -------------------------------------------------------------
// 1 loaded, 0 no file (no message), 0xFF broken (message shown; the tree
// is then unchanged).
int tree_file_read(int pane);
// 1 written, 0 not.  Flag 1 creates the file (or replaces it); without it
// only an existing regular file is rewritten.
int tree_file_write(int pane, int flags);
// The [W] command: writes the active pane's tree with the create flag,
// refreshes free space and the lists showing the root, reports, redraws.
void tree_write_command();

// The text of the pane's tree in the file format; returns its length
// (at most TREE_FILE_MAX, which `out` must hold).
int tree_file_format(int pane, char* out);
// Parses a file's bytes into the pane's tree: 1 loaded, 0xFF broken (the
// tree is then unchanged; no message).
int tree_file_parse(int pane, const char* text, int length);
// A directory name DOS could have given (len bytes of name): 1..12 bytes,
// not "." or "..", no control byte and no forbidden character outside a
// double-byte pair.  Outside input (the file, a restored table) must pass.
int tree_name_valid(const char* name, int len);
// "A:\QVEL.DIR" for the pane's drive into out (12 bytes).
void tree_file_path(int pane, char* out);
