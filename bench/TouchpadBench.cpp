// Touchpad gesture engine cost per contact sample. Touch events arrive at the
// controller's report rate, so a sample must not allocate: the per-sample runs
// count operator new inside the timed loop and fail if there is any. Only a
// session's first touch allocates (it schedules the long-press check), which the
// session run shows.

#include "testsupport/AllocationCounter.h"

#include <benchmark/benchmark.h>


#include "platform/sim/ManualClock.h"
#include "platform/sim/SimMainQueue.h"
#include "profiles/TouchpadGestureEngine.h"


namespace jh {
namespace {

struct Sink {
    double x = 0;
    double y = 0;
    int gestures = 0;
};

// Reports the allocations per sample and fails the run when there are any.
void reportSampleAllocations(benchmark::State& state, long long allocations) {
    state.counters["allocs/sample"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    if (allocations != 0) state.SkipWithError("a touch sample allocated");
}

void wire(TouchpadGestureEngine& engine, Sink& sink) {
    engine.onPointerDelta = [&sink](double dx, double dy) {
        sink.x += dx;
        sink.y += dy;
    };
    engine.onScrollDelta = [&sink](double dx, double dy) {
        sink.x += dx;
        sink.y += dy;
    };
    engine.onGesture = [&sink](TouchGesture) { ++sink.gestures; };
}

// One finger sliding back and forth inside a session (scroll or pointer mode).
void BM_TouchpadOneFingerSample(benchmark::State& state) {
    ManualClock clock;
    SimMainQueue queue(clock);
    TouchpadGestureEngine engine(queue, clock);
    if (state.range(0) == 1) engine.settings.oneFingerMode = TouchpadMotionMode::pointer;
    Sink sink;
    wire(engine, sink);
    engine.update(TouchFinger::primary, 0.0f, 0.0f, true);

    float x = 0;
    float step = 0.01f;
    const long long before = static_cast<long long>(jh::testsupport::allocationCount());
    for (auto _ : state) {
        x += step;
        if (x > 0.8f || x < -0.8f) step = -step;
        engine.update(TouchFinger::primary, x, 0.5f * x, true);
    }
    const long long allocations = static_cast<long long>(jh::testsupport::allocationCount()) - before;
    benchmark::DoNotOptimize(sink);
    reportSampleAllocations(state, allocations);
}
BENCHMARK(BM_TouchpadOneFingerSample)->Arg(0)->Arg(1)->ArgName("pointer");

// Two fingers scrolling; the contacts report alternately, as the controller does.
void BM_TouchpadTwoFingerSample(benchmark::State& state) {
    ManualClock clock;
    SimMainQueue queue(clock);
    TouchpadGestureEngine engine(queue, clock);
    Sink sink;
    wire(engine, sink);
    engine.update(TouchFinger::primary, 0.0f, 0.0f, true);
    engine.update(TouchFinger::secondary, 0.2f, 0.0f, true);

    float y = 0;
    float step = 0.01f;
    bool primary = true;
    const long long before = static_cast<long long>(jh::testsupport::allocationCount());
    for (auto _ : state) {
        if (primary) {
            y += step;
            if (y > 0.8f || y < -0.8f) step = -step;
        }
        engine.update(primary ? TouchFinger::primary : TouchFinger::secondary, primary ? 0.0f : 0.2f, y, true);
        primary = !primary;
    }
    const long long allocations = static_cast<long long>(jh::testsupport::allocationCount()) - before;
    benchmark::DoNotOptimize(sink);
    reportSampleAllocations(state, allocations);
}
BENCHMARK(BM_TouchpadTwoFingerSample);

// A whole tap (touch, three samples, lift) with its long-press check run off;
// shows what one session costs, its scheduled check included.
void BM_TouchpadTapSession(benchmark::State& state) {
    ManualClock clock;
    SimMainQueue queue(clock);
    TouchpadGestureEngine engine(queue, clock);
    Sink sink;
    wire(engine, sink);
    const long long before = static_cast<long long>(jh::testsupport::allocationCount());
    for (auto _ : state) {
        engine.update(TouchFinger::primary, 0.1f, 0.1f, true);
        clock.advance(0.02);
        engine.update(TouchFinger::primary, 0.11f, 0.1f, true);
        clock.advance(0.02);
        engine.update(TouchFinger::primary, 0.12f, 0.1f, true);
        clock.advance(0.02);
        engine.update(TouchFinger::primary, 0.12f, 0.11f, true);
        engine.update(TouchFinger::primary, 0.0f, 0.0f, false);
        queue.advance(1.0);
    }
    const long long allocations = static_cast<long long>(jh::testsupport::allocationCount()) - before;
    benchmark::DoNotOptimize(sink);
    // Also proves the counting operator new is the one in use.
    if (allocations == 0) state.SkipWithError("operator new is not being counted");
    state.counters["allocs/session"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_TouchpadTapSession);

}  // namespace
}  // namespace jh
