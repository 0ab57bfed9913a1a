#pragma once
// The main queue on the Qt event loop. One deadline list holds posts (entries due
// now) and timers; one single-shot precise QTimer is armed to its earliest deadline.
// Other threads add under the lock and wake the loop through one eventfd under a
// socket notifier: a burst of posts costs one write, the loop runs the due work in
// the pass that reads it, and nothing is allocated on the way. Make it on the thread
// that runs the loop, after the QCoreApplication.

#include "platform/MainQueue.h"
#include "support/TimerList.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace jh::qt {

class QtMainQueue final : public QObject, public MainQueue {
    Q_OBJECT
public:
    QtMainQueue();
    ~QtMainQueue() override;

    void post(Task task) override;
    TimerHandle after(double seconds, Task task) override;
    TimerHandle every(double interval, Task task) override;
    bool isMainThread() const override { return std::this_thread::get_id() == mainThread_; }

private:
    using Time = std::chrono::steady_clock::time_point;
    using Step = std::chrono::steady_clock::duration;

    void add(Time deadline, Step interval, Task task, TimerList<Time, Step>::CancelFlag cancelled);
    void woken();
    void runDue();
    void arm();

    const std::thread::id mainThread_;
    QTimer timer_;
    int wakeFd_ = -1;
    std::unique_ptr<QSocketNotifier> wakeNotifier_;
    std::mutex mutex_;
    TimerList<Time, Step> list_;
    std::atomic<bool> wakePending_{false};
};

}  // namespace jh::qt
