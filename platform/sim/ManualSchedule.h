#pragma once
// The timetable behind the simulated queues: a `TimerList` on a manual clock, run in
// deadline order and FIFO on equal deadlines, including items scheduled while running.
// A repeating item is re-armed after it ran, one interval after its deadline (or after
// now, when the clock jumped past it), so a jump never causes a burst of late runs.
//
// Like the queues it stands in for, it takes work from any thread; the work runs only
// when the test says so, on the test's thread, so runs stay deterministic.

#include "platform/MainQueue.h"
#include "platform/sim/ManualClock.h"
#include "support/TimerList.h"

#include <functional>
#include <mutex>

namespace jh {

class ManualSchedule {
public:
    using Task = std::function<void()>;
    // Runs one item's task; a queue wraps it to mark itself current, for instance.
    using Runner = std::function<void(Task&)>;

    explicit ManualSchedule(ManualClock& clock, Runner runner = {}) : clock_(clock), runner_(std::move(runner)) {}

    // Any thread. `interval` > 0 makes the item repeat.
    TimerHandle schedule(double deadline, double interval, Task task);
    // Any thread: work due now, which nobody cancels (and so costs no cancel flag).
    void post(Task task);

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
    using List = TimerList<double>;

    std::optional<double> nextDeadline(bool oneShotOnly);
    std::size_t runUntil(double limit, bool oneShotOnly);

    ManualClock& clock_;
    Runner runner_;
    mutable std::mutex mutex_;  // guards `list_`; tasks run without it
    List list_;
};

}  // namespace jh
