#pragma once
// The small state machines behind the button layers. They turn continuous stick
// positions and touchpad-click edges into discrete steps and hold no timers: the
// coordinator schedules the delays and calls the owner transitions below when they
// fall due, so the whole rule of each gate lives (and is tested) here.

#include "profiles/InputMappingModels.h"
#include "support/EnumTable.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace jh {

// ---------------------------------------------------------------------------
// One application-switcher step per flick of the right stick.

enum class AppSwitcherStickDirection { next, previous };

struct AppSwitcherStickDirectionRow {
    AppSwitcherStickDirection value;
    std::string_view name;
};
template <>
struct EnumTable<AppSwitcherStickDirection> {
    static constexpr std::array<AppSwitcherStickDirectionRow, 2> rows{{
        {AppSwitcherStickDirection::next, "next"},
        {AppSwitcherStickDirection::previous, "previous"},
    }};
};
static_assert(enumTableIsWellFormed<AppSwitcherStickDirection>());

struct AppSwitcherStickGate {
    static constexpr float centeredThreshold = 0.35f;
    static constexpr float stepThreshold = 0.68f;

    // The stick has been back near the centre since the last step.
    bool isCentered = true;

    // x: the right stick's horizontal position, -1 to 1. A value that is not a
    // number reports nothing and changes nothing.
    std::optional<AppSwitcherStickDirection> update(float x);

    // When the switcher opens and whenever the layer is reset, so that a stick
    // already deflected does not step at once.
    void recenter() { isCentered = true; }

    bool operator==(const AppSwitcherStickGate&) const = default;
};

// ---------------------------------------------------------------------------
// What every control edge means while the touchpad click arms, opens and closes
// the application switcher.

struct AppSwitcherHoldResponse {
    enum class Kind { armHold, passThrough, tap, next, previous, select, cancel, consume };

    Kind kind = Kind::passThrough;
    // Only for armHold: the generation the delayed hold check must still find.
    std::uint64_t generation = 0;

    static constexpr AppSwitcherHoldResponse armHold(std::uint64_t generation) { return {Kind::armHold, generation}; }
    static constexpr AppSwitcherHoldResponse passThrough() { return {Kind::passThrough, 0}; }
    static constexpr AppSwitcherHoldResponse tap() { return {Kind::tap, 0}; }
    static constexpr AppSwitcherHoldResponse next() { return {Kind::next, 0}; }
    static constexpr AppSwitcherHoldResponse previous() { return {Kind::previous, 0}; }
    static constexpr AppSwitcherHoldResponse select() { return {Kind::select, 0}; }
    static constexpr AppSwitcherHoldResponse cancel() { return {Kind::cancel, 0}; }
    static constexpr AppSwitcherHoldResponse consume() { return {Kind::consume, 0}; }

    bool operator==(const AppSwitcherHoldResponse&) const = default;
};

struct AppSwitcherHoldResponseKindRow {
    AppSwitcherHoldResponse::Kind value;
    std::string_view name;
};
template <>
struct EnumTable<AppSwitcherHoldResponse::Kind> {
    using K = AppSwitcherHoldResponse::Kind;
    static constexpr std::array<AppSwitcherHoldResponseKindRow, 8> rows{{
        {K::armHold, "armHold"},
        {K::passThrough, "passThrough"},
        {K::tap, "tap"},
        {K::next, "next"},
        {K::previous, "previous"},
        {K::select, "select"},
        {K::cancel, "cancel"},
        {K::consume, "consume"},
    }};
};
static_assert(enumTableIsWellFormed<AppSwitcherHoldResponse::Kind>());

struct AppSwitcherHoldGate {
    static constexpr double holdDelay = 0.28;  // seconds from the press to the hold check

    bool isActive = false;            // the application switcher is open
    bool touchpadPressed = false;     // the touchpad click is held down
    bool touchpadTapPending = false;  // the current press may still end as a plain tap
    // Grows on every arming, release and cancel; a hold check is valid only while
    // the generation it was armed with is current.
    std::uint64_t generation = 0;

    AppSwitcherHoldResponse handle(ControllerInput input, bool pressed);

    // The coordinator's hold check, `holdDelay` after an armHold carrying
    // `armedGeneration`. Opens the switcher (and re-centres the stick gate) only
    // while that press is still held as a pending tap; returns whether it opened.
    // A check left over from a released or cancelled press does nothing.
    bool holdElapsed(std::uint64_t armedGeneration, AppSwitcherStickGate& stick);

    // The coordinator closes the layer itself (safety timeout): back to idle from
    // any state, and a pending hold check goes stale. Returns whether the switcher was open.
    bool reset();
    // The same, with the stick gate re-centred as well (every other close).
    bool reset(AppSwitcherStickGate& stick);

    bool operator==(const AppSwitcherHoldGate&) const = default;
};

// ---------------------------------------------------------------------------
// One step per flick for the reasoning-effort layer.

enum class SteppedStickDirection {
    first,   // the stick value was above zero
    second,  // at or below zero
};

struct SteppedStickDirectionRow {
    SteppedStickDirection value;
    std::string_view name;
};
template <>
struct EnumTable<SteppedStickDirection> {
    static constexpr std::array<SteppedStickDirectionRow, 2> rows{{
        {SteppedStickDirection::first, "first"},
        {SteppedStickDirection::second, "second"},
    }};
};
static_assert(enumTableIsWellFormed<SteppedStickDirection>());

struct SteppedStickGate {
    constexpr SteppedStickGate(float activationThreshold, float neutralThreshold, bool armed = true)
        : armed(armed), activationThreshold(activationThreshold), neutralThreshold(neutralThreshold) {}

    bool armed;                        // the next flick may produce a step
    const float activationThreshold;   // deflection that produces a step
    const float neutralThreshold;      // deflection at or below which the gate re-arms

    // One signed stick value; a value that is not a number gives no step.
    std::optional<SteppedStickDirection> step(float value);
    void rearm() { armed = true; }
};

}  // namespace jh
