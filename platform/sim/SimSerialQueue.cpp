#include "platform/sim/SimSerialQueue.h"

#include <algorithm>

namespace jh {

namespace {

constexpr double minimumInterval = 1e-6;

double nonNegative(double seconds) { return seconds > 0 ? seconds : 0.0; }

struct DepthGuard {
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    int& depth_;
};

}  // namespace

// While a task runs the queue counts as current, so a nested `sync` is refused.
SimSerialQueue::SimSerialQueue(ManualClock& clock)
    : schedule_(clock, [this](Task& task) {
          DepthGuard guard(depth_);
          task();
      }) {}

void SimSerialQueue::async(Task task) { schedule_.post(std::move(task)); }

bool SimSerialQueue::sync(Task task) {
    if (isCurrent()) {
        ++refusedSyncs_;
        return false;
    }
    // A real queue finishes what is already due before it takes the waiting task.
    runPending();
    DepthGuard guard(depth_);
    task();
    return true;
}

TimerHandle SimSerialQueue::after(double seconds, Task task) {
    return schedule_.schedule(clock().uptime() + nonNegative(seconds), 0, std::move(task));
}

TimerHandle SimSerialQueue::every(double firstDelay, double interval, Task task) {
    return schedule_.schedule(clock().uptime() + nonNegative(firstDelay), std::max(interval, minimumInterval), std::move(task));
}

}  // namespace jh
