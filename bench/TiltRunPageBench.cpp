// The Tilt Run panel with its page in its own process on real WebEngine, offscreen:
// how long a shown panel's page takes to say "ready" (each page starts its process),
// after its renderer ended and the bridge reloaded it, after its process was killed and
// a new one started, and the main process's CPU while a run is on and the tilt changes
// at the coordinator's telemetry rate for 10 s.
// Figures only: a browser's timings are the machine's, not ours to assert.

#include "app/AppModelTestFixture.h"
#include "app/ProfileIconResolver.h"
#include "program/ChildGamePageMaker.h"
#include "testsupport/ProcFiles.h"
#include "testsupport/QtBenchmarkMain.h"
#include "ui/ViewServices.h"
#include "ui/features/GyroMiniGameView.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace {

using namespace jh;

#ifndef JH_GAME_PAGE_ROOT
#define JH_GAME_PAGE_ROOT "GyroGame"
#endif
#ifndef JH_TILTRUN
#define JH_TILTRUN "joyharbor-tiltrun"
#endif

// The panel on the coordinator's simulated ports, its page on real WebEngine.
struct Rig {
    test::Coordinator desk;
    ProfileIconResolver icons{desk.workspace};
    qt::ChildGamePage* page = nullptr;  // the panel's, while it shows
    std::unique_ptr<ui::GyroMiniGameView> panel;
    GamePageMaker maker = childGamePageMaker(JH_GAME_PAGE_ROOT, PageFence::OwnNetworkNamespace, JH_TILTRUN, desk.log);

    Rig() {
        desk.build();
        desk.connect();
        const ViewServices services{.clock = desk.clock,
                                    .profileIcons = icons,
                                    .logSink = desk.log,
                                    .settings = &desk.settings,
                                    .makeGamePage = [this](QWidget* parent) {
                                        MadeGamePage made = maker(parent);
                                        page = static_cast<qt::ChildGamePage*>(made.page.get());
                                        return made;
                                    }};
        panel = std::make_unique<ui::GyroMiniGameView>(desk.m(), services);
        panel->resize(720, 560);
    }
    ~Rig() { panel.reset(); }
    std::size_t readies() const {
        std::size_t n = 0;
        for (const auto& e : desk.log->entries) n += e.message == "Tilt Run JavaScript bridge ready";
        return n;
    }
    bool waitForReady(std::size_t count) {
        return QTest::qWaitFor([&] { return readies() >= count; }, 60'000);
    }
    void show() { panel->show(); }
};

// A fresh panel each time, from shown to the page's "ready".
void shownToReady(benchmark::State& state) {
    for (auto _ : state) {
        Rig rig;
        QElapsedTimer timer;
        timer.start();
        rig.show();
        if (!rig.waitForReady(1)) state.SkipWithError("no ready");
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}
void BM_TiltRunShownToReadyCold(benchmark::State& state) { shownToReady(state); }
BENCHMARK(BM_TiltRunShownToReadyCold)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TiltRunShownToReadyWarm(benchmark::State& state) { shownToReady(state); }
BENCHMARK(BM_TiltRunShownToReadyWarm)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// From shown to the page's first drawn frame, by the page's own count of frames, asked
// through the port every few milliseconds: the first panel of the process (cold) and
// the median of the rest.
void BM_TiltRunShownToFirstFrame(benchmark::State& state) {
    std::vector<double> times;
    for (auto _ : state) {
        Rig rig;
        QElapsedTimer timer;
        timer.start();
        rig.show();
        bool drawn = false;
        while (!drawn && timer.elapsed() < 60'000) {
            if (!rig.page) {
                QTest::qWait(2);
                continue;
            }
            bool answered = false;
            GamePage& page = *rig.page;
            page.evaluate("if (!(window.joyHarborGame?.state().frames > 0)) throw 'none'", [&](Status drew) {
                answered = true;
                drawn = drew.ok;
            });
            if (!QTest::qWaitFor([&] { return answered; }, 10'000)) break;
            if (!drawn) QTest::qWait(2);
        }
        if (!drawn) state.SkipWithError("no frame drawn");
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        state.SetIterationTime(times.back() / 1e3);
    }
    if (times.empty()) return;
    state.counters["cold_ms"] = times.front();
    std::vector<double> warm(times.begin() + 1, times.end());
    std::sort(warm.begin(), warm.end());
    if (!warm.empty()) state.counters["warm_median_ms"] = warm[warm.size() / 2];
}
BENCHMARK(BM_TiltRunShownToFirstFrame)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// The reload the panel makes: its page's content process ended (killed here), the
// bridge reloads, the fresh page says "ready".
void BM_TiltRunReloadToReady(benchmark::State& state) {
    Rig rig;
    rig.show();
    if (!rig.waitForReady(1)) state.SkipWithError("no ready");
    std::size_t readies = 1;
    for (auto _ : state) {
        const auto renderers = testsupport::renderersBelow(rig.page->pid());
        const pid_t pid = renderers.empty() ? 0 : renderers.front();
        QElapsedTimer timer;
        timer.start();
        if (pid <= 0 || ::kill(pid, SIGKILL) != 0) state.SkipWithError("no renderer to end");
        if (!rig.waitForReady(++readies)) {
            state.SkipWithError("no ready after the reload");
            break;
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_TiltRunReloadToReady)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The page's process killed: the bridge reloads, which starts a new one, whose page
// says "ready". Each process lives past the quick-end rule's seconds first.
void BM_TiltRunChildKilledToReady(benchmark::State& state) {
    Rig rig;
    rig.show();
    if (!rig.waitForReady(1)) state.SkipWithError("no ready");
    std::size_t readies = 1;
    for (auto _ : state) {
        QTest::qWait(static_cast<int>(qt::ChildGamePage::kQuickEndSeconds * 1000) + 100);
        const pid_t pid = rig.page->pid();
        QElapsedTimer timer;
        timer.start();
        if (pid <= 0 || ::kill(pid, SIGKILL) != 0) state.SkipWithError("no page process to end");
        if (!rig.waitForReady(++readies)) {
            state.SkipWithError("no ready after the restart");
            break;
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_TiltRunChildKilledToReady)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A run on, the tilt changing at 30 Hz as the coordinator publishes it.
void BM_TiltRunMainProcessCpuOver10s(benchmark::State& state) {
    Rig rig;
    rig.show();
    if (!rig.waitForReady(1)) state.SkipWithError("no ready");
    rig.panel->start();
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        int tick = 0;
        while (timer.elapsed() < 10'000) {
            ControllerMotionSample sample = ControllerMotionSample::resting();
            sample.gravityX = 0.3 * std::sin(tick * 0.11);
            sample.gravityY = 0.3 * std::cos(tick * 0.07);
            ++tick;
            rig.desk.m().gyroTelemetry.sample = sample;
            QTest::qWait(33);
        }
        const double wall = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.counters["main_process_cpu_percent"] = 100.0 * (processCpuSeconds() - cpuBefore) / wall;
        state.SetIterationTime(wall);
    }
}
BENCHMARK(BM_TiltRunMainProcessCpuOver10s)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    // As root WebEngine runs only unsandboxed; the benchmark measures, it does not guard.
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    return jh::testsupport::runQtBenchmarks(argc, argv, "bench_TiltRunPage");
}
