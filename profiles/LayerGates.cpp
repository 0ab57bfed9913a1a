/*
 * Turns stick positions and touchpad edges into single steps and switcher commands by remembering
 * a few flags between calls. Both stick gates use two thresholds: crossing the outer one steps
 * once and disarms, and falling to the inner one arms again. The hold gate ties a press to a later
 * check through a generation number: handle hands it out, holdElapsed opens the switcher only if
 * it still matches, and opening re-centres the stick gate it is given.
 */
#include "profiles/LayerGates.h"

#include <cmath>

namespace jh {

std::optional<AppSwitcherStickDirection> AppSwitcherStickGate::update(float x) {
    if (std::isnan(x)) return std::nullopt;
    const float a = std::fabs(x);
    if (a <= centeredThreshold) {
        isCentered = true;
        return std::nullopt;
    }
    // Values between the two thresholds leave the flag alone, so 0.7, 0.5, 0.7 gives one step, not
    // two.
    if (a >= stepThreshold && isCentered) {
        isCentered = false;
        return x > 0 ? AppSwitcherStickDirection::next : AppSwitcherStickDirection::previous;
    }
    return std::nullopt;
}

AppSwitcherHoldResponse AppSwitcherHoldGate::handle(ControllerInput input, bool pressed) {
    using R = AppSwitcherHoldResponse;
    if (input == ControllerInput::touchpadClick) {
        if (pressed) {
            // A second press while held (a bouncing switch) must not re-arm, or the
            // first press's hold check would go stale.
            if (touchpadPressed) return R::consume();
            touchpadPressed = true;
            touchpadTapPending = true;
            return R::armHold(++generation);
        }
        touchpadPressed = false;
        // Outdates a check still pending: armed with 1, it now finds 2.
        ++generation;
        if (isActive) {
            isActive = false;
            touchpadTapPending = false;
            return R::select();
        }
        if (touchpadTapPending) {
            touchpadTapPending = false;
            return R::tap();
        }
        return R::consume();
    }
    if (!isActive) {
        // While the pad is held the press may still become the switcher, so other
        // controls are swallowed rather than run under it.
        return touchpadPressed ? R::consume() : R::passThrough();
    }
    if (pressed) {
        switch (input) {
        case ControllerInput::circle:
            isActive = false;
            touchpadTapPending = false;
            // touchpadPressed stays set, so other controls stay swallowed until the pad is
            // released, and that release is consumed.
            ++generation;
            return R::cancel();
        case ControllerInput::dpadRight:
            return R::next();
        case ControllerInput::dpadLeft:
            return R::previous();
        default:
            break;
        }
    }
    return R::consume();
}

bool AppSwitcherHoldGate::holdElapsed(std::uint64_t armedGeneration, AppSwitcherStickGate& stick) {
    if (!touchpadPressed || !touchpadTapPending || isActive || generation != armedGeneration) return false;
    touchpadTapPending = false;
    isActive = true;
    stick.recenter();
    return true;
}

bool AppSwitcherHoldGate::reset() {
    const bool wasActive = isActive;
    ++generation;
    touchpadPressed = false;
    touchpadTapPending = false;
    isActive = false;
    return wasActive;
}

bool AppSwitcherHoldGate::reset(AppSwitcherStickGate& stick) {
    stick.recenter();
    return reset();
}

std::optional<SteppedStickDirection> SteppedStickGate::step(float value) {
    // A NaN fails both comparisons below, so armed keeps its value.
    const float a = std::fabs(value);
    if (a <= neutralThreshold) {
        armed = true;
        return std::nullopt;
    }
    if (armed && a >= activationThreshold) {
        armed = false;
        return value > 0 ? SteppedStickDirection::first : SteppedStickDirection::second;
    }
    return std::nullopt;
}

}  // namespace jh
