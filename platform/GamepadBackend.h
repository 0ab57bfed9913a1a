#pragma once
// The game controller as the logic needs it: discovery with arrivals and
// departures, identity, the controls of an extended gamepad, the touchpad, the
// motion sensors, and the outputs (light, rumble, DualSense trigger effects,
// battery). Input arrives on the backend's own thread; the listener hops it to
// the main thread itself, after checking whatever must be checked where the
// value was read.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/Status.h"

namespace jh {

// One attachment of one controller. Never reused within a run, so input that
// still arrives from a departed or replaced pad cannot be taken for the new one.
using GamepadId = std::uint64_t;
inline constexpr GamepadId kNoGamepad = 0;

// Buttons of an extended gamepad, named by their position on the standard layout.
// On a DualSense: A cross, B circle, X square, Y triangle; `buttonMenu` is the
// right-hand menu button (Options), `buttonOptions` the left-hand one (Create),
// `buttonHome` the PS button.
enum class GamepadElement : std::uint8_t {
    buttonA,
    buttonB,
    buttonX,
    buttonY,
    leftShoulder,
    rightShoulder,
    buttonMenu,
    buttonOptions,
    leftThumbstickButton,
    rightThumbstickButton,
    buttonHome,
    dpadUp,
    dpadRight,
    dpadDown,
    dpadLeft,
    touchpadButton,
};

struct GamepadVector {
    double x = 0;
    double y = 0;
    double z = 0;
    bool operator==(const GamepadVector&) const = default;
};

// One motion reading in the controller's frame: x to the right, y towards the
// top edge (away from the player), z out of the face; accelerations in g
// (gravity included in `acceleration`, pointing down, so a pad lying flat reads
// z = -1), rotation in radians per second, counter-clockwise positive.
struct GamepadMotionReading {
    GamepadVector gravity;           // only when the platform separates it
    GamepadVector userAcceleration;  // only when the platform separates it
    GamepadVector acceleration;      // total
    GamepadVector rotationRate;
    bool hasGravityAndUserAcceleration = false;
    bool operator==(const GamepadMotionReading&) const = default;
};

// One value change. Trivially copyable so a listener can queue it without allocating.
struct GamepadInput {
    enum class Kind : std::uint8_t {
        button,             // element, pressed
        leftTrigger,        // value in x, 0…1
        rightTrigger,       // value in x, 0…1
        leftThumbstick,     // x, y in -1…1, up positive
        rightThumbstick,    // x, y in -1…1, up positive
        touchpadPrimary,    // x, y in -1…1, up positive; (0, 0) when lifted
        touchpadSecondary,  // as primary
        motion,             // motion
    };

    GamepadId device = kNoGamepad;
    Kind kind = Kind::button;
    GamepadElement element = GamepadElement::buttonA;
    bool pressed = false;
    float x = 0;
    float y = 0;
    GamepadMotionReading motion;
};
static_assert(std::is_trivially_copyable_v<GamepadInput>);

// What one attached controller is and offers.
struct GamepadDescription {
    GamepadId id = kNoGamepad;
    std::optional<std::string> vendorName;  // the platform's name for the pad, when it has one
    std::string productCategory;            // e.g. "DualSense", "DualShock 4", "Switch Pro Controller"
    bool extendedGamepad = false;           // face buttons, shoulders, menu, d-pad, two sticks, two triggers
    bool dualSenseGamepad = false;          // a DualSense with its touchpad and adaptive triggers reachable

    // Optional buttons of the extended layout.
    bool hasOptionsButton = false;  // `buttonOptions` (Create)
    bool hasLeftThumbstickButton = false;
    bool hasRightThumbstickButton = false;
    bool hasHomeButton = false;

    bool hasLight = false;
    bool hasHaptics = false;
    bool hasBattery = false;
    bool hasMotion = false;
    bool motionRequiresManualActivation = false;
    bool motionHasGravityAndUserAcceleration = false;

    // What this pad would offer but the platform cannot reach, and why; empty when
    // nothing is missing. Shown in the log, never hidden behind a fake success.
    std::string unavailable;
};

enum class GamepadBatteryState { unknown, discharging, charging, full };

struct GamepadBattery {
    bool present = false;
    // 0…1; none when the pad reports no level (a wired pad that has given none, say).
    std::optional<float> level;
    GamepadBatteryState state = GamepadBatteryState::unknown;
    bool operator==(const GamepadBattery&) const = default;
};

// One rumble burst of a haptic pattern, relative to the pattern's start.
struct RumblePulse {
    double start = 0;     // s
    double duration = 0;  // s
    float lowFrequency = 0;   // 0…1, the heavy motor
    float highFrequency = 0;  // 0…1, the light motor
    bool operator==(const RumblePulse&) const = default;
};

// Told of everything on the backend's thread. `gamepadInput` is the hot path (up to
// 1 kHz per pad): it must neither block nor allocate.
class GamepadListener {
public:
    virtual ~GamepadListener() = default;
    virtual void gamepadConnected(const GamepadDescription& description) = 0;
    virtual void gamepadDisconnected(GamepadId id) = 0;
    virtual void gamepadInput(const GamepadInput& input) = 0;
    // A rumble the backend had accepted failed later, on the device.
    virtual void gamepadHapticsFailed(GamepadId id, const std::string& reason) = 0;
};

class GamepadBackend {
public:
    virtual ~GamepadBackend() = default;

    // Begins discovery and returns the controllers already attached, in the
    // platform's order; they are not announced again. From then until `stop()`
    // returns, `listener` hears of arrivals, departures and input. Starting a
    // started backend returns what is attached and keeps the first listener.
    virtual std::vector<GamepadDescription> start(GamepadListener& listener) = 0;
    // Ends discovery; after it returns the listener is never called again.
    virtual void stop() = 0;

    // Outputs, callable from the main thread; an unknown id or a pad without the
    // output fails without effect and says why.
    virtual Status setMotionSensorsActive(GamepadId id, bool active) = 0;
    virtual Status setLightColor(GamepadId id, float red, float green, float blue) = 0;
    // Prepares the pad's haptics; a failure leaves the pad usable otherwise.
    virtual Status startHaptics(GamepadId id) = 0;
    // Plays the pulses in order, replacing what remains of an earlier pattern.
    virtual Status playRumble(GamepadId id, std::span<const RumblePulse> pulses) = 0;
    virtual void stopHaptics(GamepadId id) = 0;
    // Sends a DualSense effects packet as built by the controller logic.
    virtual Status sendDualSenseEffects(GamepadId id, std::span<const std::uint8_t> packet) = 0;
    virtual GamepadBattery battery(GamepadId id) = 0;
};

}  // namespace jh
