#include "controller/DualSenseControllerService.h"

#include "controller/DualSenseHIDTestFixture.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/MemoryLogSink.h"
#include "platform/sim/SimGamepadBackend.h"
#include "platform/sim/SimHidBackend.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimSerialQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jh {
namespace {

using E = GamepadElement;
using jh::testing::bluetoothMicrophoneReport;
using jh::testing::bluetoothStateReport;
using jh::testing::Bytes;
using jh::testing::kHatCentred;

class ControllerServiceTest : public ::testing::Test {
protected:
    ControllerServiceTest() {
        service.onEvent = [this](const ControllerEvent& event) { events.push_back(event); };
    }

    // Attaches a pad while started and lets the main queue deliver its arrival.
    GamepadId plugIn(GamepadDescription description, GamepadBattery battery = {}) {
        const GamepadId id = backend.attach(std::move(description), battery);
        queue.runPending();
        return id;
    }

    GamepadId startWithDualSense(GamepadBattery battery = {true, 0.6f, GamepadBatteryState::discharging}) {
        service.start();
        const GamepadId id = plugIn(SimGamepadBackend::dualSense(), battery);
        events.clear();
        return id;
    }

    std::vector<ControllerEvent> take() {
        queue.runPending();
        auto out = std::move(events);
        events.clear();
        return out;
    }

    // --- The raw HID link ---------------------------------------------------------

    HidDeviceId attachHid(const char* transport) {
        return hid.attach(DualSenseHIDService::kVendorID, DualSenseHIDService::kProductID, std::string(transport));
    }
    // A DualSense on the raw link over Bluetooth and as a pad; what the attach sent and
    // the connect's events are forgotten.
    GamepadId startOverBluetooth() {
        hidDevice = attachHid("Bluetooth");
        const GamepadId id = startWithDualSense();
        settle();
        hid.clearSentReports();
        events.clear();
        return id;
    }
    void hidInput(const Bytes& report) { hid.input(hidDevice, report); }
    // Runs what is due now on every queue, until nothing is left.
    void settle() {
        while (encoder.runPending() + output.runPending() + queue.runPending() > 0) {
        }
    }
    // Moves the clock to `t` seconds after `origin`, running what falls due.
    void at(double origin, double t) {
        queue.advance(origin + t - clock.uptime());
        settle();
    }
    bool gateClosed() const { return service.isMicrophoneInputSuppressed(); }
    // Switches the microphone off and lets the drain finish on a quiet stream.
    void openGateByDrain(std::uint8_t leftTrigger = 0) {
        service.setBluetoothMicrophoneCapture(false);
        const double origin = clock.uptime();
        hidInput(bluetoothStateReport(leftTrigger));
        at(origin, 0.11);  // past the first check
        ASSERT_FALSE(gateClosed());
    }

    ManualClock clock;
    SimMainQueue queue{clock};
    SimSerialQueue output{clock};
    SimSerialQueue encoder{clock};
    std::shared_ptr<MemoryLogSink> sink = std::make_shared<MemoryLogSink>();
    Logger logger{sink, std::string(kLogSubsystem), "app"};
    SimGamepadBackend backend;
    SimHidBackend hid;
    DualSenseControllerService service{backend, hid, queue, output, encoder, clock, logger};
    std::vector<ControllerEvent> events;
    HidDeviceId hidDevice = kNoHidDevice;
};

ControllerEvent press(ControllerInput input) { return ControllerEvent::button(input, true); }
ControllerEvent release(ControllerInput input) { return ControllerEvent::button(input, false); }

// --- Lifecycle and identity -----------------------------------------------------------

TEST_F(ControllerServiceTest, StartsOnceStopsAndStartsAgain) {
    const GamepadId id = backend.attach(SimGamepadBackend::dualSense("Pad"));
    service.start();
    service.start();
    EXPECT_EQ(backend.startCalls, 1);
    EXPECT_EQ(hid.startCalls, 1);
    EXPECT_TRUE(service.hidService().isStarted());
    EXPECT_TRUE(service.isConnected.get());
    EXPECT_EQ(service.controllerName.get(), "Pad");
    EXPECT_TRUE(backend.sensorsActive(id));

    service.stop();
    EXPECT_EQ(backend.stopCalls, 1);
    EXPECT_FALSE(backend.isStarted());
    EXPECT_FALSE(hid.isStarted());
    EXPECT_FALSE(service.isConnected.get());
    EXPECT_FALSE(backend.sensorsActive(id));  // manually activated sensors are switched off

    service.start();
    EXPECT_EQ(backend.startCalls, 2);
    EXPECT_EQ(hid.startCalls, 2);
    EXPECT_TRUE(service.isConnected.get());
}

TEST_F(ControllerServiceTest, ConnectsOnlyTheFirstExtendedGamepadAlreadyAttached) {
    GamepadDescription notExtended = SimGamepadBackend::plainGamepad("Joystick", "Gamepad");
    notExtended.extendedGamepad = false;
    backend.attach(notExtended);
    const GamepadId first = backend.attach(SimGamepadBackend::plainGamepad("First", "Gamepad"));
    backend.attach(SimGamepadBackend::plainGamepad("Second", "Gamepad"));
    service.start();
    EXPECT_EQ(service.attachedGamepad(), first);
    EXPECT_EQ(service.controllerName.get(), "First");
}

TEST_F(ControllerServiceTest, IdentityRules) {
    struct Row {
        std::optional<std::string> vendorName;
        std::string category;
        bool dualSenseGamepad;
        std::string name;
        ControllerFamily family;
    };
    const std::vector<Row> rows{
        {std::nullopt, "Gamepad", false, "Game controller", ControllerFamily::generic},
        {std::nullopt, "DualSense", true, "DualSense", ControllerFamily::dualSense},
        // A DualSense gamepad stays a DualSense whatever its name says.
        {"8BitDo Switch Adapter", "Gamepad", true, "8BitDo Switch Adapter", ControllerFamily::dualSense},
        {std::nullopt, "DualShock 4", false, "DualShock 4", ControllerFamily::dualShock4},
        {"Pro Controller", "Switch Pro Controller", false, "Pro Controller", ControllerFamily::switchPro},
        {"Xbox Wireless Controller", "Xbox Controller", false, "Xbox Wireless Controller", ControllerFamily::generic},
    };
    service.start();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GamepadDescription pad = SimGamepadBackend::plainGamepad(row.vendorName, row.category);
        pad.dualSenseGamepad = row.dualSenseGamepad;
        const GamepadId id = plugIn(pad);
        EXPECT_TRUE(service.isConnected.get());
        EXPECT_EQ(service.controllerName.get(), row.name);
        EXPECT_EQ(service.controllerFamily.get(), row.family);
        EXPECT_EQ(service.lastInput.get(), row.name + " connected");
        backend.detach(id);
        queue.runPending();
    }
}

TEST_F(ControllerServiceTest, PadWithoutExtendedGamepadChangesNothing) {
    service.start();
    GamepadDescription pad = SimGamepadBackend::plainGamepad("Joystick", "Gamepad");
    pad.extendedGamepad = false;
    plugIn(pad);
    EXPECT_FALSE(service.isConnected.get());
    EXPECT_EQ(service.lastInput.get(), "Waiting for controller");
}

TEST_F(ControllerServiceTest, DisconnectRestoresTheDefaults) {
    const GamepadId id = startWithDualSense();
    service.setDisplayedState(CodexTaskState::thinking);
    ASSERT_TRUE(service.isPulsing());
    const std::size_t lightWrites = backend.lightWrites.size();

    backend.detach(id);
    queue.runPending();

    EXPECT_FALSE(service.isConnected.get());
    EXPECT_EQ(service.lastInput.get(), "DualSense disconnected");
    EXPECT_EQ(service.batteryLevel.get(), 0.0f);
    EXPECT_EQ(service.batteryState.get(), "Disconnected");
    EXPECT_EQ(service.controllerName.get(), "DualSense");
    EXPECT_EQ(service.controllerFamily.get(), ControllerFamily::dualSense);
    EXPECT_FALSE(service.motionAvailable.get());
    EXPECT_EQ(service.displayedState(), CodexTaskState::disconnected);
    EXPECT_FALSE(service.isPulsing());
    EXPECT_FALSE(service.isBatteryPolling());
    EXPECT_EQ(backend.hapticsStops, std::vector<GamepadId>{id});
    EXPECT_TRUE(sink->contains("DualSense disconnected"));

    // The light is not written once the pad is gone, and the timers are stopped.
    queue.advance(60);
    EXPECT_EQ(backend.lightWrites.size(), lightWrites);
}

TEST_F(ControllerServiceTest, AnotherPadsDisconnectIsIgnored) {
    service.start();
    const GamepadId first = plugIn(SimGamepadBackend::plainGamepad("First", "Gamepad"));
    const GamepadId second = plugIn(SimGamepadBackend::dualSense());
    backend.detach(first);
    queue.runPending();
    EXPECT_TRUE(service.isConnected.get());
    EXPECT_EQ(service.attachedGamepad(), second);
    EXPECT_NE(service.lastInput.get(), "DualSense disconnected");
}

// A replaced pad that is still plugged in must not keep feeding events.
TEST_F(ControllerServiceTest, OnlyTheAttachedPadsInputCounts) {
    service.start();
    const GamepadId old = plugIn(SimGamepadBackend::dualSense("Old pad"));
    ASSERT_TRUE(backend.sensorsActive(old));
    const GamepadId current = plugIn(SimGamepadBackend::dualSense("New pad"));
    events.clear();

    EXPECT_FALSE(backend.sensorsActive(old));  // its motion stream is switched off
    backend.button(old, E::buttonA, true);
    backend.thumbstick(old, true, 0.5f, 0.5f);
    backend.motion(old, GamepadMotionReading{});
    backend.button(current, E::buttonB, true);
    EXPECT_EQ(take(), std::vector<ControllerEvent>{press(ControllerInput::circle)});
    EXPECT_EQ(service.lastInput.get(), "Circle");
}

TEST_F(ControllerServiceTest, ReplacingAPadForgetsItsTriggerEdges) {
    service.start();
    const GamepadId old = plugIn(SimGamepadBackend::dualSense("Old pad"));
    backend.leftTrigger(old, 0.9f);
    queue.runPending();
    const GamepadId current = plugIn(SimGamepadBackend::dualSense("New pad"));
    events.clear();
    backend.leftTrigger(current, 0.6f);
    EXPECT_EQ(take(), std::vector<ControllerEvent>{press(ControllerInput::l2)});
}

// --- Input ----------------------------------------------------------------------------

TEST_F(ControllerServiceTest, EventsArriveOnlyThroughTheMainQueue) {
    const GamepadId id = startWithDualSense();
    backend.button(id, E::buttonA, true);
    EXPECT_TRUE(events.empty());  // never from inside the backend's call
    EXPECT_EQ(take(), std::vector<ControllerEvent>{press(ControllerInput::cross)});
}

TEST_F(ControllerServiceTest, ElementBindingsAndTheirNames) {
    struct Row {
        E element;
        ControllerInput input;
        const char* name;
    };
    const std::vector<Row> rows{
        {E::buttonA, ControllerInput::cross, "Cross"},
        {E::buttonB, ControllerInput::circle, "Circle"},
        {E::buttonX, ControllerInput::square, "Square"},
        {E::buttonY, ControllerInput::triangle, "Triangle"},
        {E::leftShoulder, ControllerInput::l1, "L1"},
        {E::rightShoulder, ControllerInput::r1, "R1"},
        {E::buttonMenu, ControllerInput::options, "Options"},
        {E::buttonOptions, ControllerInput::create, "Create"},
        {E::leftThumbstickButton, ControllerInput::l3, "L3"},
        {E::rightThumbstickButton, ControllerInput::r3, "R3"},
        {E::buttonHome, ControllerInput::ps, "PS"},
        {E::dpadUp, ControllerInput::dpadUp, "D-pad up"},
        {E::dpadRight, ControllerInput::dpadRight, "D-pad right"},
        {E::dpadDown, ControllerInput::dpadDown, "D-pad down"},
        {E::dpadLeft, ControllerInput::dpadLeft, "D-pad left"},
    };
    const GamepadId id = startWithDualSense();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        service.lastInput.set("before");
        backend.button(id, row.element, true);
        EXPECT_EQ(take(), std::vector<ControllerEvent>{press(row.input)});
        EXPECT_EQ(service.lastInput.get(), row.name);
        service.lastInput.set("before");
        backend.button(id, row.element, false);
        EXPECT_EQ(take(), std::vector<ControllerEvent>{release(row.input)});
        EXPECT_EQ(service.lastInput.get(), "before");  // a release names nothing
    }

    // The touchpad button names itself on release too.
    backend.button(id, E::touchpadButton, true);
    backend.button(id, E::touchpadButton, false);
    service.lastInput.set("before");
    EXPECT_EQ(take(), (std::vector<ControllerEvent>{press(ControllerInput::touchpadClick),
                                                    release(ControllerInput::touchpadClick)}));
    EXPECT_EQ(service.lastInput.get(), "Touchpad click");
}

TEST_F(ControllerServiceTest, OptionalElementsAndTheTouchpadNeedThePadToHaveThem) {
    service.start();
    const GamepadId id = plugIn(SimGamepadBackend::plainGamepad("Basic", "Gamepad"));
    events.clear();
    backend.button(id, E::buttonOptions, true);
    backend.button(id, E::buttonHome, true);
    backend.button(id, E::leftThumbstickButton, true);
    backend.button(id, E::touchpadButton, true);
    backend.touch(id, true, 0.5f, 0.5f);
    backend.thumbstick(id, false, -0.25f, 1.0f);
    EXPECT_EQ(take(), std::vector<ControllerEvent>{ControllerEvent::stick(ControllerStick::right, -0.25f, 1.0f)});
}

TEST_F(ControllerServiceTest, LeftTriggerHysteresis) {
    struct Step {
        float value;
        std::optional<bool> pressed;  // the L2 edge it produces
    };
    const std::vector<Step> steps{
        {0.30f, std::nullopt}, {0.5499f, std::nullopt}, {0.55f, true},  {0.90f, std::nullopt},
        {0.40f, std::nullopt}, {0.2001f, std::nullopt}, {0.20f, false}, {0.10f, std::nullopt},
        {0.55f, true},         {0.0f, false},
    };
    const GamepadId id = startWithDualSense();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value);
        service.lastInput.set("before");
        backend.leftTrigger(id, step.value);
        const auto got = take();
        if (step.pressed) {
            EXPECT_EQ(got, std::vector<ControllerEvent>{ControllerEvent::button(ControllerInput::l2, *step.pressed)});
            EXPECT_EQ(service.lastInput.get(), *step.pressed ? "L2" : "before");
        } else {
            EXPECT_TRUE(got.empty());
        }
    }
}

TEST_F(ControllerServiceTest, RightTriggerHysteresisReleasesOnlyAfterItFired) {
    struct Step {
        float value;
        std::optional<bool> pressed;
    };
    const std::vector<Step> steps{
        {0.69f, std::nullopt}, {0.30f, std::nullopt},  // no release without a press
        {0.70f, true},         {0.50f, std::nullopt}, {0.3001f, std::nullopt}, {0.30f, false},
        {0.10f, std::nullopt}, {1.0f, true},          {0.0f, false},
    };
    const GamepadId id = startWithDualSense();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value);
        backend.rightTrigger(id, step.value);
        const auto got = take();
        if (step.pressed)
            EXPECT_EQ(got, std::vector<ControllerEvent>{ControllerEvent::button(ControllerInput::r2, *step.pressed)});
        else
            EXPECT_TRUE(got.empty());
    }
    EXPECT_EQ(service.lastInput.get(), "R2");
}

TEST_F(ControllerServiceTest, TouchActivityAndLift) {
    const GamepadId id = startWithDualSense();
    backend.touch(id, true, 0.001f, -0.001f);
    backend.touch(id, true, 0.002f, -0.002f);  // the bound itself is still inactive
    backend.touch(id, true, 0.0021f, 0.0f);
    backend.touch(id, true, 0.0f, -0.0021f);
    backend.touch(id, false, -0.4f, 0.7f);
    backend.touch(id, false, 0.0f, 0.0f);  // lifted
    EXPECT_EQ(take(), (std::vector<ControllerEvent>{
                          ControllerEvent::touch(TouchFinger::primary, 0.001f, -0.001f, false),
                          ControllerEvent::touch(TouchFinger::primary, 0.002f, -0.002f, false),
                          ControllerEvent::touch(TouchFinger::primary, 0.0021f, 0.0f, true),
                          ControllerEvent::touch(TouchFinger::primary, 0.0f, -0.0021f, true),
                          ControllerEvent::touch(TouchFinger::secondary, -0.4f, 0.7f, true),
                          ControllerEvent::touch(TouchFinger::secondary, 0.0f, 0.0f, false),
                      }));
}

TEST_F(ControllerServiceTest, MotionIsNormalisedAndStampedWhenRead) {
    const GamepadId id = startWithDualSense();
    EXPECT_TRUE(service.motionAvailable.get());
    GamepadMotionReading reading;
    reading.acceleration = {0.1, 0.0, -0.98};
    reading.rotationRate = {0.0, 0.0, 3.5};
    backend.motion(id, reading);
    const double readAt = clock.uptime();
    clock.advance(0.5);  // the main thread gets to it later
    const auto got = take();
    ASSERT_EQ(got.size(), 1u);
    const auto* motion = got[0].as<ControllerEvent::Motion>();
    ASSERT_NE(motion, nullptr);
    // The first reading without separated gravity is all gravity, no motion yet.
    EXPECT_DOUBLE_EQ(motion->sample.gravityX, 0.1);
    EXPECT_DOUBLE_EQ(motion->sample.gravityZ, -0.98);
    EXPECT_DOUBLE_EQ(motion->sample.accelerationX, 0.0);
    EXPECT_DOUBLE_EQ(motion->sample.rotationZ, 3.5);
    EXPECT_DOUBLE_EQ(motion->sample.timestamp, readAt);
}

TEST_F(ControllerServiceTest, MotionSensorRequestFollowsTheAttachedPad) {
    service.setMotionSensorsRequested(false);  // nothing attached: only stored
    EXPECT_TRUE(backend.sensorSwitches.empty());
    service.start();
    const GamepadId id = plugIn(SimGamepadBackend::dualSense());
    EXPECT_FALSE(backend.sensorsActive(id));
    EXPECT_TRUE(sink->contains("Motion configured; separateGravity=false manualActivation=true sensorsActive=false"));
    service.setMotionSensorsRequested(true);
    EXPECT_TRUE(backend.sensorsActive(id));

    // Without motion there is nothing to switch and no motion to report.
    const GamepadId plain = plugIn(SimGamepadBackend::plainGamepad("Basic", "Gamepad"));
    EXPECT_FALSE(service.motionAvailable.get());
    events.clear();
    backend.motion(plain, GamepadMotionReading{});
    EXPECT_TRUE(take().empty());
}

// Backend bursts wait in a fixed ring drained by one wake-up; a backlog past the ring
// is kept too, in order.
TEST_F(ControllerServiceTest, BurstsHopInOrderThroughOneWakeUp) {
    const GamepadId id = startWithDualSense();
    const std::size_t pendingBefore = queue.pendingCount();
    const int count = static_cast<int>(DualSenseControllerService::kHopCapacity) + 500;
    for (int i = 0; i < count; ++i)
        backend.thumbstick(id, true, static_cast<float>(i) / static_cast<float>(count), 0.0f);
    EXPECT_EQ(queue.pendingCount(), pendingBefore + 1);
    const auto got = take();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto* stick = got[static_cast<std::size_t>(i)].as<ControllerEvent::Stick>();
        ASSERT_NE(stick, nullptr);
        ASSERT_EQ(stick->x, static_cast<float>(i) / static_cast<float>(count)) << i;
    }
}

TEST_F(ControllerServiceTest, NothingQueuedBeforeStopActsAfterIt) {
    service.start();
    backend.attach(SimGamepadBackend::dualSense());  // announced, not yet handled
    service.stop();
    queue.runPending();
    EXPECT_FALSE(service.isConnected.get());
}

// A stop() from the owner's handler ends delivery at once, even for raw input
// already taken out of the hop in the same batch.
TEST_F(ControllerServiceTest, StopFromInsideOnEventDeliversNothingMore) {
    startOverBluetooth();
    events.clear();
    int delivered = 0;
    service.onEvent = [&](const ControllerEvent&) {
        ++delivered;
        service.stop();
    };
    for (int i = 0; i < 4; ++i) {
        hidInput(bluetoothStateReport(0, kHatCentred, 0, 0x04));  // microphone down
        hidInput(bluetoothStateReport(0));                         // and up
    }
    queue.runPending();
    EXPECT_EQ(delivered, 1);
}

// A wake-up still queued when the service goes away finds nothing to touch.
TEST_F(ControllerServiceTest, AQueuedWakeUpOutlivesTheService) {
    SimGamepadBackend otherBackend;
    SimHidBackend otherHid;
    auto doomed =
        std::make_unique<DualSenseControllerService>(otherBackend, otherHid, queue, output, encoder, clock, logger);
    int delivered = 0;
    doomed->onEvent = [&](const ControllerEvent&) { ++delivered; };
    doomed->start();
    const GamepadId id = otherBackend.attach(SimGamepadBackend::dualSense());
    queue.runPending();
    otherBackend.button(id, E::buttonA, true);  // posts a wake-up
    doomed.reset();
    EXPECT_FALSE(otherBackend.isStarted());
    queue.runPending();
    EXPECT_EQ(delivered, 0);
}

// --- The raw HID link and the microphone gate ------------------------------------------

// The raw path names a press by the control's label; outside the gate only the
// microphone button comes this way (the pad path delivers the rest).
TEST_F(ControllerServiceTest, RawButtonsCountOnlyWhileTheGateIsClosedAndTheMicrophoneAlways) {
    struct Row {
        bool gateClosed;
        std::uint8_t buttons0, buttons1, buttons2;
        ControllerInput input;
        std::optional<std::string> name;  // nothing: the owner hears nothing
    };
    const std::vector<Row> rows{
        {false, kHatCentred | 0x20, 0, 0, ControllerInput::cross, std::nullopt},
        {false, 0x00, 0, 0, ControllerInput::dpadUp, std::nullopt},
        {false, kHatCentred, 0, 0x04, ControllerInput::microphone, "Microphone"},
        {true, kHatCentred | 0x20, 0, 0, ControllerInput::cross, "Cross"},
        {true, 0x00, 0, 0, ControllerInput::dpadUp, "D-pad Up"},  // the pad path says "D-pad up"
        {true, kHatCentred, 0x01, 0, ControllerInput::l1, "L1"},
        {true, kHatCentred, 0, 0x02, ControllerInput::touchpadClick, "Touchpad Click"},
        {true, kHatCentred, 0, 0x04, ControllerInput::microphone, "Microphone"},
    };
    startOverBluetooth();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(caseName(row.input)) + (row.gateClosed ? " gated" : " open"));
        if (row.gateClosed && !gateClosed()) {
            ASSERT_TRUE(service.setBluetoothMicrophoneCapture(true));
        }
        ASSERT_EQ(gateClosed(), row.gateClosed);

        service.lastInput.set("before");
        hidInput(bluetoothStateReport(0, row.buttons0, row.buttons1, row.buttons2));
        EXPECT_TRUE(events.empty());  // never from inside the link's input callback
        const auto pressed = take();
        if (row.name) {
            EXPECT_EQ(pressed, std::vector<ControllerEvent>{press(row.input)});
            EXPECT_EQ(service.lastInput.get(), *row.name);
        } else {
            EXPECT_TRUE(pressed.empty());
            EXPECT_EQ(service.lastInput.get(), "before");
        }

        service.lastInput.set("before");
        hidInput(bluetoothStateReport(0));
        const auto released = take();
        if (row.name)
            EXPECT_EQ(released, std::vector<ControllerEvent>{release(row.input)});
        else
            EXPECT_TRUE(released.empty());
        EXPECT_EQ(service.lastInput.get(), "before");  // a release names nothing
    }
}

TEST_F(ControllerServiceTest, WhileTheGateIsClosedThePadsOwnValuesAreDroppedWhereRead) {
    const GamepadId pad = startOverBluetooth();
    ASSERT_TRUE(service.setBluetoothMicrophoneCapture(true));
    const std::size_t pending = queue.pendingCount();
    backend.thumbstick(pad, true, 0.5f, 0.5f);
    backend.button(pad, E::buttonA, true);
    backend.touch(pad, true, 0.3f, 0.3f);
    backend.motion(pad, GamepadMotionReading{});
    EXPECT_EQ(queue.pendingCount(), pending);  // nothing even hopped
    EXPECT_TRUE(take().empty());

    hidInput(bluetoothStateReport(0, kHatCentred | 0x20));
    EXPECT_EQ(take(), std::vector<ControllerEvent>{press(ControllerInput::cross)});
    EXPECT_EQ(service.lastInput.get(), "Cross");

    openGateByDrain();  // its state report releases Cross, still on the raw path
    EXPECT_EQ(take(), std::vector<ControllerEvent>{release(ControllerInput::cross)});
    backend.button(pad, E::buttonB, true);
    hidInput(bluetoothStateReport(0, kHatCentred | 0x40));
    EXPECT_EQ(take(), std::vector<ControllerEvent>{press(ControllerInput::circle)});  // once, by the pad path
    EXPECT_EQ(service.lastInput.get(), "Circle");
}

// The raw L2 follows the pad's hysteresis on the same flag, without naming itself.
TEST_F(ControllerServiceTest, RawL2SharesTheTriggerFlagAndLeavesLastInputAlone) {
    const GamepadId pad = startOverBluetooth();
    hidInput(bluetoothStateReport(230));  // gate open: the pad path has L2
    EXPECT_TRUE(take().empty());
    backend.leftTrigger(pad, 0.9f);
    EXPECT_EQ(take(), std::vector<ControllerEvent>{press(ControllerInput::l2)});
    ASSERT_TRUE(service.setBluetoothMicrophoneCapture(true));  // L2 keeps its flag

    struct Step {
        std::uint8_t value;            // L2 byte, / 255
        std::optional<bool> pressed;   // the L2 edge it produces
    };
    const std::vector<Step> steps{
        {230, std::nullopt},  // pressed already, by the pad
        {102, std::nullopt},  // 0.40
        {52, std::nullopt},   // 0.204
        {51, false},          // 0.20
        {140, std::nullopt},  // 0.549
        {141, true},          // 0.553
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.value));
        service.lastInput.set("before");
        hidInput(bluetoothStateReport(step.value));
        const auto got = take();
        if (step.pressed)
            EXPECT_EQ(got, std::vector<ControllerEvent>{ControllerEvent::button(ControllerInput::l2, *step.pressed)});
        else
            EXPECT_TRUE(got.empty());
        EXPECT_EQ(service.lastInput.get(), "before");
    }

    openGateByDrain(141);  // still held
    EXPECT_TRUE(take().empty());
    backend.leftTrigger(pad, 0.1f);
    EXPECT_EQ(take(), std::vector<ControllerEvent>{release(ControllerInput::l2)});
}

// The gate's closing forgets R2's edge without a release; a later pull fires afresh.
TEST_F(ControllerServiceTest, ClosingTheGateForgetsR2WithoutARelease) {
    const GamepadId pad = startOverBluetooth();
    backend.rightTrigger(pad, 0.9f);
    EXPECT_EQ(take(), std::vector<ControllerEvent>{press(ControllerInput::r2)});
    ASSERT_TRUE(service.setBluetoothMicrophoneCapture(true));
    openGateByDrain();
    backend.rightTrigger(pad, 0.1f);
    backend.rightTrigger(pad, 0.9f);
    EXPECT_EQ(take(), std::vector<ControllerEvent>{press(ControllerInput::r2)});
}

// State reports reach the drain, microphone packets stamp it and go on to the owner,
// and a drain that fails asks the owner for a reconnect.
TEST_F(ControllerServiceTest, ControlReportsAndPacketsDriveTheDrain) {
    struct Row {
        const char* name;
        std::vector<std::pair<double, char>> script;  // seconds after the switch-off: 's' state report, 'p' packet
        std::optional<double> opensAt;                // the check that opens the gate
    };
    const std::vector<Row> rows{
        {"a state report on a quiet stream", {{0.02, 's'}}, 0.10},
        {"a state report, packets until 0.12 s", {{0.02, 's'}, {0.06, 'p'}, {0.12, 'p'}}, 0.25},
        {"no state report", {}, std::nullopt},
        {"a state report only before the switch-off", {{-1, 's'}}, std::nullopt},
    };
    std::vector<std::string> recoveries;
    std::vector<std::vector<std::uint8_t>> packets;
    service.onBluetoothMicrophoneRecoveryRequired = [&](const std::string& text) { recoveries.push_back(text); };
    service.onBluetoothMicrophonePacket = [&](std::span<const std::uint8_t> payload) {
        packets.emplace_back(payload.begin(), payload.end());
    };
    startOverBluetooth();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        recoveries.clear();
        packets.clear();
        ASSERT_TRUE(service.setBluetoothMicrophoneCapture(true));
        for (const auto& [t, what] : row.script)
            if (t < 0) hidInput(bluetoothStateReport(0));
        ASSERT_TRUE(service.setBluetoothMicrophoneCapture(false));
        const double origin = clock.uptime();
        std::vector<std::pair<double, char>> timeline{{0.101, 'c'}, {0.251, 'c'}, {0.501, 'c'}};  // just after each check
        for (const auto& step : row.script)
            if (step.first >= 0) timeline.push_back(step);
        std::sort(timeline.begin(), timeline.end());
        for (const auto& [t, what] : timeline) {
            at(origin, t);
            if (what == 'c') {
                const bool open = row.opensAt && t > *row.opensAt;
                EXPECT_EQ(!gateClosed(), open) << "at " << t << " s";
            } else {
                hidInput(what == 's' ? bluetoothStateReport(0) : bluetoothMicrophoneReport(7));
            }
        }
        EXPECT_EQ(recoveries, row.opensAt ? std::vector<std::string>{}
                                          : std::vector<std::string>{
                                                "Wireless microphone did not close safely; reconnect the controller"});
        const std::size_t expectedPackets = static_cast<std::size_t>(
            std::count_if(row.script.begin(), row.script.end(), [](const auto& step) { return step.second == 'p'; }));
        ASSERT_EQ(packets.size(), expectedPackets);
        for (const auto& payload : packets) {
            ASSERT_EQ(payload.size(), 71u);
            EXPECT_EQ(payload.front(), 7);
        }
    }
}

// Away from Bluetooth the gate opens and a pending tone is forgotten, before the owner
// hears of the new transport.
TEST_F(ControllerServiceTest, ATransportChangeReopensTheGateBeforeItIsPublished) {
    struct Row {
        const char* name;
        bool byTone;       // closed by a speaker tone, else by the microphone
        bool replaceByUsb; // a USB device replaces it, else it is removed
        ControllerTransport transport;
    };
    const std::vector<Row> rows{
        {"microphone, removal", false, false, ControllerTransport::unknown},
        {"tone, removal", true, false, ControllerTransport::unknown},
        {"microphone, USB replaces it", false, true, ControllerTransport::usb},
        {"tone, USB replaces it", true, true, ControllerTransport::usb},
    };
    std::vector<std::pair<ControllerTransport, bool>> reported;  // with the gate closed?
    service.onTransportChanged = [&](ControllerTransport t) { reported.emplace_back(t, gateClosed()); };
    std::vector<std::string> completions;
    const GamepadId pad = startOverBluetooth();
    EXPECT_EQ(service.transport.get(), ControllerTransport::bluetooth);
    EXPECT_EQ(reported, (std::vector<std::pair<ControllerTransport, bool>>{{ControllerTransport::bluetooth, false}}));

    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (service.transport.get() != ControllerTransport::bluetooth) {
            hidDevice = attachHid("Bluetooth");
            settle();
        }
        reported.clear();
        if (row.byTone)
            ASSERT_TRUE(service.playBluetoothSpeakerTone(
                440, 0.05, 0.5, [&](const std::string& text) { completions.push_back(text); }));
        else
            ASSERT_TRUE(service.setBluetoothMicrophoneCapture(true));
        ASSERT_TRUE(gateClosed());

        if (row.replaceByUsb)
            hidDevice = attachHid("USB");
        else
            hid.remove(hidDevice);
        settle();
        for (int i = 0; i < 20; ++i) at(clock.uptime(), 0.01);  // a tone would have ended by now

        EXPECT_FALSE(gateClosed());
        EXPECT_EQ(service.transport.get(), row.transport);
        EXPECT_EQ(reported, (std::vector<std::pair<ControllerTransport, bool>>{{row.transport, false}}));
        EXPECT_TRUE(completions.empty());  // dropped without a call
        backend.button(pad, E::buttonA, true);
        backend.button(pad, E::buttonA, false);
        EXPECT_EQ(take(), (std::vector<ControllerEvent>{press(ControllerInput::cross), release(ControllerInput::cross)}));
    }
}

TEST_F(ControllerServiceTest, SpeakerTonesThroughTheService) {
    startOverBluetooth();
    std::vector<std::string> completions;
    auto record = [&](const std::string& text) { completions.push_back(text); };
    ASSERT_TRUE(service.playBluetoothSpeakerTone(440, 0.05, 0.5, record));
    EXPECT_TRUE(gateClosed());
    EXPECT_FALSE(service.playBluetoothSpeakerTone(880, 0.05, 0.5, record));
    EXPECT_EQ(service.lastInput.get(), "A controller speaker cue is already playing");

    settle();
    for (int i = 0; i < 200 && completions.empty(); ++i) {
        output.advance(DualSenseHIDService::speakerFrameInterval);
        settle();
    }
    EXPECT_EQ(completions, std::vector<std::string>{"Controller speaker played over Bluetooth"});
    EXPECT_EQ(service.lastInput.get(), "Controller speaker played over Bluetooth");
    EXPECT_TRUE(gateClosed());  // draining, as after a microphone switch-off
    const double origin = clock.uptime();
    hidInput(bluetoothStateReport(0));
    at(origin, 0.11);
    EXPECT_FALSE(gateClosed());

    // Over USB the link refuses: the gate stays open and the completion is never called.
    hidDevice = attachHid("USB");
    settle();
    completions.clear();
    EXPECT_FALSE(service.playBluetoothSpeakerTone(440, 0.05, 0.5, record));
    EXPECT_FALSE(gateClosed());
    EXPECT_EQ(service.hidService().lastBluetoothSpeakerResult(), "DualSense is not connected over Bluetooth");
    settle();
    EXPECT_TRUE(completions.empty());
}

TEST_F(ControllerServiceTest, ADualSenseConnectLightsTheUsbMicrophone) {
    struct Row {
        GamepadDescription pad;
        bool lights;
    };
    const std::vector<Row> rows{
        {SimGamepadBackend::dualSense(), true},
        {SimGamepadBackend::plainGamepad("PS5 Controller", "DualSense"), true},  // a DualSense by family
        {SimGamepadBackend::plainGamepad("Basic", "Gamepad"), false},
    };
    attachHid("USB");
    service.start();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pad.vendorName.value_or("?"));
        hid.clearSentReports();
        const GamepadId id = plugIn(row.pad);
        std::vector<Bytes> lights;
        for (const auto& report : hid.sentReports())
            if (report.reportID() == 0x02) lights.push_back(report.bytes);
        EXPECT_EQ(lights, row.lights ? std::vector<Bytes>{jh::testing::bytesOf(
                                           DualSenseBluetoothAudioProtocol::microphoneLightReport(MicrophoneLEDState::on))}
                                     : std::vector<Bytes>{});
        backend.detach(id);
        queue.runPending();
    }
}

// What stop() does, in order, seen from the two backends and the published state.
TEST(ControllerServiceStop, OpensTheGateThenStopsTheLinkThenDiscoveryThenDisconnects) {
    std::vector<std::string> steps;
    const DualSenseControllerService* watched = nullptr;
    auto gate = [&] { return std::string(watched->isMicrophoneInputSuppressed() ? "gate closed" : "gate open"); };

    struct RecordingHid : SimHidBackend {
        std::function<void(std::string)> record;
        void stop() override {
            record("link stopped");
            SimHidBackend::stop();
        }
        std::int32_t sendOutputReport(HidDeviceId id, std::span<const std::uint8_t> report) override {
            const bool microphoneOff = report.size() == 142 && report[0] == 0x32 && report[2] == 0x91 && report[4] == 0xFE;
            if (microphoneOff) record("microphone off");
            return SimHidBackend::sendOutputReport(id, report);
        }
    };
    struct RecordingPads : SimGamepadBackend {
        std::function<void(std::string)> record;
        void stop() override {
            record("discovery stopped");
            SimGamepadBackend::stop();
        }
    };

    ManualClock clock;
    SimMainQueue queue{clock};
    SimSerialQueue output{clock};
    SimSerialQueue encoder{clock};
    Logger logger{std::make_shared<MemoryLogSink>(), std::string(kLogSubsystem), "app"};
    RecordingPads pads;
    RecordingHid hid;
    DualSenseControllerService service{pads, hid, queue, output, encoder, clock, logger};
    watched = &service;
    pads.record = [&](std::string step) { steps.push_back(step + ", " + gate()); };
    hid.record = pads.record;
    Connection disconnects = service.isConnected.observe([&](bool connected) {
        if (!connected) steps.push_back("disconnected, " + gate());
    });

    hid.attach(DualSenseHIDService::kVendorID, DualSenseHIDService::kProductID, std::string("Bluetooth"));
    pads.attach(SimGamepadBackend::dualSense());
    service.start();
    ASSERT_TRUE(service.isConnected.get());
    ASSERT_TRUE(service.setBluetoothMicrophoneCapture(true));
    steps.clear();

    service.stop();
    // The gated stream is switched off while the gate is still closed; the link's own
    // switch-offs (with the route restore) follow once it is open.
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "microphone off, gate closed",
                         "microphone off, gate open",
                         "microphone off, gate open",
                         "link stopped, gate open",
                         "discovery stopped, gate open",
                         "disconnected, gate open",
                     }));
    EXPECT_EQ(service.lastInput.get(), "DualSense disconnected");

    // The drain that stop() lapsed never acts afterwards.
    queue.advance(1.0);
    EXPECT_FALSE(service.isMicrophoneInputSuppressed());
}

// --- Output ---------------------------------------------------------------------------

TEST_F(ControllerServiceTest, ConnectShowsIdlePlaysConnectedAndLogs) {
    const GamepadId id = startWithDualSense();
    ASSERT_FALSE(backend.lightWrites.empty());
    const auto& light = backend.lightWrites.back();
    EXPECT_EQ(light.id, id);
    EXPECT_FLOAT_EQ(light.blue, 0.82f);
    EXPECT_EQ(service.displayedState(), CodexTaskState::idle);
    EXPECT_FALSE(service.isPulsing());
    ASSERT_EQ(backend.rumbleCalls.size(), 1u);
    const RumbleSequence connected = rumblePulses(hapticPattern(HapticCue::connected));
    EXPECT_EQ(backend.rumbleCalls[0].pulses, std::vector<RumblePulse>(connected.view().begin(), connected.view().end()));
    EXPECT_TRUE(sink->contains(
        "DualSense Wireless Controller connected; family=dualSense light=true haptics=true motion=true battery=true"));
}

TEST_F(ControllerServiceTest, PulsingLightKeepsItsPhaseAndIdleStopsIt) {
    const GamepadId id = startWithDualSense();
    service.setDisplayedState(CodexTaskState::thinking);
    EXPECT_TRUE(service.isPulsing());
    queue.advance(0.09 * 3 + 1e-9);
    EXPECT_NEAR(service.pulsePhase(), 0.27, 1e-12);
    const float expected = static_cast<float>(1.0 * ((std::sin(4.4 * service.pulsePhase()) + 1) * 0.225 + 0.55));
    EXPECT_FLOAT_EQ(backend.lightWrites.back().blue, expected);

    // The same state again restarts the timer but not the phase.
    service.setDisplayedState(CodexTaskState::thinking);
    EXPECT_NEAR(service.pulsePhase(), 0.27, 1e-12);
    queue.advance(0.09 + 1e-9);
    EXPECT_NEAR(service.pulsePhase(), 0.36, 1e-12);

    service.setDisplayedState(CodexTaskState::idle);
    EXPECT_FALSE(service.isPulsing());
    EXPECT_FLOAT_EQ(backend.lightWrites.back().blue, 0.82f);
    const std::size_t writes = backend.lightWrites.size();
    queue.advance(1.0);
    EXPECT_EQ(backend.lightWrites.size(), writes);

    // Each pulsing state pulses in its own band.
    for (CodexTaskState state : {CodexTaskState::needsInput, CodexTaskState::listening, CodexTaskState::processingVoice}) {
        service.setDisplayedState(state);
        queue.advance(0.09 + 1e-9);
        const LightColor c = lightColor(state, service.pulsePhase());
        EXPECT_EQ(backend.lightWrites.back().id, id);
        EXPECT_FLOAT_EQ(backend.lightWrites.back().green, c.green) << caseName(state);
    }
}

TEST_F(ControllerServiceTest, WithoutAControllerTheLightStateIsKeptButNotWritten) {
    service.setDisplayedState(CodexTaskState::listening);
    EXPECT_EQ(service.displayedState(), CodexTaskState::listening);
    EXPECT_TRUE(service.isPulsing());
    queue.advance(0.5);
    EXPECT_GT(service.pulsePhase(), 0.0);
    service.setDisplayedState(CodexTaskState::disconnected);
    EXPECT_FALSE(service.isPulsing());
    EXPECT_TRUE(backend.lightWrites.empty());
}

TEST_F(ControllerServiceTest, HapticCuesAndTheirFailures) {
    service.playHaptic(HapticCue::success);  // before any controller: nothing at all
    EXPECT_EQ(service.lastInput.get(), "Waiting for controller");
    EXPECT_TRUE(backend.rumbleCalls.empty());

    backend.startHapticsError = "motors asleep";
    const GamepadId id = startWithDualSense();
    EXPECT_EQ(service.lastInput.get(), "Unable to start haptics");

    backend.playRumbleError = "device busy";
    service.playHaptic(HapticCue::failure);
    EXPECT_EQ(service.lastInput.get(), "Haptic error: device busy");

    backend.playRumbleError.reset();
    service.playHaptic(HapticCue::attention);
    EXPECT_EQ(backend.rumbleCalls.back().pulses.size(), 2u);
    backend.hapticsFailLater(id, "write failed");
    queue.runPending();
    EXPECT_EQ(service.lastInput.get(), "Haptic error: write failed");

    // A pad without motors gets no cues and no error.
    const GamepadId plain = plugIn(SimGamepadBackend::plainGamepad("Basic", "Gamepad"));
    const std::size_t calls = backend.rumbleCalls.size();
    service.playHaptic(HapticCue::success);
    EXPECT_EQ(backend.rumbleCalls.size(), calls);
    EXPECT_EQ(service.lastInput.get(), "Basic connected");
    (void)plain;
}

TEST_F(ControllerServiceTest, SafeHapticSelfTest) {
    int completed = 0;
    service.runSafeHapticSelfTest([&] { ++completed; });
    EXPECT_EQ(completed, 1);  // no controller: at once

    startWithDualSense();
    const std::size_t calls = backend.rumbleCalls.size();
    service.runSafeHapticSelfTest([&] { ++completed; });
    EXPECT_EQ(backend.rumbleCalls.size(), calls + 1);
    queue.advance(0.15);
    EXPECT_EQ(completed, 1);
    queue.advance(0.02);
    EXPECT_EQ(completed, 2);
}

TEST_F(ControllerServiceTest, AdaptiveTriggersOncePerConnectOnlyForADualSense) {
    service.start();
    const GamepadId id = plugIn(SimGamepadBackend::dualSense());
    ASSERT_EQ(backend.effectsPackets.size(), 1u);
    const DualSenseEffectsPacket expected = dualSenseTriggerEffectsPacket(triggerFeedbackEffect(0.48, 0.18),
                                                                          triggerWeaponEffect(0.62, 0.88, 0.62));
    EXPECT_EQ(backend.effectsPackets[0].id, id);
    EXPECT_EQ(backend.effectsPackets[0].bytes, std::vector<std::uint8_t>(expected.begin(), expected.end()));

    service.setDisplayedState(CodexTaskState::thinking);
    queue.advance(31);
    EXPECT_EQ(backend.effectsPackets.size(), 1u);

    // A DualSense by name only (the platform reaches just its basic gamepad) gets none.
    GamepadDescription basic = SimGamepadBackend::plainGamepad("PS5 Controller", "DualSense");
    plugIn(basic);
    EXPECT_EQ(service.controllerFamily.get(), ControllerFamily::dualSense);
    EXPECT_EQ(backend.effectsPackets.size(), 1u);

    backend.detach(id);
    const GamepadId second = plugIn(SimGamepadBackend::dualSense());
    EXPECT_EQ(backend.effectsPackets.size(), 2u);

    // A pad that refuses the packet is logged with the backend's reason.
    backend.refuseEffects = true;
    backend.detach(second);
    plugIn(SimGamepadBackend::dualSense());
    EXPECT_EQ(backend.effectsPackets.size(), 2u);
    EXPECT_TRUE(sink->contains("Adaptive triggers unavailable: The controller refused the effects"));
}

TEST_F(ControllerServiceTest, BatteryReadAtConnectAndPolledEveryThirtySeconds) {
    const GamepadId id = startWithDualSense({true, 0.6f, GamepadBatteryState::discharging});
    EXPECT_FLOAT_EQ(service.batteryLevel.get(), 0.6f);
    EXPECT_EQ(service.batteryState.get(), "On battery");
    EXPECT_TRUE(service.isBatteryPolling());

    struct Row {
        GamepadBattery battery;
        float level;
        const char* state;
    };
    const std::vector<Row> rows{
        {{true, 0.65f, GamepadBatteryState::charging}, 0.65f, "Charging"},
        {{true, 1.0f, GamepadBatteryState::full}, 1.0f, "Full"},
        {{true, 0.4f, GamepadBatteryState::unknown}, 0.4f, "Unknown"},  // unknown state keeps its level
        {{false, 0.0f, GamepadBatteryState::unknown}, 0.4f, "Unknown"},  // no battery: nothing changes
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        backend.setBattery(id, row.battery);
        queue.advance(29.9);
        queue.advance(0.2);
        EXPECT_FLOAT_EQ(service.batteryLevel.get(), row.level);
        EXPECT_EQ(service.batteryState.get(), row.state);
    }

    // A pad without a battery reads 0 and "Unknown" at connect.
    plugIn(SimGamepadBackend::plainGamepad("Basic", "Gamepad"));
    EXPECT_FLOAT_EQ(service.batteryLevel.get(), 0.0f);
    EXPECT_EQ(service.batteryState.get(), "Unknown");
}

}  // namespace
}  // namespace jh
