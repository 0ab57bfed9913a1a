// The hold layers' stick paths, which run at the pad's report rate: the left stick
// with the wheel open and the selection unchanged, the right stick while Create is
// held between flicks; and offscreen wheel repaints: after a selection change, one
// frame of the selection's spring, and the first paint of a new wheel.

#include "app/AppModelTestFixture.h"
#include "testsupport/AllocationCounter.h"
#include "testsupport/QtBenchmarkMain.h"
#include "ui/overlays/ProfileWheelOverlay.h"

#include <QImage>

#include <benchmark/benchmark.h>

namespace jh {
namespace {

void reportCounters(benchmark::State& state, std::size_t allocations, std::size_t redraws) {
    const auto n = static_cast<double>(state.iterations());
    state.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(allocations) / n);
    state.counters["redraws/iter"] = benchmark::Counter(static_cast<double>(redraws) / n);
}

void BM_LeftStickWithTheWheelOpen(benchmark::State& state) {
    test::Coordinator c;
    c.build();
    c.connect();
    c.useProfile(ProfileKind::codex);
    c.press(ControllerInput::options);
    const auto a = ControllerEvent::stick(ControllerStick::left, 1.0f, 0.0f);
    const auto b = ControllerEvent::stick(ControllerStick::left, 0.9f, 0.05f);
    c.m().handle(a);
    const std::size_t shows = c.m().controllerOverlay.showCount();
    std::size_t allocations = 0;
    for (auto _ : state) {
        testsupport::AllocationScope scope;
        c.m().handle(b);
        c.m().handle(a);
        allocations += scope.count();
    }
    reportCounters(state, allocations, c.m().controllerOverlay.showCount() - shows);
}
BENCHMARK(BM_LeftStickWithTheWheelOpen);

void BM_RightStickBetweenFlicks(benchmark::State& state) {
    test::Coordinator c;
    c.build();
    c.connect();
    c.useProfile(ProfileKind::codex);
    c.press(ControllerInput::create);
    c.m().handle(ControllerEvent::stick(ControllerStick::right, 0.0f, 0.9f));  // one flick, held
    c.queue.advance(1.0);
    const std::size_t shows = c.m().controllerOverlay.showCount();
    const auto a = ControllerEvent::stick(ControllerStick::right, 0.1f, 0.95f);
    const auto b = ControllerEvent::stick(ControllerStick::right, 0.0f, 0.5f);
    std::size_t allocations = 0;
    for (auto _ : state) {
        testsupport::AllocationScope scope;
        c.m().handle(a);
        c.m().handle(b);
        allocations += scope.count();
    }
    reportCounters(state, allocations, c.m().controllerOverlay.showCount() - shows);
}
BENCHMARK(BM_RightStickBetweenFlicks);

ProfileWheelOverlayModel benchWheel() {
    std::vector<ControllerProfile> profiles;
    for (const auto& slot : ProfileWheelSlot::defaults()) {
        ControllerProfile p;
        p.kind = slot.profileKind;
        p.name = std::string(caseName(slot.profileKind));
        profiles.push_back(p);
    }
    return {profileWheelEntries(profiles, ProfileWheelSlot::defaults()), ProfileKind::codex, 0};
}

// As the wheel widget paints: one painter keeps its images across frames.
template <typename NextFrame>
void paintFrames(benchmark::State& state, NextFrame next) {
    ProfileWheelOverlayModel wheel = benchWheel();
    ProfileWheelPainter wheelPainter(nullptr);
    QImage image(760, 760, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const WheelSelection selection = next(wheel);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        wheelPainter.paint(painter, QRectF(0, 0, 760, 760), wheel, selection);
    }
    benchmark::DoNotOptimize(image.constBits());
}

void BM_WheelRepaintOnSelectionChange(benchmark::State& state) {
    int selected = 0;
    paintFrames(state, [&](ProfileWheelOverlayModel& wheel) {
        wheel.selectedIndex = selected = (selected + 1) % 8;
        return restingSelection(wheel);
    });
}
BENCHMARK(BM_WheelRepaintOnSelectionChange)->Unit(benchmark::kMillisecond);

// One frame while the springs run: the old and the new slot both between their ends.
void BM_WheelSpringFrame(benchmark::State& state) {
    double t = 0;
    paintFrames(state, [&](ProfileWheelOverlayModel& wheel) {
        t = t > 0.9 ? 0.1 : t + 0.05;
        wheel.selectedIndex = 2;
        WheelSelection selection{};
        selection[1] = 1 - t;
        selection[2] = t;
        return selection;
    });
}
BENCHMARK(BM_WheelSpringFrame)->Unit(benchmark::kMillisecond);

// The first paint of a wheel widget: its badges, names and titles made anew (the
// disc, the hub and their shadow are made once per run).
void BM_WheelFirstPaint(benchmark::State& state) {
    ProfileWheelOverlayModel wheel = benchWheel();
    QImage image(760, 760, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintProfileWheel(painter, QRectF(0, 0, 760, 760), wheel, nullptr);
    }
    benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_WheelFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace jh

JH_QT_BENCHMARK_MAIN("bench_Layers")
