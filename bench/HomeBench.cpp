// The home page offscreen, at the width the window gives it: a published change of
// the tasks, the task state or the controller, refreshed and painted in full; and a
// microphone level change, which repaints the meter's area alone. A 60 Hz frame is
// 16.7 ms.

#include "app/AppModelTestFixture.h"
#include "testsupport/QtBenchmarkMain.h"
#include "ui/dashboard/home/HomePage.h"

#include <QApplication>
#include <QVBoxLayout>

#include <set>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace jh {
namespace {

using ui::HomePage;

std::vector<RecentCodexTask> benchTasks(double now, int shift) {
    std::vector<RecentCodexTask> out;
    for (int i = 0; i < 7; ++i) {
        RecentCodexTask task;
        task.id = "task-" + std::to_string(i + shift);
        task.title = "Task " + std::to_string(i + shift) + " on the controller profiles";
        task.latestMessage = "Make the touchpad scroll a little slower in the browser profile, and keep the "
                             "two-finger swipe bound to the next tab (" + std::to_string(i + shift) + ")";
        task.updatedAt = now - 60.0 * (i + 1);
        task.state = static_cast<CodexTaskState>(1 + (i + shift) % 5);
        out.push_back(std::move(task));
    }
    return out;
}

struct Home {
    test::Coordinator c;
    ProfileIconResolver icons{c.workspace};
    QWidget host;
    HomePage* page = nullptr;

    Home() {
        c.build();
        c.connect();
        c.m().automation.accessibilityTrusted = false;
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(32, 32, 32, 32);
        page = new HomePage(c.m(), ViewServices{c.clock, icons, c.log}, [] {}, &host);
        layout->addWidget(page);
        host.resize(1565 - 325, 1400);
        host.show();
        QCoreApplication::processEvents();
    }

    // What follows a published change in the running window: the layout pass the
    // change asked for, then the paint of what changed.
    void settleAndPaint() { QCoreApplication::processEvents(); }
};

void BM_HomeRefreshOnTasksChange(benchmark::State& state) {
    Home home;
    const double now = home.c.clock.wallTime();
    const std::vector<RecentCodexTask> lists[2] = {benchTasks(now, 0), benchTasks(now, 1)};
    int turn = 0;
    for (auto _ : state) {
        turn ^= 1;
        home.c.m().recentTasks = lists[turn];
        home.c.m().selectedTaskID = lists[turn][static_cast<std::size_t>(turn)].id;
        home.settleAndPaint();
    }
}
BENCHMARK(BM_HomeRefreshOnTasksChange)->Unit(benchmark::kMillisecond);

void BM_HomeRefreshOnStateChange(benchmark::State& state) {
    Home home;
    home.c.m().recentTasks = benchTasks(home.c.clock.wallTime(), 0);
    int turn = 0;
    for (auto _ : state) {
        turn ^= 1;
        home.c.m().currentState = turn ? CodexTaskState::thinking : CodexTaskState::needsInput;
        home.c.m().lastAction = std::string(turn ? "Send message" : "Review changes");
        home.settleAndPaint();
    }
}
BENCHMARK(BM_HomeRefreshOnStateChange)->Unit(benchmark::kMillisecond);

void BM_HomeRefreshOnControllerChange(benchmark::State& state) {
    Home home;
    home.c.m().recentTasks = benchTasks(home.c.clock.wallTime(), 0);
    auto& controller = home.c.m().controller;
    int turn = 0;
    for (auto _ : state) {
        turn ^= 1;
        controller.transport = turn ? ControllerTransport::bluetooth : ControllerTransport::usb;
        controller.batteryLevel = turn ? 0.4f : 0.8f;
        controller.lastInput = std::string(turn ? "Cross" : "Circle");
        home.settleAndPaint();
    }
}
BENCHMARK(BM_HomeRefreshOnControllerChange)->Unit(benchmark::kMillisecond);

// The whole page painted afresh (as when the window is uncovered), for comparison.
void BM_HomeFullPaint(benchmark::State& state) {
    Home home;
    home.c.m().recentTasks = benchTasks(home.c.clock.wallTime(), 0);
    home.settleAndPaint();
    for (auto _ : state) home.host.repaint();
}
BENCHMARK(BM_HomeFullPaint)->Unit(benchmark::kMillisecond);

// Counts the paint events widgets receive, and which widgets they were.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted.insert(object);
        }
        return false;
    }
    long paints = 0;
    std::set<QObject*> painted;
};

// The level arrives about ten times a second during a capture; only the meter asks
// for a repaint, and the pass paints its area (the card under it included, clipped
// to the meter).
void BM_HomeMicrophoneLevelChange(benchmark::State& state) {
    Home home;
    home.c.m().recentTasks = benchTasks(home.c.clock.wallTime(), 0);
    home.settleAndPaint();
    QCoreApplication::processEvents();
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    int turn = 0;
    for (auto _ : state) {
        turn ^= 1;
        home.c.m().bluetoothMicrophone.inputLevel = turn ? 0.12f : 0.27f;
        QCoreApplication::processEvents();
    }
    qApp->removeEventFilter(&counter);
    state.counters["paintsPerChange"] =
        benchmark::Counter(static_cast<double>(counter.paints) / static_cast<double>(state.iterations()));
    state.counters["widgetsPainted"] = static_cast<double>(counter.painted.size());
}
BENCHMARK(BM_HomeMicrophoneLevelChange)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace jh

JH_QT_BENCHMARK_MAIN("bench_Home")
