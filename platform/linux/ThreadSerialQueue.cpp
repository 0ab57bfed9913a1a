#include "platform/linux/ThreadSerialQueue.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>

namespace jh {

namespace {

// Converts seconds from the port into a steady-clock step; nonsense (negative, not a
// number, absurdly far) becomes "now" or a far but representable deadline.
std::chrono::nanoseconds toStep(double seconds) {
    if (!(seconds > 0)) return std::chrono::nanoseconds(0);
    const double capped = std::min(seconds, 1.0e9);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(capped));
}

constexpr std::chrono::nanoseconds minimumInterval(1000);

std::string threadName(const std::string& label) {
    const auto dot = label.rfind('.');
    std::string name = dot == std::string::npos ? label : label.substr(dot + 1);
    if (name.empty()) name = "serial-queue";
    return name.substr(0, 15);
}

}  // namespace

// The thread is the last member, so it starts only once everything it reads exists.
ThreadSerialQueue::ThreadSerialQueue(std::string label) : label_(std::move(label)), thread_([this] { run(); }) {}

ThreadSerialQueue::~ThreadSerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool ThreadSerialQueue::enqueue(TimePoint deadline, std::chrono::nanoseconds interval, Task task,
                                List::CancelFlag cancelled) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        list_.add(deadline, interval, std::move(task), std::move(cancelled));
    }
    wake_.notify_one();
    return true;
}

void ThreadSerialQueue::async(Task task) {
    enqueue(std::chrono::steady_clock::now(), std::chrono::nanoseconds(0), std::move(task), nullptr);
}

bool ThreadSerialQueue::sync(Task task) {
    if (isCurrent()) return false;
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    const bool queued = enqueue(std::chrono::steady_clock::now(), std::chrono::nanoseconds(0),
                                [task = std::move(task), done] {
                                    try {
                                        task();
                                        done->set_value();
                                    } catch (...) {
                                        done->set_exception(std::current_exception());
                                    }
                                },
                                nullptr);
    if (!queued) return false;
    finished.get();
    return true;
}

TimerHandle ThreadSerialQueue::after(double seconds, Task task) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    if (!enqueue(std::chrono::steady_clock::now() + toStep(seconds), std::chrono::nanoseconds(0), std::move(task),
                 cancelled))
        cancelled->store(true);
    return TimerHandle(cancelled);
}

TimerHandle ThreadSerialQueue::every(double firstDelay, double interval, Task task) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    const auto step = std::max(toStep(interval), minimumInterval);
    if (!enqueue(std::chrono::steady_clock::now() + toStep(firstDelay), step, std::move(task), cancelled))
        cancelled->store(true);
    return TimerHandle(cancelled);
}

bool ThreadSerialQueue::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

void ThreadSerialQueue::run() {
    pthread_setname_np(pthread_self(), threadName(label_).c_str());
    std::unique_lock lock(mutex_);
    while (true) {
        List::Entry entry;
        if (stopping_) {
            // On shutdown the work already handed over still runs; timers are dropped.
            if (!list_.popDue(TimePoint::max(), entry)) return;
            if (entry.cancelled) continue;
        } else if (!list_.popDue(std::chrono::steady_clock::now(), entry)) {
            if (const auto next = list_.nextDeadline()) wake_.wait_until(lock, *next);
            else wake_.wait(lock);
            continue;
        }

        lock.unlock();
        entry.task();
        if (!entry.repeats()) entry = {};  // what the task holds goes outside the lock
        lock.lock();

        // Keep the timer's own rhythm; after a stall, carry on from now instead of
        // firing a burst of late runs.
        if (!stopping_) list_.rearm(std::move(entry), std::chrono::steady_clock::now());
    }
}

}  // namespace jh
