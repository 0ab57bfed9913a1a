#pragma once
// What every main queue and serial queue promises, as one typed test suite. An
// implementation joins with a rig (owns the queue and whatever drives it) wrapped in
// `MainQueueUnderTest` or `SerialQueueUnderTest`, and one line:
//
//     INSTANTIATE_TYPED_TEST_SUITE_P(Sim, QueueContract, MainQueueUnderTest<SimMainRig>);
//
// A rig provides `queue()`, and three ways of letting time pass:
//   runFor(seconds)  time passes and what falls due runs;
//   stall(seconds)   time passes while nothing runs (the queue's thread is busy);
//   settle()         everything due now has run, seen from the test's thread.
// Simulated rigs move a manual clock; real ones sleep, so the cases use steps of
// `kTick` and never depend on how late a real thread wakes.

#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "testsupport/TestTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace jh::testsupport {

template <typename Rig>
struct MainQueueUnderTest : Rig {
    void post(MainQueue::Task task) { this->queue().post(std::move(task)); }
    TimerHandle after(double seconds, MainQueue::Task task) { return this->queue().after(seconds, std::move(task)); }
    TimerHandle every(double interval, MainQueue::Task task) { return this->queue().every(interval, std::move(task)); }
};

template <typename Rig>
struct SerialQueueUnderTest : Rig {
    void post(SerialQueue::Task task) { this->queue().async(std::move(task)); }
    TimerHandle after(double seconds, SerialQueue::Task task) { return this->queue().after(seconds, std::move(task)); }
    TimerHandle every(double interval, SerialQueue::Task task) {
        return this->queue().every(interval, interval, std::move(task));
    }
};

// What the work recorded; tasks may run on another thread than the test's.
class RunLog {
public:
    void add(int value) {
        std::lock_guard lock(mutex_);
        values_.push_back(value);
    }
    std::vector<int> values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }
    std::size_t count(int value) const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count(values_.begin(), values_.end(), value));
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return values_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> values_;
};

template <typename QueueUnderTest>
class QueueContract : public ::testing::Test {
protected:
    static constexpr double kTick = 0.05;

    // Settles until `done()` holds; a real queue's thread gets the event guard.
    template <typename Done>
    bool settleUntil(Done&& done) {
        return test::waitUntil(
            [&] {
                rig.settle();
                return done();
            },
            test::eventGuard, std::chrono::milliseconds(1));
    }

    QueueUnderTest rig;
    RunLog log;
};

TYPED_TEST_SUITE_P(QueueContract);

TYPED_TEST_P(QueueContract, RunsPostsInTheOrderTheyCame) {
    auto& rig = this->rig;
    auto& log = this->log;
    for (int i = 0; i < 50; ++i)
        rig.post([&rig, &log, i] {
            log.add(i);
            if (i == 10) rig.post([&log] { log.add(100); });  // behind what is already queued
        });
    ASSERT_TRUE(this->settleUntil([&] { return log.size() == 51; }));
    const auto values = log.values();
    std::vector<int> posted;
    for (int v : values)
        if (v < 100) posted.push_back(v);
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[i] = i;
    EXPECT_EQ(posted, expected);
    EXPECT_GT(std::find(values.begin(), values.end(), 100) - values.begin(), 10);
}

TYPED_TEST_P(QueueContract, RunsTimersByDeadlineAndEqualDeadlinesFirstInFirstOut) {
    auto& rig = this->rig;
    auto& log = this->log;
    const double tick = this->kTick;
    rig.after(3 * tick, [&log] { log.add(9); });
    for (int i = 1; i <= 3; ++i) rig.after(tick, [&log, i] { log.add(i); });
    rig.after(-1, [&log] { log.add(0); });  // a delay below zero means now
    rig.runFor(4 * tick);
    ASSERT_TRUE(this->settleUntil([&] { return log.size() == 5; }));
    EXPECT_EQ(log.values(), (std::vector<int>{0, 1, 2, 3, 9}));
}

TYPED_TEST_P(QueueContract, ACancelledTimerRunsNoMoreBeforeOrDuringItsRuns) {
    auto& rig = this->rig;
    auto& log = this->log;
    const double tick = this->kTick;
    rig.after(tick, [&log] { log.add(-1); }).cancel();
    rig.every(tick, [&log] { log.add(-2); }).cancel();
    // A timer that cancels itself on its third run, and one cancelled by the work that
    // runs just before it.
    auto selfCancelling = std::make_shared<TimerHandle>();
    *selfCancelling = rig.every(tick, [&log, selfCancelling] {
        log.add(1);
        if (log.count(1) == 3) selfCancelling->cancel();
    });
    auto victim = std::make_shared<TimerHandle>();
    rig.after(2 * tick, [victim] { victim->cancel(); });
    *victim = rig.after(2 * tick, [&log] { log.add(-3); });

    ASSERT_TRUE(this->settleUntil([&] {
        rig.runFor(tick);
        return log.count(1) == 3;
    }));
    rig.runFor(4 * tick);
    rig.settle();
    EXPECT_EQ(log.values(), (std::vector<int>{1, 1, 1}));
}

TYPED_TEST_P(QueueContract, ARepeatingTimerRunsOnceAfterAStallInsteadOfCatchingUp) {
    auto& rig = this->rig;
    auto& log = this->log;
    const double tick = this->kTick;
    rig.every(2 * tick, [&log] { log.add(1); });
    rig.stall(10 * tick);  // five runs missed
    rig.settle();
    EXPECT_EQ(log.size(), 1u);
    // And it keeps its rhythm from then on.
    ASSERT_TRUE(this->settleUntil([&] {
        rig.runFor(tick);
        return log.size() >= 2;
    }));
}

TYPED_TEST_P(QueueContract, TakesWorkFromOtherThreadsWhileItRuns) {
    auto& rig = this->rig;
    auto& log = this->log;
    constexpr int kThreads = 4, kEach = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&rig, &log, t] {
            for (int i = 0; i < kEach; ++i) rig.post([&log, t, i] { log.add(t * 1000 + i); });
            rig.after(0, [&log, t] { log.add(t * 1000 + kEach); });
        });
    const bool all = this->settleUntil([&] { return log.size() == kThreads * (kEach + 1); });
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(all);
    std::vector<int> next(kThreads, 0);
    for (int v : log.values()) EXPECT_EQ(v % 1000, next[v / 1000]++) << "thread " << v / 1000;
}

REGISTER_TYPED_TEST_SUITE_P(QueueContract, RunsPostsInTheOrderTheyCame,
                            RunsTimersByDeadlineAndEqualDeadlinesFirstInFirstOut,
                            ACancelledTimerRunsNoMoreBeforeOrDuringItsRuns,
                            ARepeatingTimerRunsOnceAfterAStallInsteadOfCatchingUp,
                            TakesWorkFromOtherThreadsWhileItRuns);

}  // namespace jh::testsupport
