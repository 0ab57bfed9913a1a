#pragma once
// A main queue for tests with real threads: posts and timers from any thread, run on
// the test's own thread when it pumps, on real (steady) time, on the shared timer list.

#include "platform/MainQueue.h"
#include "support/TimerList.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace jh::testsupport {

class PumpedMainQueue final : public MainQueue {
public:
    void post(Task task) override { schedule(0, 0, std::move(task), nullptr); }
    TimerHandle after(double seconds, Task task) override { return timer(seconds, 0, std::move(task)); }
    TimerHandle every(double interval, Task task) override { return timer(interval, interval, std::move(task)); }
    bool isMainThread() const override { return std::this_thread::get_id() == owner_; }

    // Runs what fell due, on the calling (main) thread.
    void runReady() {
        while (true) {
            List::Entry entry;
            {
                std::lock_guard lock(mutex_);
                if (!list_.popDue(Clock::now(), entry)) return;
            }
            entry.task();
            std::lock_guard lock(mutex_);
            list_.rearm(std::move(entry), Clock::now());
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
    using List = TimerList<Clock::time_point>;

    static Clock::duration toDuration(double seconds) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
    }

    TimerHandle timer(double delay, double interval, Task task) {
        auto cancelled = std::make_shared<std::atomic<bool>>(false);
        schedule(delay, interval, std::move(task), cancelled);
        return TimerHandle(cancelled);
    }
    void schedule(double delay, double interval, Task task, List::CancelFlag cancelled) {
        std::lock_guard lock(mutex_);
        list_.add(Clock::now() + toDuration(delay), toDuration(interval), std::move(task), std::move(cancelled));
    }

    std::thread::id owner_ = std::this_thread::get_id();
    std::mutex mutex_;
    List list_;
};

}  // namespace jh::testsupport
