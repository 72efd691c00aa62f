#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "startup/startup.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// What the start allocates (the listings, curses' windows) is a few
// hundred KB of heap, which would otherwise come in a page fault at a
// time; one call brings it in whole.  Freed, it stays at the heap's top
// for the allocations to come.  An older kernel without the call just
// leaves it to the faults.
constexpr size_t kStartHeap = 384 * 1024;

void populate_start_heap() {
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
  char* p = static_cast<char*>(malloc(kStartHeap));
  if (!p) return;
  uintptr_t from = (reinterpret_cast<uintptr_t>(p) + 4095) & ~uintptr_t{4095};
  uintptr_t to = (reinterpret_cast<uintptr_t>(p) + kStartHeap) & ~uintptr_t{4095};
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  free(p);
}

}  // namespace

int main(int argc, char** argv) {
  // One malloc arena: the console's set-up thread would otherwise get one
  // of its own, reserved as 64 MB and grown by an mprotect per page.
  mallopt(M_ARENA_MAX, 1);
  populate_start_heap();
  return startup_main(argc, argv);
}
