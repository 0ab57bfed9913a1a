#pragma once
// Wakes the main thread to run one fixed piece of work, typically the drain of a
// `HandOffRing`. Made once; each `signal` afterwards allocates nothing: at most one run
// is pending at a time, so a burst of signals costs one post, and the posted task
// holds one plain pointer, which std::function stores without allocating (a
// `Lifetime` guard, holding a weak_ptr, would allocate per post).
//
// A signal after the run has begun posts another run, so nothing pushed before a
// signal is missed, provided the run takes all there is and the producer's push and
// the run's take share a lock (a `HandOffRing` and its `drain` do).

#include <atomic>
#include <functional>
#include <memory>

#include "platform/MainQueue.h"

namespace jh {

class Wake {
public:
    // `queue` must outlive the wake; `run` runs on the queue's thread.
    Wake(MainQueue& queue, std::function<void()> run);
    // On the queue's thread, once no producer signals any more: a run still pending
    // then does nothing.
    ~Wake();

    Wake(const Wake&) = delete;
    Wake& operator=(const Wake&) = delete;

    // Any thread.
    void signal();
    // Whether a run was asked for and has not started yet.
    bool isPending() const;

private:
    struct State;
    MainQueue& queue_;
    std::shared_ptr<State> state_;
};

}  // namespace jh
