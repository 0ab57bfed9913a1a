/*
 * Turns haptic patterns into motor pulses, task states into light-bar colours, and battery states
 * into text. The functions keep no state: the caller advances the pulse phase and passes it in.
 * lightColor takes its factor from lightBrightness, whose pulsing cases must stay the same set as
 * in lightPulses.
 */
#include "controller/ControllerOutput.h"

#include <algorithm>
#include <cmath>

namespace jh {

RumbleSequence rumblePulses(const HapticPattern& pattern) {
    RumbleSequence sequence;
    const auto events = pattern.view();
    for (std::size_t i = 0; i < events.size() && i < sequence.pulses.size(); ++i) {
        const HapticEvent& event = events[i];
        const double intensity = std::clamp(event.intensity, 0.0, 1.0);
        const double sharpness = std::clamp(event.sharpness, 0.0, 1.0);
        double duration = event.type == HapticEvent::Type::transient ? kTransientRumbleDuration : event.duration;
        // The tap that opens listeningStopped would last 0.06 s, but the next event starts at 0.05
        // s, so it is cut to 0.05 s. Events out of time order would give a negative length, which
        // becomes 0 below.
        if (i + 1 < events.size()) duration = std::min(duration, events[i + 1].time - event.time);
        sequence.pulses[sequence.count++] = RumblePulse{
            event.time,
            std::max(0.0, duration),
            static_cast<float>(intensity * (1.0 - sharpness)),
            static_cast<float>(intensity * sharpness),
        };
    }
    return sequence;
}

bool lightPulses(CodexTaskState state) {
    switch (state) {
        case CodexTaskState::thinking:
        case CodexTaskState::needsInput:
        case CodexTaskState::listening:
        case CodexTaskState::processingVoice:
            return true;
        default:
            return false;
    }
}

double lightBrightness(CodexTaskState state, double pulsePhase) {
    switch (state) {
        case CodexTaskState::thinking:
        case CodexTaskState::needsInput:
            // The sine plus one runs from 0 to 2, so this swings between 0.55 and 1.0. The other
            // two bands start at 0.72 and 0.62 and also peak at 1.0, so no pulse scales a colour
            // beyond its own value.
            return (std::sin(4.4 * pulsePhase) + 1) * 0.225 + 0.55;
        case CodexTaskState::listening:
            return (std::sin(7.5 * pulsePhase) + 1) * 0.14 + 0.72;
        case CodexTaskState::processingVoice:
            return (std::sin(8.5 * pulsePhase) + 1) * 0.19 + 0.62;
        default:
            return kSteadyLightBrightness;
    }
}

LightColor lightColor(CodexTaskState state, double pulsePhase) {
    RgbColor rgb = color(state);
    const auto showable = [](double c) { return std::isfinite(c) && c >= 0 && c <= 1; };
    // One bad component replaces the whole colour, and the white is still dimmed by the brightness
    // below.
    if (!showable(rgb.red) || !showable(rgb.green) || !showable(rgb.blue)) rgb = RgbColor{1, 1, 1, 1};
    const double b = lightBrightness(state, pulsePhase);
    return LightColor{static_cast<float>(rgb.red * b), static_cast<float>(rgb.green * b),
                      static_cast<float>(rgb.blue * b)};
}

std::string_view batteryStateText(GamepadBatteryState state) {
    switch (state) {
        case GamepadBatteryState::full:
            return "Full";
        case GamepadBatteryState::charging:
            return "Charging";
        case GamepadBatteryState::discharging:
            return "On battery";
        case GamepadBatteryState::unknown:
            break;
    }
    return "Unknown";
}

}  // namespace jh
