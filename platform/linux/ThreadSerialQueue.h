#pragma once
// A serial queue on its own thread, with deadline timers on the steady clock.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/SerialQueue.h"
#include "support/TimerList.h"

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
    using List = TimerList<TimePoint, std::chrono::nanoseconds>;

    // Timers carry a cancel flag; work handed over (async, sync) has none.
    bool enqueue(TimePoint deadline, std::chrono::nanoseconds interval, Task task, List::CancelFlag cancelled);
    void run();

    std::string label_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    List list_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace jh
