#include <malloc.h>

#include "startup/startup.h"

int main(int argc, char** argv) {
  // One malloc arena: the console's set-up thread would otherwise get one
  // of its own, reserved as 64 MB and grown by an mprotect per page.
  mallopt(M_ARENA_MAX, 1);
  return startup_main(argc, argv);
}
