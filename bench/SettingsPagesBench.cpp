// Switching the window to a settings page: the page is made once, as the window
// makes it; a switch shows it (its show refresh reads the stores afresh) and lays
// it out, and the first frame paints it. Also the making itself, once per window.
// The goal for a switch with its frame is well under one 60 Hz frame (16.7 ms).

#include "app/AppModelTestFixture.h"
#include "profiles/ProfileJson.h"
#include "app/ProfileIconResolver.h"
#include "testsupport/QtBenchmarkMain.h"
#include "ui/ViewServices.h"
#include "ui/dashboard/DashboardState.h"
#include "ui/dashboard/ProfilesPage.h"
#include "ui/dashboard/ScreenCapturePage.h"
#include "ui/dashboard/ShiftLayerPage.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace jh {
namespace {

constexpr QSize kPageSize(1180, 1400);  // the detail area of a default-sized window

struct Window {
    test::Coordinator c;
    ui::DashboardState state;
    std::unique_ptr<ProfileIconResolver> icons;
    std::unique_ptr<ViewServices> services;

    // `chromeName`, when given, is the stored name of the browsers' profile at the start.
    explicit Window(const std::string* chromeName = nullptr) {
        if (chromeName) {
            auto list = ControllerProfile::defaults();
            for (auto& profile : list)
                if (profile.kind == ProfileKind::chrome) profile.name = *chromeName;
            c.settings.setData(ProfileStore::storageKey, jsonDump(toJson(list)));
        }
        c.build();
        icons = std::make_unique<ProfileIconResolver>(c.workspace);
        services = std::make_unique<ViewServices>(ViewServices{c.clock, *icons, c.log});
    }
};

template <typename Page>
void BM_MakePage(benchmark::State& state) {
    Window window;
    for (auto _ : state) {
        Page page(window.c.m(), window.state, *window.services);
        benchmark::DoNotOptimize(&page);
    }
}

// Hidden, then shown: the show refresh and the layout at the page's size.
template <typename Page>
void BM_SwitchToPage(benchmark::State& state) {
    Window window;
    Page page(window.c.m(), window.state, *window.services);
    page.resize(kPageSize);
    page.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        page.hide();
        page.show();
        QCoreApplication::sendPostedEvents();  // the layout requests the show queued
    }
    page.hide();
}

// The switch and the frame it shows.
template <typename Page>
void BM_SwitchToPageAndPaint(benchmark::State& state) {
    Window window;
    Page page(window.c.m(), window.state, *window.services);
    page.resize(kPageSize);
    QImage frame(kPageSize, QImage::Format_ARGB32_Premultiplied);
    page.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        page.hide();
        page.show();
        QCoreApplication::sendPostedEvents();
        frame.fill(Qt::white);
        QPainter painter(&frame);
        page.render(&painter);
    }
    benchmark::DoNotOptimize(frame.constBits());
    page.hide();
}

// A repaint of the wheel preview alone (a window expose, a scroll), and its first
// paint after the slots or the profiles changed.
void BM_WheelPreviewRepaint(benchmark::State& state) {
    Window window;
    ui::ShiftLayerPage page(window.c.m(), window.state, *window.services);
    page.resize(kPageSize);
    page.show();
    QCoreApplication::processEvents();
    QImage frame(page.preview()->size(), QImage::Format_ARGB32_Premultiplied);
    const bool changed = state.range(0) != 0;
    int flip = 0;
    for (auto _ : state) {
        if (changed) window.c.m().shiftLayer.setProfile(flip++ % 2 ? ProfileKind::mail : ProfileKind::photos, 7);
        QPainter painter(&frame);
        page.preview()->render(&painter);
    }
    page.hide();
}
BENCHMARK(BM_WheelPreviewRepaint)->Arg(0)->Arg(1)->ArgName("changed")->Unit(benchmark::kMicrosecond);

// The start with a stored browsers' name of 4 MiB of combining marks (one cluster),
// then the Shift Layer page made and shown at its size, as the window opens it.
void BM_OpenShiftLayerPageWithNameOfMarks(benchmark::State& state) {
    std::string marks;
    for (int i = 0; i < (2 << 20); ++i) marks += "\xCC\x81";
    for (auto _ : state) {
        Window window(&marks);
        ui::ShiftLayerPage page(window.c.m(), window.state, *window.services);
        page.resize(kPageSize);
        page.show();
        QCoreApplication::sendPostedEvents();
        page.hide();
    }
}
BENCHMARK(BM_OpenShiftLayerPageWithNameOfMarks)->Unit(benchmark::kMillisecond);

BENCHMARK_TEMPLATE(BM_MakePage, ui::ScreenCapturePage)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_MakePage, ui::ShiftLayerPage)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_MakePage, ui::ProfilesPage)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_SwitchToPage, ui::ScreenCapturePage)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_SwitchToPage, ui::ShiftLayerPage)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_SwitchToPage, ui::ProfilesPage)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_SwitchToPageAndPaint, ui::ScreenCapturePage)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_SwitchToPageAndPaint, ui::ShiftLayerPage)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_SwitchToPageAndPaint, ui::ProfilesPage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace jh

JH_QT_BENCHMARK_MAIN("bench_SettingsPages")
