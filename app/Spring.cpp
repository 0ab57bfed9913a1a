/*
 * Moves a value toward a target by solving the spring's equation in closed form over each time
 * step. `advance` works on the distance from the target and has one branch per damping regime;
 * `settleIfClose` then ends the motion. `retarget` changes only the target.
 */
#include "app/Spring.h"

#include <cmath>
#include <numbers>

namespace jh {

Spring::Spring(double value, double response, double dampingFraction)
    : stiffnessRoot_(2 * std::numbers::pi / response),
      dampingFraction_(dampingFraction),
      value_(value),
      target_(value) {}

void Spring::retarget(double target) {
    // Returning here keeps a settled spring asleep when its target is set again.
    if (target == target_) return;
    target_ = target;
    settled_ = false;
    settleIfClose();
}

void Spring::advance(double seconds) {
    // Written as a negation so a NaN step is refused along with zero and negative ones.
    if (settled_ || !(seconds > 0)) return;
    const double w = stiffnessRoot_;
    const double z = dampingFraction_;
    const double x = value_ - target_;
    const double v = velocity_;
    double x1 = 0, v1 = 0;
    // With response 0.18 and z 0.78, w is about 34.9 and wd about 21.8. At z = 1 wd would be 0 and
    // b a division by zero, hence the separate branch.
    if (z < 1) {
        const double wd = w * std::sqrt(1 - z * z);
        const double b = (v + z * w * x) / wd;
        const double decay = std::exp(-z * w * seconds);
        const double c = std::cos(wd * seconds), s = std::sin(wd * seconds);
        x1 = decay * (x * c + b * s);
        v1 = decay * ((b * wd - z * w * x) * c - (x * wd + z * w * b) * s);
    } else if (z == 1) {
        const double b = v + w * x;
        const double decay = std::exp(-w * seconds);
        x1 = (x + b * seconds) * decay;
        v1 = (b - w * (x + b * seconds)) * decay;
    } else {
        const double root = std::sqrt(z * z - 1);
        const double r1 = -w * (z - root), r2 = -w * (z + root);
        const double c2 = (v - r1 * x) / (r2 - r1), c1 = x - c2;
        const double e1 = std::exp(r1 * seconds), e2 = std::exp(r2 * seconds);
        x1 = c1 * e1 + c2 * e2;
        v1 = c1 * r1 * e1 + c2 * r2 * e2;
    }
    value_ = target_ + x1;
    velocity_ = v1;
    settleIfClose();
}

void Spring::settleIfClose() {
    // Both limits must hold: a value crossing its target at speed is not at rest.
    if (std::abs(value_ - target_) < settledDistance && std::abs(velocity_) < settledSpeed) {
        value_ = target_;
        velocity_ = 0;
        settled_ = true;
    }
}

}  // namespace jh
