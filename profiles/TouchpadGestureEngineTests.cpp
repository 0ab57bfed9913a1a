#include "profiles/TouchpadGestureEngine.h"

#include "platform/sim/ManualClock.h"
#include "platform/sim/SimMainQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace jh {
namespace {

using G = TouchGesture;
using Mode = TouchpadMotionMode;
constexpr auto P = TouchFinger::primary;
constexpr auto S = TouchFinger::secondary;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// One scripted touch event: seconds since the script began, the contact, its
// position and whether it is down. A lift is reported inactive at (0, 0).
struct Touch {
    double t;
    TouchFinger finger;
    float x;
    float y;
    bool active;
};
Touch down(double t, TouchFinger f, float x, float y) { return {t, f, x, y, true}; }
Touch lift(double t, TouchFinger f) { return {t, f, 0, 0, false}; }

struct Delta {
    double dx;
    double dy;
};

// The engine on a manual clock that starts at 0, so scripted durations are exact.
struct Rig {
    ManualClock clock{0.0};
    SimMainQueue queue{clock};
    TouchpadGestureEngine engine{queue, clock};
    std::vector<G> gestures;
    std::vector<Delta> pointer;
    std::vector<Delta> scroll;

    explicit Rig(std::optional<TouchpadSettings> settings = std::nullopt) {
        if (settings) engine.settings = *settings;
        engine.onGesture = [this](G g) { gestures.push_back(g); };
        engine.onPointerDelta = [this](double dx, double dy) { pointer.push_back({dx, dy}); };
        engine.onScrollDelta = [this](double dx, double dy) { scroll.push_back({dx, dy}); };
    }

    // Runs the main queue up to `t` (long-press checks fall due on the way).
    void runUntil(double t) {
        if (t > clock.uptime()) queue.advance(t - clock.uptime());
        clock.setUptime(t);
    }
    void play(const std::vector<Touch>& script) {
        for (const auto& touch : script) {
            runUntil(touch.t);
            engine.update(touch.finger, touch.x, touch.y, touch.active);
        }
    }
};

TouchpadSettings settingsWith(Mode mode, bool twoFingerScroll, double pointerSensitivity = 1,
                              double scrollSensitivity = 1) {
    TouchpadSettings s = TouchpadSettings::trackpadDefault();
    s.oneFingerMode = mode;
    s.twoFingerScroll = twoFingerScroll;
    s.pointerSensitivity = pointerSensitivity;
    s.scrollSensitivity = scrollSensitivity;
    return s;
}

void expectDeltas(const std::vector<Delta>& actual, const std::vector<Delta>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].dx, expected[i].dx, 1e-3) << "delta " << i;
        EXPECT_NEAR(actual[i].dy, expected[i].dy, 1e-3) << "delta " << i;
    }
}

// ---------------------------------------------------------------------------

TEST(TouchpadGestureEngine, RoutingSignsAndGains) {
    // A slide right by 0.1 and up by 0.05, with one or two fingers.
    const std::vector<Touch> oneFinger = {down(0, P, 0.1f, 0.1f), down(0.1, P, 0.2f, 0.15f)};
    const std::vector<Touch> twoFingers = {down(0, P, 0.1f, 0.1f), down(0.01, S, 0.3f, 0.1f),
                                           down(0.1, P, 0.2f, 0.15f), down(0.11, S, 0.4f, 0.15f)};
    struct Case {
        const char* name;
        TouchpadSettings settings;
        std::vector<Touch> script;
        std::vector<Delta> pointer;
        std::vector<Delta> scroll;
    };
    const std::vector<Case> cases = {
        {"pointer: y turns downward", settingsWith(Mode::pointer, true), oneFinger, {{72, -36}}, {}},
        {"pointer sensitivity", settingsWith(Mode::pointer, true, 2.0, 3.0), oneFinger, {{144, -72}}, {}},
        {"one-finger scroll: x reversed, up positive", settingsWith(Mode::scroll, true), oneFinger, {}, {{-54, 27}}},
        {"one-finger scroll sensitivity", settingsWith(Mode::scroll, true, 3.0, 0.5), oneFinger, {}, {{-27, 13.5}}},
        {"gestures only moves nothing", settingsWith(Mode::gesturesOnly, true), oneFinger, {}, {}},
        // The first finger's step moves the midpoint by half; the second's completes it.
        {"two-finger scroll", settingsWith(Mode::pointer, true), twoFingers, {}, {{-41, 20.5}, {-41, 20.5}}},
        {"two-finger scroll sensitivity", settingsWith(Mode::gesturesOnly, true, 1, 2), twoFingers, {},
         {{-82, 41}, {-82, 41}}},
        {"two-finger scroll off", settingsWith(Mode::scroll, false), twoFingers, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.settings);
        rig.play(c.script);
        expectDeltas(rig.pointer, c.pointer);
        expectDeltas(rig.scroll, c.scroll);
    }
}

TEST(TouchpadGestureEngine, NothingIsRoutedWhenAFingerIsAddedOrLifted) {
    Rig rig(settingsWith(Mode::pointer, true));
    rig.play({
        down(0.00, P, 0.1f, 0.0f),
        down(0.02, P, 0.2f, 0.0f),   // routed: pointer +72
        down(0.04, S, -0.3f, 0.0f),  // added: the midpoint jumps to -0.05, not routed
        down(0.06, S, -0.2f, 0.0f),  // routed: two-finger scroll of a 0.05 step
        lift(0.08, S),               // lifted: back to the single point 0.2, not routed
        down(0.10, P, 0.3f, 0.0f),   // routed from the remaining finger: pointer +72
    });
    expectDeltas(rig.pointer, {{72, 0}, {72, 0}});
    expectDeltas(rig.scroll, {{-41, 0}});
}

TEST(TouchpadGestureEngine, JumpsAndNonFiniteStepsAreDropped) {
    Rig rig(settingsWith(Mode::pointer, true));
    rig.play({
        down(0.00, P, 0.0f, 0.1f),
        down(0.02, P, 0.5f, 0.1f),   // a step of 0.5: dropped
        down(0.04, P, 0.6f, 0.1f),   // measured from the new position
        down(0.06, P, 0.6f, 0.55f),  // 0.45 exactly on y: dropped
        down(0.08, P, nan, 0.55f),   // not a number: dropped
        down(0.10, P, 0.6f, 0.55f),  // from a point that was not a number: dropped too
        down(0.12, P, 0.7f, 0.55f),  // back to ordinary motion
    });
    expectDeltas(rig.pointer, {{72, 0}, {72, 0}});
    for (const auto& d : rig.pointer) EXPECT_TRUE(std::isfinite(d.dx) && std::isfinite(d.dy));
}

TEST(TouchpadGestureEngine, TapLimits) {
    struct Case {
        const char* name;
        double liftAt;
        float movement;  // along x, before the lift
        std::vector<G> expected;
    };
    const std::vector<Case> cases = {
        {"quick and still", 0.1, 0.0f, {G::oneFingerTap}},
        {"0.3 s, moved 0.05", 0.3, 0.05f, {G::oneFingerTap}},
        {"0.3 s, moved 0.08", 0.3, 0.08f, {}},
        {"moved 0.074", 0.2, 0.074f, {G::oneFingerTap}},
        {"moved 0.075", 0.2, 0.075f, {}},
        {"exactly 0.34 s", 0.34, 0.0f, {G::oneFingerTap}},
        {"0.35 s", 0.35, 0.0f, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;  // scrolling one finger: taps do not depend on routed motion
        rig.play({down(0, P, 0.1f, 0.1f), down(c.liftAt / 2, P, 0.1f + c.movement, 0.1f), lift(c.liftAt, P)});
        EXPECT_EQ(rig.gestures, c.expected);
    }
}

TEST(TouchpadGestureEngine, WallClockChangesDoNotAffectTiming) {
    Rig rig;
    rig.play({down(0, P, 0.1f, 0.1f)});
    rig.clock.shiftWallTime(-3600);  // the user sets the clock back an hour
    rig.play({lift(0.2, P)});
    EXPECT_EQ(rig.gestures, std::vector<G>{G::oneFingerTap});
    rig.clock.shiftWallTime(7200);
    rig.play({down(1.0, P, 0.1f, 0.1f), lift(1.2, P)});
    EXPECT_EQ(rig.gestures, (std::vector<G>{G::oneFingerTap, G::oneFingerTap}));
}

TEST(TouchpadGestureEngine, TwoFingerTaps) {
    struct Case {
        const char* name;
        std::vector<Touch> script;
    };
    const std::vector<Case> cases = {
        {"together", {down(0, P, 0.1f, 0.1f), down(0, S, 0.3f, 0.1f), lift(0.1, P), lift(0.1, S)}},
        {"second lands late",
         {down(0, P, 0.1f, 0.1f), down(0.15, S, 0.3f, 0.1f), lift(0.25, S), lift(0.3, P)}},
        {"second lifts first", {down(0, P, 0.1f, 0.1f), down(0.05, S, 0.3f, 0.1f), lift(0.1, S), lift(0.2, P)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.play(c.script);
        EXPECT_EQ(rig.gestures, std::vector<G>{G::twoFingerTap});
        EXPECT_TRUE(rig.scroll.empty());
    }
}

TEST(TouchpadGestureEngine, StaggeredLiftMeasuresTheRemainingFingerFromWhereThePairWas) {
    // Fingers 0.4 apart lift one after the other, and the remaining finger reports
    // a small move in between: the jump from the midpoint to that finger is no
    // movement, only the finger's own travel counts.
    struct Case {
        const char* name;
        float remainingMove;  // along x, after the first lift
        std::vector<G> expected;
    };
    const std::vector<Case> cases = {
        {"jitter of the remaining finger", 0.01f, {G::twoFingerTap}},
        {"just inside the tap limit", 0.07f, {G::twoFingerTap}},
        {"beyond the tap limit", 0.08f, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(settingsWith(Mode::gesturesOnly, true));
        rig.play({down(0, P, -0.2f, 0.1f), down(0.02, S, 0.2f, 0.1f), lift(0.1, S),
                  down(0.12, P, -0.2f + c.remainingMove, 0.1f), lift(0.15, P)});
        EXPECT_EQ(rig.gestures, c.expected);
    }

    // The same stagger ends a two-finger swipe where the pair went, not at the
    // finger that lifted last: up here, not sideways.
    Rig swipe(settingsWith(Mode::gesturesOnly, false));
    swipe.play({down(0, P, -0.3f, -0.1f), down(0, S, 0.3f, -0.1f), down(0.1, P, -0.3f, 0.15f),
                down(0.1, S, 0.3f, 0.15f), lift(0.2, P), down(0.22, S, 0.3f, 0.16f), lift(0.3, S)});
    EXPECT_EQ(swipe.gestures, std::vector<G>{G::twoFingerSwipeUp});
}

TEST(TouchpadGestureEngine, LongPressFiresOnceAndSilencesTheLift) {
    Rig rig;
    rig.play({down(0, P, 0.2f, 0.2f), down(0.3, P, 0.22f, 0.21f)});
    rig.runUntil(0.61);
    EXPECT_TRUE(rig.gestures.empty());
    rig.runUntil(0.62);
    EXPECT_EQ(rig.gestures, std::vector<G>{G::oneFingerLongPress});
    rig.runUntil(3.0);
    rig.play({lift(3.1, P)});
    EXPECT_EQ(rig.gestures, std::vector<G>{G::oneFingerLongPress});

    // The next session reports its own gestures again.
    rig.play({down(4.0, P, 0.2f, 0.2f), lift(4.1, P)});
    EXPECT_EQ(rig.gestures, (std::vector<G>{G::oneFingerLongPress, G::oneFingerTap}));
}

TEST(TouchpadGestureEngine, LongPressVariants) {
    struct Case {
        const char* name;
        std::vector<Touch> script;  // the pad is still held at 0.7 s
        std::vector<G> expected;
    };
    const std::vector<Case> cases = {
        {"two fingers", {down(0, P, 0.1f, 0.1f), down(0.2, S, 0.3f, 0.1f)}, {G::twoFingerLongPress}},
        {"moved 0.065 is too far", {down(0, P, 0.1f, 0.1f), down(0.2, P, 0.165f, 0.1f)}, {}},
        {"a finger added restarts the movement measure",
         {down(0, P, 0.1f, 0.1f), down(0.1, P, 0.17f, 0.1f), down(0.2, S, 0.5f, 0.1f)},
         {G::twoFingerLongPress}},
        {"lifted before the check", {down(0, P, 0.1f, 0.1f), lift(0.5, P)}, {}},
        {"a new session's check counts from its own start",
         {down(0, P, 0.1f, 0.1f), lift(0.5, P), down(0.55, P, 0.1f, 0.1f)},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.play(c.script);
        rig.runUntil(0.7);
        EXPECT_EQ(rig.gestures, c.expected);
    }
}

TEST(TouchpadGestureEngine, CancelKillsAPendingLongPressAndClassifiesNothing) {
    Rig rig;
    rig.play({down(0, P, 0.1f, 0.1f)});
    rig.runUntil(0.3);
    rig.engine.cancel();
    rig.runUntil(1.0);
    EXPECT_TRUE(rig.gestures.empty());

    // The finger still on the pad starts a new session with its next event.
    rig.play({down(1.1, P, 0.1f, 0.1f)});
    rig.runUntil(1.7);
    EXPECT_TRUE(rig.gestures.empty());
    rig.runUntil(1.75);
    EXPECT_EQ(rig.gestures, std::vector<G>{G::oneFingerLongPress});

    // A cancel mid-tap reports no tap at the lift.
    Rig tap;
    tap.play({down(0, P, 0.1f, 0.1f)});
    tap.engine.cancel();
    tap.play({lift(0.1, P)});
    EXPECT_TRUE(tap.gestures.empty());
}

TEST(TouchpadGestureEngine, SwipesOnlyWhereTheSettingsAllowThem) {
    const std::vector<Touch> oneUp = {down(0, P, 0.0f, -0.2f), down(0.1, P, 0.0f, -0.05f), down(0.2, P, 0.0f, 0.1f),
                                      lift(0.4, P)};
    const std::vector<Touch> twoLeft = {down(0, P, 0.3f, 0.0f),    down(0, S, 0.3f, 0.2f),
                                        down(0.1, P, 0.15f, 0.0f), down(0.1, S, 0.15f, 0.2f),
                                        down(0.2, P, 0.0f, 0.0f),  down(0.2, S, 0.0f, 0.2f),
                                        lift(0.4, P),              lift(0.4, S)};
    struct Case {
        const char* name;
        TouchpadSettings settings;
        std::vector<Touch> script;
        std::vector<G> gestures;
        bool moved;
    };
    const std::vector<Case> cases = {
        {"gestures only: one-finger swipe up", settingsWith(Mode::gesturesOnly, true), oneUp, {G::oneFingerSwipeUp},
         false},
        {"scroll mode scrolls instead", settingsWith(Mode::scroll, true), oneUp, {}, true},
        {"pointer mode moves instead", settingsWith(Mode::pointer, true), oneUp, {}, true},
        {"two-finger scroll on scrolls instead", settingsWith(Mode::gesturesOnly, true), twoLeft, {}, true},
        {"two-finger scroll off: swipe left", settingsWith(Mode::scroll, false), twoLeft, {G::twoFingerSwipeLeft},
         false},
        {"too slow", settingsWith(Mode::gesturesOnly, true),
         {down(0, P, 0.0f, -0.2f), down(0.6, P, 0.0f, -0.05f), down(1.2, P, 0.0f, 0.1f), lift(1.3, P)},
         {},
         false},
        {"too short", settingsWith(Mode::gesturesOnly, true),
         {down(0, P, 0.0f, 0.0f), down(0.2, P, 0.0f, 0.2f), lift(0.4, P)},
         {},
         false},
        {"every step a jump still swipes in scroll mode", settingsWith(Mode::scroll, true),
         {down(0, P, -0.5f, 0.0f), down(0.1, P, 0.0f, 0.0f), down(0.2, P, 0.5f, 0.0f), lift(0.4, P)},
         {G::oneFingerSwipeRight},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.settings);
        rig.play(c.script);
        EXPECT_EQ(rig.gestures, c.gestures);
        EXPECT_EQ(!rig.pointer.empty() || !rig.scroll.empty(), c.moved);
    }
}

TEST(TouchpadGestureEngine, SwipeEndsWhereBothFingersLastWere) {
    // The second finger lifts first; the remaining finger's point is not the end.
    Rig rig(settingsWith(Mode::gesturesOnly, false));
    rig.play({down(0, P, 0.0f, 0.3f), down(0, S, 0.2f, 0.3f), down(0.1, P, 0.0f, 0.0f), down(0.1, S, 0.2f, 0.0f),
              lift(0.2, S), lift(0.3, P)});
    EXPECT_EQ(rig.gestures, std::vector<G>{G::twoFingerSwipeDown});
}

TEST(TouchpadGestureEngine, MotionCountsAsRoutedWithoutCallbacks) {
    Rig rig;
    rig.engine.onScrollDelta = nullptr;
    rig.play({down(0, P, 0.0f, -0.2f), down(0.1, P, 0.0f, 0.1f), lift(0.4, P)});
    EXPECT_TRUE(rig.gestures.empty());  // scrolled, so no swipe
}

TEST(TouchpadGestureEngine, OutlivedLongPressCheckDoesNothing) {
    ManualClock clock{0.0};
    SimMainQueue queue{clock};
    {
        TouchpadGestureEngine engine{queue, clock};
        engine.onGesture = [](G) { FAIL() << "a destroyed engine reported"; };
        engine.update(P, 0.1f, 0.1f, true);
    }
    queue.advance(1.0);
}

}  // namespace
}  // namespace jh
