#pragma once
// A deterministic serial queue on a manual clock. Nothing runs until the test calls
// `runPending()` or `advance(dt)` (or a `sync` drains what is due first, as a real queue
// would); work that falls due runs in deadline order, FIFO on equal deadlines. While a
// task runs the queue counts as current, so a nested `sync` is refused as on a real queue.

#include <cstdint>
#include <vector>

#include "platform/SerialQueue.h"
#include "platform/sim/ManualClock.h"

namespace jh {

class SimSerialQueue final : public SerialQueue {
public:
    explicit SimSerialQueue(ManualClock& clock) : clock_(clock) {}

    void async(Task task) override;
    // Runs what is due now, then `task`, before returning.
    [[nodiscard]] bool sync(Task task) override;
    TimerHandle after(double seconds, Task task) override;
    TimerHandle every(double firstDelay, double interval, Task task) override;
    bool isCurrent() const override { return depth_ > 0; }

    // Runs everything due now, including work queued by what runs.
    std::size_t runPending();
    // Moves the clock forward by `seconds`, running each item at its own deadline.
    std::size_t advance(double seconds);

    // Items not yet run or cancelled (a repeating timer counts once).
    std::size_t pendingCount() const;
    // Refused `sync` calls so far.
    std::size_t refusedSyncCount() const { return refusedSyncs_; }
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
    void runItem(Item& item);

    ManualClock& clock_;
    std::vector<Item> items_;
    std::uint64_t nextOrder_ = 0;
    int depth_ = 0;
    std::size_t refusedSyncs_ = 0;
};

}  // namespace jh
