#pragma once
// The main queue on the Qt event loop. One deadline list holds posts (entries due
// now) and timers; one single-shot precise QTimer is armed to its earliest deadline.
// Other threads add under the lock and wake the loop with one queued call (a burst
// of posts costs one). Make it on the thread that runs the loop, after the
// QCoreApplication.

#include "platform/MainQueue.h"
#include "support/TimerList.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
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
    void runDue();
    void arm();

    const std::thread::id mainThread_;
    QTimer timer_;
    std::mutex mutex_;
    TimerList<Time, Step> list_;
    std::atomic<bool> wakePending_{false};
};

}  // namespace jh::qt
