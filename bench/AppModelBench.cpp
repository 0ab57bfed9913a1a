// One button press through the coordinator: D-pad up in the Codex profile, from
// `handle` to the recording injector, with the toast and the haptic cue.

#include "app/AppModelTestFixture.h"
#include "testsupport/AllocationCounter.h"

#include <benchmark/benchmark.h>

namespace jh {
namespace {

// Codex already in front, as while working in it: activating it again changes
// nothing and announces nothing (the simulation would re-evaluate the profiles on
// every press).
class CodexInFront : public SimWorkspace {
public:
    CodexInFront() {
        addRunningApplication("com.openai.codex", test::Coordinator::codexPid, "Codex");
        setFrontmostBundleIdentifier("com.openai.codex", test::Coordinator::codexPid);
    }
    bool activateApplication(std::int64_t processIdentifier) override {
        return processIdentifier == test::Coordinator::codexPid || SimWorkspace::activateApplication(processIdentifier);
    }
};

void BM_ButtonPressThroughHandle(benchmark::State& state) {
    test::Coordinator c;
    CodexInFront desk;
    c.desktop = &desk;
    c.build();
    c.connect();
    c.useProfile(ProfileKind::codex);
    c.injector.setRecording(false);
    const auto press = ControllerEvent::button(ControllerInput::dpadUp, true);
    const auto release = ControllerEvent::button(ControllerInput::dpadUp, false);
    for (int i = 0; i < 4; ++i) {
        c.m().handle(press);
        c.m().handle(release);
    }
    std::size_t allocations = 0;
    std::size_t presses = 0;
    for (auto _ : state) {
        testsupport::AllocationScope scope;
        c.m().handle(press);
        c.m().handle(release);
        allocations += scope.count();
        if (++presses % 256 == 0) {
            // Lets the toast's hides and the activations' follow-ups run and drops the
            // simulated pad's record, so the simulations stay small.
            state.PauseTiming();
            c.gamepad.rumbleCalls.clear();
            c.queue.advance(2.0);
            state.ResumeTiming();
        }
    }
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ButtonPressThroughHandle);

}  // namespace
}  // namespace jh
