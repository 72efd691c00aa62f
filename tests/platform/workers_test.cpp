// Every item of every run is run exactly once, also when runs follow each
// other at once and workers come in late, and a run is over when
// workers_run returns.
#include <gtest/gtest.h>

#include <vector>

#include "platform/workers.h"

namespace {

struct Slots {
  std::vector<int> hits;
};

void hit(void* ctx, size_t i) { static_cast<Slots*>(ctx)->hits[i]++; }

TEST(Workers, EachItemOnceInEveryRun) {
  for (size_t count : {0, 1, 8, 9, 33, 512, 1000}) {
    SCOPED_TRACE(count);
    for (int round = 0; round < 200; round++) {
      Slots s;
      s.hits.assign(count, 0);
      workers_run(hit, &s, count);
      int wrong = 0;
      for (int h : s.hits) wrong += h != 1;
      ASSERT_EQ(wrong, 0) << "round " << round;
    }
  }
  EXPECT_GT(workers_count(), 0);
}

}  // namespace
