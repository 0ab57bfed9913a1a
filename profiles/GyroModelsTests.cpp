#include "profiles/GyroModels.h"
#include "profiles/ProfileJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace jh {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The smoothing factor at the short and the long end of the step band.
constexpr double kAlphaMin = 0.025705506840885795;
constexpr double kAlphaMax = 0.2683843710533582;

// ---------------------------------------------------------------------------
// Normaliser

RawControllerMotionSample separated(MotionVector gravity, MotionVector user, double t) {
    RawControllerMotionSample raw;
    raw.gravity = gravity;
    raw.userAcceleration = user;
    raw.acceleration = {gravity.x + user.x, gravity.y + user.y, gravity.z + user.z};
    raw.rotationRate = {0.1, 0.2, 0.3};
    raw.hasGravityAndUserAcceleration = true;
    raw.timestamp = t;
    return raw;
}

RawControllerMotionSample totalOnly(MotionVector acceleration, double t) {
    RawControllerMotionSample raw;
    raw.acceleration = acceleration;
    raw.rotationRate = {-1, 2, -3};
    raw.timestamp = t;
    return raw;
}

TEST(MotionNormalizer, SeparatedGravityWithinBoundsPassesThrough) {
    // Both length bounds are inclusive.
    for (MotionVector gravity : {MotionVector{0, 0, -1}, MotionVector{0, 0, -0.25}, MotionVector{0, 1.75, 0},
                                 MotionVector{0.6, -0.8, 0}}) {
        ControllerMotionNormalizer normalizer;
        const auto sample = normalizer.normalize(separated(gravity, {0.1, -0.2, 0.3}, 7.5));
        EXPECT_EQ(sample.gravityX, gravity.x);
        EXPECT_EQ(sample.gravityY, gravity.y);
        EXPECT_EQ(sample.gravityZ, gravity.z);
        EXPECT_EQ(sample.accelerationX, 0.1);
        EXPECT_EQ(sample.accelerationY, -0.2);
        EXPECT_EQ(sample.accelerationZ, 0.3);
        EXPECT_EQ(sample.rotationX, 0.1);
        EXPECT_EQ(sample.rotationZ, 0.3);
        EXPECT_EQ(sample.timestamp, 7.5);
        EXPECT_TRUE(normalizer.hasEstimate);
        EXPECT_EQ(normalizer.lastTimestamp, 7.5);
    }
}

TEST(MotionNormalizer, UnusableSeparatedGravityFallsBackToTotalAcceleration) {
    // Too short, too long, or not a number at all: the reading is treated as if
    // the controller did not separate gravity.
    for (MotionVector gravity : {MotionVector{0, 0, -0.2}, MotionVector{0, 0, -1.8}, MotionVector{kNaN, 0, -1},
                                 MotionVector{0, kInf, 0}, MotionVector{0, 0, -kInf}}) {
        ControllerMotionNormalizer normalizer;
        auto raw = separated(gravity, {0.5, 0, 0}, 3);
        raw.acceleration = {0.2, -0.3, -0.9};
        const auto first = normalizer.normalize(raw);
        // First reading without usable gravity: all of it is gravity.
        EXPECT_EQ(first.gravityX, 0.2);
        EXPECT_EQ(first.gravityY, -0.3);
        EXPECT_EQ(first.gravityZ, -0.9);
        EXPECT_EQ(first.accelerationX, 0.0);
        EXPECT_EQ(first.accelerationY, 0.0);
        EXPECT_EQ(first.accelerationZ, 0.0);
        EXPECT_EQ(first.rotationY, 0.2);
        EXPECT_EQ(first.timestamp, 3);
    }
}

TEST(MotionNormalizer, RejectedGravityAfterAGoodOneSmoothsFromTheGoodEstimate) {
    ControllerMotionNormalizer normalizer;
    normalizer.normalize(separated({0, 0, -1}, {0, 0, 0}, 1.0));
    auto raw = separated({0, 0, -0.2}, {0, 0, 0}, 1.0);  // same time: shortest step
    raw.acceleration = {0, 0, 0};
    const auto sample = normalizer.normalize(raw);
    EXPECT_NEAR(sample.gravityZ, -1 + kAlphaMin, 1e-15);
    EXPECT_NEAR(sample.accelerationZ, 1 - kAlphaMin, 1e-15);
}

TEST(MotionNormalizer, SmoothingStepIsHeldToItsBand) {
    struct Row {
        double step;  // seconds between the two readings
        double alpha;
    };
    const Row rows[] = {
        {0.0, kAlphaMin},                          // same timestamp still moves the estimate
        {-3.0, kAlphaMin},                         // a clock step backwards takes the short bound
        {1.0 / 480.0, kAlphaMin},
        {0.01, 1 - std::exp(-0.01 / 0.16)},        // inside the band: unclamped
        {0.05, kAlphaMax},
        {2.0, kAlphaMax},                          // a long gap takes the long bound
    };
    for (const Row& row : rows) {
        ControllerMotionNormalizer normalizer;
        normalizer.normalize(totalOnly({0, 0, -1}, 0.0));
        const auto sample = normalizer.normalize(totalOnly({1, 0, -1}, row.step));
        EXPECT_NEAR(sample.gravityX, row.alpha, 1e-15) << "step " << row.step;
        EXPECT_NEAR(sample.accelerationX, 1 - row.alpha, 1e-15) << "step " << row.step;
        EXPECT_EQ(sample.gravityZ, -1.0);
        EXPECT_EQ(sample.accelerationZ, 0.0);
        EXPECT_EQ(sample.rotationZ, -3.0);
        EXPECT_EQ(normalizer.lastTimestamp, row.step);
    }
}

TEST(MotionNormalizer, AReadingThatIsNotANumberNeverEntersTheEstimate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ControllerMotionNormalizer first;
    first.normalize(totalOnly({nan, 0, -1}, 0.0));
    EXPECT_FALSE(first.hasEstimate);  // the next good reading starts the estimate
    const auto started = first.normalize(totalOnly({0, 0, -1}, 0.01));
    EXPECT_EQ(started.gravityZ, -1.0);

    ControllerMotionNormalizer smoothing;
    smoothing.normalize(totalOnly({0.5, 0, -1}, 0.0));
    smoothing.normalize(totalOnly({0, nan, -1}, 0.01));
    EXPECT_EQ(smoothing.estimatedGravityX, 0.5);
    EXPECT_FALSE(std::isnan(smoothing.estimatedGravityY));
    const auto recovered = smoothing.normalize(totalOnly({0.5, 0, -1}, 0.02));
    EXPECT_EQ(recovered.gravityX, 0.5);
    EXPECT_EQ(recovered.gravityY, 0.0);
}

TEST(MotionNormalizer, AssigningAFreshValueForgetsTheEstimate) {
    ControllerMotionNormalizer normalizer;
    normalizer.normalize(totalOnly({0, 0, -1}, 1));
    normalizer = {};
    EXPECT_EQ(normalizer, ControllerMotionNormalizer{});
    const auto sample = normalizer.normalize(totalOnly({0.3, 0, -0.9}, 2));
    EXPECT_EQ(sample.gravityX, 0.3);
    EXPECT_EQ(sample.accelerationX, 0.0);
}

// ---------------------------------------------------------------------------
// Gesture engine, driven by scripted timelines.

ControllerMotionSample flat() { return ControllerMotionSample::resting(); }

ControllerMotionSample tilt(double gx, double gy) {
    auto sample = flat();
    sample.gravityX = gx;
    sample.gravityY = gy;
    return sample;
}

ControllerMotionSample twist(double rz) {
    auto sample = flat();
    sample.rotationZ = rz;
    return sample;
}

ControllerMotionSample jolt(double ax, double ay = 0, double az = 0) {
    auto sample = flat();
    sample.accelerationX = ax;
    sample.accelerationY = ay;
    sample.accelerationZ = az;
    return sample;
}

// shakeOnly thresholds: shake 2.25 (re-arm below 1.035), tilt 0.68, twist 3.4.
const ControllerMotionSample kPlus = jolt(2.3);
const ControllerMotionSample kMinus = jolt(-2.3);
const ControllerMotionSample kLow = flat();

struct Step {
    double time;
    ControllerMotionSample sample;
    std::optional<GyroGesture> expected;
};

void play(GyroGestureEngine& engine, const std::vector<Step>& steps,
          const GyroSettings& settings = GyroSettings::shakeOnly()) {
    for (const Step& step : steps) {
        auto sample = step.sample;
        sample.timestamp = step.time;
        const auto got = engine.update(sample, settings);
        EXPECT_EQ(got, step.expected) << "at t=" << step.time << ": got "
                                      << (got ? caseName(*got) : "nothing") << ", expected "
                                      << (step.expected ? caseName(*step.expected) : "nothing");
    }
}

TEST(GyroGestureEngine, DirectionsAndInclusiveThresholds) {
    using G = GyroGesture;
    struct Row {
        ControllerMotionSample sample;
        std::optional<GyroGesture> expected;
    };
    const Row rows[] = {
        {tilt(-0.68, 0), G::tiltLeft},
        {tilt(-0.6799, 0), std::nullopt},
        {tilt(0.68, 0), G::tiltRight},
        {tilt(0.70, 0.9), G::tiltRight},  // x is tested before y
        {tilt(0, 0.68), G::tiltUp},
        {tilt(0, -0.68), G::tiltDown},
        {tilt(-0.7, -0.9), G::tiltLeft},
        {twist(-3.4), G::twistCounterclockwise},
        {twist(3.4), G::twistClockwise},
        {twist(3.39), std::nullopt},
    };
    for (const Row& row : rows) {
        GyroGestureEngine engine;
        play(engine, {{1.0, row.sample, std::nullopt}, {1.4, row.sample, row.expected}});
    }
}

TEST(GyroGestureEngine, TiltMustBeHeldAndThenCoolsDown) {
    GyroGestureEngine engine;
    const auto left = tilt(-0.8, 0);
    play(engine, {
                     {1.00, left, std::nullopt},               // candidate starts
                     {1.31, left, std::nullopt},               // held 0.31 s
                     {1.33, left, GyroGesture::tiltLeft},      // held 0.33 s: fires once
                     {1.40, left, std::nullopt},
                     {2.20, left, std::nullopt},               // 0.87 s after: still cooling down
                     {2.24, left, std::nullopt},               // 0.91 s after: a new hold starts
                     {2.55, left, std::nullopt},
                     {2.57, left, GyroGesture::tiltLeft},      // 0.33 s into the new hold
                 });
}

TEST(GyroGestureEngine, ChangingOrDroppingTheDirectionRestartsTheHold) {
    GyroGestureEngine engine;
    play(engine, {
                     {1.0, tilt(-0.8, 0), std::nullopt},
                     {1.2, tilt(0, 0.8), std::nullopt},        // tiltLeft → tiltUp restarts
                     {1.4, tilt(0, 0.8), std::nullopt},        // only 0.2 s of tiltUp
                     {1.53, tilt(0, 0.8), GyroGesture::tiltUp},
                     {2.5, twist(4), std::nullopt},
                     {2.7, flat(), std::nullopt},              // back to level drops the candidate
                     {2.9, twist(4), std::nullopt},
                     {3.1, twist(4), std::nullopt},
                     {3.23, twist(4), GyroGesture::twistClockwise},
                 });
}

TEST(GyroGestureEngine, ThreeAlternatingPeaksShake) {
    GyroGestureEngine engine;
    play(engine, {
                     {1.0, kPlus, std::nullopt},
                     {1.1, kLow, std::nullopt},
                     {1.3, kMinus, std::nullopt},
                     {1.4, kLow, std::nullopt},
                     {1.6, kPlus, GyroGesture::shake},
                 });
}

TEST(GyroGestureEngine, ShakePeakRules) {
    // Same sign twice restarts the count at one.
    {
        GyroGestureEngine engine;
        play(engine, {{1.0, kPlus, {}}, {1.1, kLow, {}}, {1.2, kMinus, {}}, {1.3, kLow, {}},
                      {1.4, kMinus, {}}, {1.5, kLow, {}},  // restart: count 1
                      {1.6, kPlus, {}}, {1.7, kLow, {}},   // 2
                      {1.8, kMinus, GyroGesture::shake}});
    }
    // A peak more than 0.72 s after the previous one starts over.
    {
        GyroGestureEngine engine;
        play(engine, {{1.0, kPlus, {}}, {1.1, kLow, {}}, {1.8, kMinus, {}}, {1.9, kLow, {}},
                      {2.0, kPlus, {}}, {2.1, kLow, {}}, {2.2, kMinus, GyroGesture::shake}});
    }
    // No fall below 0.46 × threshold in between: the detector stays disarmed, and
    // readings between that level and the threshold do not re-arm it.
    {
        GyroGestureEngine engine;
        play(engine, {{1.0, kPlus, {}}, {1.05, kMinus, {}}, {1.1, jolt(1.5), {}}, {1.15, kMinus, {}},
                      {1.2, kLow, {}}, {1.3, kMinus, {}}, {1.4, kLow, {}}, {1.5, kPlus, GyroGesture::shake}});
    }
    // Both levels are inclusive: exactly the threshold is a peak, exactly the
    // re-arm level re-arms; the dominant axis decides the sign.
    {
        GyroGestureEngine engine;
        const auto rearm = jolt(0.46 * 2.25);
        play(engine, {{1.0, jolt(2.25), {}}, {1.1, rearm, {}}, {1.2, jolt(1.0, -2.2, 0.5), {}}, {1.3, rearm, {}},
                      {1.4, jolt(0.1, 0.2, 2.4), GyroGesture::shake}});
    }
}

TEST(GyroGestureEngine, ShakeLockoutKeepsCountingUntilItEnds) {
    GyroGestureEngine engine;
    std::vector<Step> steps;
    // Alternating peaks every 0.25 s (exact in binary, so no boundary lands on a
    // rounding error). The first shake is the third peak, t = 1.5; peaks inside
    // the 1.8 s lockout keep counting, so the next shake is the first peak at or
    // after t = 3.3, which is t = 3.5.
    double t = 1.0;
    bool plus = true;
    for (int peak = 0; peak < 12; ++peak, t += 0.25, plus = !plus) {
        std::optional<GyroGesture> expected;
        if (peak == 2 || peak == 10) expected = GyroGesture::shake;
        steps.push_back({t, plus ? kPlus : kMinus, expected});
        steps.push_back({t + 0.125, kLow, std::nullopt});
    }
    play(engine, steps);
}

TEST(GyroGestureEngine, ShakeAndTiltShareTheGestureClock) {
    // A shake wins over a tilt that is due in the same sample, and holds tilts
    // back for 0.9 s.
    {
        GyroGestureEngine engine;
        auto tilted = [](ControllerMotionSample sample) {
            sample.gravityX = -0.9;
            return sample;
        };
        play(engine, {{1.0, tilted(kPlus), {}}, {1.1, tilted(kLow), {}}, {1.2, tilted(kMinus), {}},
                      {1.3, tilted(kLow), {}},
                      {1.4, tilted(kPlus), GyroGesture::shake},  // the tilt has been held 0.4 s
                      {1.5, tilted(kLow), {}}, {2.2, tilted(kLow), {}},  // cooling down
                      {2.31, tilted(kLow), {}},                          // hold starts 0.91 s after
                      {2.64, tilted(kLow), GyroGesture::tiltLeft}});
    }
    // A tilt starts the 1.8 s shake lockout too.
    {
        GyroGestureEngine engine;
        play(engine, {{1.0, tilt(0.9, 0), {}}, {1.33, tilt(0.9, 0), GyroGesture::tiltRight},
                      {1.4, kPlus, {}}, {1.5, kLow, {}}, {1.6, kMinus, {}}, {1.7, kLow, {}},
                      {1.8, kPlus, {}},                        // third peak, 0.47 s after the tilt
                      {1.9, kLow, {}}, {2.4, kMinus, {}}, {2.5, kLow, {}}, {3.0, kPlus, {}}, {3.1, kLow, {}},
                      {3.2, kMinus, GyroGesture::shake}});     // 1.87 s after the tilt
    }
}

TEST(GyroGestureEngine, DisabledSettingsResetEverything) {
    GyroSettings disabled = GyroSettings::shakeOnly();
    disabled.enabled = false;

    GyroGestureEngine engine;
    play(engine, {{1.0, kPlus, {}}, {1.1, kLow, {}}, {1.2, kMinus, {}}, {1.3, kLow, {}}});
    EXPECT_NE(engine, GyroGestureEngine{});
    // Disabled: nothing is recognised, even a peak that would complete the shake.
    play(engine, {{1.4, kPlus, std::nullopt}}, disabled);
    EXPECT_EQ(engine, GyroGestureEngine{});
    // Enabled again, a shake needs three fresh peaks.
    // (Had the count survived, this first peak would complete the earlier + − pair.)
    play(engine, {{1.5, kLow, {}}, {1.6, kPlus, {}}, {1.7, kLow, {}}, {1.8, kMinus, {}}, {1.9, kLow, {}},
                  {2.0, kPlus, GyroGesture::shake}});

    // The cooldown goes too: a tilt right after a reset needs only its hold.
    play(engine, {{2.05, tilt(0, -0.9), std::nullopt}}, disabled);
    play(engine, {{2.1, tilt(0, -0.9), {}}, {2.45, tilt(0, -0.9), GyroGesture::tiltDown}});
}

// ---------------------------------------------------------------------------
// Settings

TEST(GyroSettings, ShakeOnlyPreset) {
    const GyroSettings& preset = GyroSettings::shakeOnly();
    EXPECT_TRUE(preset.enabled);
    EXPECT_EQ(preset.shakeThreshold, 2.25);
    EXPECT_EQ(preset.tiltThreshold, 0.68);
    EXPECT_EQ(preset.rotationThreshold, 3.4);
    EXPECT_EQ(preset.gestureBindings, (BindingMap{{"shake", "deleteTextWithConfirmation"}}));
    EXPECT_EQ(preset.action(GyroGesture::shake), MappedAction::deleteTextWithConfirmation);
    EXPECT_EQ(preset.action(GyroGesture::tiltLeft), MappedAction::none);
}

TEST(GyroSettings, ActionForAGestureParsesExactly) {
    GyroSettings settings = GyroSettings::shakeOnly();
    settings.gestureBindings["tiltUp"] = "missionControl";
    settings.gestureBindings["tiltDown"] = "MissionControl";
    settings.gestureBindings["TwistClockwise"] = "browserNextTab";  // key is no gesture name
    EXPECT_EQ(settings.action(GyroGesture::tiltUp), MappedAction::missionControl);
    EXPECT_EQ(settings.action(GyroGesture::tiltDown), MappedAction::none);
    EXPECT_EQ(settings.action(GyroGesture::twistClockwise), MappedAction::none);
}

TEST(GyroSettings, JsonRoundTrip) {
    GyroSettings settings = GyroSettings::shakeOnly();
    settings.enabled = false;
    settings.tiltThreshold = 0.5;
    settings.gestureBindings["tiltLeft"] = "back";
    settings.gestureBindings["tiltRight"] = "notAnAction";  // kept as written
    const Json json = toJson(settings);
    EXPECT_EQ(json.size(), 5u);
    EXPECT_EQ(gyroSettingsFromJson(jsonParse(jsonDump(json))), settings);
    EXPECT_EQ(jsonDump(toJson(GyroSettings::shakeOnly())),
              R"({"enabled":true,"gestureBindings":{"shake":"deleteTextWithConfirmation"},)"
              R"("rotationThreshold":3.4,"shakeThreshold":2.25,"tiltThreshold":0.68})");
}

TEST(GyroSettings, JsonReadingIsStrict) {
    const std::string good =
        R"({"enabled":true,"shakeThreshold":2,"tiltThreshold":0.68,"rotationThreshold":3.4,"gestureBindings":{}})";
    // Whole numbers read as thresholds, and unknown extra keys are ignored.
    auto extra = jsonParse(good);
    extra["future"] = 1;
    EXPECT_EQ(gyroSettingsFromJson(extra).shakeThreshold, 2.0);

    struct Bad {
        const char* key;
        Json value;  // null here means: remove the key
    };
    const Bad cases[] = {
        {"enabled", nullptr},          {"shakeThreshold", nullptr},  {"tiltThreshold", nullptr},
        {"rotationThreshold", nullptr}, {"gestureBindings", nullptr}, {"enabled", "true"},
        {"enabled", 1},                {"shakeThreshold", "2.25"},   {"tiltThreshold", false},
        {"gestureBindings", Json::array()}, {"gestureBindings", Json{{"shake", 3}}},
    };
    for (const Bad& bad : cases) {
        Json json = jsonParse(good);
        if (bad.value.is_null()) {
            json.erase(bad.key);
        } else {
            json[bad.key] = bad.value;
        }
        EXPECT_THROW(gyroSettingsFromJson(json), JsonError) << bad.key << " = " << bad.value.dump();
    }
    EXPECT_THROW(gyroSettingsFromJson(Json::array()), JsonError);
    EXPECT_THROW(gyroSettingsFromJson(nullptr), JsonError);
    try {
        Json json = jsonParse(good);
        json.erase("rotationThreshold");
        gyroSettingsFromJson(json);
        FAIL();
    } catch (const JsonError& e) {
        EXPECT_STREQ(e.what(), "Missing key \"rotationThreshold\"");
    }
}

TEST(GyroSettings, WritingRefusesNonFiniteThresholds) {
    GyroSettings settings = GyroSettings::shakeOnly();
    settings.tiltThreshold = kNaN;
    EXPECT_THROW(toJson(settings), JsonError);
    settings.tiltThreshold = 0.68;
    settings.rotationThreshold = kInf;
    EXPECT_THROW(toJson(settings), JsonError);
}

// ---------------------------------------------------------------------------
// Telemetry

TEST(TelemetryRateLimiter, FirstSamplePassesThenOncePerInterval) {
    struct Row {
        double time;
        bool passes;
    };
    const Row rows[] = {
        {0.0, true},  // the very first sample, even at time zero
        {0.02, false},
        {1.0 / 30.0, true},  // exactly one interval later
        {0.05, false},
        {0.07, true},
        {0.07, false},
    };
    TelemetryRateLimiter limiter(1.0 / 30.0);
    for (const Row& row : rows) EXPECT_EQ(limiter.shouldPublish(row.time), row.passes) << "at " << row.time;

    TelemetryRateLimiter negativeStart(1.0 / 30.0);
    EXPECT_TRUE(negativeStart.shouldPublish(-1e9));
}

TEST(GyroTelemetry, StartsAtRestAndNotifiesObservers) {
    GyroTelemetry telemetry;
    EXPECT_EQ(telemetry.sample.get(), ControllerMotionSample::resting());
    EXPECT_EQ(telemetry.sample->gravityZ, -1.0);
    int notified = 0;
    auto connection = telemetry.sample.observe([&](const ControllerMotionSample& s) {
        ++notified;
        EXPECT_EQ(s.gravityX, 0.5);
    });
    telemetry.sample = tilt(0.5, 0);
    EXPECT_EQ(notified, 1);
}

// ---------------------------------------------------------------------------
// Forwarding gate

struct GateStep {
    double x;
    double y;
    bool forwarded;
};

void playGate(MotionSampleForwardingGate& gate, const std::vector<GateStep>& steps) {
    for (const GateStep& step : steps) {
        EXPECT_EQ(gate.shouldForward(step.x, step.y), step.forwarded) << "(" << step.x << ", " << step.y << ")";
    }
}

TEST(MotionSampleForwardingGate, ForwardsOnlyMovesBeyondTheThreshold) {
    MotionSampleForwardingGate gate(0.002);
    playGate(gate, {
                       {0.5, 0.5, true},      // nothing forwarded yet
                       {0.501, 0.5, false},   // nothing remembered for a held-back pair
                       {0.5025, 0.5, true},   // 0.0025 from the last forwarded 0.5
                       {0.5025, 0.4, true},   // one axis is enough
                   });
    MotionSampleForwardingGate exact(0.25);
    playGate(exact, {{0.5, 0.5, true}, {0.75, 0.25, false}, {0.75, 0.7500001, true}});
}

TEST(MotionSampleForwardingGate, BadReadingsNeverBlindAnAxis) {
    MotionSampleForwardingGate gate(0.002);
    playGate(gate, {
                       {0.5, 0.5, true},
                       {kNaN, 0.5, false},   // a NaN difference is no move
                       {kNaN, 0.6, true},    // y moved; x keeps its last finite value
                       {0.5, 0.6, false},    // compared against 0.5, not NaN
                       {0.6, 0.6, true},     // x still moves
                       {kInf, 0.6, true},
                       {0.6005, 0.6, false}, // compared against 0.6, not infinity
                   });
    EXPECT_EQ(gate.lastX(), 0.6);
    EXPECT_EQ(gate.lastY(), 0.6);

    MotionSampleForwardingGate fresh(0.002);
    playGate(fresh, {{kNaN, kNaN, true}, {0.5, 0.5, true}, {0.5, 0.5, false}});
}

}  // namespace
}  // namespace jh
