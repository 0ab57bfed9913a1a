#include "platform/sim/SimMainQueue.h"

#include <algorithm>
#include <limits>

namespace jh {

void SimMainQueue::post(Task task) { schedule(clock_.uptime(), 0, std::move(task)); }

TimerHandle SimMainQueue::after(double seconds, Task task) {
    return schedule(clock_.uptime() + std::max(0.0, seconds), 0, std::move(task));
}

TimerHandle SimMainQueue::every(double interval, Task task) {
    const double step = interval > 0 ? interval : 1e-6;
    return schedule(clock_.uptime() + step, step, std::move(task));
}

TimerHandle SimMainQueue::schedule(double deadline, double interval, Task task) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    items_.push_back(Item{deadline, nextOrder_++, interval, std::move(task), cancelled});
    return TimerHandle(cancelled);
}

bool SimMainQueue::popDue(double now, Item& out) {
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

std::size_t SimMainQueue::runPending() {
    std::size_t ran = 0;
    Item item;
    while (popDue(clock_.uptime(), item)) {
        if (item.interval > 0) {
            // Re-arm before running so the task may cancel itself.
            items_.push_back(Item{item.deadline + item.interval, nextOrder_++, item.interval, item.task, item.cancelled});
        }
        item.task();
        ++ran;
    }
    return ran;
}

std::size_t SimMainQueue::advance(double seconds) {
    const double target = clock_.uptime() + std::max(0.0, seconds);
    std::size_t ran = runPending();
    while (true) {
        std::erase_if(items_, [](const Item& item) { return item.cancelled->load(); });
        double nextDeadline = std::numeric_limits<double>::infinity();
        for (const auto& item : items_) nextDeadline = std::min(nextDeadline, item.deadline);
        if (nextDeadline > target) break;
        if (nextDeadline > clock_.uptime()) clock_.setUptime(nextDeadline);
        ran += runPending();
    }
    clock_.setUptime(target);
    return ran;
}

std::size_t SimMainQueue::runUntilIdle(double horizon) {
    std::size_t ran = runPending();
    const double limit = clock_.uptime() + horizon;
    while (true) {
        std::erase_if(items_, [](const Item& item) { return item.cancelled->load(); });
        double nextDeadline = std::numeric_limits<double>::infinity();
        for (const auto& item : items_)
            if (item.interval <= 0) nextDeadline = std::min(nextDeadline, item.deadline);
        if (nextDeadline > limit) break;
        if (nextDeadline > clock_.uptime()) clock_.setUptime(nextDeadline);
        ran += runPending();
    }
    return ran;
}

std::size_t SimMainQueue::pendingCount() const {
    return static_cast<std::size_t>(std::count_if(items_.begin(), items_.end(), [](const Item& item) { return !item.cancelled->load(); }));
}

}  // namespace jh
