// A motion sample through the coordinator that completes no gesture, and a press
// dropped while the controller's microphone gate is closed for dictation.

#include "app/AppModelTestFixture.h"
#include "testsupport/AllocationCounter.h"

#include <benchmark/benchmark.h>

namespace jh {
namespace {

// Each benchmark builds its own coordinator with a Bluetooth controller attached, connected and on
// the codex profile, then passes one event per iteration to the model and reports heap allocations
// per event. Set-up runs before the timed loop, so start-up work stays out of the figures.
struct Bluetooth : test::Coordinator {
    Bluetooth() {
        hid.attach(DualSenseHIDService::kVendorID, DualSenseHIDService::kProductID, std::string("Bluetooth"));
        build();
        connect();
        // The sum runs all three queues on every pass, and the loop ends only after a pass in
        // which none had work, so tasks that one queue posts to another are drained too.
        while (encoderQueue.runPending() + outputQueue.runPending() + queue.runPending() > 0) {
        }
        useProfile(ProfileKind::codex);
        injector.setRecording(false);
    }
};

void BM_MotionSampleWithoutGesture(benchmark::State& state) {
    Bluetooth c;
    c.m().profiles.editingKind = c.m().profiles.activeKind.get();
    c.m().profiles.update(&GyroSettings::enabled, true);
    ControllerMotionSample sample = ControllerMotionSample::resting();
    double t = 1;
    std::size_t allocations = 0;
    for (auto _ : state) {
        // Time moves 4 ms per sample, starting at 1.004, so no two samples share a timestamp.
        sample.timestamp = t += 0.004;
        testsupport::AllocationScope scope;
        c.m().handle(ControllerEvent::motion(sample));
        allocations += scope.count();
    }
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MotionSampleWithoutGesture);

void BM_EventDroppedWhileTheGateIsClosed(benchmark::State& state) {
    Bluetooth c;
    c.m().toggleVoiceCapture();
    if (!c.m().controller.isMicrophoneInputSuppressed()) {
        state.SkipWithError("the microphone gate did not close");
        return;
    }
    // Built once outside the counting scope, so only its handling is counted.
    const auto press = ControllerEvent::button(ControllerInput::dpadUp, true);
    std::size_t allocations = 0;
    for (auto _ : state) {
        testsupport::AllocationScope scope;
        c.m().handle(press);
        allocations += scope.count();
    }
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_EventDroppedWhileTheGateIsClosed);

}  // namespace
}  // namespace jh
