#pragma once
// A serial queue on its own thread, with deadline timers on the steady clock.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/SerialQueue.h"

namespace jh {

class ThreadSerialQueue final : public SerialQueue {
public:
    // `label` names the thread after its last dot-separated part, which is what fits in
    // the kernel's 15-character thread name ("com.example.app.decode" → "decode").
    explicit ThreadSerialQueue(std::string label);
    // Runs the work already handed over (timers are dropped), then joins the thread.
    // Must not be called from the queue's own work.
    ~ThreadSerialQueue() override;

    ThreadSerialQueue(const ThreadSerialQueue&) = delete;
    ThreadSerialQueue& operator=(const ThreadSerialQueue&) = delete;

    void async(Task task) override;
    [[nodiscard]] bool sync(Task task) override;
    TimerHandle after(double seconds, Task task) override;
    TimerHandle every(double firstDelay, double interval, Task task) override;
    bool isCurrent() const override;

    const std::string& label() const { return label_; }

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Item {
        TimePoint deadline;
        std::uint64_t order;
        std::chrono::nanoseconds interval;  // > 0 for repeating timers
        bool timer;
        Task task;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    struct Later {
        bool operator()(const Item& a, const Item& b) const {
            return a.deadline != b.deadline ? a.deadline > b.deadline : a.order > b.order;
        }
    };

    bool enqueue(TimePoint deadline, std::chrono::nanoseconds interval, bool timer, Task task,
                 std::shared_ptr<std::atomic<bool>> cancelled);
    void run();

    std::string label_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Item> heap_;  // min-heap on (deadline, order)
    std::uint64_t nextOrder_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace jh
