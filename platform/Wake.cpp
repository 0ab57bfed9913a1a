#include "platform/Wake.h"

namespace jh {

struct Wake::State {
    explicit State(std::function<void()> work) : run(std::move(work)) {}
    std::function<void()> run;
    std::atomic<bool> pending{false};
    bool alive = true;  // the queue's thread only

    void fire() {
        // Cleared before the work runs: a signal from now on posts again. The exchange
        // pairs with the signal's, so the work sees what was pushed before it.
        pending.exchange(false, std::memory_order_acq_rel);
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
    if (state_->pending.exchange(true, std::memory_order_acq_rel)) return;
    queue_.post([state = state_.get()] { state->fire(); });
}

bool Wake::isPending() const { return state_->pending.load(std::memory_order_acquire); }

}  // namespace jh
