#pragma once
// The main thread's queue: everything that decides runs here. Work is posted to
// it from other threads; delayed and repeating work are timers on it. A thread that
// hands values over at a high rate signals a `Wake` (platform/Wake.h) rather than
// posting once per value.

#include <atomic>
#include <functional>
#include <memory>

namespace jh {

// Cancels a scheduled timer. Copies share the same timer; cancelling twice, or
// after the timer ran, is harmless. Dropping a handle does not cancel.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<std::atomic<bool>> cancelled) : cancelled_(std::move(cancelled)) {}

    void cancel() {
        if (cancelled_) cancelled_->store(true);
    }
    bool isCancelled() const { return !cancelled_ || cancelled_->load(); }
    bool isValid() const { return static_cast<bool>(cancelled_); }

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

class MainQueue {
public:
    using Task = std::function<void()>;
    virtual ~MainQueue() = default;

    // Runs `task` on the main thread soon, after what is already queued. Thread-safe.
    virtual void post(Task task) = 0;
    // Runs `task` once, `seconds` from now (0 or less: as soon as possible). Work due at
    // the same moment runs in the order it was scheduled.
    virtual TimerHandle after(double seconds, Task task) = 0;
    // Runs `task` every `interval` seconds until cancelled. A repeating timer that falls
    // behind (the thread stalled, the clock jumped) runs once and carries on one interval
    // from then: it never runs again to catch up on the runs it missed. Cancelling from
    // the main thread, even from the task itself, guarantees no further run.
    virtual TimerHandle every(double interval, Task task) = 0;
    virtual bool isMainThread() const = 0;
};

}  // namespace jh
