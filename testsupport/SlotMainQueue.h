#pragma once
// A main queue whose posts land in preallocated slots, for tests and benchmarks that
// count what a hand-off itself costs rather than a particular event loop's
// bookkeeping. Single-threaded; its timers never fall due.

#include "platform/MainQueue.h"

#include <vector>

namespace jh::testsupport {

class SlotMainQueue : public MainQueue {
public:
    SlotMainQueue() {
        posted_.reserve(64);
        running_.reserve(64);
    }
    void post(Task task) override { posted_.push_back(std::move(task)); }
    TimerHandle after(double, Task) override { return {}; }
    TimerHandle every(double, Task) override { return {}; }
    bool isMainThread() const override { return true; }

    // Runs what was posted, including what that posts.
    void run() {
        while (!posted_.empty()) {
            running_.swap(posted_);
            for (auto& task : running_) task();
            running_.clear();
        }
    }

private:
    std::vector<Task> posted_;
    std::vector<Task> running_;
};

}  // namespace jh::testsupport
