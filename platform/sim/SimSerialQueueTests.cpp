/*
 * Checks the simulated serial queue for what a test relies on: order of work, refusal of nested
 * syncs, timer deadlines and cancellation. Each case gets a fresh clock and queue, and tasks
 * append to a log that is compared after the clock or queue has been driven by hand.
 */
#include "platform/sim/SimSerialQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jh {
namespace {

class SimSerialQueueTest : public testing::Test {
protected:
    ManualClock clock;
    SimSerialQueue queue{clock};
    std::vector<std::string> log;
};

TEST_F(SimSerialQueueTest, AsyncWorkWaitsForTheTestAndRunsInOrderAsQueueWork) {
    EXPECT_FALSE(queue.isCurrent());
    queue.async([&] { log.push_back(queue.isCurrent() ? "a on queue" : "a elsewhere"); });
    queue.async([&] {
        log.push_back("b");
        queue.async([&] { log.push_back("c queued by b"); });
    });
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(queue.pendingCount(), 2u);
    // Three runs from two pending items: "b" queues "c" during the drain, and it is due at once,
    // so the same call runs it.
    EXPECT_EQ(queue.runPending(), 3u);
    EXPECT_EQ(log, (std::vector<std::string>{"a on queue", "b", "c queued by b"}));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(SimSerialQueueTest, SyncFinishesEarlierWorkFirstAndIsRefusedFromQueueWork) {
    queue.async([&] { log.push_back("earlier"); });
    EXPECT_TRUE(queue.sync([&] { log.push_back(queue.isCurrent() ? "sync on queue" : "sync elsewhere"); }));
    EXPECT_EQ(log, (std::vector<std::string>{"earlier", "sync on queue"}));

    // From the queue's own work a sync would wait for itself: refused, not run, counted.
    bool nested = true;
    // `nested` starts true, so the later check fails if this task never runs.
    queue.async([&] { nested = queue.sync([&] { log.push_back("nested"); }); });
    queue.runPending();
    EXPECT_FALSE(nested);
    EXPECT_EQ(queue.refusedSyncCount(), 1u);
    EXPECT_EQ(log.size(), 2u);

    // A refusal inside a sync, too.
    EXPECT_TRUE(queue.sync([&] { nested = queue.sync([] {}); }));
    EXPECT_FALSE(nested);
    EXPECT_EQ(queue.refusedSyncCount(), 2u);
}

TEST_F(SimSerialQueueTest, RepeatingTimerFiresAtOnceThenEveryIntervalUntilCancelledFromItsWork) {
    const double start = clock.uptime();
    std::vector<double> fired;
    TimerHandle timer;
    // The handle is declared before the assignment because the task captures it by reference to
    // cancel itself.
    timer = queue.every(0, 0.01, [&] {
        fired.push_back(clock.uptime() - start);
        if (fired.size() == 4) timer.cancel();
    });
    EXPECT_EQ(queue.runPending(), 1u);  // the first deadline is now
    // Runs fall at 0, 0.01, 0.02 and 0.03; the fourth cancels, so the last two advances find
    // nothing to run.
    for (int i = 0; i < 5; ++i) queue.advance(0.01);
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_NEAR(fired[1], 0.01, 1e-9);
    EXPECT_NEAR(fired[3], 0.03, 1e-9);
    EXPECT_TRUE(timer.isCancelled());
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(SimSerialQueueTest, ClockJumpGivesOneLateRunNotABurst) {
    int runs = 0;
    queue.every(0.01, 0.01, [&] { ++runs; });
    // The jump spans a hundred intervals of 0.01, yet only one run may follow.
    clock.advance(1.0);  // moved by someone else, as a shared clock may be
    queue.runPending();
    EXPECT_EQ(runs, 1);
    queue.advance(0.01);
    EXPECT_EQ(runs, 2);
}

TEST_F(SimSerialQueueTest, OneShotTimersRunAtTheirDeadlineInterleavedFIFOWithAsyncWork) {
    auto cancelled = queue.after(0.2, [&] { log.push_back("cancelled"); });
    queue.after(0.5, [&] { log.push_back("late"); });
    queue.after(0.1, [&] { log.push_back("t0.1"); queue.async([&] { log.push_back("async at 0.1"); }); });
    queue.after(0.1, [&] { log.push_back("t0.1 second"); });
    cancelled.cancel();
    queue.advance(0.3);
    // "async at 0.1" is posted while the first timer runs, so it lines up behind the second timer,
    // already waiting with the same deadline.
    EXPECT_EQ(log, (std::vector<std::string>{"t0.1", "t0.1 second", "async at 0.1"}));
    // The clock reaches 0.49, short of the 0.5 deadline; the next 0.01 gets there.
    queue.advance(0.19);
    EXPECT_EQ(log.size(), 3u);
    queue.advance(0.01);
    EXPECT_EQ(log.back(), "late");
}

}  // namespace
}  // namespace jh
