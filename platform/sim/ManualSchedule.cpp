#include "platform/sim/ManualSchedule.h"

#include <algorithm>

namespace jh {

TimerHandle ManualSchedule::schedule(double deadline, double interval, Task task) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    items_.push_back(Item{deadline, nextOrder_++, interval, std::move(task), cancelled});
    return TimerHandle(cancelled);
}

bool ManualSchedule::popDue(double now, Item& out) {
    std::erase_if(items_, [](const Item& item) { return item.cancelled->load(); });
    auto best = items_.end();
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->deadline > now) continue;
        if (best == items_.end() || it->deadline < best->deadline ||
            (it->deadline == best->deadline && it->order < best->order))
            best = it;
    }
    if (best == items_.end()) return false;
    out = std::move(*best);
    items_.erase(best);
    return true;
}

std::size_t ManualSchedule::runPending() {
    std::size_t ran = 0;
    Item item;
    while (popDue(clock_.uptime(), item)) {
        if (runner_) runner_(item.task);
        else item.task();
        ++ran;
        if (item.interval > 0 && !item.cancelled->load()) {
            const double now = clock_.uptime();
            double next = item.deadline + item.interval;
            if (next <= now) next = now + item.interval;
            items_.push_back(Item{next, nextOrder_++, item.interval, std::move(item.task), item.cancelled});
        }
    }
    return ran;
}

double ManualSchedule::nextDeadline(bool oneShotOnly) {
    std::erase_if(items_, [](const Item& item) { return item.cancelled->load(); });
    double next = std::numeric_limits<double>::infinity();
    for (const auto& item : items_)
        if (!oneShotOnly || item.interval <= 0) next = std::min(next, item.deadline);
    return next;
}

std::size_t ManualSchedule::runUntil(double limit, bool oneShotOnly) {
    std::size_t ran = runPending();
    while (true) {
        const double next = nextDeadline(oneShotOnly);
        if (next > limit) break;
        if (next > clock_.uptime()) clock_.setUptime(next);
        ran += runPending();
    }
    return ran;
}

std::size_t ManualSchedule::advance(double seconds) {
    const double target = clock_.uptime() + std::max(0.0, seconds);
    const std::size_t ran = runUntil(target, false);
    clock_.setUptime(target);
    return ran;
}

std::size_t ManualSchedule::runUntilIdle(double horizon) { return runUntil(clock_.uptime() + horizon, true); }

std::size_t ManualSchedule::pendingCount() const {
    return static_cast<std::size_t>(
        std::count_if(items_.begin(), items_.end(), [](const Item& item) { return !item.cancelled->load(); }));
}

}  // namespace jh
