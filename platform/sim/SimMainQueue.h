#pragma once
// A deterministic main queue on a manual clock. Nothing runs until the test calls
// `runPending()` or `advance(dt)`; work that falls due runs in deadline order, FIFO
// on equal deadlines, including work scheduled while advancing.

#include "platform/MainQueue.h"
#include "platform/sim/ManualClock.h"

#include <cstdint>
#include <vector>

namespace jh {

class SimMainQueue : public MainQueue {
public:
    explicit SimMainQueue(ManualClock& clock) : clock_(clock) {}

    void post(Task task) override;
    TimerHandle after(double seconds, Task task) override;
    TimerHandle every(double interval, Task task) override;
    bool isMainThread() const override { return true; }

    // Runs everything due now (posted work and timers whose deadline has passed).
    std::size_t runPending();
    // Moves the clock forward by `seconds`, running each item at its own deadline.
    std::size_t advance(double seconds);
    // Advances to the next deadline at most `limit` times; for draining chains of timers.
    std::size_t runUntilIdle(double horizon = 3600.0);

    // Scheduled items not yet run or cancelled.
    std::size_t pendingCount() const;
    ManualClock& clock() { return clock_; }

private:
    struct Item {
        double deadline;
        std::uint64_t order;
        double interval;  // > 0 for repeating timers
        Task task;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    TimerHandle schedule(double deadline, double interval, Task task);
    bool popDue(double now, Item& out);

    ManualClock& clock_;
    std::vector<Item> items_;
    std::uint64_t nextOrder_ = 0;
};

}  // namespace jh
