#pragma once
// SDL's virtual game controller, for the tests and benchmarks that drive the SDL
// gamepad backend without a device: the one description they all attach, and the
// pad they press. SDL's joystick subsystem must be up (the backend starts it).

#include <SDL.h>

#include <cmath>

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

// A virtual pad, attached at construction and detached at destruction. Without
// `openHandle` the test keeps no handle of its own (the pad's inputs are then out of
// reach), so a backend that shuts SDL down leaves nothing dangling.
class VirtualPad {
public:
    explicit VirtualPad(const char* name = "Virtual Pad", bool openHandle = true)
        : VirtualPad(virtualPadDescription(name), openHandle) {}
    // `desc` as virtualPadDescription makes it, with the test's own callbacks.
    explicit VirtualPad(const SDL_VirtualJoystickDesc& desc, bool openHandle = true) : openHandle_(openHandle) {
        SDL_VirtualJoystickDesc copy = desc;
        index_ = SDL_JoystickAttachVirtualEx(&copy);
        if (index_ >= 0) {
            instance_ = SDL_JoystickGetDeviceInstanceID(index_);
            if (openHandle) joystick_ = SDL_JoystickOpen(index_);
        }
    }
    ~VirtualPad() { detach(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool attached() const { return index_ >= 0 && (joystick_ != nullptr || !openHandle_); }

    // A virtual pad has no device node that turns readable with its report, as a
    // real pad's does, so without a nudge the backend would only see the press at its
    // next 1 ms look. An event pushed from this thread wakes it the way a readable
    // node does; the backend ignores the event itself.
    void button(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(joystick_, button, down ? SDL_PRESSED : SDL_RELEASED);
        SDL_Event nudge;
        SDL_zero(nudge);
        nudge.type = SDL_USEREVENT;
        SDL_PushEvent(&nudge);
    }
    void axis(SDL_GameControllerAxis axis, Sint16 value) { SDL_JoystickSetVirtualAxis(joystick_, axis, value); }
    // A virtual trigger spans the whole joystick range; SDL folds it onto 0…32767.
    void trigger(SDL_GameControllerAxis axis, double value) {
        SDL_JoystickSetVirtualAxis(joystick_, axis, static_cast<Sint16>(std::lround(value * 65535.0 - 32768.0)));
    }

    // Lets go of the test's own handle, so the backend's is the pad's only one (as with
    // a real pad) while the pad stays attached.
    void releaseHandle() {
        if (joystick_) SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
    }

    void detach() {
        if (index_ < 0) return;
        index_ = -1;
        releaseHandle();
        // Device indices move as pads come and go; the instance id does not.
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == instance_) {
                SDL_JoystickDetachVirtual(i);
                break;
            }
    }

private:
    bool openHandle_ = true;
    int index_ = -1;
    SDL_JoystickID instance_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

}  // namespace jh::testsupport
