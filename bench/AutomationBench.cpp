// The automation hot paths on the simulations: a stick event reaching the pointer
// service, one pointer tick, and the accessibility button search over a large tree.

#include "automation/AutomationTestFixture.h"
#include "automation/PointerService.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimClipboard.h"
#include "platform/sim/SimInputInjector.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimScreenAreaCapture.h"
#include "testsupport/AllocationCounter.h"

#include <benchmark/benchmark.h>

namespace jh {
namespace {

struct PointerRig {
    ManualClock clock;
    SimMainQueue queue{clock};
    SimInputInjector injector;
    SimScreenAreaCapture capture;
    SimClipboard clipboard;
    PointerService service{injector, capture, clipboard, queue, clock};
    StickPointerSettings stick = PointerService::initialSettings();

    PointerRig() {
        injector.setRecording(false);
        // Both timers running, as they are while the sticks are held.
        service.updateStick(ControllerStick::left, 0.8f, 0.2f, stick);
        service.updateScrollStick(ControllerStick::right, 0.5f, 0.5f, stick);
        queue.advance(PointerService::tickInterval);
    }
};

void reportAllocations(benchmark::State& state, std::size_t allocations) {
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

// What the coordinator does for every stick event: both updates.
void BM_StickEvent(benchmark::State& state) {
    PointerRig rig;
    float x = 0.3f;
    const std::size_t before = testsupport::allocationCount();
    for (auto _ : state) {
        x = x > 0.9f ? 0.3f : x + 0.001f;
        rig.service.updateStick(ControllerStick::left, x, 0.4f, rig.stick);
        rig.service.updateScrollStick(ControllerStick::left, x, 0.4f, rig.stick);
    }
    reportAllocations(state, testsupport::allocationCount() - before);
}
BENCHMARK(BM_StickEvent);

// One 1/60 s step of the queue: the pointer tick and the scroll tick.
void BM_PointerTick(benchmark::State& state) {
    PointerRig rig;
    const std::size_t before = testsupport::allocationCount();
    for (auto _ : state) rig.queue.advance(PointerService::tickInterval);
    reportAllocations(state, testsupport::allocationCount() - before);
    if (!rig.service.pointerTimerRunning()) state.SkipWithError("pointer timer stopped");
}
BENCHMARK(BM_PointerTick);

// 2,000 elements in groups of 20 under the focused window, the button last.
void BM_ButtonSearch(benchmark::State& state) {
    test::Desk desk;
    auto& window = desk.codexWindow;
    int elements = 1;
    while (elements < 2000) {
        auto group = std::make_shared<SimAccessibilityElement>(1);
        group->set("AXRole", "AXGroup");
        for (int i = 0; i < 19 && elements + 1 < 2000; ++i, ++elements)
            group->addChild(SimAccessibilityElement::button("Item " + std::to_string(elements), 1));
        window->addChild(group);
        ++elements;
    }
    auto target = SimAccessibilityElement::button("Allow once", 1);
    window->addChild(target);
    for (auto _ : state) {
        auto found = desk.a().findButton(window, AutomationLabels::approve, 0);
        if (found != target) state.SkipWithError("button not found");
        benchmark::DoNotOptimize(found);
    }
    state.counters["elements"] = elements + 1;
}
BENCHMARK(BM_ButtonSearch)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace jh
