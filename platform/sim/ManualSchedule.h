#pragma once
// The timetable behind the simulated queues: items with deadlines on a manual
// clock, run in deadline order and FIFO on equal deadlines, including items
// scheduled while running. A repeating item is re-armed after it ran, one interval
// after its deadline (or after now, when the clock jumped past it), so a jump never
// causes a burst of late runs.

#include "platform/MainQueue.h"
#include "platform/sim/ManualClock.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace jh {

class ManualSchedule {
public:
    using Task = std::function<void()>;
    // Runs one item's task; a queue wraps it to mark itself current, for instance.
    using Runner = std::function<void(Task&)>;

    explicit ManualSchedule(ManualClock& clock, Runner runner = {}) : clock_(clock), runner_(std::move(runner)) {}

    // `interval` > 0 makes the item repeat.
    TimerHandle schedule(double deadline, double interval, Task task);

    // Runs everything due now.
    std::size_t runPending();
    // Moves the clock forward by `seconds`, running each item at its own deadline.
    std::size_t advance(double seconds);
    // Runs one-shot items until none is due within `horizon` seconds.
    std::size_t runUntilIdle(double horizon);

    // Items not yet run or cancelled (a repeating timer counts once).
    std::size_t pendingCount() const;
    ManualClock& clock() { return clock_; }

private:
    struct Item {
        double deadline;
        std::uint64_t order;
        double interval;
        Task task;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    bool popDue(double now, Item& out);
    double nextDeadline(bool oneShotOnly);
    std::size_t runUntil(double limit, bool oneShotOnly);

    ManualClock& clock_;
    Runner runner_;
    std::vector<Item> items_;
    std::uint64_t nextOrder_ = 0;
};

}  // namespace jh
