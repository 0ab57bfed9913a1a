#include "profiles/TouchpadGestureEngine.h"
#include "profiles/ProfileFields.h"

#include <algorithm>
#include <cmath>

namespace jh {

TouchpadGestureEngine::TouchpadGestureEngine(MainQueue& mainQueue, const Clock& clock)
    : mainQueue_(mainQueue), clock_(clock) {}

TouchpadGestureEngine::~TouchpadGestureEngine() { longPressTimer_.cancel(); }

int TouchpadGestureEngine::activeCount() const { return (primary_.active ? 1 : 0) + (secondary_.active ? 1 : 0); }

std::optional<TouchpadGestureEngine::Point> TouchpadGestureEngine::centroid() const {
    if (primary_.active && secondary_.active) {
        return Point{(primary_.point.x + secondary_.point.x) / 2, (primary_.point.y + secondary_.point.y) / 2};
    }
    if (primary_.active) return primary_.point;
    if (secondary_.active) return secondary_.point;
    return std::nullopt;
}

void TouchpadGestureEngine::update(TouchFinger finger, float x, float y, bool active) {
    const int previousCount = activeCount();
    const std::optional<Point> previousCentroid = centroid();

    Contact& contact = finger == TouchFinger::primary ? primary_ : secondary_;
    contact.active = active;
    contact.point = {x, y};  // kept also when the contact lifts
    const int count = activeCount();

    if (previousCount == 0 && count > 0) beginSession();
    maximumFingerCount_ = std::max(maximumFingerCount_, count);
    if (previousCount > 0) lastSessionPoint_ = *previousCentroid;

    if (count > 0) {
        const Point c = *centroid();
        if (count == previousCount) {
            const double distance = std::hypot(c.x - sessionStartPoint_.x, c.y - sessionStartPoint_.y);
            maximumMovement_ = std::max(maximumMovement_, distance);
            route(previousCount, c.x - previousCentroid->x, c.y - previousCentroid->y);
            lastCentroid_ = c;
            lastSessionPoint_ = c;
        } else if (count > previousCount) {
            // The midpoint jumps when a finger lands: measure afresh from here and
            // route nothing for this event.
            sessionStartPoint_ = c;
            lastSessionPoint_ = c;
            maximumMovement_ = 0;
            lastCentroid_ = c;
        } else {
            // A finger lifted, one remains; the swipe ends where both still were.
            // The midpoint jumps to the remaining finger: move the start by that
            // jump, so the movement measure and a swipe's displacement carry on
            // from the pair instead of counting half the fingers' spacing as travel
            // (which lost a two-finger tap whenever the remaining finger reported between
            // the two lifts).
            sessionStartPoint_.x += c.x - previousCentroid->x;
            sessionStartPoint_.y += c.y - previousCentroid->y;
            lastCentroid_ = c;
        }
    }

    if (count == 0 && previousCount > 0) finishSession();
}

void TouchpadGestureEngine::beginSession() {
    const Point c = centroid().value_or(Point{});
    sessionStartedAt_ = clock_.uptime();
    sessionStartPoint_ = c;
    lastCentroid_ = c;
    lastSessionPoint_ = c;
    maximumFingerCount_ = std::max(1, activeCount());
    maximumMovement_ = 0;
    continuousMotionRouted_ = false;
    longPressFired_ = false;
    sessionID_ = ++nextSessionID_;

    longPressTimer_.cancel();
    const std::uint64_t session = sessionID_;
    longPressTimer_ = mainQueue_.after(longPressDelay, lifetime_.guard([this, session] { longPressCheck(session); }));
}

void TouchpadGestureEngine::longPressCheck(std::uint64_t session) {
    if (session != sessionID_ || activeCount() == 0 || !(maximumMovement_ < longPressMovementLimit)) return;
    longPressFired_ = true;
    if (onGesture) onGesture(maximumFingerCount_ > 1 ? TouchGesture::twoFingerLongPress : TouchGesture::oneFingerLongPress);
}

void TouchpadGestureEngine::route(int fingerCount, double dx, double dy) {
    // A jump (a contact reported far from its last place) or a non-finite step is
    // no motion; the next step is measured from the new position.
    if (!(std::fabs(dx) < jumpLimit) || !(std::fabs(dy) < jumpLimit)) return;

    if (fingerCount == 1) {
        switch (settings.oneFingerMode) {
        case TouchpadMotionMode::scroll: {
            const double gain = clampedToRange(settings, &TouchpadSettings::scrollSensitivity) * oneFingerScrollGain;
            if (onScrollDelta) onScrollDelta(-dx * gain, dy * gain);
            break;
        }
        case TouchpadMotionMode::pointer: {
            // Touch y grows upwards, screen y downwards.
            const double gain = clampedToRange(settings, &TouchpadSettings::pointerSensitivity) * pointerGain;
            if (onPointerDelta) onPointerDelta(dx * gain, -dy * gain);
            break;
        }
        case TouchpadMotionMode::gesturesOnly:
            return;
        }
    } else {
        if (!settings.twoFingerScroll) return;
        const double gain = clampedToRange(settings, &TouchpadSettings::scrollSensitivity) * twoFingerScrollGain;
        if (onScrollDelta) onScrollDelta(-dx * gain, dy * gain);
    }
    continuousMotionRouted_ = true;
}

void TouchpadGestureEngine::finishSession() {
    if (!sessionStartedAt_) return;
    const double duration = clock_.uptime() - *sessionStartedAt_;
    const float dx = static_cast<float>(lastSessionPoint_.x - sessionStartPoint_.x);
    const float dy = static_cast<float>(lastSessionPoint_.y - sessionStartPoint_.y);
    const float distance = std::hypot(dx, dy);

    std::optional<TouchGesture> gesture;
    if (!longPressFired_) {
        if (duration <= tapMaximumDuration && maximumMovement_ < tapMovementLimit) {
            gesture = maximumFingerCount_ > 1 ? TouchGesture::twoFingerTap : TouchGesture::oneFingerTap;
        } else if (!continuousMotionRouted_ && duration <= swipeMaximumDuration && distance >= swipeMinimumDistance) {
            gesture = swipeGesture(maximumFingerCount_, dx, dy);
        }
    }
    endSession();
    // Reported after the session is closed, so a callback that feeds the engine
    // again finds it between sessions.
    if (gesture && onGesture) onGesture(*gesture);
}

void TouchpadGestureEngine::endSession() {
    sessionStartedAt_.reset();
    maximumFingerCount_ = 0;
    maximumMovement_ = 0;
    continuousMotionRouted_ = false;
    longPressFired_ = false;
    sessionID_ = ++nextSessionID_;
    longPressTimer_.cancel();
}

void TouchpadGestureEngine::cancel() {
    primary_ = Contact{};
    secondary_ = Contact{};
    sessionStartedAt_.reset();
    continuousMotionRouted_ = false;
    sessionID_ = ++nextSessionID_;
    longPressTimer_.cancel();
}

}  // namespace jh
