#include "platform/qt/QtMainQueue.h"

#include "platform/Wake.h"
#include "testsupport/AllocationCounter.h"
#include "testsupport/QueueContract.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace jh::qt {
namespace {

// Time passes on the real clock: running is the Qt event loop turning, a stall is the
// main thread asleep.
struct QtRig {
    QtMainQueue& queue() { return queue_; }
    void runFor(double seconds) {
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
    }
    void stall(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
    void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    QtMainQueue queue_;
};

using QtQueues = ::testing::Types<testsupport::MainQueueUnderTest<QtRig>>;

TEST(QtMainQueue, WorkFromAnotherThreadRunsOnTheLoopsThread) {
    QtRig rig;
    std::thread::id ranOn;
    bool sawMainThread = false;
    std::thread poster([&] {
        EXPECT_FALSE(rig.queue().isMainThread());
        rig.queue().after(0.01, [&] {
            ranOn = std::this_thread::get_id();
            sawMainThread = rig.queue().isMainThread();
        });
    });
    poster.join();
    rig.runFor(0.1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(sawMainThread);
}

// A wake from another thread is one pass through the loop (the pass that sees the
// wake runs the work) and allocates nothing, the wake-up of every controller event.
TEST(QtMainQueue, AWakeFromAnotherThreadRunsInOnePassWithoutAllocating) {
    QtRig rig;
    std::atomic<int> runs{0};
    Wake wake(rig.queue(), [&] { runs.fetch_add(1); });
    std::atomic<int> requested{0};
    std::atomic<int> signalled{0};
    std::atomic<bool> quit{false};
    std::thread producer([&] {
        while (!quit.load()) {
            if (requested.load() == signalled.load()) {
                std::this_thread::yield();
                continue;
            }
            wake.signal();
            signalled.fetch_add(1);
        }
    });
    const auto wakeOnce = [&] {
        const int before = runs.load();
        requested.fetch_add(1);
        while (signalled.load() != requested.load()) std::this_thread::yield();
        // The signal is in: a single pass that does not wait must run it.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return runs.load() == before + 1;
    };
    wakeOnce();  // grows the queue's list once
    rig.settle();
    std::size_t allocations = 0;
    int onePass = 0;
    for (int i = 0; i < 50; ++i) {
        testsupport::AllocationScope scope;
        onePass += wakeOnce() ? 1 : 0;
        allocations += scope.count();
        rig.settle();  // a second pass, should the first not have run it
    }
    quit = true;
    producer.join();
    EXPECT_EQ(onePass, 50);
    EXPECT_EQ(allocations, 0u);
}

TEST(QtMainQueue, ADestroyedQueueRunsNothingItHeld) {
    int runs = 0;
    {
        QtRig rig;
        rig.queue().post([&] { ++runs; });
        std::thread([&] { rig.queue().post([&] { ++runs; }); }).join();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace jh::qt

namespace jh::testsupport {
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, QueueContract, jh::qt::QtQueues);
}  // namespace jh::testsupport
