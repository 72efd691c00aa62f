// The program's large blocks in static storage, for the tests, benchmarks
// and fuzz targets that run its code without the allocator: one set per
// program, which each fixture clears and fills as it needs.
#pragma once
#include "ems/ems.h"
#include "files/filetable.h"
#include "startup/state.h"
#include "tree/tree.h"

namespace static_blocks {

inline FileEntry files[2][FILE_CAPACITY];
inline uint64_t exact_sizes[2][FILE_CAPACITY];
inline StateBlock state;
inline TreeNode trees[2][TREE_CAPACITY];
inline BranchRow branches[2][TREE_CAPACITY];
inline char definitions[DEF_TABLE_BYTES];
inline uint8_t work[WORK_BUF_BYTES];

// Points the block pointers at this storage.
inline void attach() {
  for (int p = 0; p < 2; p++) {
    file_table[p] = files[p];
    file_exact_size[p] = exact_sizes[p];
    tree_table[p] = trees[p];
    branch_table[p] = branches[p];
  }
  state_block = &state;
  def_table = definitions;
  work_buf = work;
}

// Lets go of this storage, so that a fixture of the same program that
// allocates the blocks gets its own (the allocator keeps what is set).
inline void detach() {
  for (int p = 0; p < 2; p++) {
    file_table[p] = nullptr;
    file_exact_size[p] = nullptr;
    tree_table[p] = nullptr;
    branch_table[p] = nullptr;
  }
  state_block = nullptr;
  def_table = nullptr;
  work_buf = nullptr;
}

}  // namespace static_blocks
