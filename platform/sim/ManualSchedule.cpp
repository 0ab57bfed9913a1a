/*
 * Queues tasks under a lock and runs them on the calling thread, one popped entry at a time.
 * `advance` and `runUntilIdle` share one loop that steps the clock to the next deadline and drains
 * what is due. Tasks run unlocked, so they may schedule more work.
 */
#include "platform/sim/ManualSchedule.h"

#include <algorithm>

namespace jh {

TimerHandle ManualSchedule::schedule(double deadline, double interval, Task task) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    list_.add(deadline, interval, std::move(task), cancelled);
    return TimerHandle(cancelled);
}

void ManualSchedule::post(Task task) {
    std::lock_guard lock(mutex_);
    list_.add(clock_.uptime(), 0, std::move(task));
}

std::size_t ManualSchedule::runPending() {
    std::size_t ran = 0;
    List::Entry entry;
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (!list_.popDue(clock_.uptime(), entry)) return ran;
        }
        if (runner_) runner_(entry.task);
        else entry.task();
        ++ran;
        if (entry.repeats()) {
            std::lock_guard lock(mutex_);
            list_.rearm(std::move(entry), clock_.uptime());
        }
    }
}

std::optional<double> ManualSchedule::nextDeadline(bool oneShotOnly) {
    std::lock_guard lock(mutex_);
    if (oneShotOnly) return list_.nextDeadlineOf([](const List::Entry& entry) { return !entry.repeats(); });
    return list_.nextDeadline();
}

std::size_t ManualSchedule::runUntil(double limit, bool oneShotOnly) {
    std::size_t ran = runPending();
    while (true) {
        const auto next = nextDeadline(oneShotOnly);
        if (!next || *next > limit) break;
        // An item scheduled meanwhile from another thread can have a past deadline, which must not
        // turn the clock back.
        if (*next > clock_.uptime()) clock_.setUptime(*next);
        ran += runPending();
    }
    return ran;
}

std::size_t ManualSchedule::advance(double seconds) {
    const double target = clock_.uptime() + std::max(0.0, seconds);
    const std::size_t ran = runUntil(target, false);
    // From 1000, `advance(5)` with one item due at 1002 runs it at 1002, then lands here on 1005.
    clock_.setUptime(target);
    return ran;
}

// Repeating items don't set the steps, yet those due at a step still run.
std::size_t ManualSchedule::runUntilIdle(double horizon) { return runUntil(clock_.uptime() + horizon, true); }

std::size_t ManualSchedule::pendingCount() const {
    std::lock_guard lock(mutex_);
    return list_.size();
}

}  // namespace jh
