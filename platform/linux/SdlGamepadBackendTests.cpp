/*
 * Tests the SDL gamepad backend in two halves. The first calls the plain mapping functions with
 * fixed inputs, a fake sysfs tree in a temporary folder and a FIFO in place of a device node. The
 * second attaches virtual SDL pads to a running backend and follows their input, either through
 * DualSenseControllerService and a queue the test thread pumps, or straight into a recording
 * listener on the backend's thread. Data crossing threads is guarded by mutexes in the sinks and
 * recorders, and a listener must outlive the backend's run, so the backend is stopped before it
 * goes.
 */
#include "platform/linux/SdlGamepadBackend.h"

#include "controller/DualSenseControllerService.h"
#include "platform/linux/SystemClock.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimHidBackend.h"
#include "platform/sim/SimSerialQueue.h"
#include "testsupport/PumpedMainQueue.h"
#include "testsupport/TestTime.h"
#include "testsupport/VirtualPadTestFixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace jh {
namespace {

namespace fs = std::filesystem;

// --- Mapping rules ------------------------------------------------------------------

void expectVector(const GamepadVector& v, double x, double y, double z) {
    // The tolerance absorbs float rounding from the conversion to g and also lets -0 pass for 0,
    // which the sign flips can produce.
    EXPECT_NEAR(v.x, x, 1e-6);
    EXPECT_NEAR(v.y, y, 1e-6);
    EXPECT_NEAR(v.z, z, 1e-6);
}

// SDL reports the upward reaction and ours is gravity itself, so the vector is turned into our
// frame and then negated: (x, y, z) becomes -(x, -z, y) / 9.80665. Flat, (0, g, 0) gives (0, 0,
// -1); upright, (0, 0, -g) gives (0, -1, 0). One pose per axis pins down both the axis swap and
// each sign.
TEST(SdlMotionFrame, RestingPadReadsGravityDownItsFace) {
    const auto reading = sdl::motionReading({0.0f, static_cast<float>(SDL_STANDARD_GRAVITY), 0.0f}, {0, 0, 0});
    expectVector(reading.acceleration, 0, 0, -1);
    expectVector(reading.rotationRate, 0, 0, 0);
    // The accelerometer gives one total, so the reading must not claim to hold gravity and the
    // player's own movement as separate parts.
    EXPECT_FALSE(reading.hasGravityAndUserAcceleration);

    // Stood on its bottom edge (top edge up): gravity runs down our y axis.
    const auto upright = sdl::motionReading({0.0f, 0.0f, -static_cast<float>(SDL_STANDARD_GRAVITY)}, {0, 0, 0});
    expectVector(upright.acceleration, 0, -1, 0);
    // Lying on its left side (right side up): gravity runs down our x axis.
    const auto onItsSide = sdl::motionReading({static_cast<float>(SDL_STANDARD_GRAVITY), 0.0f, 0.0f}, {0, 0, 0});
    expectVector(onItsSide.acceleration, -1, 0, 0);
}

// Rotation takes the same quarter turn as acceleration but without the negation: (x, y, z) becomes
// (x, -z, y). A roll of 0.5 about SDL's z therefore reads -0.5 about our y, and the units stay
// rad/s.
TEST(SdlMotionFrame, OneRotationPerAxis) {
    struct Row {
        std::array<float, 3> gyroscope;  // SDL: x right, y out of the face, z towards the player
        double x, y, z;                  // ours: x right, y to the top edge, z out of the face
    };
    const std::vector<Row> rows{
        {{1.5f, 0, 0}, 1.5, 0, 0},   // pitch: about the axis both frames share
        {{0, 2.0f, 0}, 0, 0, 2.0},   // yaw, a twist flat on the desk: about the face normal
        {{0, 0, 0.5f}, 0, -0.5, 0},  // roll: about the player's line of sight
    };
    for (const auto& row : rows) {
        // The pad is kept at rest in each row, so a gyroscope value leaking into the acceleration
        // would show up as well.
        const auto reading = sdl::motionReading({0, static_cast<float>(SDL_STANDARD_GRAVITY), 0}, row.gyroscope);
        expectVector(reading.rotationRate, row.x, row.y, row.z);
        expectVector(reading.acceleration, 0, 0, -1);
    }
}

// The raw range is lopsided, yet both ends must land on exactly 1 in size. A single divisor does
// not do it alone: 32767 / 32768 is 0.99997, outside the few units of rounding EXPECT_FLOAT_EQ
// allows, and -32768 / 32767 goes just past -1.
TEST(SdlMapping, SticksTriggersAndTouch) {
    EXPECT_FLOAT_EQ(sdl::stickX(32767), 1.0f);
    EXPECT_FLOAT_EQ(sdl::stickX(-32768), -1.0f);
    EXPECT_FLOAT_EQ(sdl::stickX(0), 0.0f);
    // The most negative value has no positive counterpart in 16 bits, so the flip has to happen in
    // a wider type; negated and stored back as int16 it would stay -32768 and read as down.
    EXPECT_FLOAT_EQ(sdl::stickY(-32768), 1.0f);  // pushed up
    EXPECT_FLOAT_EQ(sdl::stickY(32767), -1.0f);
    EXPECT_FLOAT_EQ(sdl::trigger(0), 0.0f);
    EXPECT_FLOAT_EQ(sdl::trigger(32767), 1.0f);
    // A trigger has no negative half, so a value below zero is held at 0.
    EXPECT_FLOAT_EQ(sdl::trigger(-5), 0.0f);

    EXPECT_EQ(sdl::touchPosition(0.0f, 0.0f, false), (sdl::TouchPosition{-1.0f, 1.0f}));  // top left
    EXPECT_EQ(sdl::touchPosition(1.0f, 1.0f, false), (sdl::TouchPosition{1.0f, -1.0f}));
    // Each axis is stretched from 0…1 to -1…1 and y is flipped: x = 0.75 × 2 - 1 = 0.5 and y = 1 -
    // 0.25 × 2 = 0.5. These fractions are exact in binary, so plain equality is enough.
    EXPECT_EQ(sdl::touchPosition(0.75f, 0.25f, false), (sdl::TouchPosition{0.5f, 0.5f}));
    EXPECT_EQ(sdl::touchPosition(0.75f, 0.25f, true), (sdl::TouchPosition{0.0f, 0.0f}));  // lifted
    // NaN in either coordinate counts as no touch for both. Left in, it would slip through range
    // checks, since each ordered comparison with NaN is false.
    EXPECT_EQ(sdl::touchPosition(NAN, 0.25f, false), (sdl::TouchPosition{0.0f, 0.0f}));
}

// The names cross over: the pad's Options button is SDL's START and becomes buttonMenu, while
// buttonOptions stands for Create. Swapping the two to make the names agree would exchange the
// buttons for the player.
TEST(SdlMapping, ButtonsByName) {
    struct Row {
        int button;
        std::optional<GamepadElement> element;
    };
    const std::vector<Row> rows{
        {SDL_CONTROLLER_BUTTON_A, GamepadElement::buttonA},
        {SDL_CONTROLLER_BUTTON_B, GamepadElement::buttonB},
        {SDL_CONTROLLER_BUTTON_X, GamepadElement::buttonX},
        {SDL_CONTROLLER_BUTTON_Y, GamepadElement::buttonY},
        {SDL_CONTROLLER_BUTTON_START, GamepadElement::buttonMenu},    // Options
        {SDL_CONTROLLER_BUTTON_BACK, GamepadElement::buttonOptions},  // Create
        {SDL_CONTROLLER_BUTTON_GUIDE, GamepadElement::buttonHome},    // PS
        {SDL_CONTROLLER_BUTTON_TOUCHPAD, GamepadElement::touchpadButton},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, GamepadElement::leftThumbstickButton},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, GamepadElement::dpadLeft},
        {SDL_CONTROLLER_BUTTON_MISC1, std::nullopt},  // the microphone comes through raw HID
        {SDL_CONTROLLER_BUTTON_PADDLE1, std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(sdl::elementForButton(row.button), row.element) << row.button;
}

// The remembered level matters only while wired, where SDL gives no level of its own: 0.7 stays
// 0.7 and turns to charging. An unknown level drops it and reports no battery, as does
// SDL_JOYSTICK_POWER_MAX, which merely marks the end of the enum.
TEST(SdlBattery, CoarsePowerLevels) {
    using S = GamepadBatteryState;
    struct Row {
        int level;
        std::optional<float> lastOnBattery;
        GamepadBattery battery;
    };
    const std::vector<Row> rows{
        {SDL_JOYSTICK_POWER_EMPTY, std::nullopt, {true, 0.05f, S::discharging}},
        {SDL_JOYSTICK_POWER_LOW, std::nullopt, {true, 0.20f, S::discharging}},
        {SDL_JOYSTICK_POWER_MEDIUM, std::nullopt, {true, 0.70f, S::discharging}},
        {SDL_JOYSTICK_POWER_FULL, std::nullopt, {true, 1.0f, S::discharging}},
        {SDL_JOYSTICK_POWER_WIRED, std::nullopt, {true, std::nullopt, S::charging}},
        {SDL_JOYSTICK_POWER_WIRED, 0.7f, {true, 0.7f, S::charging}},
        {SDL_JOYSTICK_POWER_UNKNOWN, 0.7f, {}},
        {SDL_JOYSTICK_POWER_MAX, std::nullopt, {}},
    };
    for (const auto& row : rows) EXPECT_EQ(sdl::batteryFromPowerLevel(row.level, row.lastOnBattery), row.battery) << row.level;
}

// Gives each test an empty fake sysfs root. The process id in its name keeps test processes
// running side by side apart, and clearing it first removes what an interrupted run with the same
// id may have left. The folder itself is not created here; write() makes the parents it needs.
class PowerSupplyTest : public ::testing::Test {
protected:
    PowerSupplyTest() : root(fs::temp_directory_path() / ("jh-sys-" + std::to_string(::getpid()))) {
        fs::remove_all(root);
    }
    ~PowerSupplyTest() override { fs::remove_all(root); }

    static void write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the code under test opens the file.
        std::ofstream(file) << text;
    }

    fs::path root;
};

// A hidraw class entry reaches the HID device through one `device` link, an input event entry
// through two, because the input device lies in between. Plain folders stand in for the kernel's
// links.
TEST_F(PowerSupplyTest, FoundFromEitherDriversDeviceNode) {
    const fs::path viaHidraw = root / "class/hidraw/hidraw3/device/power_supply/ps-controller-battery-a0:b1";
    write(viaHidraw / "type", "Battery\n");
    write(viaHidraw / "capacity", "85\n");
    write(viaHidraw / "status", "Charging\n");
    EXPECT_EQ(sdl::powerSupplyDirectory(root, "/dev/hidraw3"), viaHidraw);

    // The kernel's gamepad: eventN → its input device → the HID device. A supply that
    // is not a battery (a charging port, say) is passed over.
    const fs::path supplies = root / "class/input/event7/device/device/power_supply";
    // Named to sort ahead of the battery, so taking the first entry by name would fail; the
    // contents of `type` have to decide.
    write(supplies / "a-usb/type", "USB\n");
    write(supplies / "b-battery/type", "Battery\n");
    EXPECT_EQ(sdl::powerSupplyDirectory(root, "/dev/input/event7"), supplies / "b-battery");

    // The path has to match one of the two forms in full. hidraw4 is well formed but has no folder
    // in the tree; the others have a wrong prefix, no number, or something after the number, such
    // as the climb through `..` that would lead out of the class folder.
    for (const char* path : {"/dev/hidraw4", "/dev/hidraw3/../../x", "/dev/input/js0", "/dev/sda", "hidraw3", "",
                             "/dev/input/event7x", "/dev/hidraw"})
        EXPECT_EQ(sdl::powerSupplyDirectory(root, path), std::nullopt) << path;
}

// The capacity must be a whole number and nothing else, apart from a line end: "85%" is refused,
// not read as 85. Numbers above 100 are held at 1.0. A missing or unlisted status costs only the
// state, which becomes unknown, and "Not charging" must not be taken for charging because it
// contains the word.
TEST_F(PowerSupplyTest, CapacityAndStatus) {
    using S = GamepadBatteryState;
    struct Row {
        const char* capacity;  // null: no file
        const char* status;    // null: no file
        std::optional<GamepadBattery> battery;
    };
    const std::vector<Row> rows{
        {"85\n", "Charging\n", GamepadBattery{true, 0.85f, S::charging}},
        {"40", "Discharging", GamepadBattery{true, 0.40f, S::discharging}},
        {"100\n", "Full\n", GamepadBattery{true, 1.0f, S::full}},
        {"55\n", "Not charging\n", GamepadBattery{true, 0.55f, S::unknown}},
        {"55\n", nullptr, GamepadBattery{true, 0.55f, S::unknown}},
        {"150\n", "Charging\n", GamepadBattery{true, 1.0f, S::charging}},
        {"abc\n", "Charging\n", std::nullopt},
        {"85%\n", "Charging\n", std::nullopt},
        {"", "Charging\n", std::nullopt},
        {nullptr, "Charging\n", std::nullopt},
    };
    int n = 0;
    for (const auto& row : rows) {
        // A fresh folder for each row, so a file left by an earlier row cannot stand in for one
        // that this row leaves out.
        const fs::path dir = root / ("supply" + std::to_string(n++));
        fs::create_directories(dir);
        if (row.capacity) write(dir / "capacity", row.capacity);
        if (row.status) write(dir / "status", row.status);
        EXPECT_EQ(sdl::readPowerSupply(dir), row.battery) << (row.capacity ? row.capacity : "(none)");
    }
}

// A pad's node as the SDL thread sleeps on it, with a FIFO standing in for the node.
class PadNodeTest : public PowerSupplyTest {};

TEST_F(PadNodeTest, DrainedWhenReadableAndClosedWhenItHangsUp) {
    // The cast gives the braced list one element type; a bare nullptr beside string literals would
    // not compile. Each of these must yield -1 without reaching a real device, including the null
    // path of a pad that has no node.
    for (const char* path : {static_cast<const char*>(nullptr), "", "1-2:1.0", "/nonexistent/hidraw0"})
        EXPECT_EQ(sdl::openPadNode(path), -1) << (path ? path : "(none)");

    fs::create_directories(root);
    const fs::path node = root / "hidraw0";
    ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0);
    // The reading end has to be opened first. Being non-blocking it succeeds with no writer, and
    // the blocking open of the writing end below then finds its reader; the other way round, that
    // open would wait forever.
    int fd = sdl::openPadNode(node.c_str());
    ASSERT_GE(fd, 0);
    const int writer = ::open(node.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // Returns what poll reported, or 0 when the time ran out. POLLHUP needs no request, since poll
    // reports it whatever events were asked for. The descriptor is captured by reference because
    // takeFromPadNode may change it.
    const auto wait = [&fd](int timeout) {
        pollfd entry{fd, POLLIN, 0};
        return ::poll(&entry, 1, timeout) > 0 ? entry.revents : short{0};
    };

    const std::vector<char> reports(20000, '\x01');  // more than one read takes
    // An empty FIFO on Linux holds 64 KiB by default, so the 20000 bytes go in whole although
    // nobody is reading yet.
    ASSERT_EQ(::write(writer, reports.data(), reports.size()), static_cast<ssize_t>(reports.size()));
    const short readable = wait(1000);
    ASSERT_TRUE(readable & POLLIN);
    EXPECT_TRUE(sdl::takeFromPadNode(fd, readable));
    EXPECT_EQ(wait(0), 0) << "left readable: the thread would spin";

    ::close(writer);  // the pad unplugged
    // The FIFO was drained above, so closing its only writer leaves a hang-up with no data behind
    // it.
    const short hungUp = wait(1000);
    ASSERT_TRUE(hungUp & POLLHUP);
    EXPECT_FALSE(sdl::takeFromPadNode(fd, hungUp));
    EXPECT_EQ(fd, -1);
    // Calling again after the close must be harmless: with fd at -1 the answer stays false even
    // when the events claim there is data.
    EXPECT_FALSE(sdl::takeFromPadNode(fd, POLLIN));
}

// --- A virtual controller end to end ---------------------------------------------------

// The main thread's queue for a test thread that pumps it: thread-safe posts, real
// time for the timers.
using testsupport::PumpedMainQueue;

// The logger is handed to both the backend, which has a thread of its own, and the service, so
// writes are serialised. The message is copied because a string_view does not keep its text alive.
class LockedLogSink : public LogSink {
public:
    void write(LogLevel, std::string_view, std::string_view, std::string_view message) override {
        std::lock_guard lock(mutex);
        messages.emplace_back(message);
    }
    std::mutex mutex;
    std::vector<std::string> messages;
};

// What a virtual pad's output callbacks saw, on SDL's thread.
struct PadOutput {
    std::mutex mutex;
    std::vector<std::array<int, 3>> lights;
    std::vector<std::array<int, 2>> rumbles;

    // SDL takes plain C function pointers, so these callbacks are static and get their object back
    // through `userdata`. Returning 0 tells SDL that the output was accepted.
    static int setLed(void* self, Uint8 r, Uint8 g, Uint8 b) {
        auto* out = static_cast<PadOutput*>(self);
        std::lock_guard lock(out->mutex);
        out->lights.push_back({r, g, b});
        return 0;
    }
    static int rumble(void* self, Uint16 low, Uint16 high) {
        auto* out = static_cast<PadOutput*>(self);
        std::lock_guard lock(out->mutex);
        out->rumbles.push_back({low, high});
        return 0;
    }
};

// A virtual pad whose lights and rumble land in `output`.
class VirtualPad : public testsupport::VirtualPad {
public:
    VirtualPad(const char* name, PadOutput& output, bool openHandle = true)
        : testsupport::VirtualPad(description(name, output), openHandle) {}

private:
    // Static because it runs while the base class is still being constructed. The description
    // holds a bare pointer to `output`, so the PadOutput must outlive the pad; the tests declare
    // it first for that reason.
    static SDL_VirtualJoystickDesc description(const char* name, PadOutput& output) {
        SDL_VirtualJoystickDesc desc = testsupport::virtualPadDescription(name);
        desc.userdata = &output;
        desc.SetLED = &PadOutput::setLed;
        desc.Rumble = &PadOutput::rumble;
        return desc;
    }
};

// Wires the real backend to the controller service. A test starts either the service or the
// backend with its own listener, not both. Member order matters: the service is built last from
// the objects above it and so is destroyed before them.
class SdlVirtualControllerTest : public ::testing::Test {
protected:
    // Runs once before the first fixture of the suite is built, so the variables are set by the
    // time a backend starts SDL.
    static void SetUpTestSuite() {
        // Headless: nothing here needs a display or a sound card.
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    SdlVirtualControllerTest() {
        service.onEvent = [this](const ControllerEvent& event) { events.push_back(event); };
    }
    // Stopping in the destructor body comes before any member is destroyed. That is needed for
    // `events`, which is declared after the service and so goes first, while onEvent still writes
    // to it.
    ~SdlVirtualControllerTest() override { service.stop(); }

    // SDL's thread and the kernel's uinput pad are the other side: the process guard.
    bool pumpUntil(const std::function<bool()>& done, double seconds = test::scaled(test::processGuard).count() / 1e3) {
        // Runs the queue on the calling thread, so the callbacks it carries happen here, between
        // checks of the condition. A steady clock keeps the deadline clear of changes to the
        // system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            queue.runReady();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One last pass after the deadline, so work that arrived during the final sleep still
        // counts.
        queue.runReady();
        return done();
    }

    bool sawEvent(const ControllerEvent& event) const {
        // Searches all events since the test began, as the list is not cleared between steps.
        // Waiting for an event that already happened returns at once, so a repeated press would
        // need another way to be told apart.
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    bool waitFor(const ControllerEvent& event) {
        return pumpUntil([&] { return sawEvent(event); });
    }

    PumpedMainQueue queue;
    SystemClock clock;
    std::shared_ptr<LockedLogSink> sink = std::make_shared<LockedLogSink>();
    Logger logger{sink, std::string(kLogSubsystem), "test"};
    SdlGamepadBackend backend{logger};
    // No raw HID device here: the link stays idle.
    SimHidBackend hid;
    // No test here advances this clock, so work timed by it on the two serial queues does not fall
    // due.
    ManualClock serialClock;
    SimSerialQueue output{serialClock};
    SimSerialQueue encoder{serialClock};
    DualSenseControllerService service{backend, hid, queue, output, encoder, clock, logger};
    std::vector<ControllerEvent> events;
};

TEST_F(SdlVirtualControllerTest, PadInputArrivesAsControllerEventsOnTheMainQueue) {
    service.start();
    ASSERT_EQ(backend.startError(), "");

    PadOutput output;
    VirtualPad pad("Virtual Pad", output);
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    ASSERT_TRUE(pumpUntil([&] { return service.isConnected.get(); }));
    EXPECT_EQ(service.controllerName.get(), "Virtual Pad");
    EXPECT_EQ(service.controllerFamily.get(), ControllerFamily::generic);
    EXPECT_EQ(service.lastInput.get(), "Virtual Pad connected");

    // The idle light (its colour × 0.82) and the connected cue reached the pad.
    EXPECT_TRUE(pumpUntil([&] {
        // The lock is held only for one check and let go between polls; held across the wait, it
        // would block the pad's callbacks and the condition could not come true.
        std::lock_guard lock(output.mutex);
        return !output.lights.empty() && !output.rumbles.empty();
    }));
    {
        std::lock_guard lock(output.mutex);
        // The scaling applies to each channel before it becomes a byte: a full channel gives 255 ×
        // 0.82 = 209.1, sent as 209.
        EXPECT_EQ(output.lights.front(), (std::array<int, 3>{17, 73, 209}));
        // Adding both motors leaves open which of them the cue uses. The values are stored as int,
        // so the sum of two 16-bit strengths cannot wrap.
        EXPECT_GT(output.rumbles.front()[0] + output.rumbles.front()[1], 0);
    }

    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    ASSERT_TRUE(waitFor(ControllerEvent::button(ControllerInput::cross, true)));
    EXPECT_EQ(service.lastInput.get(), "Cross");
    pad.button(SDL_CONTROLLER_BUTTON_A, false);
    ASSERT_TRUE(waitFor(ControllerEvent::button(ControllerInput::cross, false)));

    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up
    // The axes are set one after the other, so an event with only x moved may come first; the wait
    // passes over it until both are at 1.
    EXPECT_TRUE(waitFor(ControllerEvent::stick(ControllerStick::left, 1.0f, 1.0f)));

    // 0.8 must count as pressed and 0.1 as released. The exact thresholds between them are not
    // pinned down here.
    pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.8);
    EXPECT_TRUE(waitFor(ControllerEvent::button(ControllerInput::r2, true)));
    pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.1);
    EXPECT_TRUE(waitFor(ControllerEvent::button(ControllerInput::r2, false)));

    pad.detach();
    EXPECT_TRUE(pumpUntil([&] { return !service.isConnected.get(); }));
    EXPECT_EQ(service.lastInput.get(), "DualSense disconnected");
}

TEST_F(SdlVirtualControllerTest, ASecondPadReplacesTheFirstWhoseInputAndDepartureAreIgnored) {
    service.start();
    ASSERT_EQ(backend.startError(), "");
    PadOutput firstOutput;
    PadOutput secondOutput;
    VirtualPad first("First Pad", firstOutput);
    ASSERT_TRUE(pumpUntil([&] { return service.controllerName.get() == "First Pad"; }));
    VirtualPad second("Second Pad", secondOutput);
    ASSERT_TRUE(pumpUntil([&] { return service.controllerName.get() == "Second Pad"; }));

    // The ignored press goes in before the one waited for; in the opposite order, its absence
    // would prove nothing.
    first.button(SDL_CONTROLLER_BUTTON_Y, true);
    second.button(SDL_CONTROLLER_BUTTON_B, true);
    ASSERT_TRUE(waitFor(ControllerEvent::button(ControllerInput::circle, true)));
    // SDL reports each pad in order, so the first pad's press would have come by now.
    pumpUntil([] { return false; }, 0.05);
    EXPECT_FALSE(sawEvent(ControllerEvent::button(ControllerInput::triangle, true)));

    first.detach();
    // A condition that is never true turns pumpUntil into pumping for a fixed time. An unwanted
    // disconnect cannot be waited for, so it gets 0.1 s to show itself.
    pumpUntil([] { return false; }, 0.1);
    EXPECT_TRUE(service.isConnected.get());
    EXPECT_EQ(service.controllerName.get(), "Second Pad");

    second.detach();
    EXPECT_TRUE(pumpUntil([&] { return !service.isConnected.get(); }));
}

// Hears the backend directly, on its thread.
class RecordingListener : public GamepadListener {
public:
    void gamepadConnected(const GamepadDescription& description) override {
        {
            std::lock_guard lock(mutex);
            connected.push_back(description.id);
        }
        // Called after the lock is released: the callback may stop the backend or use this
        // listener, and std::mutex cannot be locked twice by one thread.
        if (onConnected) onConnected(description);
    }
    void gamepadDisconnected(GamepadId id) override {
        std::lock_guard lock(mutex);
        disconnected.push_back(id);
    }
    void gamepadInput(const GamepadInput& input) override {
        std::lock_guard lock(mutex);
        inputs.push_back(input);
    }
    void gamepadHapticsFailed(GamepadId, const std::string&) override {}

    std::size_t connectedCount() {
        std::lock_guard lock(mutex);
        return connected.size();
    }
    bool sawButton(GamepadElement element, bool pressed) {
        std::lock_guard lock(mutex);
        return std::any_of(inputs.begin(), inputs.end(), [&](const GamepadInput& i) {
            return i.kind == GamepadInput::Kind::button && i.element == element && i.pressed == pressed;
        });
    }

    // Read on the backend's thread without the lock, so it has to be set before start().
    std::function<void(const GamepadDescription&)> onConnected;
    std::mutex mutex;
    std::vector<GamepadId> connected;
    std::vector<GamepadId> disconnected;
    std::vector<GamepadInput> inputs;
};

// The counterpart of pumpUntil for tests that hear the backend directly and have no queue to run.
// The condition is checked once more after the deadline.
bool waitUntil(const std::function<bool()>& done, double seconds = test::scaled(test::processGuard).count() / 1e3) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// How often a thread of this process has been switched out, by its name.
std::optional<long> contextSwitches(const std::string& threadName) {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // A thread can end between being listed and being read; its name then cannot be read and
        // it is skipped.
        if (!std::getline(comm, name) || name != threadName) continue;
        std::ifstream status(task.path() / "status");
        // The status file has a voluntary and a nonvoluntary line, and the search text matches
        // both: 12 and 3 give 15. Voluntary switches alone would miss a thread that is pushed off
        // the processor while busy.
        long total = 0;
        for (std::string line; std::getline(status, line);)
            if (line.find("ctxt_switches:") != std::string::npos) total += std::stol(line.substr(line.find(':') + 1));
        return total;
    }
    return std::nullopt;
}

TEST_F(SdlVirtualControllerTest, WithNoPadTheThreadSleepsYetSeesAnArrivalAndItsPressAtOnce) {
    RecordingListener listener;
    // An ASSERT leaves the test early, and the listener would then be gone before the fixture's
    // destructor runs. Declared after the listener, this guard is destroyed before it and stops
    // the backend in time on each way out.
    struct StopBeforeTheListenerGoes {
        SdlGamepadBackend& backend;
        ~StopBeforeTheListenerGoes() { backend.stop(); }
    } stopFirst{backend};
    // An empty list means no pad is present at the start, which the rest of the test depends on; a
    // real controller plugged into the machine makes it fail here.
    ASSERT_TRUE(backend.start(listener).empty());
    ASSERT_EQ(backend.startError(), "");
    // Past its first look: asleep once its switches stop counting up, however long the
    // start takes on a busy machine.
    std::optional<long> before;
    // Two samples 100 ms apart must agree. `was` is checked too, because two empty results, from a
    // thread not yet named, would otherwise compare equal and pass for sleep.
    ASSERT_TRUE(waitUntil([&] {
        const auto was = contextSwitches("jh-gamepads");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        before = contextSwitches("jh-gamepads");
        return was && was == before;
    })) << "no SDL thread, or it never slept";
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // Exact equality means not one wake-up in two seconds, so even a slow periodic poll would be
    // caught.
    EXPECT_EQ(contextSwitches("jh-gamepads"), before) << "the SDL thread woke with no pad";

    using Clock = std::chrono::steady_clock;
    const auto millisecondsSince = [](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    };
    PadOutput output;
    const auto plugged = Clock::now();
    VirtualPad pad("Virtual Pad", output);
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    ASSERT_TRUE(waitUntil([&] { return listener.connectedCount() == 1; }));
    const double arrival = millisecondsSince(plugged);

    const auto pressed = Clock::now();
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    ASSERT_TRUE(waitUntil([&] { return listener.sawButton(GamepadElement::buttonA, true); }));
    const double press = millisecondsSince(pressed);
    // The times are recorded and printed but not held to a limit, so only the process guard can
    // fail a slow machine.
    RecordProperty("arrival_ms", std::to_string(arrival));
    RecordProperty("press_ms", std::to_string(press));
    std::printf("arrival after %.2f ms, press after %.2f ms\n", arrival, press);
}

TEST_F(SdlVirtualControllerTest, StopFromAListenerCallbackEndsTheThreadWithoutCallingAgain) {
    RecordingListener listener;
    std::atomic<bool> stopped{false};
    // Here stop() runs on the very thread it has to end, which cannot join itself. The flag is set
    // after it returns, so seeing the flag proves the call did not lock up.
    listener.onConnected = [&](const GamepadDescription&) {
        backend.stop();
        stopped = true;
    };
    ASSERT_TRUE(backend.start(listener).empty());
    ASSERT_EQ(backend.startError(), "");

    PadOutput output;
    VirtualPad pad("Virtual Pad", output, false);
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    ASSERT_TRUE(waitUntil([&] { return stopped.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard lock(listener.mutex);
        EXPECT_EQ(listener.connected.size(), 1u);
        // Stopping is not reported as a departure: a pad still attached gets no disconnect call.
        EXPECT_TRUE(listener.disconnected.empty());
    }
    EXPECT_FALSE(backend.setLightColor(listener.connected.front(), 1, 0, 0));

    // The backend starts afresh, and stops from outside as usual.
    RecordingListener second;
    // The result is not checked, because the virtual pad is still attached and may be listed from
    // the start.
    backend.start(second);
    EXPECT_EQ(backend.startError(), "");
    backend.stop();
}

TEST_F(SdlVirtualControllerTest, StopSilencesARumbleStillPlaying) {
    RecordingListener listener;
    backend.start(listener);
    ASSERT_EQ(backend.startError(), "");
    PadOutput output;
    VirtualPad pad("Virtual Pad", output);
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    ASSERT_TRUE(waitUntil([&] { return listener.connectedCount() == 1; }));
    pad.releaseHandle();

    const GamepadId id = listener.connected.front();
    // The first pulse is meant to outlast the test, so the closing zeros have to come from stop()
    // and not from a pulse running out.
    const std::vector<RumblePulse> pulses{{0.0, 30.0, 1.0f, 1.0f}, {20.0, 5.0, 1.0f, 0.0f}};
    ASSERT_TRUE(backend.playRumble(id, pulses).ok);
    // Without this wait, stop() could come before the rumble had begun and there would be nothing
    // to silence.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(output.mutex);
        return !output.rumbles.empty();
    }));
    backend.stop();
    // Locked only after stop() has returned, since holding it earlier would block the callback
    // that receives the final zeros. There is no further wait, so the motors must be off by the
    // time stop() returns.
    std::lock_guard lock(output.mutex);
    EXPECT_EQ(output.rumbles.back(), (std::array<int, 2>{0, 0}));
}

}  // namespace
}  // namespace jh
