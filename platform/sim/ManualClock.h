#pragma once

#include "platform/Clock.h"

#include <atomic>

namespace jh {

// A clock that moves only when told to. Wall time follows uptime from a fixed
// epoch offset unless a test moves it on its own (to show that only uptime is compared).
// Any thread may read it (simulated queues stamp posts from other threads with it).
class ManualClock : public Clock {
public:
    explicit ManualClock(double uptime = 1000.0, double wallOffset = 1'750'000'000.0)
        : uptime_(uptime), wallOffset_(wallOffset) {}

    double uptime() const override { return uptime_.load(std::memory_order_relaxed); }
    double wallTime() const override { return uptime() + wallOffset_.load(std::memory_order_relaxed); }

    // The test's thread.
    void advance(double seconds) { setUptime(uptime() + seconds); }
    void setUptime(double seconds) { uptime_.store(seconds, std::memory_order_relaxed); }
    void shiftWallTime(double seconds) { wallOffset_.store(wallOffset_.load() + seconds, std::memory_order_relaxed); }

private:
    std::atomic<double> uptime_;
    std::atomic<double> wallOffset_;
};

}  // namespace jh
