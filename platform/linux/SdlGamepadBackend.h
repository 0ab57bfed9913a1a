#pragma once
// Game controllers through SDL 2 (2.26), on a thread of their own. Background
// events are allowed, so input keeps arriving while another window has the focus,
// and the hints that let SDL send rumble and light reports to PlayStation pads
// over Bluetooth are set.
//
// SDL reaches a DualSense's touchpad, motion sensors, light and trigger effects
// only through its HID driver, which needs read-write access to the pad's hidraw
// node (the udev rule gives it). Without it SDL falls back to the kernel's basic
// gamepad; the description's `unavailable` then says what is missing.
//
// The microphone button is left to the raw HID link, which reads it with the
// microphone's own reports.
//
// The thread sleeps until something needs it, then pumps SDL once: a pad's device
// node, a hot-plug (udev, and the input folder as SDL watches it in a sandbox), a
// virtual pad attached or detached from another thread (seen through SDL's event
// watch), a command or stop (an eventfd), the start or end of a rumble pulse. A pad
// read through no node of its own (a virtual one) is pumped every millisecond while open.

#include "platform/GamepadBackend.h"
#include "platform/Logger.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace jh {

// The mapping rules, as plain functions so each is tested on its own and a check on
// hardware changes one place: SdlGamepadMapping.cpp holds SDL's, SdlGamepadPowerSupply.cpp
// the kernel's power-supply entry; the SDL thread is in SdlGamepadBackend.cpp.
namespace sdl {

// SDL reports the accelerometer in m/s² (gravity included, a pad at rest reading
// +9.81 on the axis pointing up) in a frame with x to the right, y out of the face
// and z towards the player, and the gyroscope in rad/s, counter-clockwise positive.
// Ours has x to the right, y towards the top edge, z out of the face, in g with
// gravity pointing down (a pad lying flat reads z = -1). Both frames are
// right-handed: ours is SDL's turned a quarter about x.
GamepadMotionReading motionReading(const std::array<float, 3>& accelerometer, const std::array<float, 3>& gyroscope);

// Stick axes -32768…32767 as -1…1; SDL's y grows downwards, ours upwards.
float stickX(std::int16_t raw);
float stickY(std::int16_t raw);
// Trigger axes 0…32767 as 0…1.
float trigger(std::int16_t raw);

struct TouchPosition {
    float x = 0;
    float y = 0;
    bool operator==(const TouchPosition&) const = default;
};
// SDL's touchpad coordinates are 0…1 from the top-left corner and keep the last
// position of a lifted finger; ours are -1…1 with up positive, (0, 0) once lifted.
TouchPosition touchPosition(float x, float y, bool lifted);

// SDL_GameControllerButton values to elements; buttons outside the extended layout
// (the microphone, paddles) give nothing.
std::optional<GamepadElement> elementForButton(int sdlButton);

// SDL_GameControllerType to the product category the family rules read.
std::string productCategory(int sdlControllerType);

// SDL's coarse power level (SDL_JoystickPowerLevel) as a battery, when the kernel
// has no power-supply entry for the pad:
//   empty → 5 %, low → 20 %, medium → 70 %, full → 100 %, each "on battery" (SDL's
//   bands end there: ≤ 5 %, ≤ 20 %, ≤ 70 %, ≤ 100 %);
//   wired → charging, at the last level read on battery, else with no level;
//   unknown → no battery.
GamepadBattery batteryFromPowerLevel(int sdlPowerLevel, std::optional<float> lastLevelOnBattery);

// The kernel's battery entry for the pad behind an SDL device path: the HID
// device's `power_supply` folder, found from "/dev/hidrawN" (SDL's HID driver) or
// "/dev/input/eventN" (the kernel's gamepad). Any other path gives nothing.
std::optional<std::filesystem::path> powerSupplyDirectory(const std::filesystem::path& sysRoot,
                                                          std::string_view devicePath);
// Reads "capacity" (percent) and "status" ("Charging", "Discharging", "Full", …).
// Without a readable capacity there is nothing to trust and the result is empty.
std::optional<GamepadBattery> readPowerSupply(const std::filesystem::path& directory);

// The SDL thread sleeps on a descriptor of its own for each pad's node (SDL exposes the
// node's path, not its descriptor): every reader of an evdev or hidraw node gets each
// event, so ours turns readable with SDL's.
// Opens the node behind an SDL device path, read-only and non-blocking; -1 for a path
// that is no file (a virtual pad has none, a libusb device a bus address) or that
// cannot be opened.
int openPadNode(const char* sdlPath);
// Takes what woke the thread off a pad's node (`revents` from poll). Once the node has
// hung up it is closed, `fd` becomes -1 and the result is false.
bool takeFromPadNode(int& fd, short revents);

}  // namespace sdl

class SdlGamepadBackend : public GamepadBackend {
public:
    struct Options {
        std::filesystem::path sysRoot = "/sys";
    };

    explicit SdlGamepadBackend(const Logger& logger);
    SdlGamepadBackend(const Logger& logger, Options options);
    ~SdlGamepadBackend() override;

    SdlGamepadBackend(const SdlGamepadBackend&) = delete;
    SdlGamepadBackend& operator=(const SdlGamepadBackend&) = delete;

    std::vector<GamepadDescription> start(GamepadListener& listener) override;
    void stop() override;
    Status setMotionSensorsActive(GamepadId id, bool active) override;
    Status setLightColor(GamepadId id, float red, float green, float blue) override;
    Status startHaptics(GamepadId id) override;
    Status playRumble(GamepadId id, std::span<const RumblePulse> pulses) override;
    void stopHaptics(GamepadId id) override;
    Status sendDualSenseEffects(GamepadId id, std::span<const std::uint8_t> packet) override;
    GamepadBattery battery(GamepadId id) override;

    // Why SDL could not start, empty when it did.
    std::string startError() const;

private:
    struct Device;
    struct Command;
    class Worker;

    std::shared_ptr<const Device> findDevice(GamepadId id) const;
    void submit(Command command);

    Logger log_;
    Options options_;
    mutable std::mutex mutex_;
    std::unique_ptr<Worker> worker_;  // while started
    std::unique_ptr<Worker> stoppedFromListener_;  // still finishing, joined later
    std::atomic<GamepadId> nextId_{1};
};

}  // namespace jh
