#include "platform/qt/QtMainQueue.h"

#include <QMetaObject>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace jh::qt {

namespace {

std::chrono::steady_clock::duration toStep(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

QtMainQueue::QtMainQueue() : mainThread_(std::this_thread::get_id()) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { runDue(); });
    // Without an eventfd (out of descriptors) other threads fall back to a queued call.
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) return;
    wakeNotifier_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
    connect(wakeNotifier_.get(), &QSocketNotifier::activated, this, [this] { woken(); });
}

QtMainQueue::~QtMainQueue() {
    wakeNotifier_.reset();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void QtMainQueue::post(Task task) { add(std::chrono::steady_clock::now(), {}, std::move(task), {}); }

TimerHandle QtMainQueue::after(double seconds, Task task) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    add(std::chrono::steady_clock::now() + toStep(std::max(seconds, 0.0)), {}, std::move(task), cancelled);
    return TimerHandle(cancelled);
}

TimerHandle QtMainQueue::every(double interval, Task task) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // A repeat of zero or less would spin the loop; the shortest step is one tick.
    const Step step = std::max(toStep(interval), Step{1});
    add(std::chrono::steady_clock::now() + step, step, std::move(task), cancelled);
    return TimerHandle(cancelled);
}

void QtMainQueue::add(Time deadline, Step interval, Task task, TimerList<Time, Step>::CancelFlag cancelled) {
    {
        std::lock_guard lock(mutex_);
        list_.add(deadline, interval, std::move(task), std::move(cancelled));
    }
    if (isMainThread()) {
        arm();
    } else if (!wakePending_.exchange(true)) {
        if (wakeFd_ < 0) {
            QMetaObject::invokeMethod(this, [this] { woken(); }, Qt::QueuedConnection);
            return;
        }
        const std::uint64_t one = 1;
        // Only a full counter refuses, and a full counter is already readable.
        while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
}

void QtMainQueue::woken() {
    std::uint64_t count = 0;
    while (wakeFd_ >= 0 && ::read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
    // Cleared before the run: a post from now on wakes again, and one made before
    // is in the list the run reads under the lock.
    wakePending_.store(false);
    runDue();
}

void QtMainQueue::runDue() {
    // What falls due while this batch runs waits for the next pass, so the loop's
    // own events (input, painting, sockets) are never starved by a busy queue.
    const Time now = std::chrono::steady_clock::now();
    TimerList<Time, Step>::Entry entry;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (!list_.popDue(now, entry)) break;
        }
        entry.task();
        if (entry.repeats()) {
            std::lock_guard lock(mutex_);
            list_.rearm(std::move(entry), std::chrono::steady_clock::now());
        }
        entry = {};
    }
    arm();
}

void QtMainQueue::arm() {
    std::optional<Time> next;
    {
        std::lock_guard lock(mutex_);
        next = list_.nextDeadline();
    }
    if (!next) {
        timer_.stop();
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - std::chrono::steady_clock::now());
    const int ms = static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 24 * 3600 * 1000));
    // Re-arming an active timer to the same or a later moment would only delay it.
    if (timer_.isActive() && timer_.remainingTime() >= 0 && timer_.remainingTime() <= ms) return;
    timer_.start(ms);
}

}  // namespace jh::qt
