#pragma once
// A damped spring toward a target, as the views animate with: unit mass,
// stiffness (2π / response)², damping 4π · dampingFraction / response. Advanced
// by the exact solution of the motion, so any time step lands where the
// continuous motion would be. A new target mid-flight keeps the current value
// and velocity, so the motion bends without a jump. Plain value; the caller
// passes the time.

namespace jh {

class Spring {
public:
    // At rest on `value`; `response` in seconds.
    explicit Spring(double value = 0, double response = 0.18, double dampingFraction = 0.78);

    void retarget(double target);
    void advance(double seconds);

    double value() const { return value_; }
    double velocity() const { return velocity_; }
    double target() const { return target_; }
    // Close enough to the target and slow enough to stop animating; the value is
    // then exactly the target.
    bool settled() const { return settled_; }

    // Within this of the target, moving slower than `settledSpeed` per second.
    static constexpr double settledDistance = 5e-4;
    static constexpr double settledSpeed = 5e-3;

private:
    void settleIfClose();

    double stiffnessRoot_;  // the undamped angular frequency
    double dampingFraction_;
    double value_;
    double velocity_ = 0;
    double target_;
    bool settled_ = true;
};

}  // namespace jh
