#pragma once

#include "platform/Clock.h"

namespace jh {

// A clock that moves only when told to. Wall time follows uptime from a fixed
// epoch offset unless a test moves it on its own (to show that only uptime is compared).
class ManualClock : public Clock {
public:
    explicit ManualClock(double uptime = 1000.0, double wallOffset = 1'750'000'000.0)
        : uptime_(uptime), wallOffset_(wallOffset) {}

    double uptime() const override { return uptime_; }
    double wallTime() const override { return uptime_ + wallOffset_; }

    void advance(double seconds) { uptime_ += seconds; }
    void setUptime(double seconds) { uptime_ = seconds; }
    void shiftWallTime(double seconds) { wallOffset_ += seconds; }

private:
    double uptime_;
    double wallOffset_;
};

}  // namespace jh
