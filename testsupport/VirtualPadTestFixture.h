#pragma once
// SDL's virtual game controller, for the tests and benchmarks that drive the SDL
// gamepad backend without a device: the one description they all attach.

#include <SDL.h>

namespace jh::testsupport {

// A generic pad SDL takes for a game controller, with every button and axis. Its
// vendor is one no driver of SDL's claims, so SDL's own mapping applies.
inline SDL_VirtualJoystickDesc virtualPadDescription(const char* name) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.vendor_id = 0x1209;
    desc.product_id = 0x0001;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = name;
    return desc;
}

}  // namespace jh::testsupport
