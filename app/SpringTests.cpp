#include "app/Spring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace jh::test {
namespace {

constexpr double frame = 1.0 / 60;

TEST(Spring, ReachesTheTargetAndSettlesOnItExactly) {
    Spring spring;  // the wheel's: response 0.18, damping fraction 0.78
    EXPECT_TRUE(spring.settled());
    spring.retarget(1);
    EXPECT_FALSE(spring.settled());
    double t = 0;
    while (!spring.settled() && t < 2) {
        spring.advance(frame);
        t += frame;
    }
    EXPECT_TRUE(spring.settled());
    EXPECT_EQ(spring.value(), 1.0);
    EXPECT_EQ(spring.velocity(), 0.0);
    // A short spring: a few frames of motion, settled within half a second.
    EXPECT_GT(t, 0.15);
    EXPECT_LT(t, 0.5);
    // Settled, time changes nothing and the same target wakes nothing.
    spring.advance(1);
    spring.retarget(1);
    EXPECT_TRUE(spring.settled());
    EXPECT_EQ(spring.value(), 1.0);
}

TEST(Spring, OvershootFollowsTheDampingFraction) {
    struct Case {
        double dampingFraction;
        double overshoot;  // of a unit step
    };
    // exp(−π ζ / √(1 − ζ²)) below critical damping, none at or above it.
    const Case cases[] = {{0.78, 0.0199}, {0.5, 0.1630}, {1.0, 0.0}, {1.6, 0.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.dampingFraction);
        Spring spring(0, 0.18, k.dampingFraction);
        spring.retarget(1);
        double peak = 0;
        for (int i = 0; i < 2000 && !spring.settled(); ++i) {
            spring.advance(0.0005);
            peak = std::max(peak, spring.value());
            EXPECT_GE(spring.value(), 0.0);
        }
        EXPECT_NEAR(peak - 1, k.overshoot, 0.001);
        EXPECT_TRUE(spring.settled());
    }
}

TEST(Spring, OneLongStepLandsWhereManyShortOnesDo) {
    // A stalled frame must not throw the motion off: the step is the exact motion.
    Spring a, b;
    a.retarget(1);
    b.retarget(1);
    a.advance(0.07);
    for (int i = 0; i < 70; ++i) b.advance(0.001);
    EXPECT_NEAR(a.value(), b.value(), 1e-9);
    EXPECT_NEAR(a.velocity(), b.velocity(), 1e-7);
}

TEST(Spring, ARetargetMidFlightIsContinuousInValueAndVelocity) {
    Spring spring;
    spring.retarget(1);
    spring.advance(0.05);
    const double value = spring.value(), velocity = spring.velocity();
    ASSERT_GT(value, 0.2);
    ASSERT_LT(value, 0.9);
    ASSERT_GT(velocity, 1);
    spring.retarget(0);  // back, while moving toward 1
    EXPECT_EQ(spring.value(), value);
    EXPECT_EQ(spring.velocity(), velocity);
    // A moment later it still moves on as before: no jump, no sudden turn.
    const double dt = 1e-4;
    spring.advance(dt);
    EXPECT_NEAR(spring.value(), value + velocity * dt, 1e-5);
    EXPECT_NEAR(spring.velocity(), velocity, 0.2 * std::abs(velocity));
    EXPECT_GT(spring.value(), value);
    double t = 0;
    while (!spring.settled() && t < 2) {
        spring.advance(frame);
        t += frame;
    }
    EXPECT_EQ(spring.value(), 0.0);
    EXPECT_LT(t, 0.6);
}

}  // namespace
}  // namespace jh::test
