#include "platform/linux/SdlGamepadBackend.h"

#include <SDL.h>
#include <libudev.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>

namespace jh {

namespace {
// A pad SDL reads through no device node of its own (a virtual one, a libusb device) is
// pumped this often while it is open: as often as SDL's own waiting would look.
constexpr int kPolledDeviceMilliseconds = 1;

// Reads everything waiting on a non-blocking descriptor. Sized for whole evdev events
// (24 bytes each), the longest HID report and an inotify event with its name; a longer
// report is cut, which only a reader that keeps it would mind.
void drain(int fd) {
    alignas(8) char buffer[24 * 171];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        return;
    }
}
}  // namespace

namespace sdl {

int openPadNode(const char* sdlPath) {
    // Only a file path: a libusb device's path is a bus address, relative to nothing.
    if (!sdlPath || sdlPath[0] != '/') return -1;
    return ::open(sdlPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

bool takeFromPadNode(int& fd, short revents) {
    if (fd < 0) return false;
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
        ::close(fd);
        fd = -1;
        return false;
    }
    if (revents & POLLIN) drain(fd);
    return true;
}

}  // namespace sdl

// ---------------------------------------------------------------------------
// Devices and commands.

struct SdlGamepadBackend::Device {
    GamepadDescription description;
    std::optional<std::filesystem::path> powerSupply;
    // Kept current by the SDL thread from its battery events.
    std::atomic<int> powerLevel{SDL_JOYSTICK_POWER_UNKNOWN};
    std::atomic<float> lastLevelOnBattery{-1.0f};  // below 0: none yet
};

struct SdlGamepadBackend::Command {
    enum class Kind { light, rumble, stopRumble, effects, sensors };
    Kind kind = Kind::light;
    GamepadId id = kNoGamepad;
    std::array<float, 3> color{};
    bool active = false;
    std::vector<RumblePulse> pulses;
    std::vector<std::uint8_t> bytes;
};

// Owns the SDL thread for one start…stop.
class SdlGamepadBackend::Worker {
public:
    Worker(SdlGamepadBackend& owner, GamepadListener& listener)
        : owner_(owner), listener_(listener), wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
          wakeError_(wakeFd_ < 0 ? errno : 0) {}

    ~Worker() {
        stop();
        if (wakeFd_ >= 0) ::close(wakeFd_);
    }

    std::vector<GamepadDescription> start() {
        std::promise<std::vector<GamepadDescription>> ready;
        auto attached = ready.get_future();
        thread_ = std::thread([this, &ready] { run(ready); });
        return attached.get();
    }

    void stop() {
        if (!thread_.joinable()) return;
        stopRequested_ = true;
        // From a listener the thread cannot join itself: it ends once the callback
        // returns, and the owner joins it later from elsewhere.
        if (onThread()) return;
        wake();
        thread_.join();
    }

    bool onThread() const { return std::this_thread::get_id() == thread_.get_id(); }

    std::shared_ptr<const Device> find(GamepadId id) const {
        std::lock_guard lock(mutex_);
        for (const auto& device : devices_)
            if (device->description.id == id) return device;
        return nullptr;
    }

    std::vector<GamepadDescription> attached() const {
        std::lock_guard lock(mutex_);
        std::vector<GamepadDescription> list;
        for (const auto& device : devices_) list.push_back(device->description);
        return list;
    }

    void submit(Command command) {
        {
            std::lock_guard lock(mutex_);
            if (command.kind == Command::Kind::light) {
                // Only the latest colour matters; a slow pad must not build a backlog.
                auto same = std::find_if(commands_.begin(), commands_.end(), [&](const Command& c) {
                    return c.kind == Command::Kind::light && c.id == command.id;
                });
                if (same != commands_.end()) {
                    *same = std::move(command);
                    return;
                }
            }
            commands_.push_back(std::move(command));
        }
        wake();
    }

    std::string error() const {
        std::lock_guard lock(mutex_);
        return error_;
    }

private:
    using SteadyClock = std::chrono::steady_clock;

    // What only the SDL thread touches.
    struct Live {
        std::shared_ptr<Device> device;
        SDL_GameController* controller = nullptr;
        SDL_JoystickID instance = -1;
        // Our own read-only descriptor of the node SDL reads the pad through: it turns
        // readable with SDL's, and is drained before SDL is pumped. -1 with `polled`.
        int fd = -1;
        bool polled = false;
        float leftX = 0, leftY = 0, rightX = 0, rightY = 0;
        std::array<float, 3> gyroscope{};
        std::vector<RumblePulse> pulses;
        std::size_t nextPulse = 0;
        SteadyClock::time_point patternStart;
        // When SDL is to end the pulse playing (it does so while pumped); none: none playing.
        std::optional<SteadyClock::time_point> pulseEnds;
    };

    void wake() {
        const std::uint64_t one = 1;
        // Only a full counter refuses, and a full counter is already readable.
        while (wakeFd_ >= 0 && ::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    // SDL calls this on whichever thread pushes an event. A virtual pad attached or
    // detached from another thread pushes its event there, and no descriptor of ours
    // would show it; events our own pumping pushes need no wake.
    static int eventPushed(void* self, SDL_Event*) {
        auto* worker = static_cast<Worker*>(self);
        if (SDL_ThreadID() != worker->sdlThread_) worker->wake();
        return 1;
    }

    // Hot-plug: the udev events SDL's own monitors read (evdev and hidraw nodes).
    void openHotPlugMonitor() {
        udev_ = udev_new();
        if (udev_) monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        if (monitor_ && (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "input", nullptr) < 0 ||
                         udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
                         udev_monitor_enable_receiving(monitor_) < 0)) {
            udev_monitor_unref(monitor_);
            monitor_ = nullptr;
        }
        // In a sandbox SDL watches the input folder instead of udev; so do we, with it.
        nodeWatch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (nodeWatch_ >= 0 && ::inotify_add_watch(nodeWatch_, "/dev/input", IN_CREATE | IN_DELETE | IN_ATTRIB |
                                                                                 IN_MOVED_TO | IN_MOVED_FROM) < 0) {
            ::close(nodeWatch_);
            nodeWatch_ = -1;
        }
        if (!monitor_ && nodeWatch_ < 0)
            owner_.log_.notice("Game controller hot-plug monitoring unavailable (no udev monitor); pads present at start "
                               "and virtual pads are still seen");
    }

    void closeHotPlugMonitor() {
        if (monitor_) udev_monitor_unref(monitor_);
        monitor_ = nullptr;
        if (udev_) udev_unref(udev_);
        udev_ = nullptr;
        if (nodeWatch_ >= 0) ::close(nodeWatch_);
        nodeWatch_ = -1;
    }

    // Sleeps until a pad's node, a hot-plug, a command or stop needs the thread, or
    // until `timeout` (ms, -1: none) passes; takes what woke it off its descriptor.
    void waitForWork(int timeout) {
        pollFds_.clear();
        pollOwners_.clear();
        pollFds_.push_back({wakeFd_, POLLIN, 0});
        pollFds_.push_back({monitor_ ? udev_monitor_get_fd(monitor_) : -1, POLLIN, 0});  // poll skips -1
        pollFds_.push_back({nodeWatch_, POLLIN, 0});
        const std::size_t firstDevice = pollFds_.size();
        for (std::size_t i = 0; i < live_.size(); ++i) {
            if (live_[i].polled) timeout = timeout < 0 ? kPolledDeviceMilliseconds
                                                       : std::min(timeout, kPolledDeviceMilliseconds);
            if (live_[i].fd < 0) continue;
            pollFds_.push_back({live_[i].fd, POLLIN, 0});
            pollOwners_.push_back(i);
        }
        if (::poll(pollFds_.data(), pollFds_.size(), timeout) <= 0) return;  // timed out, or a signal
        if (pollFds_[0].revents) drain(wakeFd_);
        if (pollFds_[1].revents)
            while (udev_device* device = udev_monitor_receive_device(monitor_)) udev_device_unref(device);
        if (pollFds_[2].revents) drain(nodeWatch_);
        for (std::size_t k = firstDevice; k < pollFds_.size(); ++k) {
            const short revents = pollFds_[k].revents;
            if (!revents) continue;
            Live& live = live_[pollOwners_[k - firstDevice]];
            // A node gone away: SDL notices on its next look and reports the removal;
            // until then the pad is pumped on time.
            if (!sdl::takeFromPadNode(live.fd, revents)) live.polled = true;
        }
    }

    // Pumps SDL once and handles what it queued.
    void pump() {
        SDL_PumpEvents();
        SDL_Event event;
        while (!stopRequested_ && SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            handle(event);
    }

    void run(std::promise<std::vector<GamepadDescription>>& ready) {
        pthread_setname_np(pthread_self(), "jh-gamepads");
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // Rumble and light reports over Bluetooth (they switch the pad to its full reports).
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS5_RUMBLE, "1");
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS4_RUMBLE, "1");
        std::string reason;
        if (wakeFd_ < 0) reason = std::string("no eventfd: ") + std::strerror(wakeError_);
        else if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) reason = SDL_GetError();
        if (!reason.empty()) {
            {
                std::lock_guard lock(mutex_);
                error_ = reason;
            }
            owner_.log_.error("SDL game controllers unavailable: %{public}s", reason);
            SDL_TLSCleanup();
            ready.set_value({});
            return;
        }
        sdlThread_ = SDL_ThreadID();
        // Listening before the first look, so a pad arriving in between is seen by one
        // or the other (open() drops doubles).
        openHotPlugMonitor();
        SDL_AddEventWatch(&Worker::eventPushed, this);

        std::vector<GamepadDescription> initial;
        for (int index = 0; index < SDL_NumJoysticks(); ++index)
            if (auto description = open(index)) initial.push_back(*description);
        ready.set_value(std::move(initial));

        // The pads found above are open already; what SDL queued meanwhile (their
        // arrivals among it) is handled by the first pump.
        int timeout = 0;
        while (!stopRequested_) {
            waitForWork(timeout);
            if (stopRequested_) break;
            runCommands();
            pump();
            timeout = playDueRumble();
        }

        SDL_DelEventWatch(&Worker::eventPushed, this);
        {
            std::lock_guard lock(mutex_);
            devices_.clear();
            commands_.clear();
        }
        for (auto& live : live_) closeLive(live);
        live_.clear();
        closeHotPlugMonitor();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        // SDL keeps per-thread data (its error text) that it frees only for threads it
        // created itself.
        SDL_TLSCleanup();
    }

    static void closeLive(Live& live) {
        SDL_GameControllerClose(live.controller);
        if (live.fd >= 0) ::close(live.fd);
        live.fd = -1;
    }

    // Opens the controller at a device index unless it is open already.
    std::optional<GamepadDescription> open(int index) {
        if (!SDL_IsGameController(index)) return std::nullopt;
        const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
        if (findLiveByInstance(instance)) return std::nullopt;
        SDL_GameController* controller = SDL_GameControllerOpen(index);
        if (!controller) {
            owner_.log_.error("Unable to open game controller: %{public}s", std::string(SDL_GetError()));
            return std::nullopt;
        }
        SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);

        auto device = std::make_shared<Device>();
        GamepadDescription& d = device->description;
        d.id = owner_.nextId_.fetch_add(1);
        // The pad's own name: a mapping's name is shared by every pad of the same model.
        if (const char* name = SDL_JoystickName(joystick); name && *name) d.vendorName = std::string(name);
        const SDL_GameControllerType type = SDL_GameControllerGetType(controller);
        d.productCategory = sdl::productCategory(type);

        const auto has = [controller](SDL_GameControllerButton b) { return SDL_GameControllerHasButton(controller, b) == SDL_TRUE; };
        const auto hasAxis = [controller](SDL_GameControllerAxis a) { return SDL_GameControllerHasAxis(controller, a) == SDL_TRUE; };
        d.extendedGamepad = has(SDL_CONTROLLER_BUTTON_A) && has(SDL_CONTROLLER_BUTTON_B) && has(SDL_CONTROLLER_BUTTON_X) &&
                            has(SDL_CONTROLLER_BUTTON_Y) && has(SDL_CONTROLLER_BUTTON_LEFTSHOULDER) &&
                            has(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) && has(SDL_CONTROLLER_BUTTON_START) &&
                            has(SDL_CONTROLLER_BUTTON_DPAD_UP) && has(SDL_CONTROLLER_BUTTON_DPAD_DOWN) &&
                            has(SDL_CONTROLLER_BUTTON_DPAD_LEFT) && has(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) &&
                            hasAxis(SDL_CONTROLLER_AXIS_LEFTX) && hasAxis(SDL_CONTROLLER_AXIS_LEFTY) &&
                            hasAxis(SDL_CONTROLLER_AXIS_RIGHTX) && hasAxis(SDL_CONTROLLER_AXIS_RIGHTY) &&
                            hasAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) && hasAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        const int touchpads = SDL_GameControllerGetNumTouchpads(controller);
        d.dualSenseGamepad = type == SDL_CONTROLLER_TYPE_PS5 && touchpads > 0;
        d.hasOptionsButton = has(SDL_CONTROLLER_BUTTON_BACK);
        d.hasLeftThumbstickButton = has(SDL_CONTROLLER_BUTTON_LEFTSTICK);
        d.hasRightThumbstickButton = has(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
        d.hasHomeButton = has(SDL_CONTROLLER_BUTTON_GUIDE);
        d.hasLight = SDL_GameControllerHasLED(controller) == SDL_TRUE;
        d.hasHaptics = SDL_GameControllerHasRumble(controller) == SDL_TRUE;
        d.hasMotion = SDL_GameControllerHasSensor(controller, SDL_SENSOR_ACCEL) == SDL_TRUE;
        d.motionRequiresManualActivation = d.hasMotion;  // SDL's sensors start switched off
        d.motionHasGravityAndUserAcceleration = false;

        if (const char* path = SDL_GameControllerPath(controller))
            device->powerSupply = sdl::powerSupplyDirectory(owner_.options_.sysRoot, path);
        const SDL_JoystickPowerLevel level = SDL_JoystickCurrentPowerLevel(joystick);
        device->powerLevel = level;
        if (const auto reading = sdl::batteryFromPowerLevel(level, std::nullopt);
            reading.state == GamepadBatteryState::discharging)
            device->lastLevelOnBattery = reading.level.value_or(-1.0f);
        d.hasBattery = device->powerSupply.has_value() ||
                       sdl::batteryFromPowerLevel(level, std::nullopt).present;

        if ((type == SDL_CONTROLLER_TYPE_PS5 || type == SDL_CONTROLLER_TYPE_PS4) && touchpads == 0) {
            d.unavailable = type == SDL_CONTROLLER_TYPE_PS5
                                ? "touchpad, motion sensors, light bar and adaptive triggers (SDL reaches only the "
                                  "kernel's basic gamepad: no read-write access to the controller's hidraw node)"
                                : "touchpad, motion sensors and light bar (SDL reaches only the kernel's basic "
                                  "gamepad: no read-write access to the controller's hidraw node)";
        }

        Live live;
        live.device = device;
        live.controller = controller;
        live.instance = SDL_JoystickInstanceID(joystick);
        live.fd = sdl::openPadNode(SDL_JoystickPath(joystick));
        live.polled = live.fd < 0;
        live_.push_back(std::move(live));
        {
            std::lock_guard lock(mutex_);
            devices_.push_back(device);
        }
        return d;
    }

    Live* findLiveByInstance(SDL_JoystickID instance) {
        for (auto& live : live_)
            if (live.instance == instance) return &live;
        return nullptr;
    }

    Live* findLiveById(GamepadId id) {
        for (auto& live : live_)
            if (live.device->description.id == id) return &live;
        return nullptr;
    }

    void close(SDL_JoystickID instance) {
        auto it = std::find_if(live_.begin(), live_.end(), [instance](const Live& l) { return l.instance == instance; });
        if (it == live_.end()) return;
        const GamepadId id = it->device->description.id;
        closeLive(*it);
        live_.erase(it);
        {
            std::lock_guard lock(mutex_);
            std::erase_if(devices_, [id](const std::shared_ptr<Device>& d) { return d->description.id == id; });
        }
        if (!stopRequested_) listener_.gamepadDisconnected(id);
    }

    void send(const Live& live, GamepadInput input) {
        if (stopRequested_) return;  // a listener stopped us while this report was in hand
        input.device = live.device->description.id;
        listener_.gamepadInput(input);
    }

    void handle(const SDL_Event& event) {
        switch (event.type) {
            case SDL_CONTROLLERDEVICEADDED:
                if (auto description = open(event.cdevice.which); description && !stopRequested_)
                    listener_.gamepadConnected(*description);
                return;
            case SDL_CONTROLLERDEVICEREMOVED:
                close(event.cdevice.which);
                return;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP: {
                Live* live = findLiveByInstance(event.cbutton.which);
                const auto element = sdl::elementForButton(event.cbutton.button);
                if (!live || !element) return;
                GamepadInput input;
                input.kind = GamepadInput::Kind::button;
                input.element = *element;
                input.pressed = event.type == SDL_CONTROLLERBUTTONDOWN;
                send(*live, input);
                return;
            }
            case SDL_CONTROLLERAXISMOTION: {
                Live* live = findLiveByInstance(event.caxis.which);
                if (!live) return;
                handleAxis(*live, event.caxis.axis, event.caxis.value);
                return;
            }
            case SDL_CONTROLLERTOUCHPADDOWN:
            case SDL_CONTROLLERTOUCHPADMOTION:
            case SDL_CONTROLLERTOUCHPADUP: {
                Live* live = findLiveByInstance(event.ctouchpad.which);
                if (!live || event.ctouchpad.touchpad != 0 || event.ctouchpad.finger < 0 || event.ctouchpad.finger > 1)
                    return;
                const auto position = sdl::touchPosition(event.ctouchpad.x, event.ctouchpad.y,
                                                         event.type == SDL_CONTROLLERTOUCHPADUP);
                GamepadInput input;
                input.kind = event.ctouchpad.finger == 0 ? GamepadInput::Kind::touchpadPrimary
                                                         : GamepadInput::Kind::touchpadSecondary;
                input.x = position.x;
                input.y = position.y;
                send(*live, input);
                return;
            }
            case SDL_CONTROLLERSENSORUPDATE: {
                Live* live = findLiveByInstance(event.csensor.which);
                if (!live) return;
                const std::array<float, 3> data{event.csensor.data[0], event.csensor.data[1], event.csensor.data[2]};
                if (event.csensor.sensor == SDL_SENSOR_GYRO) {
                    live->gyroscope = data;  // sent with the accelerometer reading of the same report
                } else if (event.csensor.sensor == SDL_SENSOR_ACCEL) {
                    GamepadInput input;
                    input.kind = GamepadInput::Kind::motion;
                    input.motion = sdl::motionReading(data, live->gyroscope);
                    send(*live, input);
                }
                return;
            }
            case SDL_JOYBATTERYUPDATED: {
                Live* live = findLiveByInstance(event.jbattery.which);
                if (!live) return;
                live->device->powerLevel = event.jbattery.level;
                const GamepadBattery battery = sdl::batteryFromPowerLevel(event.jbattery.level, std::nullopt);
                if (battery.state == GamepadBatteryState::discharging)
                    live->device->lastLevelOnBattery = battery.level.value_or(-1.0f);
                return;
            }
            default:
                return;
        }
    }

    void handleAxis(Live& live, Uint8 axis, Sint16 value) {
        GamepadInput input;
        switch (axis) {
            case SDL_CONTROLLER_AXIS_LEFTX:
            case SDL_CONTROLLER_AXIS_LEFTY:
                (axis == SDL_CONTROLLER_AXIS_LEFTX ? live.leftX : live.leftY) =
                    axis == SDL_CONTROLLER_AXIS_LEFTX ? sdl::stickX(value) : sdl::stickY(value);
                input.kind = GamepadInput::Kind::leftThumbstick;
                input.x = live.leftX;
                input.y = live.leftY;
                break;
            case SDL_CONTROLLER_AXIS_RIGHTX:
            case SDL_CONTROLLER_AXIS_RIGHTY:
                (axis == SDL_CONTROLLER_AXIS_RIGHTX ? live.rightX : live.rightY) =
                    axis == SDL_CONTROLLER_AXIS_RIGHTX ? sdl::stickX(value) : sdl::stickY(value);
                input.kind = GamepadInput::Kind::rightThumbstick;
                input.x = live.rightX;
                input.y = live.rightY;
                break;
            case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                input.kind = GamepadInput::Kind::leftTrigger;
                input.x = sdl::trigger(value);
                break;
            case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                input.kind = GamepadInput::Kind::rightTrigger;
                input.x = sdl::trigger(value);
                break;
            default:
                return;
        }
        send(live, input);
    }

    void runCommands() {
        std::vector<Command> commands;
        {
            std::lock_guard lock(mutex_);
            commands.swap(commands_);
        }
        for (auto& command : commands) {
            Live* live = findLiveById(command.id);
            if (!live) continue;
            switch (command.kind) {
                case Command::Kind::light: {
                    const auto byte = [](float c) {
                        return static_cast<Uint8>(std::lround(std::clamp(std::isfinite(c) ? c : 0.0f, 0.0f, 1.0f) * 255.0f));
                    };
                    if (SDL_GameControllerSetLED(live->controller, byte(command.color[0]), byte(command.color[1]),
                                                 byte(command.color[2])) != 0)
                        owner_.log_.debug("Light bar write failed: %{public}s", std::string(SDL_GetError()));
                    break;
                }
                case Command::Kind::rumble:
                    live->pulses = std::move(command.pulses);
                    live->nextPulse = 0;
                    live->patternStart = SteadyClock::now();
                    break;
                case Command::Kind::stopRumble:
                    live->pulses.clear();
                    live->nextPulse = 0;
                    live->pulseEnds.reset();
                    SDL_GameControllerRumble(live->controller, 0, 0, 0);
                    break;
                case Command::Kind::effects:
                    if (SDL_GameControllerSendEffect(live->controller, command.bytes.data(),
                                                     static_cast<int>(command.bytes.size())) != 0)
                        owner_.log_.notice("Adaptive trigger effect refused: %{public}s", std::string(SDL_GetError()));
                    break;
                case Command::Kind::sensors: {
                    const SDL_bool on = command.active ? SDL_TRUE : SDL_FALSE;
                    SDL_GameControllerSetSensorEnabled(live->controller, SDL_SENSOR_ACCEL, on);
                    if (SDL_GameControllerHasSensor(live->controller, SDL_SENSOR_GYRO))
                        SDL_GameControllerSetSensorEnabled(live->controller, SDL_SENSOR_GYRO, on);
                    break;
                }
            }
        }
    }

    // Starts every pulse that fell due; returns how long the loop may sleep (ms, -1:
    // no limit): until the next pulse starts, or until one playing ends, which SDL
    // does only while pumped.
    int playDueRumble() {
        using std::chrono::milliseconds;
        const auto now = SteadyClock::now();
        std::optional<SteadyClock::time_point> next;
        const auto wakeAt = [&next](SteadyClock::time_point t) { next = next ? std::min(*next, t) : t; };
        for (auto& live : live_) {
            if (live.pulseEnds && *live.pulseEnds <= now) {
                live.pulseEnds.reset();
                wakeAt(now);  // one more pump, after SDL's own end of it
            } else if (live.pulseEnds) {
                wakeAt(*live.pulseEnds);
            }
            while (!stopRequested_ && live.nextPulse < live.pulses.size()) {
                const RumblePulse& pulse = live.pulses[live.nextPulse];
                const auto due = live.patternStart + std::chrono::duration_cast<SteadyClock::duration>(
                                                         std::chrono::duration<double>(pulse.start));
                if (due > now) {
                    wakeAt(due);
                    break;
                }
                const auto strength = [](float v) {
                    return static_cast<Uint16>(std::lround(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 65535.0f));
                };
                const auto ms = static_cast<Uint32>(std::max(1L, std::lround(pulse.duration * 1000.0)));
                if (SDL_GameControllerRumble(live.controller, strength(pulse.lowFrequency), strength(pulse.highFrequency),
                                             ms) != 0) {
                    live.pulses.clear();
                    live.nextPulse = 0;
                    live.pulseEnds.reset();
                    listener_.gamepadHapticsFailed(live.device->description.id, SDL_GetError());
                    break;
                }
                // SDL counts whole milliseconds on a clock of its own: past its end for sure.
                live.pulseEnds = now + milliseconds(ms + 2);
                wakeAt(*live.pulseEnds);
                ++live.nextPulse;
            }
        }
        if (!next) return -1;
        const auto wait = std::chrono::ceil<milliseconds>(*next - now);
        return static_cast<int>(std::clamp<milliseconds::rep>(wait.count(), 0, 60'000));
    }

    SdlGamepadBackend& owner_;
    GamepadListener& listener_;
    std::thread thread_;
    std::atomic<bool> stopRequested_{false};

    mutable std::mutex mutex_;  // the fields below
    std::vector<std::shared_ptr<Device>> devices_;
    std::vector<Command> commands_;
    std::string error_;

    const int wakeFd_;  // commands and stop
    const int wakeError_;
    // SDL thread only.
    SDL_threadID sdlThread_ = 0;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    int nodeWatch_ = -1;  // inotify on /dev/input
    std::vector<Live> live_;
    std::vector<pollfd> pollFds_;
    std::vector<std::size_t> pollOwners_;  // the live_ index of each pad's entry
};

// ---------------------------------------------------------------------------
// The backend.

SdlGamepadBackend::SdlGamepadBackend(const Logger& logger) : SdlGamepadBackend(logger, Options{}) {}

SdlGamepadBackend::SdlGamepadBackend(const Logger& logger, Options options)
    : log_(logger.withCategory("gamepad")), options_(std::move(options)) {}

SdlGamepadBackend::~SdlGamepadBackend() { stop(); }

std::vector<GamepadDescription> SdlGamepadBackend::start(GamepadListener& listener) {
    std::lock_guard lock(mutex_);
    if (worker_) return worker_->attached();
    // A thread stopped from its own listener may still be shutting SDL down: join it
    // first, unless this call comes from that very listener (it cannot join itself).
    if (stoppedFromListener_ && !stoppedFromListener_->onThread()) stoppedFromListener_.reset();
    worker_ = std::make_unique<Worker>(*this, listener);
    return worker_->start();
}

void SdlGamepadBackend::stop() {
    std::unique_ptr<Worker> worker;
    std::unique_ptr<Worker> finishing;
    {
        std::lock_guard lock(mutex_);
        worker = std::move(worker_);
        if (worker && worker->onThread()) {
            // Called from a listener: the thread ends after the callback returns, so
            // the worker must outlive this call. Whoever stops, starts or destroys the
            // backend next joins it.
            worker->stop();
            finishing = std::move(stoppedFromListener_);  // an older one, long past its callback
            stoppedFromListener_ = std::move(worker);
        } else if (stoppedFromListener_ && !stoppedFromListener_->onThread()) {
            finishing = std::move(stoppedFromListener_);
        }
    }
    if (worker) worker->stop();
    finishing.reset();  // joins
}

std::string SdlGamepadBackend::startError() const {
    std::lock_guard lock(mutex_);
    return worker_ ? worker_->error() : std::string();
}

std::shared_ptr<const SdlGamepadBackend::Device> SdlGamepadBackend::findDevice(GamepadId id) const {
    std::lock_guard lock(mutex_);
    return worker_ ? worker_->find(id) : nullptr;
}

void SdlGamepadBackend::submit(Command command) {
    std::lock_guard lock(mutex_);
    if (worker_) worker_->submit(std::move(command));
}

Status SdlGamepadBackend::setMotionSensorsActive(GamepadId id, bool active) {
    const auto device = findDevice(id);
    if (!device) return Status::failure("The controller is no longer attached");
    if (!device->description.hasMotion) return Status::failure("The controller has no motion sensors");
    Command command;
    command.kind = Command::Kind::sensors;
    command.id = id;
    command.active = active;
    submit(std::move(command));
    return Status::success();
}

Status SdlGamepadBackend::setLightColor(GamepadId id, float red, float green, float blue) {
    const auto device = findDevice(id);
    if (!device) return Status::failure("The controller is no longer attached");
    if (!device->description.hasLight) return Status::failure("The controller has no light");
    Command command;
    command.kind = Command::Kind::light;
    command.id = id;
    command.color = {red, green, blue};
    submit(std::move(command));
    return Status::success();
}

Status SdlGamepadBackend::startHaptics(GamepadId id) {
    // Rumble needs no engine; a pad without motors is the only way to fail here.
    const auto device = findDevice(id);
    if (!device) return Status::failure("The controller is no longer attached");
    if (!device->description.hasHaptics) return Status::failure("The controller has no rumble motors");
    return Status::success();
}

Status SdlGamepadBackend::playRumble(GamepadId id, std::span<const RumblePulse> pulses) {
    const auto device = findDevice(id);
    if (!device) return Status::failure("The controller is no longer attached");
    if (!device->description.hasHaptics) return Status::failure("The controller has no rumble motors");
    Command command;
    command.kind = Command::Kind::rumble;
    command.id = id;
    command.pulses.assign(pulses.begin(), pulses.end());
    submit(std::move(command));
    return Status::success();
}

void SdlGamepadBackend::stopHaptics(GamepadId id) {
    Command command;
    command.kind = Command::Kind::stopRumble;
    command.id = id;
    submit(std::move(command));
}

Status SdlGamepadBackend::sendDualSenseEffects(GamepadId id, std::span<const std::uint8_t> packet) {
    const auto device = findDevice(id);
    if (!device) return Status::failure("The controller is no longer attached");
    if (!device->description.dualSenseGamepad) return Status::failure("The controller takes no DualSense effects");
    if (packet.empty()) return Status::failure("The effects packet is empty");
    Command command;
    command.kind = Command::Kind::effects;
    command.id = id;
    command.bytes.assign(packet.begin(), packet.end());
    submit(std::move(command));
    return Status::success();
}

GamepadBattery SdlGamepadBackend::battery(GamepadId id) {
    const auto device = findDevice(id);
    if (!device) return {};
    if (device->powerSupply)
        if (auto fromKernel = sdl::readPowerSupply(*device->powerSupply)) return *fromKernel;
    const float last = device->lastLevelOnBattery.load();
    return sdl::batteryFromPowerLevel(device->powerLevel.load(), last >= 0 ? std::optional<float>(last) : std::nullopt);
}

}  // namespace jh
