// One backend event turned into a ControllerEvent on the main thread: the backend
// listener, the hop through the fixed ring, the posted wake-up and the main-thread
// handling (trigger hysteresis, motion normalisation, onEvent). Heap allocations
// are counted per event; the hop must make none.

#include "controller/DualSenseControllerService.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimGamepadBackend.h"
#include "platform/sim/SimHidBackend.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimSerialQueue.h"

#include "testsupport/AllocationCounter.h"
#include "testsupport/SlotMainQueue.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace jh {
namespace {

using testsupport::SlotMainQueue;

struct Rig {
    explicit Rig(MainQueue& queue)
        : service(backend, hid, queue, output, encoder, clock, Logger(nullptr, "bench", "bench")) {
        service.onEvent = [this](const ControllerEvent& event) {
            ++delivered;
            benchmark::DoNotOptimize(event);
        };
        service.start();
        pad = backend.attach(SimGamepadBackend::dualSense());
    }

    ManualClock clock;
    SimGamepadBackend backend;
    SimHidBackend hid;  // no raw HID device: the link stays idle
    SimSerialQueue output{clock};
    SimSerialQueue encoder{clock};
    DualSenseControllerService service;
    GamepadId pad = kNoGamepad;
    long long delivered = 0;
};

void reportAllocations(benchmark::State& state, long long allocations, long long events) {
    state.counters["allocs/event"] = benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(events));
    state.SetItemsProcessed(events);
}

// One stick event, one wake-up, one drain: the worst case for the hop.
void BM_StickEventHop(benchmark::State& state) {
    SlotMainQueue queue;
    Rig rig(queue);
    queue.run();
    float x = 0;
    const long long before = static_cast<long long>(testsupport::allocationCount());
    for (auto _ : state) {
        x = x > 0.9f ? -0.9f : x + 0.01f;
        rig.backend.thumbstick(rig.pad, true, x, 0.25f);
        queue.run();
    }
    reportAllocations(state, static_cast<long long>(testsupport::allocationCount()) - before, rig.delivered);
}
BENCHMARK(BM_StickEventHop);

// A motion reading: stamped on the backend thread, normalised on the main thread.
void BM_MotionEventHop(benchmark::State& state) {
    SlotMainQueue queue;
    Rig rig(queue);
    queue.run();
    GamepadMotionReading reading;
    reading.acceleration = {0.01, 0.02, -0.99};
    reading.rotationRate = {0.1, 0.2, 0.3};
    const long long before = static_cast<long long>(testsupport::allocationCount());
    for (auto _ : state) {
        rig.clock.advance(0.004);
        reading.rotationRate.z = -reading.rotationRate.z;
        rig.backend.motion(rig.pad, reading);
        queue.run();
    }
    reportAllocations(state, static_cast<long long>(testsupport::allocationCount()) - before, rig.delivered);
}
BENCHMARK(BM_MotionEventHop);

// A burst (a DualSense report carries sticks, triggers and motion together): many
// events ride one wake-up.
void BM_BurstOf64Events(benchmark::State& state) {
    SlotMainQueue queue;
    Rig rig(queue);
    queue.run();
    GamepadMotionReading reading;
    reading.acceleration = {0.0, 0.0, -1.0};
    const long long before = static_cast<long long>(testsupport::allocationCount());
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) {
            rig.backend.thumbstick(rig.pad, true, 0.01f * static_cast<float>(i), 0.0f);
            rig.backend.rightTrigger(rig.pad, i % 2 ? 0.9f : 0.1f);
            rig.backend.touch(rig.pad, true, 0.1f, 0.2f);
            rig.backend.motion(rig.pad, reading);
        }
        queue.run();
    }
    reportAllocations(state, static_cast<long long>(testsupport::allocationCount()) - before, rig.delivered);
}
BENCHMARK(BM_BurstOf64Events);

// For comparison: the same hop through the simulated main queue and its locked timer
// list (posts carry no cancel flag, so they allocate nothing either).
void BM_StickEventHopSimMainQueue(benchmark::State& state) {
    ManualClock clock;
    SimMainQueue queue(clock);
    Rig rig(queue);
    queue.runPending();
    float x = 0;
    const long long before = static_cast<long long>(testsupport::allocationCount());
    for (auto _ : state) {
        x = x > 0.9f ? -0.9f : x + 0.01f;
        rig.backend.thumbstick(rig.pad, true, x, 0.25f);
        queue.runPending();
    }
    reportAllocations(state, static_cast<long long>(testsupport::allocationCount()) - before, rig.delivered);
}
BENCHMARK(BM_StickEventHopSimMainQueue);

}  // namespace
}  // namespace jh
