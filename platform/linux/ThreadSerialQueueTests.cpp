/*
 * Runs the thread-backed queue against real threads and real time: order of work, refused nested
 * syncs, exceptions, timers and destruction. The closures write to locals of the test by
 * reference, so a test first waits, through a sync, a future or the queue's destructor, and reads
 * the results after that. Short sleeps give unwanted timer runs a chance to show up. At the end a
 * small rig plugs the same queue into a shared typed suite of contract tests.
 */
#include "platform/linux/ThreadSerialQueue.h"

#include "testsupport/QueueContract.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <vector>

namespace jh {
namespace {

TEST(ThreadSerialQueue, RunsWorkInOrderOnItsOwnThread) {
    ThreadSerialQueue queue("com.example.test-queue");
    std::vector<int> order;
    // Starts true and is only ever set to false, so a single task on the wrong thread out of the
    // hundred stays visible.
    std::atomic<bool> onQueue{true};
    for (int i = 0; i < 100; ++i)
        queue.async([&, i] {
            if (!queue.isCurrent()) onQueue = false;
            order.push_back(i);
        });
    std::thread::id worker;
    // The vector and the thread id are plain variables; they can be read here without a lock
    // because this sync has finished on the queue's thread first.
    ASSERT_TRUE(queue.sync([&] { worker = std::this_thread::get_id(); }));
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_TRUE(onQueue);
    ASSERT_EQ(order.size(), 100u);  // sync waited for all earlier work
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(ThreadSerialQueue, SyncFromItsOwnWorkIsRefusedInsteadOfDeadlocking) {
    ThreadSerialQueue queue("test");
    std::promise<bool> nested;
    // The inner result is known only on the queue's thread, so a promise carries it back, and the
    // wait below has a time limit.
    queue.async([&] { nested.set_value(queue.sync([] { ADD_FAILURE() << "nested sync ran"; })); });
    auto answer = nested.get_future();
    ASSERT_EQ(answer.wait_for(test::scaled(test::eventGuard)), std::future_status::ready);
    EXPECT_FALSE(answer.get());

    // Starts true so that the false checked below can only come from the refused inner call; the
    // outer sync still reports success.
    bool inner = true;
    EXPECT_TRUE(queue.sync([&] { inner = queue.sync([] {}); }));
    EXPECT_FALSE(inner);
}

TEST(ThreadSerialQueue, SyncHandsAnExceptionToTheCaller) {
    ThreadSerialQueue queue("test");
    EXPECT_THROW((void)queue.sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
    bool ran = false;
    EXPECT_TRUE(queue.sync([&] { ran = true; }));  // the queue carries on
    EXPECT_TRUE(ran);
}

TEST(ThreadSerialQueue, RepeatingTimerStopsWhenCancelledFromItsOwnWork) {
    ThreadSerialQueue queue("test");
    std::atomic<int> runs{0};
    std::promise<void> third;
    TimerHandle timer;
    // The timer is made on the queue's own thread. With a delay of 0 the first run could otherwise
    // read the handle while the test thread was still assigning it.
    ASSERT_TRUE(queue.sync([&] {
        timer = queue.every(0, 0.001, [&] {
            // Equal to 3 only once: a stray fourth run would raise the count to 4 without setting
            // the promise a second time, which would throw.
            if (++runs == 3) {
                timer.cancel();
                third.set_value();
            }
        });
    }));
    ASSERT_EQ(third.get_future().wait_for(test::scaled(test::eventGuard)), std::future_status::ready);
    // Give a stray fourth run every chance to happen.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Waits for a run that is still under way before the count is read.
    ASSERT_TRUE(queue.sync([] {}));
    EXPECT_EQ(runs.load(), 3);
}

TEST(ThreadSerialQueue, OneShotTimerRunsOnceAndACancelledOneNever) {
    ThreadSerialQueue queue("test");
    std::promise<void> fired;
    std::atomic<int> runs{0};
    std::atomic<bool> cancelledRan{false};
    // Due at 5 ms, before the 10 ms timer below, so by the time that one fires a cancellation that
    // had not worked would have shown.
    auto cancelled = queue.after(0.005, [&] { cancelledRan = true; });
    cancelled.cancel();
    queue.after(0.01, [&] {
        ++runs;
        fired.set_value();
    });
    ASSERT_EQ(fired.get_future().wait_for(test::scaled(test::eventGuard)), std::future_status::ready);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(cancelledRan);
}

TEST(ThreadSerialQueue, WorkHandedOverWhileWaitingForATimerRunsAtOnce) {
    ThreadSerialQueue queue("test");
    std::atomic<bool> timerRan{false};
    auto far = queue.after(3600, [&] { timerRan = true; });
    // Let the queue settle into waiting for the timer, then hand it more work than its
    // storage held, so the storage moves under the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::atomic<int> done{0};
    std::promise<void> last;
    for (int i = 0; i < 64; ++i)
        queue.async([&, i] {
            ++done;
            // Work runs in order, so when number 63 runs the other 63 have already counted
            // themselves and the total is 64.
            if (i == 63) last.set_value();
        });
    ASSERT_EQ(last.get_future().wait_for(test::scaled(test::eventGuard)), std::future_status::ready);
    EXPECT_EQ(done.load(), 64);
    EXPECT_FALSE(timerRan);
    far.cancel();
}

TEST(ThreadSerialQueue, DestructionRunsHandedOverWorkAndDropsTimers) {
    std::atomic<int> done{0};
    std::atomic<bool> timerRan{false};
    {
        ThreadSerialQueue queue("test");
        // Keeps the queue busy for 20 ms, so the fifty tasks are most likely still waiting when
        // the closing brace starts the destructor.
        queue.async([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
        for (int i = 0; i < 50; ++i) queue.async([&] { ++done; });
        queue.after(3600, [&] { timerRan = true; });  // must not hold up the destructor
        queue.every(3600, 3600, [&] { timerRan = true; });
    }
    EXPECT_EQ(done.load(), 50);
    EXPECT_FALSE(timerRan);
}

}  // namespace
}  // namespace jh

namespace jh {
namespace {

// Real time: the queue's own thread runs the work while the test sleeps; a stall is a
// task that keeps that thread busy.
struct ThreadRig {
    ThreadSerialQueue& queue() { return queue_; }
    void runFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
    // The test sleeps as long as the task does, but the task may start a little later and still be
    // running on return; settle() waits for it.
    void stall(double seconds) {
        queue_.async([seconds] { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); });
        runFor(seconds);
    }
    void settle() { ASSERT_TRUE(queue_.sync([] {})); }

    ThreadSerialQueue queue_{"com.example.contract"};
};

}  // namespace

namespace testsupport {
INSTANTIATE_TYPED_TEST_SUITE_P(Thread, QueueContract, SerialQueueUnderTest<ThreadRig>);
}  // namespace testsupport

}  // namespace jh
