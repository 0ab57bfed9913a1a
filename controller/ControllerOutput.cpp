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
    if (!showable(rgb.red) || !showable(rgb.green) || !showable(rgb.blue)) rgb = RgbColor{1, 1, 1, 1};
    const double b = lightBrightness(state, pulsePhase);
    return LightColor{static_cast<float>(rgb.red * b), static_cast<float>(rgb.green * b),
                      static_cast<float>(rgb.blue * b)};
}

namespace {

int roundedWithin(double value, double scale, int lowest, int highest) {
    if (std::isnan(value)) return lowest;
    const double scaled = std::clamp(value * scale, static_cast<double>(lowest), static_cast<double>(highest));
    return static_cast<int>(std::lround(scaled));
}

void putLittleEndian16(TriggerEffectBlock& block, std::size_t offset, std::uint16_t value) {
    block[offset] = static_cast<std::uint8_t>(value & 0xFF);
    block[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void putLittleEndian32(TriggerEffectBlock& block, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) block[offset + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

}  // namespace

int triggerZone(double position, int lowest, int highest) {
    return roundedWithin(position, dualsense::kTriggerZoneCount - 1, lowest, highest);
}

int triggerStrength(double strength) {
    return roundedWithin(strength, dualsense::kMaximumTriggerStrength, 1, dualsense::kMaximumTriggerStrength);
}

TriggerEffectBlock triggerEffectOff() {
    TriggerEffectBlock block{};
    block[0] = dualsense::kTriggerModeOff;
    return block;
}

// Feedback block: bytes 1–2 the active-zone mask, bytes 3–6 a 3-bit force per zone.
TriggerEffectBlock triggerFeedbackEffect(double startPosition, double strength) {
    const int start = triggerZone(startPosition);
    const auto force = static_cast<std::uint32_t>(triggerStrength(strength) - 1);
    std::uint16_t zones = 0;
    std::uint32_t forces = 0;
    for (int zone = start; zone < dualsense::kTriggerZoneCount; ++zone) {
        zones = static_cast<std::uint16_t>(zones | (1u << zone));
        forces |= force << (3 * zone);
    }
    TriggerEffectBlock block{};
    block[0] = dualsense::kTriggerModeFeedback;
    putLittleEndian16(block, 1, zones);
    putLittleEndian32(block, 3, forces);
    return block;
}

// Weapon block: bytes 1–2 the start and end zones as a mask, byte 3 the force.
TriggerEffectBlock triggerWeaponEffect(double startPosition, double endPosition, double strength) {
    const int start = triggerZone(startPosition, 2, 7);
    const int end = triggerZone(endPosition, start + 1, 8);
    TriggerEffectBlock block{};
    block[0] = dualsense::kTriggerModeWeapon;
    putLittleEndian16(block, 1, static_cast<std::uint16_t>((1u << start) | (1u << end)));
    block[3] = static_cast<std::uint8_t>(triggerStrength(strength) - 1);
    return block;
}

DualSenseEffectsPacket dualSenseTriggerEffectsPacket(const std::optional<TriggerEffectBlock>& left,
                                                     const std::optional<TriggerEffectBlock>& right) {
    DualSenseEffectsPacket packet{};
    if (right) {
        packet[dualsense::kEnableBitsOffset] |= dualsense::kEnableRightTriggerEffect;
        std::copy(right->begin(), right->end(), packet.begin() + dualsense::kRightTriggerEffectOffset);
    }
    if (left) {
        packet[dualsense::kEnableBitsOffset] |= dualsense::kEnableLeftTriggerEffect;
        std::copy(left->begin(), left->end(), packet.begin() + dualsense::kLeftTriggerEffectOffset);
    }
    return packet;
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
