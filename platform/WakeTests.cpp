#include "platform/Wake.h"

#include "platform/sim/SimMainQueue.h"
#include "testsupport/AllocationCounter.h"
#include "testsupport/SlotMainQueue.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace jh {
namespace {

TEST(Wake, ABurstOfSignalsCostsOnePostAndASignalDuringTheRunPostsAgain) {
    ManualClock clock;
    SimMainQueue queue(clock);
    int runs = 0;
    std::optional<Wake> wake;
    wake.emplace(queue, [&] {
        ++runs;
        if (runs == 1) wake->signal();  // pushed while the run takes what there is
    });
    for (int i = 0; i < 100; ++i) wake->signal();
    EXPECT_TRUE(wake->isPending());
    EXPECT_EQ(queue.pendingCount(), 1u);
    EXPECT_EQ(queue.runPending(), 2u);
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(wake->isPending());
    wake->signal();
    queue.runPending();
    EXPECT_EQ(runs, 3);
}

TEST(Wake, ARunStillPendingWhenTheWakeGoesDoesNothing) {
    ManualClock clock;
    int runs = 0;
    {
        SimMainQueue queue(clock);
        {
            Wake wake(queue, [&] { ++runs; });
            wake.signal();
        }
        queue.runPending();
        EXPECT_EQ(runs, 0);
        // A queue that drops the pending run frees what it held (the leak check sees it).
        Wake dropped(queue, [&] { ++runs; });
        dropped.signal();
    }
    EXPECT_EQ(runs, 0);
}


TEST(Wake, SignalsAndRunsAllocateNothing) {
    testsupport::SlotMainQueue queue;  // posts land in preallocated slots
    int runs = 0;
    Wake wake(queue, [&] { ++runs; });
    testsupport::AllocationScope allocations;
    for (int i = 0; i < 1000; ++i) {
        wake.signal();
        wake.signal();
        queue.run();
    }
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_EQ(runs, 1000);
}

}  // namespace
}  // namespace jh
