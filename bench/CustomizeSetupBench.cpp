// Switching to the Customize and Setup pages: the page shown in its window (its
// refresh and the layout that follows), and the first switch, which also builds it.
// The budget is well under one 60 Hz frame (16.7 ms).

#include "app/AppModelTestFixture.h"
#include "testsupport/QtBenchmarkMain.h"
#include "ui/ViewServices.h"
#include "ui/dashboard/CustomizePage.h"
#include "ui/dashboard/DashboardState.h"
#include "ui/dashboard/SetupPage.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace jh {
namespace {

// Times page switches on one rig that holds the model, the state and a visible window. The rig's
// constructor builds and fills the model before a page reads it. The two switch benchmarks hand
// switchTo a finished page and time hide and show, while the two first-switch benchmarks construct
// and destroy the page inside the loop. Each change is followed by settle(), so the work Qt posts
// for later lands in the measured time.
struct PageBench {
    test::Coordinator c;
    ProfileIconResolver icons{c.workspace};
    ui::DashboardState state;
    QWidget window;
    QVBoxLayout* column = new QVBoxLayout(&window);

    PageBench() {
        AppModel& m = c.build();
        c.connect();
        // The busier states: an installed workspace with output, a published microphone.
        m.codexExtension.isInstalled = true;
        m.codexExtension.lastOutput = std::string("Workspace: /home/user/.local/share/JoyHarbor/Customization\n"
                                                  "Skill: /home/user/.local/share/JoyHarbor/Customization/.agents\n");
        m.bluetoothMicrophone.isPublished = true;
        window.resize(1200, 1400);
        window.show();
    }
    ViewServices services() { return ViewServices{c.clock, icons, c.log}; }
    // Delivers posted events such as layout requests at once, without running an event loop, so
    // timers do not fire here.
    void settle() { QApplication::sendPostedEvents(); }
};

template <typename Page>
void switchTo(benchmark::State& bench, Page& page, PageBench& b) {
    b.column->addWidget(&page);
    // Settles the page's first layout before timing starts; the loop then measures repeat switches
    // only.
    b.settle();
    for (auto _ : bench) {
        page.hide();
        b.settle();
        page.show();
        b.settle();
    }
    // Only leaves the layout: the page stays the window's child. The callers declare it after the
    // rig, so it is destroyed before the window could delete it.
    b.column->removeWidget(&page);
}

void BM_SwitchToCustomizePage(benchmark::State& bench) {
    PageBench b;
    ui::CustomizePage page(*b.c.model, b.state, b.services(), &b.window);
    switchTo(bench, page, b);
}
BENCHMARK(BM_SwitchToCustomizePage)->Unit(benchmark::kMicrosecond);

void BM_SwitchToSetupPage(benchmark::State& bench) {
    PageBench b;
    ui::SetupPage page(*b.c.model, b.state, b.services(), [] {}, &b.window);
    switchTo(bench, page, b);
}
BENCHMARK(BM_SwitchToSetupPage)->Unit(benchmark::kMicrosecond);

void BM_FirstSwitchToCustomizePage(benchmark::State& bench) {
    PageBench b;
    for (auto _ : bench) {
        auto page = std::make_unique<ui::CustomizePage>(*b.c.model, b.state, b.services(), &b.window);
        // The window is already visible, so the layout queues the page's show and settle() carries
        // it out. The page's destruction at the end of each pass is timed too, and empties the
        // column for the next.
        b.column->addWidget(page.get());
        b.settle();
        benchmark::DoNotOptimize(page.get());
    }
}
BENCHMARK(BM_FirstSwitchToCustomizePage)->Unit(benchmark::kMicrosecond);

void BM_FirstSwitchToSetupPage(benchmark::State& bench) {
    PageBench b;
    for (auto _ : bench) {
        auto page = std::make_unique<ui::SetupPage>(*b.c.model, b.state, b.services(), [] {}, &b.window);
        b.column->addWidget(page.get());
        b.settle();
        benchmark::DoNotOptimize(page.get());
    }
}
BENCHMARK(BM_FirstSwitchToSetupPage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace jh

JH_QT_BENCHMARK_MAIN("bench_CustomizeSetup")
