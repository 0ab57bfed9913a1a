#include "platform/qt/QtMainQueue.h"

#include "testsupport/QueueContract.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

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
