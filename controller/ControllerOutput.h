#pragma once
// What the controller service shows and plays on a pad, as pure functions: the
// seven haptic cues and their rumble pulses, the light-bar colour and its pulse,
// and the battery texts (the adaptive-trigger bytes sit with the other DualSense
// report formats). The service decides when; these decide what.

#include "platform/GamepadBackend.h"
#include "profiles/ControllerEvents.h"
#include "support/EnumTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace jh {

// ---------------------------------------------------------------------------
// Haptic cues.

enum class HapticCue { connected, complete, success, attention, failure, listeningStarted, listeningStopped };

// One event of a cue: a transient tap, or a continuous buzz with a duration, at a
// time relative to the cue's start. Intensity and sharpness are 0…1.
struct HapticEvent {
    enum class Type { transient, continuous };
    Type type = Type::transient;
    double time = 0;
    double duration = 0;  // continuous only
    double intensity = 0;
    double sharpness = 0;
    bool operator==(const HapticEvent&) const = default;
};

constexpr HapticEvent transientHaptic(double time, double intensity, double sharpness) {
    return {HapticEvent::Type::transient, time, 0, intensity, sharpness};
}
constexpr HapticEvent continuousHaptic(double time, double duration, double intensity, double sharpness) {
    return {HapticEvent::Type::continuous, time, duration, intensity, sharpness};
}

// At most two events per cue, in time order.
struct HapticPattern {
    std::array<HapticEvent, 2> events{};
    std::size_t count = 0;
    constexpr std::span<const HapticEvent> view() const { return {events.data(), count}; }
};

struct HapticCueRow {
    HapticCue value;
    std::string_view name;
    HapticPattern pattern;
};

template <>
struct EnumTable<HapticCue> {
    static constexpr std::array<HapticCueRow, 7> rows{{
        {HapticCue::connected, "connected", {{transientHaptic(0, 0.45, 0.35), transientHaptic(0.12, 0.70, 0.55)}, 2}},
        {HapticCue::complete, "complete", {{transientHaptic(0, 0.24, 0.28), transientHaptic(0.08, 0.36, 0.58)}, 2}},
        {HapticCue::success, "success", {{transientHaptic(0, 0.28, 0.75)}, 1}},
        {HapticCue::attention, "attention", {{transientHaptic(0, 0.32, 0.25), transientHaptic(0.14, 0.32, 0.25)}, 2}},
        {HapticCue::failure, "failure", {{transientHaptic(0, 0.40, 0.14), transientHaptic(0.12, 0.40, 0.14)}, 2}},
        {HapticCue::listeningStarted, "listeningStarted",
         {{continuousHaptic(0, 0.18, 0.35, 0.20), transientHaptic(0.19, 0.55, 0.60)}, 2}},
        {HapticCue::listeningStopped, "listeningStopped",
         {{transientHaptic(0, 0.45, 0.55), continuousHaptic(0.05, 0.12, 0.22, 0.10)}, 2}},
    }};
};
static_assert(enumTableIsWellFormed<HapticCue>());

constexpr const HapticPattern& hapticPattern(HapticCue cue) { return enumRow(cue).pattern; }

// A rumble motor cannot render a tap, so a transient becomes a short burst, long
// enough for the motors to spin up and short enough to fit between a cue's events.
inline constexpr double kTransientRumbleDuration = 0.06;

struct RumbleSequence {
    std::array<RumblePulse, 2> pulses{};
    std::size_t count = 0;
    std::span<const RumblePulse> view() const { return {pulses.data(), count}; }
};

// A pattern as rumble pulses: sharpness shifts the intensity from the heavy
// (low-frequency) motor to the light one, low = i × (1 − s), high = i × s; a
// pulse that would run into the next event is cut where that event starts.
RumbleSequence rumblePulses(const HapticPattern& pattern);

// ---------------------------------------------------------------------------
// Light bar.

inline constexpr double kLightPulseInterval = 0.09;  // s, also the phase step per tick
inline constexpr double kSteadyLightBrightness = 0.82;

// The states whose light pulses: thinking, needsInput, listening, processingVoice.
bool lightPulses(CodexTaskState state);
// The factor applied to every colour component.
double lightBrightness(CodexTaskState state, double pulsePhase);

struct LightColor {
    float red = 0;
    float green = 0;
    float blue = 0;
    bool operator==(const LightColor&) const = default;
};

// The state's colour scaled by its brightness; a component that is no finite
// number in 0…1 (no colour the pad can show) makes the colour white first.
LightColor lightColor(CodexTaskState state, double pulsePhase);

// ---------------------------------------------------------------------------
// Battery.

// "Full", "Charging", "On battery" or "Unknown".
std::string_view batteryStateText(GamepadBatteryState state);

}  // namespace jh
