#pragma once
// A main queue for tests with real threads: posts and timers from any thread, run on
// the test's own thread when it pumps, on real (steady) time.

#include "platform/MainQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace jh::testsupport {

class PumpedMainQueue final : public MainQueue {
public:
    void post(Task task) override { schedule(0, 0, std::move(task)); }
    TimerHandle after(double seconds, Task task) override { return schedule(seconds, 0, std::move(task)); }
    TimerHandle every(double interval, Task task) override { return schedule(interval, interval, std::move(task)); }
    bool isMainThread() const override { return std::this_thread::get_id() == owner_; }

    // Runs what fell due, on the calling thread.
    void runReady() {
        while (true) {
            Item item;
            {
                std::lock_guard lock(mutex_);
                const auto now = Clock::now();
                auto best = items_.end();
                for (auto it = items_.begin(); it != items_.end(); ++it)
                    if (it->due <= now && (best == items_.end() || it->due < best->due ||
                                           (it->due == best->due && it->order < best->order)))
                        best = it;
                if (best == items_.end()) return;
                item = std::move(*best);
                items_.erase(best);
                if (item.interval > 0 && !item.cancelled->load())
                    items_.push_back({item.due + toDuration(item.interval), item.interval, item.task, item.cancelled, order_++});
            }
            if (!item.cancelled->load()) item.task();
        }
    }

    // Pumps for `seconds`, in steps of a millisecond.
    void pumpFor(double seconds) {
        const auto end = Clock::now() + toDuration(seconds);
        do {
            runReady();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (Clock::now() < end);
        runReady();
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Item {
        Clock::time_point due;
        double interval = 0;
        Task task;
        std::shared_ptr<std::atomic<bool>> cancelled;
        std::uint64_t order = 0;
    };

    static Clock::duration toDuration(double seconds) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
    }

    TimerHandle schedule(double delay, double interval, Task task) {
        auto cancelled = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard lock(mutex_);
        items_.push_back({Clock::now() + toDuration(delay), interval, std::move(task), cancelled, order_++});
        return TimerHandle(cancelled);
    }

    std::mutex mutex_;
    std::vector<Item> items_;
    std::uint64_t order_ = 0;
    std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace jh::testsupport
