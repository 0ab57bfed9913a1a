#include "profiles/GyroModels.h"
#include "profiles/ProfileFields.h"

#include <cmath>

namespace jh {

namespace {

// Separated gravity outside this length band (in g) is not trusted.
constexpr double kMinimumGravityLength = 0.25;
constexpr double kMaximumGravityLength = 1.75;
// Gravity low-pass: time constant and the band the step between readings is
// held to, so a burst of readings or a long gap cannot swing the estimate.
constexpr double kGravityTimeConstant = 0.16;
constexpr double kMinimumStep = 1.0 / 240.0;
constexpr double kMaximumStep = 0.05;

constexpr double kShakeRearmFraction = 0.46;
constexpr double kShakePeakWindow = 0.72;
constexpr int kShakePeaks = 3;
constexpr double kShakeLockout = 1.8;
constexpr double kGestureCooldown = 0.9;
constexpr double kHoldDuration = 0.32;

bool finite(const MotionVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool usableGravity(const MotionVector& g) {
    if (!finite(g)) return false;
    const double length = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
    return length >= kMinimumGravityLength && length <= kMaximumGravityLength;
}

}  // namespace

ControllerMotionSample ControllerMotionNormalizer::normalize(const RawControllerMotionSample& raw) {
    ControllerMotionSample sample;
    sample.rotationX = raw.rotationRate.x;
    sample.rotationY = raw.rotationRate.y;
    sample.rotationZ = raw.rotationRate.z;
    sample.timestamp = raw.timestamp;

    if (raw.hasGravityAndUserAcceleration && usableGravity(raw.gravity)) {
        estimatedGravityX = raw.gravity.x;
        estimatedGravityY = raw.gravity.y;
        estimatedGravityZ = raw.gravity.z;
        hasEstimate = true;
        lastTimestamp = raw.timestamp;
        sample.gravityX = raw.gravity.x;
        sample.gravityY = raw.gravity.y;
        sample.gravityZ = raw.gravity.z;
        sample.accelerationX = raw.userAcceleration.x;
        sample.accelerationY = raw.userAcceleration.y;
        sample.accelerationZ = raw.userAcceleration.z;
        return sample;
    }

    if (hasEstimate) {
        double step = raw.timestamp - lastTimestamp.value_or(raw.timestamp);
        // Written so that a step that is not a number also takes the short bound.
        if (!(step > kMinimumStep)) {
            step = kMinimumStep;
        } else if (step > kMaximumStep) {
            step = kMaximumStep;
        }
        const double alpha = 1.0 - std::exp(-step / kGravityTimeConstant);
        // A reading that is not a number must not enter the estimate, or it would
        // stay NaN and blind tilt and shake until the controller reconnects.
        if (finite(raw.acceleration)) {
            estimatedGravityX += alpha * (raw.acceleration.x - estimatedGravityX);
            estimatedGravityY += alpha * (raw.acceleration.y - estimatedGravityY);
            estimatedGravityZ += alpha * (raw.acceleration.z - estimatedGravityZ);
        }
        lastTimestamp = raw.timestamp;
        sample.gravityX = estimatedGravityX;
        sample.gravityY = estimatedGravityY;
        sample.gravityZ = estimatedGravityZ;
        sample.accelerationX = raw.acceleration.x - estimatedGravityX;
        sample.accelerationY = raw.acceleration.y - estimatedGravityY;
        sample.accelerationZ = raw.acceleration.z - estimatedGravityZ;
        return sample;
    }

    // First reading without usable gravity: take it all as gravity, no motion yet.
    // A reading that is not a number is passed on but not kept as the estimate.
    if (finite(raw.acceleration)) {
        estimatedGravityX = raw.acceleration.x;
        estimatedGravityY = raw.acceleration.y;
        estimatedGravityZ = raw.acceleration.z;
        hasEstimate = true;
        lastTimestamp = raw.timestamp;
    }
    sample.gravityX = raw.acceleration.x;
    sample.gravityY = raw.acceleration.y;
    sample.gravityZ = raw.acceleration.z;
    return sample;
}

// ---------------------------------------------------------------------------

const GyroSettings& GyroSettings::shakeOnly() {
    static const GyroSettings preset{
        .enabled = true,
        .shakeThreshold = 2.25,
        .tiltThreshold = 0.68,
        .rotationThreshold = 3.4,
        .gestureBindings = {{std::string(caseName(GyroGesture::shake)),
                             std::string(caseName(MappedAction::deleteTextWithConfirmation))}},
    };
    return preset;
}

MappedAction GyroSettings::action(GyroGesture gesture) const {
    return readBinding(gestureBindings, caseName(gesture));
}

// ---------------------------------------------------------------------------

std::optional<GyroGesture> GyroGestureEngine::detectShake(const ControllerMotionSample& sample, double threshold) {
    const double ax = sample.accelerationX;
    const double ay = sample.accelerationY;
    const double az = sample.accelerationZ;
    const double magnitude = std::sqrt(ax * ax + ay * ay + az * az);

    if (magnitude <= kShakeRearmFraction * threshold) {
        shakeArmed = true;
        return std::nullopt;
    }
    // Between the re-arm level and the threshold nothing changes, and a disarmed
    // detector ignores further high readings until the hand comes back down.
    if (!shakeArmed || !(magnitude >= threshold)) return std::nullopt;

    shakeArmed = false;
    const double t = sample.timestamp;
    // Dominant axis; ties keep the earlier axis.
    double dominant = ax;
    if (std::fabs(dominant) < std::fabs(ay)) dominant = ay;
    if (std::fabs(dominant) < std::fabs(az)) dominant = az;
    const double sign = dominant >= 0 ? 1.0 : -1.0;

    if (t - lastShakePeakTime <= kShakePeakWindow && sign != lastShakeSign) {
        ++shakePeakCount;
        lastShakeSign = sign;
        lastShakePeakTime = t;
        // Peaks inside the lockout keep counting, so the shake fires at the
        // first alternating peak after it.
        if (shakePeakCount >= kShakePeaks && t - lastGestureTime >= kShakeLockout) {
            shakePeakCount = 0;
            lastGestureTime = t;
            candidate.reset();
            return GyroGesture::shake;
        }
    } else {
        shakePeakCount = 1;
        lastShakeSign = sign;
        lastShakePeakTime = t;
    }
    return std::nullopt;
}

std::optional<GyroGesture> GyroGestureEngine::update(const ControllerMotionSample& sample,
                                                     const GyroSettings& settings) {
    if (!settings.enabled) {
        *this = GyroGestureEngine{};
        return std::nullopt;
    }
    if (auto shake = detectShake(sample, clampedToRange(settings, &GyroSettings::shakeThreshold))) return shake;

    const double t = sample.timestamp;
    if (t - lastGestureTime < kGestureCooldown) return std::nullopt;

    const double tilt = clampedToRange(settings, &GyroSettings::tiltThreshold);
    const double twist = clampedToRange(settings, &GyroSettings::rotationThreshold);
    std::optional<GyroGesture> direction;
    if (sample.gravityX <= -tilt) {
        direction = GyroGesture::tiltLeft;
    } else if (sample.gravityX >= tilt) {
        direction = GyroGesture::tiltRight;
    } else if (sample.gravityY >= tilt) {
        direction = GyroGesture::tiltUp;
    } else if (sample.gravityY <= -tilt) {
        direction = GyroGesture::tiltDown;
    } else if (sample.rotationZ <= -twist) {
        direction = GyroGesture::twistCounterclockwise;
    } else if (sample.rotationZ >= twist) {
        direction = GyroGesture::twistClockwise;
    }
    if (!direction) {
        candidate.reset();
        return std::nullopt;
    }
    if (direction != candidate) {
        candidate = direction;
        candidateStartedAt = t;
        return std::nullopt;
    }
    if (t - candidateStartedAt >= kHoldDuration) {
        candidate.reset();
        lastGestureTime = t;
        return direction;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------

bool TelemetryRateLimiter::shouldPublish(double timestamp) {
    if (timestamp - lastPublication_ >= minimumInterval_) {
        lastPublication_ = timestamp;
        return true;
    }
    return false;
}

bool MotionSampleForwardingGate::shouldForward(double x, double y) {
    if (lastX_ && lastY_) {
        // A difference that is not a number never counts as a move.
        const bool xMoved = std::fabs(x - *lastX_) > threshold_;
        const bool yMoved = std::fabs(y - *lastY_) > threshold_;
        if (!xMoved && !yMoved) return false;
    }
    // Only finite readings are remembered: one bad reading must not leave an axis
    // compared against NaN (which would never count as moved again).
    if (std::isfinite(x)) lastX_ = x;
    if (std::isfinite(y)) lastY_ = y;
    return true;
}

}  // namespace jh
