// The large blocks, allocated together at start-up.  The allocator fills
// the block pointers of the shared state.
#include <cstdlib>

#include "ems/ems.h"
#include "platform/console.h"
#include "screen/dialog.h"
#include "startup/startup.h"
#include "startup/state.h"
#include "screen/texts.h"

namespace {

int allocations_left = -1;

void* block(size_t bytes) {
  if (allocations_left == 0) return nullptr;
  if (allocations_left > 0) allocations_left--;
  return calloc(1, bytes);
}

// Every block of one bit: its pointer slots and size.
struct Slot {
  int bit;
  void** pointer;
  size_t bytes;
};
const Slot slots[] = {
    {BUF_FILES, (void**)&file_table[0], FILE_TABLE_BYTES},
    {BUF_FILES, (void**)&file_exact_size[0], FILE_CAPACITY * sizeof(uint64_t)},
    {BUF_FILES, (void**)&file_table[1], FILE_TABLE_BYTES},
    {BUF_FILES, (void**)&file_exact_size[1], FILE_CAPACITY * sizeof(uint64_t)},
    {BUF_TREES, (void**)&tree_table[0], TREE_TABLE_BYTES},
    {BUF_TREES, (void**)&tree_table[1], TREE_TABLE_BYTES},
    {BUF_STATE, (void**)&state_block, sizeof(StateBlock)},
    {BUF_DEFS, (void**)&def_table, DEF_TABLE_BYTES},
    {BUF_BRANCHES, (void**)&branch_table[0], BRANCH_TABLE_BYTES},
    {BUF_BRANCHES, (void**)&branch_table[1], BRANCH_TABLE_BYTES},
    {BUF_WORK, (void**)&work_buf, WORK_BUF_BYTES},
};

}  // namespace

void buffers_fail_after(int n) { allocations_left = n; }

void alloc_buffers(int bits) {
  if (bits == 0) bits = BUF_ALL;
  for (const Slot& s : slots) {
    if (!(bits & s.bit) || *s.pointer) continue;
    *s.pointer = block(s.bytes);
    if (!*s.pointer) {
      con_print("%s\n", tx(TX_NO_MEMORY));
      wait_a_minute(0);
      shutdown_with(1);
    }
  }
}

void free_buffers(int bits) {
  if (bits == 0) bits = BUF_ALL;
  for (int i = (int)(sizeof slots / sizeof slots[0]) - 1; i >= 0; i--) {
    if (!(bits & slots[i].bit)) continue;
    free(*slots[i].pointer);
    *slots[i].pointer = nullptr;
  }
}
