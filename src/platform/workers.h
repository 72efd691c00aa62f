// A few threads that run many small independent calls (an entry's stat)
// beside the caller.  Made at the first run; idle, they sleep without a
// timeout, and they hold no lock outside a run.
#pragma once
#include <cstddef>

// Runs item(ctx, i) for every i in [0, count), on the workers and the
// caller together, and returns when all are done.  item must touch only
// what belongs to i (and what ctx gives read-only).  Runs them all on the
// caller when no worker could be made.
void workers_run(void (*item)(void* ctx, size_t i), void* ctx, size_t count);
// Makes the workers now, from whichever thread asks first (the start
// makes them beside its own work, not at its first run).
void workers_prepare();
// How many workers there are now (0 before the first run).
int workers_count();
