#pragma once
// A deterministic main queue on a manual clock. Nothing runs until the test calls
// `runPending()` or `advance(dt)`; work that falls due runs in deadline order, FIFO
// on equal deadlines, including work scheduled while advancing.

#include "platform/MainQueue.h"
#include "platform/sim/ManualSchedule.h"

namespace jh {

class SimMainQueue : public MainQueue {
public:
    explicit SimMainQueue(ManualClock& clock) : schedule_(clock) {}

    void post(Task task) override;
    TimerHandle after(double seconds, Task task) override;
    TimerHandle every(double interval, Task task) override;
    bool isMainThread() const override { return true; }

    // Runs everything due now (posted work and timers whose deadline has passed).
    std::size_t runPending() { return schedule_.runPending(); }
    // Moves the clock forward by `seconds`, running each item at its own deadline.
    std::size_t advance(double seconds) { return schedule_.advance(seconds); }
    // Follows chains of one-shot timers until none is due within `horizon` seconds.
    std::size_t runUntilIdle(double horizon = 3600.0) { return schedule_.runUntilIdle(horizon); }

    // Scheduled items not yet run or cancelled.
    std::size_t pendingCount() const { return schedule_.pendingCount(); }
    ManualClock& clock() { return schedule_.clock(); }

private:
    ManualSchedule schedule_;
};

}  // namespace jh
