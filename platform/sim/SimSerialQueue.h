#pragma once
// A deterministic serial queue on a manual clock. Nothing runs until the test calls
// `runPending()` or `advance(dt)` (or a `sync` drains what is due first, as a real queue
// would); work that falls due runs in deadline order, FIFO on equal deadlines. While a
// task runs the queue counts as current, so a nested `sync` is refused as on a real queue.

#include "platform/SerialQueue.h"
#include "platform/sim/ManualSchedule.h"

namespace jh {

class SimSerialQueue final : public SerialQueue {
public:
    explicit SimSerialQueue(ManualClock& clock);

    void async(Task task) override;
    // Runs what is due now, then `task`, before returning.
    [[nodiscard]] bool sync(Task task) override;
    TimerHandle after(double seconds, Task task) override;
    TimerHandle every(double firstDelay, double interval, Task task) override;
    bool isCurrent() const override { return depth_ > 0; }

    // Runs everything due now, including work queued by what runs.
    std::size_t runPending() { return schedule_.runPending(); }
    // Moves the clock forward by `seconds`, running each item at its own deadline.
    std::size_t advance(double seconds) { return schedule_.advance(seconds); }

    // Items not yet run or cancelled (a repeating timer counts once).
    std::size_t pendingCount() const { return schedule_.pendingCount(); }
    // Refused `sync` calls so far.
    std::size_t refusedSyncCount() const { return refusedSyncs_; }
    ManualClock& clock() { return schedule_.clock(); }

private:
    ManualSchedule schedule_;
    int depth_ = 0;
    std::size_t refusedSyncs_ = 0;
};

}  // namespace jh
