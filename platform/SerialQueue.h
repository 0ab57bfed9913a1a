#pragma once
// A serial queue off the main thread: the HID output queue, the speaker encoder and the
// microphone decoder each own one. Work runs one item at a time in submission order; the
// queue itself is the lock of the state that only its work touches.

#include <functional>

#include "platform/MainQueue.h"  // TimerHandle

namespace jh {

class SerialQueue {
public:
    using Task = std::function<void()>;
    virtual ~SerialQueue() = default;

    // Runs `task` on the queue after what is already queued. Thread-safe. Work handed to
    // a queue that is shutting down is dropped.
    virtual void async(Task task) = 0;

    // Runs `task` on the queue and waits until it has run. Refused, returning false without
    // running `task`, when called from the queue's own work (waiting there would never end)
    // or when the queue is shutting down. An exception thrown by `task` reaches the caller.
    [[nodiscard]] virtual bool sync(Task task) = 0;

    // Runs `task` once on the queue, `seconds` from now (0 or less: as soon as possible).
    virtual TimerHandle after(double seconds, Task task) = 0;

    // Runs `task` on the queue first `firstDelay` seconds from now, then every `interval`
    // seconds until cancelled. A run that falls behind is not repeated to catch up.
    // Cancelling from the queue's own work guarantees no further run; from elsewhere a run
    // already under way finishes.
    virtual TimerHandle every(double firstDelay, double interval, Task task) = 0;

    // Whether the caller is running as work of this queue.
    virtual bool isCurrent() const = 0;
};

}  // namespace jh
