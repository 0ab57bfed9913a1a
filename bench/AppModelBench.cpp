// One button press through the coordinator: D-pad up in the Codex profile, from
// `handle` to the recording injector, with the toast and the haptic cue; and a held
// press, recorded in the press table and let go through it. And the input held back
// while the deletion alert is open: 10,000 motion samples and 20 button edges (with
// stick readings between them); the figure is the replay once it closes, and
// allocations are counted while it is open.

#include "app/AppModelTestFixture.h"
#include "app/DeferredEventQueue.h"
#include "testsupport/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <chrono>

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

// The Codex profile with Codex in front, recording nothing.
void buildWithCodexInFront(test::Coordinator& c, CodexInFront& desk) {
    c.desktop = &desk;
    c.build();
    c.connect();
    c.useProfile(ProfileKind::codex);
    c.injector.setRecording(false);
}

// Presses and releases `input` through the coordinator, counting the allocations of
// each pair.
void pressAndRelease(benchmark::State& state, test::Coordinator& c, ControllerInput input) {
    const auto press = ControllerEvent::button(input, true);
    const auto release = ControllerEvent::button(input, false);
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

void BM_ButtonPressThroughHandle(benchmark::State& state) {
    test::Coordinator c;
    CodexInFront desk;
    buildWithCodexInFront(c, desk);
    pressAndRelease(state, c, ControllerInput::dpadUp);
}
BENCHMARK(BM_ButtonPressThroughHandle);

// A held press through the press table: Cross holds the left mouse button down
// until its release, which the table hands back to the binding that took it.
void BM_HeldPressThroughTable(benchmark::State& state) {
    test::Coordinator c;
    CodexInFront desk;
    buildWithCodexInFront(c, desk);
    c.bind(ControllerInput::cross, MappedAction::mouseLeftClick);
    pressAndRelease(state, c, ControllerInput::cross);
}
BENCHMARK(BM_HeldPressThroughTable);

using I = ControllerInput;

constexpr int kMotionSamples = 10'000;
constexpr int kTaps = 10;  // 20 edges

ControllerEvent shakeSample(int n) {
    ControllerMotionSample sample = ControllerMotionSample::resting();
    sample.accelerationX = n % 2 ? 0.0 : (n % 4 == 0 ? 3.0 : -3.0);
    sample.timestamp = n * 0.01;
    return ControllerEvent::motion(sample);
}

// What the pad sends while the alert is open; `deliver` takes each event.
template <typename Deliver>
void alertTraffic(Deliver&& deliver, const I (&taps)[2]) {
    const int perTap = kMotionSamples / kTaps;
    for (int tap = 0; tap < kTaps; ++tap) {
        for (int n = 0; n < perTap; ++n) {
            deliver(shakeSample(tap * perTap + n));
            if (n % 50 == 0) deliver(ControllerEvent::stick(ControllerStick::left, float(n) / perTap, 0.5f));
        }
        deliver(ControllerEvent::button(taps[tap % 2], true));
        deliver(ControllerEvent::stick(ControllerStick::right, 0.2f, float(tap) / kTaps));
        deliver(ControllerEvent::button(taps[tap % 2], false));
    }
    deliver(ControllerEvent::stick(ControllerStick::left, 0, 0));
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The list on its own, replayed into a sink. The traffic is pushed once; each
// iteration drains a copy of the filled list, which costs a copy of its slots
// rather than ten thousand pushes.
void BM_AlertListDrain(benchmark::State& state) {
    DeferredEventQueue filled;
    std::size_t allocations = 0;
    {
        testsupport::AllocationScope scope;
        alertTraffic([&](const ControllerEvent& e) { filled.push(e); }, {I::cross, I::dpadUp});
        allocations = scope.count();
    }
    DeferredEventQueue queue;
    std::size_t replayed = 0;
    for (auto _ : state) {
        queue = filled;
        const auto start = std::chrono::steady_clock::now();
        while (const auto event = queue.pop()) {
            benchmark::DoNotOptimize(*event);
            ++replayed;
        }
        state.SetIterationTime(seconds(std::chrono::steady_clock::now() - start));
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["allocs while open"] = benchmark::Counter(static_cast<double>(allocations));
    state.counters["events replayed"] = benchmark::Counter(static_cast<double>(replayed) / iterations);
}
BENCHMARK(BM_AlertListDrain)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Through the coordinator: from the alert's answer to the end of the replay, with
// Cross holding and letting go of the left button and D-pad up sending to Codex.
void BM_AlertReplayThroughCoordinator(benchmark::State& state) {
    test::Coordinator c;
    CodexInFront desk;
    buildWithCodexInFront(c, desk);
    c.bind(I::square, MappedAction::deleteTextWithConfirmation);
    // A field of Codex's own, so that answering the alert activates what is in front.
    auto field = std::make_shared<SimAccessibilityElement>(test::Coordinator::codexPid);
    field->set("AXRole", "AXTextField").set("AXValue", "draft");
    field->setValueSettable(true);
    c.tree.setFocusedElement(field);
    c.alert.setAnswer(ConfirmationAnswer::cancelled);

    std::size_t allocations = 0;
    std::chrono::steady_clock::time_point answered;
    c.alert.whileOpen = [&] {
        testsupport::AllocationScope scope;
        alertTraffic([&](const ControllerEvent& e) { c.m().handle(e); }, {I::cross, I::dpadUp});
        allocations += scope.count();
        answered = std::chrono::steady_clock::now();
    };
    std::size_t presses = 0;
    for (auto _ : state) {
        c.press(I::square);
        state.SetIterationTime(seconds(std::chrono::steady_clock::now() - answered));
        c.release(I::square);
        if (++presses % 64 == 0) {
            c.gamepad.rumbleCalls.clear();
            c.queue.advance(2.0);
        }
    }
    state.counters["allocs while open"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_AlertReplayThroughCoordinator)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace jh
