#include "platform/sim/SimSerialQueue.h"

#include <algorithm>
#include <limits>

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

void SimSerialQueue::async(Task task) { schedule(clock_.uptime(), 0, std::move(task)); }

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
    return schedule(clock_.uptime() + nonNegative(seconds), 0, std::move(task));
}

TimerHandle SimSerialQueue::every(double firstDelay, double interval, Task task) {
    return schedule(clock_.uptime() + nonNegative(firstDelay), std::max(interval, minimumInterval), std::move(task));
}

TimerHandle SimSerialQueue::schedule(double deadline, double interval, Task task) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    items_.push_back(Item{deadline, nextOrder_++, interval, std::move(task), cancelled});
    return TimerHandle(cancelled);
}

bool SimSerialQueue::popDue(double now, Item& out) {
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

void SimSerialQueue::runItem(Item& item) {
    {
        DepthGuard guard(depth_);
        item.task();
    }
    if (item.interval > 0 && !item.cancelled->load()) {
        // Same rhythm rule as the threaded queue: no burst of late runs after a jump.
        const double now = clock_.uptime();
        double next = item.deadline + item.interval;
        if (next <= now) next = now + item.interval;
        items_.push_back(Item{next, nextOrder_++, item.interval, std::move(item.task), item.cancelled});
    }
}

std::size_t SimSerialQueue::runPending() {
    std::size_t ran = 0;
    Item item;
    while (popDue(clock_.uptime(), item)) {
        runItem(item);
        ++ran;
    }
    return ran;
}

std::size_t SimSerialQueue::advance(double seconds) {
    const double target = clock_.uptime() + nonNegative(seconds);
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

std::size_t SimSerialQueue::pendingCount() const {
    return static_cast<std::size_t>(
        std::count_if(items_.begin(), items_.end(), [](const Item& item) { return !item.cancelled->load(); }));
}

}  // namespace jh
