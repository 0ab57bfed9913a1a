// Motion path per sample: normaliser, gesture engine and forwarding gate, as the
// controller service, the coordinator and the Tilt Run bridge run them for every
// motion reading; and the whole of it in the coordinator with the Tilt Run page
// bridge pushing to a counting page. Motion arrives at up to a few hundred hertz, so the path must
// not allocate: every run counts operator new calls inside the timed loop and
// fails the benchmark if there is any.

#include "profiles/GyroModels.h"

#include "app/AppModelTestFixture.h"
#include "testsupport/AllocationCounter.h"
#include "app/TiltRunBridge.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <vector>


namespace {

using namespace jh;

constexpr double kRate = 250.0;
constexpr std::size_t kCycleSamples = 1500;  // 6 s

// One 6-second cycle at 250 Hz, the way a user plays with it: hold a tilt to the
// left, rest, twist clockwise, rest, shake hard, rest. Small wobble and sensor
// noise keep the gate and the thresholds busy, so every branch of the engine runs
// and each lap recognises a tilt, a twist and a shake.
std::vector<RawControllerMotionSample> makeCycle(bool separatedGravity) {
    std::vector<RawControllerMotionSample> stream;
    stream.reserve(kCycleSamples);
    for (std::size_t i = 0; i < kCycleSamples; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double wobble = 0.01 * std::sin(t * 23.0);
        const double roll = t < 1.5 ? -0.95 : wobble;
        const double shake = t >= 4.5 && t < 5.5 ? 3.0 * std::sin(t * 40.0) : 0.0;
        RawControllerMotionSample raw;
        raw.gravity = {std::sin(roll), wobble, -std::cos(roll)};
        raw.userAcceleration = {shake, 0.03 * std::sin(t * 7.0), 0.0};
        raw.acceleration = {raw.gravity.x + raw.userAcceleration.x, raw.gravity.y + raw.userAcceleration.y,
                            raw.gravity.z + raw.userAcceleration.z};
        raw.rotationRate = {0.0, 0.0, t >= 3.0 && t < 3.6 ? 4.0 : wobble};
        raw.hasGravityAndUserAcceleration = separatedGravity;
        raw.timestamp = 100.0 + t;
        stream.push_back(raw);
    }
    return stream;
}

// Replays the stream endlessly with time running on, as a live controller would:
// a clock that jumped back at every lap would park the engine in its cooldown.
class Replay {
public:
    Replay(benchmark::State& state, bool separatedGravity) {
        const std::size_t before = jh::testsupport::allocationCount();
        stream_ = makeCycle(separatedGravity);
        // Guards the measurement itself: the counting operator new must be the one in use.
        if (jh::testsupport::allocationCount() == before) state.SkipWithError("operator new is not being counted");
    }

    const RawControllerMotionSample& next() {
        current_ = stream_[index_];
        current_.timestamp += lapOffset_;
        if (++index_ == stream_.size()) {
            index_ = 0;
            lapOffset_ += static_cast<double>(stream_.size()) / kRate;
        }
        return current_;
    }

private:
    std::vector<RawControllerMotionSample> stream_;
    RawControllerMotionSample current_;
    std::size_t index_ = 0;
    double lapOffset_ = 0;
};

void motionPath(benchmark::State& state, bool separatedGravity) {
    Replay replay(state, separatedGravity);
    const GyroSettings& settings = GyroSettings::shakeOnly();
    ControllerMotionNormalizer normalizer;
    GyroGestureEngine engine;
    MotionSampleForwardingGate gate(0.002);
    std::size_t gestures = 0;
    std::size_t forwarded = 0;

    const std::size_t allocationsBefore = jh::testsupport::allocationCount();
    for (auto _ : state) {
        const ControllerMotionSample sample = normalizer.normalize(replay.next());
        if (engine.update(sample, settings)) ++gestures;
        if (gate.shouldForward(sample.gravityX, sample.gravityY)) ++forwarded;
        benchmark::DoNotOptimize(sample);
    }
    const std::size_t allocations = jh::testsupport::allocationCount() - allocationsBefore;

    state.SetItemsProcessed(state.iterations());
    state.counters["allocs_per_sample"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    // Per 6-second lap, to show the stream exercises what it should.
    const double laps = static_cast<double>(state.iterations()) / static_cast<double>(kCycleSamples);
    state.counters["gestures_per_lap"] = static_cast<double>(gestures) / laps;
    state.counters["forwarded_per_lap"] = static_cast<double>(forwarded) / laps;
    if (allocations != 0) state.SkipWithError("the motion path allocated");
}

// The coordinator's side as well: telemetry limiter and the published sample
// (with one observing view), then the gesture and its bound action.
void coordinatorMotionPath(benchmark::State& state) {
    Replay replay(state, true);
    const GyroSettings& settings = GyroSettings::shakeOnly();
    ControllerMotionNormalizer normalizer;
    GyroGestureEngine engine;
    TelemetryRateLimiter limiter(1.0 / 30.0);
    GyroTelemetry telemetry;
    double observed = 0;
    auto connection = telemetry.sample.observe([&](const ControllerMotionSample& s) { observed += s.gravityX; });
    std::size_t actions = 0;

    const std::size_t allocationsBefore = jh::testsupport::allocationCount();
    for (auto _ : state) {
        const ControllerMotionSample sample = normalizer.normalize(replay.next());
        if (limiter.shouldPublish(sample.timestamp)) telemetry.sample = sample;
        if (auto gesture = engine.update(sample, settings)) {
            if (settings.action(*gesture) != MappedAction::none) ++actions;
        }
    }
    const std::size_t allocations = jh::testsupport::allocationCount() - allocationsBefore;

    benchmark::DoNotOptimize(observed);
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs_per_sample"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    const double laps = static_cast<double>(state.iterations()) / static_cast<double>(kCycleSamples);
    state.counters["actions_per_lap"] = static_cast<double>(actions) / laps;
    if (allocations != 0) state.SkipWithError("the motion path allocated");
}

// A page that only counts what it is told: the cost measured is ours, not a browser's.
class CountingGamePage : public GamePage {
public:
    void setEvents(GamePageEvents events) override { events_ = std::move(events); }
    bool loadRoot() override { return true; }
    void loadHtml(std::string_view) override {}
    void evaluate(std::string_view script) override {
        ++pushes;
        bytes += script.size();
    }
    void evaluate(std::string_view, std::function<void(Status)> answered) override {
        ++commands;
        if (answered) answered(Status::success());
    }
    void reload() override {}
    void detach() override { events_ = {}; }
    void setShown(bool) override {}
    void post(std::string_view handler, const Json& body) { events_.message(handler, body); }

    std::size_t pushes = 0;
    std::size_t commands = 0;
    std::size_t bytes = 0;

private:
    GamePageEvents events_;
};

// Tilt Run during a run: every 60 Hz sample of a wobbling tilt through the
// coordinator's `handle`, the 30 Hz telemetry it publishes and the page bridge's
// update, which formats and pushes the tilt when it moved past the gate.
void tiltRunMotion(benchmark::State& state, bool running) {
    jh::test::Coordinator desk;
    desk.build();
    desk.connect();
    CountingGamePage page;
    TiltRunBridge bridge(desk.m().gyroTelemetry, {}, desk.log);
    bridge.make(page);
    page.post("gyroGame", Json{{"type", "ready"}});
    if (running) {
        bridge.setPlaying(true);
        desk.m().setGyroGameActive(true);
        bridge.setCommand({1, GyroGameCommandKind::start});
    }
    const std::size_t pushesBefore = page.pushes;
    std::size_t samples = 0;
    ControllerMotionSample sample = ControllerMotionSample::resting();

    const std::size_t allocationsBefore = jh::testsupport::allocationCount();
    for (auto _ : state) {
        const double t = 100.0 + static_cast<double>(samples++) / 60.0;
        sample.gravityX = 0.4 * std::sin(t * 1.7);
        sample.gravityY = 0.3 * std::cos(t * 1.1);
        sample.gravityZ = -0.85;
        sample.timestamp = t;
        desk.m().handle(ControllerEvent::motion(sample));
    }
    const std::size_t allocations = jh::testsupport::allocationCount() - allocationsBefore;
    const std::size_t pushes = page.pushes - pushesBefore;

    state.SetItemsProcessed(state.iterations());
    state.counters["allocs_per_sample"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    state.counters["pushes_per_second"] = static_cast<double>(pushes) * 60.0 / static_cast<double>(state.iterations());
    state.counters["allocs_per_push"] =
        benchmark::Counter(pushes ? static_cast<double>(allocations) / static_cast<double>(pushes) : 0.0);
    if (allocations != 0) state.SkipWithError("the Tilt Run motion path allocated");
}

void BM_MotionPathSeparatedGravity(benchmark::State& state) { motionPath(state, true); }
void BM_MotionPathEstimatedGravity(benchmark::State& state) { motionPath(state, false); }
void BM_MotionPathCoordinator(benchmark::State& state) { coordinatorMotionPath(state); }

BENCHMARK(BM_MotionPathSeparatedGravity);
BENCHMARK(BM_MotionPathEstimatedGravity);
BENCHMARK(BM_MotionPathCoordinator);

void BM_TiltRunMotionDuringARun(benchmark::State& state) { tiltRunMotion(state, true); }
void BM_TiltRunMotionIdle(benchmark::State& state) { tiltRunMotion(state, false); }
BENCHMARK(BM_TiltRunMotionDuringARun);
BENCHMARK(BM_TiltRunMotionIdle);

}  // namespace
