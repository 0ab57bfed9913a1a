#pragma once
// Motion: the normaliser that turns each raw controller reading into one uniform
// sample, the gesture engine that recognises shake, tilt and twist from the
// stream of samples, and two small rate utilities for the screens. None of these
// touches a device or a clock: time is the sample's timestamp, in seconds of
// system uptime. All run per motion sample and allocate nothing.

#include "profiles/InputMappingModels.h"
#include "support/Published.h"

#include <limits>
#include <optional>

namespace jh {

// One motion sample in units of g (gravity, user acceleration with gravity
// removed) and the platform's rotation rate, stamped with seconds of uptime.
struct ControllerMotionSample {
    double gravityX = 0;
    double gravityY = 0;
    double gravityZ = 0;
    double accelerationX = 0;
    double accelerationY = 0;
    double accelerationZ = 0;
    double rotationX = 0;
    double rotationY = 0;
    double rotationZ = 0;
    double timestamp = 0;

    // A controller lying flat and still.
    static constexpr ControllerMotionSample resting() {
        ControllerMotionSample sample;
        sample.gravityZ = -1;
        return sample;
    }

    bool operator==(const ControllerMotionSample&) const = default;
};

struct MotionVector {
    double x = 0;
    double y = 0;
    double z = 0;

    bool operator==(const MotionVector&) const = default;
};

// What the controller service reads from the platform's motion object. Some
// controllers separate gravity themselves; others report only total acceleration.
struct RawControllerMotionSample {
    MotionVector gravity;
    MotionVector userAcceleration;
    MotionVector acceleration;  // total, gravity included
    MotionVector rotationRate;
    bool hasGravityAndUserAcceleration = false;
    double timestamp = 0;
};

// Keeps a low-pass estimate of gravity for readings without a usable separated
// gravity. Reset (assign a fresh value) at every connect and disconnect.
struct ControllerMotionNormalizer {
    double estimatedGravityX = 0;
    double estimatedGravityY = 0;
    double estimatedGravityZ = 0;
    std::optional<double> lastTimestamp;
    bool hasEstimate = false;

    ControllerMotionSample normalize(const RawControllerMotionSample& raw);

    bool operator==(const ControllerMotionNormalizer&) const = default;
};

// Per-profile motion settings (the profile's "gyro" member).
struct GyroSettings {
    bool enabled = false;
    double shakeThreshold = 0;     // user-acceleration magnitude (g) of a shake peak
    double tiltThreshold = 0;      // gravity component (sine of the tilt angle) of a tilt
    double rotationThreshold = 0;  // rotation rate about z (rad/s) of a twist
    BindingMap gestureBindings;    // GyroGesture case name → MappedAction case name

    // The preset of every built-in profile and of the gyro reset: a hard shake
    // deletes text (after confirmation), nothing else is bound.
    static const GyroSettings& shakeOnly();

    // The bound action; a missing key or a text that is no action name is `none`.
    MappedAction action(GyroGesture gesture) const;

    bool operator==(const GyroSettings&) const = default;
};

class GyroGestureEngine {
public:
    // Feeds one sample; returns the gesture it completes, if any. Disabled
    // settings reset the engine entirely.
    std::optional<GyroGesture> update(const ControllerMotionSample& sample, const GyroSettings& settings);

    bool operator==(const GyroGestureEngine&) const = default;

private:
    std::optional<GyroGesture> detectShake(const ControllerMotionSample& sample, double threshold);

    bool shakeArmed = true;
    int shakePeakCount = 0;
    double lastShakeSign = 0;  // -1, 0 or 1
    double lastShakePeakTime = 0;
    std::optional<GyroGesture> candidate;
    double candidateStartedAt = 0;
    // Far enough in the past that the first gesture is never held back.
    double lastGestureTime = std::numeric_limits<double>::lowest();
};

// Lets a sample through at most once per interval (telemetry for the screens).
class TelemetryRateLimiter {
public:
    explicit TelemetryRateLimiter(double minimumInterval) : minimumInterval_(minimumInterval) {}

    bool shouldPublish(double timestamp);

    double minimumInterval() const { return minimumInterval_; }

private:
    double minimumInterval_;
    double lastPublication_ = std::numeric_limits<double>::lowest();  // the first sample passes
};

// The latest motion sample as the screens see it.
class GyroTelemetry {
public:
    explicit GyroTelemetry(ControllerMotionSample initial = ControllerMotionSample::resting()) : sample(initial) {}

    Published<ControllerMotionSample> sample;
};

// Forwards a tilt pair only when it moved by more than the threshold on an axis
// since the last forwarded pair.
class MotionSampleForwardingGate {
public:
    explicit MotionSampleForwardingGate(double threshold) : threshold_(threshold) {}

    bool shouldForward(double x, double y);

    double threshold() const { return threshold_; }
    std::optional<double> lastX() const { return lastX_; }
    std::optional<double> lastY() const { return lastY_; }

private:
    double threshold_;
    std::optional<double> lastX_;
    std::optional<double> lastY_;
};

}  // namespace jh
