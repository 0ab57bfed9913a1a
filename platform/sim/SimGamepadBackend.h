#pragma once
// A scripted game-controller backend. Tests attach and detach pads and feed input;
// everything is delivered synchronously on the caller's thread, which stands in
// for the backend's own thread. Every output is recorded, and failures can be
// injected per operation.

#include "platform/GamepadBackend.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jh {

class SimGamepadBackend : public GamepadBackend {
public:
    // A DualSense over its full driver: every optional element, light, haptics,
    // battery, motion needing manual activation.
    static GamepadDescription dualSense(std::optional<std::string> vendorName = "DualSense Wireless Controller");
    // An extended gamepad with no extras at all.
    static GamepadDescription plainGamepad(std::optional<std::string> vendorName, std::string productCategory);

    // --- Script -----------------------------------------------------------------

    // Attaches a pad (a fresh id is assigned when the description has none). Before
    // `start()` it is among the pads already attached; afterwards it is announced.
    GamepadId attach(GamepadDescription description, GamepadBattery battery = {});
    // Detaches a pad, announcing it when started.
    void detach(GamepadId id);

    // Input as the backend thread would report it (delivered only while started;
    // the id is not checked, so a departed pad's late input can be scripted).
    void input(const GamepadInput& input);
    void button(GamepadId id, GamepadElement element, bool pressed);
    void leftTrigger(GamepadId id, float value);
    void rightTrigger(GamepadId id, float value);
    void thumbstick(GamepadId id, bool left, float x, float y);
    void touch(GamepadId id, bool primary, float x, float y);
    void motion(GamepadId id, const GamepadMotionReading& reading);
    void hapticsFailLater(GamepadId id, const std::string& reason);

    void setBattery(GamepadId id, GamepadBattery battery);

    // Injected failures.
    std::optional<std::string> startHapticsError;
    std::optional<std::string> playRumbleError;
    bool refuseEffects = false;

    // --- Records ----------------------------------------------------------------

    struct LightWrite {
        GamepadId id;
        float red;
        float green;
        float blue;
    };
    struct RumbleCall {
        GamepadId id;
        std::vector<RumblePulse> pulses;
    };
    struct EffectsPacket {
        GamepadId id;
        std::vector<std::uint8_t> bytes;
    };
    struct SensorSwitch {
        GamepadId id;
        bool active;
    };

    std::vector<LightWrite> lightWrites;
    std::vector<RumbleCall> rumbleCalls;
    std::vector<EffectsPacket> effectsPackets;
    std::vector<SensorSwitch> sensorSwitches;
    std::vector<GamepadId> hapticsStarts;
    std::vector<GamepadId> hapticsStops;
    int batteryReads = 0;
    int startCalls = 0;
    int stopCalls = 0;

    bool isStarted() const { return listener_ != nullptr; }
    bool sensorsActive(GamepadId id) const;

    // --- GamepadBackend ---------------------------------------------------------

    std::vector<GamepadDescription> start(GamepadListener& listener) override;
    void stop() override;
    Status setMotionSensorsActive(GamepadId id, bool active) override;
    Status setLightColor(GamepadId id, float red, float green, float blue) override;
    Status startHaptics(GamepadId id) override;
    Status playRumble(GamepadId id, std::span<const RumblePulse> pulses) override;
    void stopHaptics(GamepadId id) override;
    Status sendDualSenseEffects(GamepadId id, std::span<const std::uint8_t> packet) override;
    GamepadBattery battery(GamepadId id) override;

private:
    struct Pad {
        GamepadDescription description;
        GamepadBattery battery;
        bool sensorsActive = false;
    };

    const Pad* find(GamepadId id) const;
    Pad* find(GamepadId id);

    GamepadListener* listener_ = nullptr;
    std::vector<Pad> pads_;  // in attachment order
    GamepadId nextId_ = 1;
};

}  // namespace jh
