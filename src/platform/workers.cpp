// The worker threads.  One run at a time, always from the same caller,
// which waits for its end: outside a run every worker sleeps on the
// generation word (a futex, no timeout: no wake-ups while idle), holding
// nothing, so a fork or vfork of the caller finds them harmless, and at
// exit they simply end with the process.  No mutex anywhere: the items are
// handed out by an atomic counter, and the run's description is written
// only while it is closed and no worker is inside.
#include "platform/workers.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>

namespace {

constexpr int kWorkers = 3;
// Items taken at a time: enough to keep the counter's cache line quiet,
// few enough that the last ones spread over all threads.
constexpr size_t kChunk = 8;
// A stat needs little stack; the default (8 MiB of address space, and
// its page faults) is far more than the items need.
constexpr size_t kStack = 128 * 1024;

struct Run {
  void (*item)(void*, size_t);
  void* ctx;
  size_t count;
};
Run run;  // see above: stable while open and anyone is inside

std::atomic<uint32_t> generation{0};  // bumped by each run
std::atomic<uint32_t> open{0};
std::atomic<uint32_t> inside{0};      // workers that may be reading run
std::atomic<size_t> next_item{0};
std::atomic<uint32_t> done_items{0};
std::atomic<uint32_t> caller_waits{0};

std::atomic<int> workers{0};
pthread_once_t made = PTHREAD_ONCE_INIT;
bool forked = false;  // in a child made by fork: the workers are not there

long futex(std::atomic<uint32_t>* word, int op, uint32_t value) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, nullptr, nullptr, 0);
}

void take_items() {
  const Run r = run;
  for (;;) {
    size_t from = next_item.fetch_add(kChunk);
    if (from >= r.count) return;
    size_t to = from + kChunk < r.count ? from + kChunk : r.count;
    for (size_t i = from; i < to; i++) r.item(r.ctx, i);
    uint32_t n = (uint32_t)(to - from);
    if (done_items.fetch_add(n) + n == r.count && caller_waits.load()) futex(&done_items, FUTEX_WAKE_PRIVATE, 1);
  }
}

void* worker_main(void* arg) {
  uint32_t seen = (uint32_t)(uintptr_t)arg;
  for (;;) {
    while (generation.load() == seen) futex(&generation, FUTEX_WAIT_PRIVATE, seen);
    seen = generation.load();
    inside.fetch_add(1);
    if (open.load()) take_items();
    inside.fetch_sub(1);
  }
  return nullptr;
}

void after_fork_child() { forked = true; }

void make_workers() {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, kStack);
  // Signals stay with the program's own thread.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  void* seen = (void*)(uintptr_t)generation.load();
  for (int k = 0; k < kWorkers; k++) {
    pthread_t t;
    if (pthread_create(&t, &attr, worker_main, seen) != 0) break;
    workers++;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_attr_destroy(&attr);
  pthread_atfork(nullptr, nullptr, after_fork_child);
}

}  // namespace

int workers_count() { return forked ? 0 : workers.load(); }

void workers_prepare() { pthread_once(&made, make_workers); }

void workers_run(void (*item)(void* ctx, size_t i), void* ctx, size_t count) {
  workers_prepare();
  if (workers == 0 || forked || count <= kChunk || count >= UINT32_MAX) {
    for (size_t i = 0; i < count; i++) item(ctx, i);
    return;
  }
  run = {item, ctx, count};
  next_item.store(0);
  done_items.store(0);
  caller_waits.store(0);
  open.store(1);
  generation.fetch_add(1);
  futex(&generation, FUTEX_WAKE_PRIVATE, INT_MAX);
  take_items();
  // The last items may still be running on the workers.
  uint32_t d;
  caller_waits.store(1);
  while ((d = done_items.load()) != (uint32_t)count) futex(&done_items, FUTEX_WAIT_PRIVATE, d);
  open.store(0);
  // A worker that came in late sees the run closed and leaves at once.
  while (inside.load() != 0) sched_yield();
}
