// The large blocks, allocated together at start-up.  The allocator fills
// the block pointers of the shared state.
#include <sys/mman.h>
#include <unistd.h>

#include "ems/ems.h"
#include "platform/console.h"
#include "screen/dialog.h"
#include "startup/startup.h"
#include "startup/state.h"
#include "screen/texts.h"

namespace {

int allocations_left = -1;

size_t whole_pages(size_t bytes) {
  size_t page = (size_t)sysconf(_SC_PAGESIZE);
  return (bytes + page - 1) / page * page;
}

// The blocks come straight from the kernel, all those missing in one
// reservation carved up (one call instead of one per block): zero pages
// that cost nothing until first written.  calloc would clear them (and so
// fault every page in) at once, and a start writes to few of them.  Each
// block stays page-aligned, so any one of them can be unmapped alone.
void* reserve(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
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
  constexpr int kSlots = (int)(sizeof slots / sizeof slots[0]);
  bool wanted[kSlots] = {};
  size_t total = 0;
  for (int i = 0; i < kSlots; i++) {
    wanted[i] = (bits & slots[i].bit) && !*slots[i].pointer;
    if (wanted[i]) total += whole_pages(slots[i].bytes);
  }
  if (total == 0) return;
  uint8_t* at = (uint8_t*)reserve(total);
  uint8_t* end = at ? at + total : nullptr;
  bool short_of = !at;
  for (int i = 0; i < kSlots && !short_of; i++) {
    if (!wanted[i]) continue;
    // A test's limit on the number of blocks: this one is refused.
    short_of = allocations_left == 0;
    if (short_of) break;
    if (allocations_left > 0) allocations_left--;
    *slots[i].pointer = at;
    at += whole_pages(slots[i].bytes);
  }
  if (short_of) {
    if (at && at != end) munmap(at, (size_t)(end - at));
    con_print("%s\n", tx(TX_NO_MEMORY));
    wait_a_minute(0);
    shutdown_with(1);
  }
}

void free_buffers(int bits) {
  if (bits == 0) bits = BUF_ALL;
  for (int i = (int)(sizeof slots / sizeof slots[0]) - 1; i >= 0; i--) {
    if (!(bits & slots[i].bit)) continue;
    if (*slots[i].pointer) munmap(*slots[i].pointer, whole_pages(slots[i].bytes));
    *slots[i].pointer = nullptr;
  }
}
