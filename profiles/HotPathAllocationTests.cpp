// The per-sample paths allocate nothing: a touchpad sample inside a session, a motion
// sample through the normaliser, gesture engine and forwarding gate, and the binding
// lookup made for every control event.

#include "profiles/ProfileJson.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/MemorySettingsStore.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimWorkspace.h"
#include "profiles/GyroModels.h"
#include "profiles/ProfileStore.h"
#include "profiles/TouchpadGestureEngine.h"
#include "support/Json.h"
#include "testsupport/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace jh {
namespace {

// Each case gets its own clock, queue and engine, so no session carries over into the next. A zero
// count alone could come from an engine that ignored its input, so the test also requires movement
// to have reached a delta handler.
TEST(HotPath, TouchpadSamplesInsideASessionAllocateNothing) {
    struct Case {
        const char* name;
        TouchpadMotionMode oneFinger;
        bool twoFingers;
    };
    const Case cases[] = {
        {"one finger scrolling", TouchpadMotionMode::scroll, false},
        {"one finger moving the pointer", TouchpadMotionMode::pointer, false},
        {"two fingers", TouchpadMotionMode::scroll, true},
    };
    for (const auto& c : cases) {
        ManualClock clock;
        SimMainQueue queue(clock);
        TouchpadGestureEngine engine(queue, clock);
        engine.settings.oneFingerMode = c.oneFinger;
        double moved = 0;
        // Absolute values let the upward and downward strokes add up; signed deltas could cancel
        // out and leave moved at zero.
        engine.onPointerDelta = [&](double dx, double dy) { moved += std::abs(dx) + std::abs(dy); };
        engine.onScrollDelta = [&](double dx, double dy) { moved += std::abs(dx) + std::abs(dy); };
        // The touch that opens the session schedules its checks; the samples after it
        // are the hot path.
        engine.update(TouchFinger::primary, 0.0f, 0.0f, true);
        if (c.twoFingers) engine.update(TouchFinger::secondary, 0.2f, 0.0f, true);
        float y = 0;
        // Counting starts after the engine is built and the session is open, so setup may allocate
        // freely.
        testsupport::AllocationScope allocations;
        for (int i = 0; i < 400; ++i) {
            // Each run of 80 samples reverses direction: y climbs to about 0.8, falls back to
            // about 0 and ends the fifth run near 0.8.
            y += (i / 80) % 2 ? -0.01f : 0.01f;
            clock.advance(0.004);
            // With two fingers the even samples move the primary and the odd ones the secondary;
            // both follow the same y.
            const bool secondary = c.twoFingers && i % 2;
            engine.update(secondary ? TouchFinger::secondary : TouchFinger::primary, secondary ? 0.2f : 0.5f * y, y, true);
        }
        EXPECT_EQ(allocations.count(), 0u) << c.name;
        EXPECT_GT(moved, 0) << c.name;
    }
}

TEST(HotPath, MotionSamplesAllocateNothing) {
    // Two seconds at 250 Hz: a tilt held, a twist and a hard shake, so the engine's
    // branches all run and it recognises gestures.
    std::vector<RawControllerMotionSample> stream;
    for (int i = 0; i < 500; ++i) {
        const double t = i / 250.0;
        // The first 150 samples hold the tilt; after that only a wobble of at most 0.01 rad
        // remains, so the later twist and shake stand apart from it.
        const double roll = t < 0.6 ? -0.95 : 0.01 * std::sin(t * 23.0);
        const double shake = t >= 1.4 && t < 1.9 ? 3.0 * std::sin(t * 40.0) : 0.0;
        RawControllerMotionSample raw;
        // Sine and cosine of one angle keep gravity at length 1; a roll of 0 gives (0, 0, -1).
        raw.gravity = {std::sin(roll), 0.0, -std::cos(roll)};
        raw.userAcceleration = {shake, 0.0, 0.0};
        // The total is gravity plus shake, so samples with the flag off still describe the same
        // movement.
        raw.acceleration = {raw.gravity.x + shake, 0.0, raw.gravity.z};
        raw.rotationRate = {0.0, 0.0, t >= 0.9 && t < 1.3 ? 4.0 : 0.0};
        raw.hasGravityAndUserAcceleration = i % 2 == 0;  // both ways of finding gravity
        raw.timestamp = 100.0 + t;
        stream.push_back(raw);
    }
    ControllerMotionNormalizer normalizer;
    GyroGestureEngine engine;
    MotionSampleForwardingGate gate(0.002);
    const GyroSettings& settings = GyroSettings::shakeOnly();
    int gestures = 0, forwarded = 0;
    // The stream is complete by now, so growth of the vector is not counted.
    testsupport::AllocationScope allocations;
    for (const auto& raw : stream) {
        const ControllerMotionSample sample = normalizer.normalize(raw);
        if (engine.update(sample, settings)) ++gestures;
        if (gate.shouldForward(sample.gravityX, sample.gravityY)) ++forwarded;
    }
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_GT(gestures, 0);
    EXPECT_GT(forwarded, 0);
}

TEST(HotPath, BindingLookupsAllocateNothing) {
    ManualClock clock;
    SimMainQueue queue(clock);
    MemorySettingsStore settings;
    SimWorkspace workspace;
    // The default profiles are saved under the store's own key before the store is built.
    settings.setData(ProfileStore::storageKey, jsonDump(toJson(ControllerProfile::defaults())));
    ProfileStore store(settings, workspace, queue, nullptr);
    const auto& inputs = allCases<ControllerInput>();
    int bound = 0;
    testsupport::AllocationScope allocations;
    // Sixteen kinds times nineteen controls makes 304 lookups.
    for (const ProfileKind kind : builtInProfileKindOrder)
        for (const ControllerInput input : inputs)
            if (store.profileRef(kind).action(input) != MappedAction::none) ++bound;
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_GT(bound, 0);
}

}  // namespace
}  // namespace jh
