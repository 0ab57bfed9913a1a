// The SDL mapping rules: SDL's axes, buttons, touchpad, motion and power levels in
// the terms of the gamepad port.

#include "platform/linux/SdlGamepadBackend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace jh {

namespace sdl {

GamepadMotionReading motionReading(const std::array<float, 3>& accelerometer, const std::array<float, 3>& gyroscope) {
    // Ours = SDL's turned about x: x stays, our y (top edge) is SDL's -z, our z
    // (out of the face) is SDL's y. The accelerometer reads the force holding the pad
    // up; gravity itself points the other way, hence the sign, and g turns m/s² into g.
    const double g = SDL_STANDARD_GRAVITY;
    GamepadMotionReading reading;
    reading.acceleration = {-accelerometer[0] / g, accelerometer[2] / g, -accelerometer[1] / g};
    reading.rotationRate = {gyroscope[0], -static_cast<double>(gyroscope[2]), gyroscope[1]};
    reading.hasGravityAndUserAcceleration = false;  // SDL reports the total only
    return reading;
}

float stickX(std::int16_t raw) { return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f); }
float stickY(std::int16_t raw) { return std::clamp(-static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f); }
float trigger(std::int16_t raw) { return std::clamp(static_cast<float>(raw) / 32767.0f, 0.0f, 1.0f); }

TouchPosition touchPosition(float x, float y, bool lifted) {
    if (lifted || !std::isfinite(x) || !std::isfinite(y)) return {};
    return {std::clamp(2.0f * x - 1.0f, -1.0f, 1.0f), std::clamp(1.0f - 2.0f * y, -1.0f, 1.0f)};
}

std::optional<GamepadElement> elementForButton(int sdlButton) {
    switch (sdlButton) {
        case SDL_CONTROLLER_BUTTON_A: return GamepadElement::buttonA;
        case SDL_CONTROLLER_BUTTON_B: return GamepadElement::buttonB;
        case SDL_CONTROLLER_BUTTON_X: return GamepadElement::buttonX;
        case SDL_CONTROLLER_BUTTON_Y: return GamepadElement::buttonY;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return GamepadElement::leftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return GamepadElement::rightShoulder;
        case SDL_CONTROLLER_BUTTON_START: return GamepadElement::buttonMenu;
        case SDL_CONTROLLER_BUTTON_BACK: return GamepadElement::buttonOptions;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return GamepadElement::leftThumbstickButton;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return GamepadElement::rightThumbstickButton;
        case SDL_CONTROLLER_BUTTON_GUIDE: return GamepadElement::buttonHome;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return GamepadElement::dpadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return GamepadElement::dpadRight;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return GamepadElement::dpadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return GamepadElement::dpadLeft;
        case SDL_CONTROLLER_BUTTON_TOUCHPAD: return GamepadElement::touchpadButton;
        default: return std::nullopt;
    }
}

std::string productCategory(int sdlControllerType) {
    switch (sdlControllerType) {
        case SDL_CONTROLLER_TYPE_PS5: return "DualSense";
        case SDL_CONTROLLER_TYPE_PS4: return "DualShock 4";
        case SDL_CONTROLLER_TYPE_PS3: return "PS3 Controller";
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO: return "Switch Pro Controller";
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return "Switch Joy-Con";
        case SDL_CONTROLLER_TYPE_XBOX360: return "Xbox 360 Controller";
        case SDL_CONTROLLER_TYPE_XBOXONE: return "Xbox Controller";
        case SDL_CONTROLLER_TYPE_AMAZON_LUNA: return "Luna Controller";
        case SDL_CONTROLLER_TYPE_GOOGLE_STADIA: return "Stadia Controller";
        case SDL_CONTROLLER_TYPE_NVIDIA_SHIELD: return "Shield Controller";
        default: return "Gamepad";
    }
}

GamepadBattery batteryFromPowerLevel(int sdlPowerLevel, std::optional<float> lastLevelOnBattery) {
    const auto onBattery = [](float level) { return GamepadBattery{true, level, GamepadBatteryState::discharging}; };
    switch (sdlPowerLevel) {
        case SDL_JOYSTICK_POWER_EMPTY: return onBattery(0.05f);
        case SDL_JOYSTICK_POWER_LOW: return onBattery(0.20f);
        case SDL_JOYSTICK_POWER_MEDIUM: return onBattery(0.70f);
        case SDL_JOYSTICK_POWER_FULL: return onBattery(1.0f);
        case SDL_JOYSTICK_POWER_WIRED:
            // SDL gives a wired pad no level: only the last one read on battery, if any.
            return GamepadBattery{true, lastLevelOnBattery, GamepadBatteryState::charging};
        default: return GamepadBattery{};
    }
}

}  // namespace sdl

}  // namespace jh
