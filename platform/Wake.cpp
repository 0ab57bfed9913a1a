#include "platform/Wake.h"

namespace jh {

struct Wake::State {
    explicit State(std::function<void()> work) : run(std::move(work)) {}
    std::function<void()> run;
    std::atomic<bool> pending{false};
    bool alive = true;  // the queue's thread only

    void fire() {
        // Cleared before the work runs: a signal from now on posts again. What was
        // pushed before a signal that found a run pending is seen by this run, because
        // the push and the run's take go through one lock (the ring's).
        pending.store(false, std::memory_order_release);
        if (alive) run();
    }
};

Wake::Wake(MainQueue& queue, std::function<void()> run)
    : queue_(queue), state_(std::make_shared<State>(std::move(run))) {}

Wake::~Wake() {
    state_->alive = false;
    // A pending run points at the state: keep it until the queue is past that run
    // (posts run in order), or until the queue drops both.
    if (state_->pending.load(std::memory_order_acquire)) queue_.post([keep = state_] {});
}

void Wake::signal() {
    // Most signals of a burst find the run pending and stop at the load.
    if (state_->pending.load(std::memory_order_acquire)) return;
    if (state_->pending.exchange(true, std::memory_order_acq_rel)) return;
    queue_.post([state = state_.get()] { state->fire(); });
}

bool Wake::isPending() const { return state_->pending.load(std::memory_order_acquire); }

}  // namespace jh
