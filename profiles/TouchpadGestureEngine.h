#pragma once
// Turns the DualSense touchpad's two contacts into continuous pointer or scroll
// motion and into taps, long presses and swipes. Fed every touch event on the
// main thread after the owner has written the active profile's settings; answers
// through the three callbacks. Times are seconds of the steady clock, so a
// wall-clock change cannot turn a tap into a hold or a swipe into nothing.
// A contact sample allocates nothing; only the first touch of a session schedules
// the long-press check.

#include "platform/Clock.h"
#include "platform/MainQueue.h"
#include "profiles/InputMappingModels.h"
#include "profiles/Models.h"
#include "support/Generation.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace jh {

class TouchpadGestureEngine {
public:
    static constexpr double longPressDelay = 0.62;          // s after the first touch
    static constexpr double longPressMovementLimit = 0.065;  // movement must stay below
    static constexpr double tapMaximumDuration = 0.34;       // s
    static constexpr double tapMovementLimit = 0.075;        // movement must stay below
    static constexpr double swipeMaximumDuration = 1.2;      // s
    static constexpr float swipeMinimumDistance = 0.24f;
    static constexpr double jumpLimit = 0.45;  // a centroid step this large on either axis is not motion
    static constexpr double pointerGain = 720;
    static constexpr double oneFingerScrollGain = 540;
    static constexpr double twoFingerScrollGain = 820;

    TouchpadGestureEngine(MainQueue& mainQueue, const Clock& clock);
    TouchpadGestureEngine(const TouchpadGestureEngine&) = delete;
    TouchpadGestureEngine& operator=(const TouchpadGestureEngine&) = delete;
    ~TouchpadGestureEngine();

    std::function<void(TouchGesture)> onGesture;
    // Pointer motion in screen points, y down.
    std::function<void(double dx, double dy)> onPointerDelta;
    // Scroll motion in pixels (horizontal, vertical); sliding up scrolls positive.
    std::function<void(double dx, double dy)> onScrollDelta;

    TouchpadSettings settings = TouchpadSettings::trackpadDefault();

    // One touch event: x and y from −1 to 1, y up; a lifted contact is inactive.
    void update(TouchFinger finger, float x, float y, bool active);
    // Ends the current session without reporting anything; a pending long press
    // is dropped. A finger still down starts a new session with its next event.
    void cancel();

private:
    struct Point {
        double x = 0;
        double y = 0;
    };
    struct Contact {
        bool active = false;
        Point point;
    };

    int activeCount() const;
    std::optional<Point> centroid() const;
    void beginSession();
    void finishSession();
    void route(int fingerCount, double dx, double dy);
    void longPressCheck(std::uint64_t session);
    void endSession();

    MainQueue& mainQueue_;
    const Clock& clock_;

    Contact primary_;
    Contact secondary_;
    std::optional<double> sessionStartedAt_;  // uptime of the session's first touch
    Point sessionStartPoint_;                  // centroid at the start or when a finger was added
    Point lastCentroid_;
    Point lastSessionPoint_;  // last centroid while the finger count was stable: a swipe's end
    int maximumFingerCount_ = 0;
    double maximumMovement_ = 0;  // largest distance of the centroid from sessionStartPoint_
    bool continuousMotionRouted_ = false;
    bool longPressFired_ = false;
    std::uint64_t sessionID_ = 1;  // identifies the session to its delayed long-press check
    std::uint64_t nextSessionID_ = 1;
    TimerHandle longPressTimer_;
    Lifetime lifetime_;
};

}  // namespace jh
