/*
 * Stick readings become pointer moves and wheel events, button presses become held buttons and
 * drags, and a screen-area selection is driven to an image on the clipboard. Updates only store
 * the latest reading and make sure a timer runs; the ticks turn reading and elapsed time into a
 * step and hand it to the same functions that outside callers use. The held-button and drag flags
 * are shared, so a move made while one is set goes out as a drag. A selection runs begin, delayed
 * press, moves, end, then clipboard polling. A generation token, bumped at each of its turns,
 * makes delayed work from an earlier stage drop out.
 */
#include "automation/PointerService.h"
#include "profiles/ProfileFields.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace jh {

StickPointerSettings PointerService::initialSettings() {
    StickPointerSettings settings;
    settings.source = ControllerStick::left;
    settings.speed = 900;
    // An exponent above 1 slows small deflections for fine aiming while full deflection keeps full
    // speed: half of the usable travel gives 0.5^1.65, about 0.32 of the speed, against about 0.39
    // with the scroll exponent of 1.35.
    settings.acceleration = 1.65;
    settings.deadZone = 0.16;
    settings.scrollSource = ControllerStick::right;
    settings.scrollSpeed = 1050;
    settings.scrollAcceleration = 1.35;
    settings.scrollDeadZone = 0.18;
    return settings;
}

namespace {

// The length of one tick's move: elapsed time (bounded) × speed × the response
// curve of the deflection beyond the dead zone. Zero inside the dead zone.
double stepLength(double m, double dt, double speed, double acceleration, double deadZone) {
    // Written as a negation so that a NaN on either side also gives zero.
    if (!(m > deadZone)) return 0;
    // Rescaling makes motion start from zero at the dead zone's edge instead of jumping. With the
    // initial pointer settings, m = 0.58 gives 0.42 / 0.84 = 0.5, so a 1/60 s tick moves 15 ×
    // 0.32, about 4.8 points.
    const double curve = std::clamp((m - deadZone) / (1 - deadZone), 0.0, 1.0);
    // The time bound keeps a stalled queue from throwing the pointer: after a one-second gap, full
    // deflection at speed 900 moves 45 points, not 900.
    return std::clamp(dt, 0.0, PointerService::maxStep) * speed * std::pow(curve, acceleration);
}

// Half away from zero, then into the 32-bit range a wheel event carries.
std::int32_t wheelPixels(double delta) {
    const double rounded = std::round(delta);
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    // The clamp must come before the cast, since converting an out-of-range double is undefined.
    // NaN would pass through the clamp, so callers check for finite values first.
    return static_cast<std::int32_t>(std::clamp(rounded, low, high));
}


}  // namespace

ScreenPoint DisplayGeometry::constrainedPoint(ScreenPoint point, std::span<const ScreenRect> displays) {
    // With no display known there is nothing to hold the point to, so it passes unchanged.
    if (displays.empty()) return point;
    for (const auto& display : displays)
        if (display.contains(point)) return point;
    ScreenPoint best = point;
    double bestDistance = 0;
    bool first = true;
    for (const auto& display : displays) {
        // The far edge is pulled in by one: on a display spanning 0 to 1920, x = 2000 becomes
        // 1919. The inner max keeps the upper bound from falling below the lower one on a display
        // narrower than one point, which std::clamp does not allow.
        const ScreenPoint candidate{std::clamp(point.x, display.minX(), std::max(display.minX(), display.maxX() - 1)),
                                    std::clamp(point.y, display.minY(), std::max(display.minY(), display.maxY() - 1))};
        // hypot orders like the squared distance but does not overflow far off screen.
        const double distance = std::hypot(candidate.x - point.x, candidate.y - point.y);
        // The strict comparison leaves a tie with the earlier display, and the flag accepts the
        // first candidate whatever its distance.
        if (first || distance < bestDistance) {
            first = false;
            bestDistance = distance;
            best = candidate;
        }
    }
    return best;
}

// The five services are held by reference and must outlive this object.
PointerService::PointerService(InputInjector& injector, ScreenAreaCapture& capture, Clipboard& clipboard,
                               MainQueue& queue, const Clock& clock)
    : injector_(injector),
      capture_(capture),
      clipboard_(clipboard),
      queue_(queue),
      clock_(clock),
      settings_(initialSettings()),
      lastTick_(clock.uptime()),
      scrollSettings_(initialSettings()),
      lastScrollTick_(clock.uptime()) {}

// Cancels the timers only; letting go of held buttons is the work of stop().
PointerService::~PointerService() {
    stopTimer(timer_);
    stopTimer(scrollTimer_);
}

void PointerService::startTimer(TimerHandle& timer, double& lastTick, void (PointerService::*tick)()) {
    // Every reading calls this, so a running timer must be left alone or frequent stick events
    // would keep pushing the tick back.
    if (timer.isValid()) return;
    // Resetting the time keeps the idle spell before the start out of the first tick's step.
    lastTick = clock_.uptime();
    timer = queue_.every(tickInterval, lifetime_.guard([this, tick] { (this->*tick)(); }));
}

void PointerService::stopTimer(TimerHandle& timer) {
    timer.cancel();
    // The empty handle is what lets startTimer arm the timer again.
    timer = TimerHandle();
}

// Settings are taken from every call, even one for a stick that does not point, so a profile
// change applies at the next tick.
void PointerService::updateStick(ControllerStick stick, float x, float y, const StickPointerSettings& settings) {
    settings_ = settings;
    // A reading belongs to the stick it came from; kept across a change of source, it would go on
    // moving the pointer with nobody touching the new stick.
    if (settings.source != vectorSource_) {
        vector_ = {};
        vectorSource_ = settings.source;
    }
    // The timer is not stopped here: its next tick finds a zero vector and stops itself.
    if (vectorSource_ == ControllerStick::off) {
        vector_ = {};
        lastMovementSource.setIfChanged(std::string("Off"));
        return;
    }
    if (stick != vectorSource_) return;
    vector_ = reading(x, y);
    lastMovementSource.setIfChanged(std::string(stick == ControllerStick::left ? "Left stick" : "Right stick"));
    startTimer(timer_, lastTick_, &PointerService::pointerTick);
}

void PointerService::updateScrollStick(ControllerStick stick, float x, float y, const StickPointerSettings& settings) {
    scrollSettings_ = settings;
    // One stick cannot do both jobs: when the two sources are equal, pointing wins and scrolling
    // is off.
    const ControllerStick source = settings.scrollSource == settings.source ? ControllerStick::off : settings.scrollSource;
    if (source != scrollVectorSource_) {
        scrollVector_ = {};
        scrollVectorSource_ = source;
    }
    if (source == ControllerStick::off) {
        scrollVector_ = {};
        stopTimer(scrollTimer_);
        return;
    }
    if (stick != source) return;
    scrollVector_ = reading(x, y);
    startTimer(scrollTimer_, lastScrollTick_, &PointerService::scrollTick);
}

// The sources stay as they are, so the next reading of the same stick resumes motion and restarts
// a stopped timer.
void PointerService::restStick(ControllerStick stick) {
    // The timers see the rest at their next tick and stop.
    if (stick == vectorSource_) vector_ = {};
    if (stick == scrollVectorSource_) scrollVector_ = {};
}

void PointerService::pointerTick() {
    // Uptime, not dates: a clock set back must not make a negative step.
    const double now = clock_.uptime();
    const double dt = now - lastTick_;
    lastTick_ = now;
    const double m = std::hypot(vector_.x, vector_.y);
    using S = StickPointerSettings;
    const double deadZone = clampedToRange(settings_, &S::deadZone);
    const double step = stepLength(m, dt, clampedToRange(settings_, &S::speed),
                                   clampedToRange(settings_, &S::acceleration), deadZone);
    if (m > deadZone) {
        // Dividing by m leaves the direction and step gives the length. Stick y grows upward and
        // screen y downward, hence the sign: (0.6, 0.8) with a step of 15 moves about (9, -12).
        postPointerMove(vector_.x / m * step, -vector_.y / m * step);
    } else if (m < restThreshold) {
        // Between the rest threshold and the dead zone the timer keeps running without moving
        // anything, so a stick hovering near the edge does not stop and restart it.
        stopTimer(timer_);
    }
}

void PointerService::scrollTick() {
    const double now = clock_.uptime();
    const double dt = now - lastScrollTick_;
    lastScrollTick_ = now;
    const double m = std::hypot(scrollVector_.x, scrollVector_.y);
    using S = StickPointerSettings;
    const double deadZone = clampedToRange(scrollSettings_, &S::scrollDeadZone);
    const double step = stepLength(m, dt, clampedToRange(scrollSettings_, &S::scrollSpeed),
                                   clampedToRange(scrollSettings_, &S::scrollAcceleration), deadZone);
    if (m > deadZone) {
        // Both signs are the reverse of the pointer's: (0.6, 0.8) with a step of 17.5 scrolls
        // about (-10.5, 14).
        scroll(-scrollVector_.x / m * step, scrollVector_.y / m * step);
    } else if (m < restThreshold) {
        stopTimer(scrollTimer_);
    }
}

void PointerService::postPointerMove(double deltaX, double deltaY) {
    // A step that is not a number (a dead zone of 1 or more, say) moves nothing.
    if (!std::isfinite(deltaX) || !std::isfinite(deltaY)) return;
    // Each move starts from the pointer's real position, so motion from another device is built
    // upon, not undone.
    const auto location = readLocation();
    if (!location) return;
    std::array<ScreenRect, InputInjector::maxDisplays> displays;
    std::size_t count = injector_.activeDisplays(displays);
    // Without a display list the main display alone bounds the move; without that too, the empty
    // span leaves the target unbounded.
    if (count == 0) {
        const auto main = injector_.mainDisplayBounds();
        if (main) displays[0] = *main;
        count = main ? 1 : 0;
    }
    const ScreenPoint target = DisplayGeometry::constrainedPoint({location->x + deltaX, location->y + deltaY},
                                                                 std::span<const ScreenRect>(displays.data(), count));
    if (!std::isfinite(target.x) || !std::isfinite(target.y)) return;
    std::optional<MouseButton> dragged;
    // A move carries one dragged button at most, so left comes before right and right before
    // middle when several are held.
    if (screenshotDragStarted_ || leftButtonHeld_) dragged = MouseButton::left;
    else if (rightButtonHeld_) dragged = MouseButton::right;
    else if (middleButtonHeld_) dragged = MouseButton::center;
    injector_.movePointer(target, dragged);
}

void PointerService::scroll(double deltaX, double deltaY) {
    if (!std::isfinite(deltaX) || !std::isfinite(deltaY)) return;
    // The first wheel value is vertical and the second horizontal, the reverse of the parameter
    // order.
    const std::int32_t wheel1 = wheelPixels(deltaY);
    const std::int32_t wheel2 = wheelPixels(deltaX);
    if (wheel1 == 0 && wheel2 == 0) return;
    injector_.postScroll(wheel1, wheel2);
}

std::optional<ScreenPoint> PointerService::readLocation() {
    auto location = injector_.pointerLocation();
    // Remembered for releaseLocation, which needs a place when a later read fails.
    if (location) lastLocation_ = *location;
    return location;
}

ScreenPoint PointerService::releaseLocation() { return readLocation().value_or(lastLocation_); }

// Returns a reference so that setButton and stop can change the flag through it.
bool& PointerService::heldFlag(MouseButton button) {
    switch (button) {
    case MouseButton::left: return leftButtonHeld_;
    case MouseButton::right: return rightButtonHeld_;
    case MouseButton::center: break;
    }
    return middleButtonHeld_;
}

bool PointerService::buttonHeld(MouseButton button) const {
    // The cast only lets the lookup be shared; the flag is read and not written.
    return const_cast<PointerService*>(this)->heldFlag(button);
}

void PointerService::setButton(MouseButton button, bool pressed) {
    bool& held = heldFlag(button);
    // Repeats are dropped, so each posted press is matched by one release.
    if (held == pressed) return;
    if (!pressed) {
        // A release goes out even where the pointer cannot be read now, so that the
        // button never stays down.
        held = false;
        injector_.postMouseButton(button, false, releaseLocation());
        return;
    }
    const auto location = readLocation();
    // The flag is still false here, so the press can be tried again and the release that follows
    // posts nothing.
    if (!location) return;
    held = true;
    injector_.postMouseButton(button, true, *location);
}

void PointerService::stop() {
    vector_ = {};
    vectorSource_ = ControllerStick::off;
    stopTimer(timer_);
    scrollVector_ = {};
    scrollVectorSource_ = ControllerStick::off;
    stopTimer(scrollTimer_);
    for (MouseButton button : {MouseButton::left, MouseButton::right, MouseButton::center}) {
        bool& held = heldFlag(button);
        if (!held) continue;
        injector_.postMouseButton(button, false, releaseLocation());
        held = false;
    }
    // A selection's drag holds the left button too (or is about to): it is called off.
    if (*isSelectingScreenshot) cancelScreenshotSelection();
}

Status PointerService::beginScreenshotSelection() {
    if (*isSelectingScreenshot) return Status::success();
    if (!injector_.isTrusted()) return Status::failure(untrustedSelectionReason);
    // Taken before the tool opens: the tool itself writes to the clipboard.
    const std::int64_t changeCount = clipboard_.changeCount();
    ClipboardSnapshot prior = clipboard_.snapshot();
    // No member has changed yet, so a failed opening leaves the service as it was.
    if (Status opened = capture_.begin(); !opened) {
        return Status::failure(opened.error.empty() ? "The screen capture tool could not open" : std::move(opened.error));
    }
    // Also ends any polling left from the previous selection, which then reports neither an image
    // nor a failure.
    const Generation::Token generation = screenshotGeneration_.bump();
    isSelectingScreenshot = true;
    screenshotDragStarted_ = false;
    screenshotPasteboardChangeCount_ = changeCount;
    priorPasteboardItems_ = std::move(prior);
    queue_.after(dragDelay, lifetime_.guard([this, generation] {
        // The flag alone would not do: a selection ended and another begun within the 0.2 s delay
        // would let the old press through as well.
        if (!*isSelectingScreenshot || !screenshotGeneration_.isCurrent(generation)) return;
        const auto location = readLocation();
        if (!location) return;
        injector_.postMouseButton(MouseButton::left, true, *location);
        screenshotDragStarted_ = true;
    }));
    return Status::success();
}

void PointerService::endScreenshotSelection() {
    if (!*isSelectingScreenshot) return;
    const auto location = screenshotDragStarted_ ? readLocation() : std::nullopt;
    // Reached when the selection ends before the delayed press, or when the pointer cannot be
    // read: no rectangle can be finished, so the tool is closed.
    if (!location) return cancelScreenshotSelection();
    const Generation::Token generation = screenshotGeneration_.bump();
    injector_.postMouseButton(MouseButton::left, false, *location);
    // 50 looks, 0.06 s apart, give the image about 3 seconds to arrive.
    awaitScreenshot(generation, pollAttempts);
    screenshotDragStarted_ = false;
    isSelectingScreenshot = false;
}

void PointerService::cancelScreenshotSelection() {
    screenshotGeneration_.bump();  // the drag's delayed press no longer comes
    // The drag's button must not stay down, wherever the pointer went.
    if (screenshotDragStarted_) injector_.postMouseButton(MouseButton::left, false, releaseLocation());
    capture_.cancel();
    screenshotDragStarted_ = false;
    isSelectingScreenshot = false;
}

void PointerService::awaitScreenshot(Generation::Token generation, int remainingAttempts) {
    queue_.after(pollInterval, lifetime_.guard([this, generation, remainingAttempts] {
        if (!screenshotGeneration_.isCurrent(generation)) return;
        if (clipboard_.changeCount() != screenshotPasteboardChangeCount_) {
            // A changed count without a readable image is not the end; polling goes on until the
            // attempts run out.
            if (auto image = clipboard_.readImage()) {
                if (!keepScreenshotOnClipboard) clipboard_.restore(priorPasteboardItems_);
                // Cleared before the callback, which may begin a new selection and store a
                // snapshot of its own.
                priorPasteboardItems_ = {};
                if (onScreenshotCaptured) onScreenshotCaptured(std::move(image));
                return;
            }
        }
        // The count includes the current look, so 1 means this was the last.
        if (remainingAttempts < 2) {
            priorPasteboardItems_ = {};
            if (onScreenshotCaptureFailed) onScreenshotCaptureFailed("The screen capture did not reach the clipboard");
            return;
        }
        awaitScreenshot(generation, remainingAttempts - 1);
    }));
}

}  // namespace jh
