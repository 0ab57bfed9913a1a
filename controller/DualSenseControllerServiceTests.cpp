/*
 * Drives a controller service against simulated gamepad and HID backends, with time and threads
 * under the test's control. A backend call merely queues news; the service acts on it when a test
 * runs the main queue through take(), runPending() or advance(), and the test then reads the
 * published values, the delivered events and the calls the backends recorded. So the order of
 * steps matters: expectations placed before the queue runs check that nothing has happened yet,
 * and counts taken beforehand separate new calls from those made at connect. The tests go from
 * lifecycle and identity over input to light, haptics, triggers and battery.
 */
#include "controller/DualSenseControllerService.h"

#include "controller/DualSenseControllerServiceTestFixture.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/MemoryLogSink.h"
#include "platform/sim/SimGamepadBackend.h"
#include "platform/sim/SimHidBackend.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimSerialQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jh {
namespace {

using E = GamepadElement;
using jh::testing::bluetoothStateReport;
using jh::testing::ControllerServiceTest;
using jh::testing::kHatCentred;
using jh::testing::press;
using jh::testing::release;

// --- Lifecycle and identity -----------------------------------------------------------

TEST_F(ControllerServiceTest, StartsOnceStopsAndStartsAgain) {
    // Attached before start(), so start() has to find the pad itself; the expectations below hold
    // without running the queue.
    const GamepadId id = backend.attach(SimGamepadBackend::dualSense("Pad"));
    service.start();
    // The second call must do nothing: both backends still count one start afterwards.
    service.start();
    EXPECT_EQ(backend.startCalls, 1);
    EXPECT_EQ(hid.startCalls, 1);
    EXPECT_TRUE(service.hidService().isStarted());
    EXPECT_TRUE(service.isConnected.get());
    EXPECT_EQ(service.controllerName.get(), "Pad");
    EXPECT_TRUE(backend.sensorsActive(id));

    // Stopping has to end both backends and also reset what the service publishes, although the
    // pad itself was never detached.
    service.stop();
    EXPECT_EQ(backend.stopCalls, 1);
    EXPECT_FALSE(backend.isStarted());
    EXPECT_FALSE(hid.isStarted());
    EXPECT_FALSE(service.isConnected.get());
    EXPECT_FALSE(backend.sensorsActive(id));  // manually activated sensors are switched off

    // The pad is still plugged in at the backend, so a restart must connect it again at once and
    // without a new announcement.
    service.start();
    EXPECT_EQ(backend.startCalls, 2);
    EXPECT_EQ(hid.startCalls, 2);
    EXPECT_TRUE(service.isConnected.get());
}

// Pads present at start are taken in attach order and later ones are left alone. That differs from
// a pad plugged in while running, which replaces the attached one.
TEST_F(ControllerServiceTest, ConnectsOnlyTheFirstExtendedGamepadAlreadyAttached) {
    GamepadDescription notExtended = SimGamepadBackend::plainGamepad("Joystick", "Gamepad");
    // The unusable pad is attached first, so simply taking the first entry of the list would fail
    // here.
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
        // Empty means the pad reports no name of its own, and the name then has to come from the
        // category.
        std::optional<std::string> vendorName;
        std::string category;
        bool dualSenseGamepad;
        std::string name;
        ControllerFamily family;
    };
    // Without a vendor name the category is shown, as with "DualShock 4", but the bare category
    // "Gamepad" becomes "Game controller". The family follows the DualSense flag before any text:
    // the third row has "Switch" in its name and still counts as a DualSense.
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
        // The status line is built from the resolved name, so the first row gives "Game controller
        // connected".
        EXPECT_EQ(service.lastInput.get(), row.name + " connected");
        // The disconnect is delivered before the next row plugs in, so each row starts with no pad
        // and cannot pass on values left by the one before.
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
    // This is the text shown before any pad has connected, so the unusable pad left no trace at
    // all.
    EXPECT_EQ(service.lastInput.get(), "Waiting for controller");
}

TEST_F(ControllerServiceTest, DisconnectRestoresTheDefaults) {
    const GamepadId id = startWithDualSense();
    // A pulsing state is chosen so that the disconnect has a running light timer to stop, besides
    // the battery poll.
    service.setDisplayedState(CodexTaskState::thinking);
    ASSERT_TRUE(service.isPulsing());
    // Taken after the connect and the state change have written the light, so the comparison at
    // the end sees just the writes that follow the disconnect.
    const std::size_t lightWrites = backend.lightWrites.size();

    backend.detach(id);
    queue.runPending();

    EXPECT_FALSE(service.isConnected.get());
    EXPECT_EQ(service.lastInput.get(), "DualSense disconnected");
    EXPECT_EQ(service.batteryLevel.get(), std::nullopt);
    EXPECT_EQ(service.batteryState.get(), "Disconnected");
    // The attached pad called itself "DualSense Wireless Controller", so this shows the name going
    // back to the default and not merely staying as it was.
    EXPECT_EQ(service.controllerName.get(), "DualSense");
    EXPECT_EQ(service.controllerFamily.get(), ControllerFamily::dualSense);
    EXPECT_FALSE(service.motionAvailable.get());
    EXPECT_EQ(service.displayedState(), CodexTaskState::disconnected);
    EXPECT_FALSE(service.isPulsing());
    EXPECT_FALSE(service.isBatteryPolling());
    // The whole list is compared, so haptics must be stopped exactly once, and for this pad.
    EXPECT_EQ(backend.hapticsStops, std::vector<GamepadId>{id});
    EXPECT_TRUE(sink->contains("DualSense disconnected"));

    // The light is not written once the pad is gone, and the timers are stopped.
    queue.advance(60);
    // Sixty seconds span more than 600 light steps of 0.09 s and two battery polls, which gives a
    // leftover timer ample time to fire.
    EXPECT_EQ(backend.lightWrites.size(), lightWrites);
}

TEST_F(ControllerServiceTest, AnotherPadsDisconnectIsIgnored) {
    service.start();
    const GamepadId first = plugIn(SimGamepadBackend::plainGamepad("First", "Gamepad"));
    const GamepadId second = plugIn(SimGamepadBackend::dualSense());
    // The first pad lost its place when the second was plugged in, so its removal is news about a
    // pad the service no longer uses.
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
    // Drops whatever the two connects delivered, so the list checked below holds nothing but the
    // input that follows.
    events.clear();

    EXPECT_FALSE(backend.sensorsActive(old));  // its motion stream is switched off
    backend.button(old, E::buttonA, true);
    backend.thumbstick(old, true, 0.5f, 0.5f);
    backend.motion(old, GamepadMotionReading{});
    backend.button(current, E::buttonB, true);
    // Three inputs from the old pad vanish and the one from the current pad arrives. The status
    // line must name that one too, so the old pad's Cross may not show up there either.
    EXPECT_EQ(take(), std::vector<ControllerEvent>{press(ControllerInput::circle)});
    EXPECT_EQ(service.lastInput.get(), "Circle");
}

TEST_F(ControllerServiceTest, ReplacingAPadForgetsItsTriggerEdges) {
    service.start();
    const GamepadId old = plugIn(SimGamepadBackend::dualSense("Old pad"));
    // Leaves L2 pressed on the old pad, which is never let go before the pad is replaced.
    backend.leftTrigger(old, 0.9f);
    queue.runPending();
    const GamepadId current = plugIn(SimGamepadBackend::dualSense("New pad"));
    events.clear();
    // 0.6 is above the press threshold of 0.55. Had the pressed state carried over from the old
    // pad, this would count as still held and give no event.
    backend.leftTrigger(current, 0.6f);
    EXPECT_EQ(take(), std::vector<ControllerEvent>{press(ControllerInput::l2)});
}

// --- Input ----------------------------------------------------------------------------

TEST_F(ControllerServiceTest, EventsArriveOnlyThroughTheMainQueue) {
    const GamepadId id = startWithDualSense();
    backend.button(id, E::buttonA, true);
    EXPECT_TRUE(events.empty());  // never from inside the backend's call
    // take() runs the queue and hands over the events gathered since the last call, which is why
    // later tests can call it once per step.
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
        // The marker text lets the test tell "left alone" from "written again with the same
        // words".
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
    // The marker is set after both backend calls and is still overwritten, because the text is
    // written when the queued input is handled, not when the backend reports it.
    service.lastInput.set("before");
    EXPECT_EQ(take(), (std::vector<ControllerEvent>{press(ControllerInput::touchpadClick),
                                                    release(ControllerInput::touchpadClick)}));
    EXPECT_EQ(service.lastInput.get(), "Touchpad click");
}

// The plain pad lacks the optional buttons and the touchpad, so input claimed for them must be
// dropped and not passed on as if the pad had them.
TEST_F(ControllerServiceTest, OptionalElementsAndTheTouchpadNeedThePadToHaveThem) {
    service.start();
    const GamepadId id = plugIn(SimGamepadBackend::plainGamepad("Basic", "Gamepad"));
    events.clear();
    backend.button(id, E::buttonOptions, true);
    backend.button(id, E::buttonHome, true);
    backend.button(id, E::leftThumbstickButton, true);
    backend.button(id, E::touchpadButton, true);
    backend.touch(id, true, 0.5f, 0.5f);
    // The flag picks the stick, and false is the right one, as the expected event shows. This is
    // the one input of the six that gets through.
    backend.thumbstick(id, false, -0.25f, 1.0f);
    EXPECT_EQ(take(), std::vector<ControllerEvent>{ControllerEvent::stick(ControllerStick::right, -0.25f, 1.0f)});
}

TEST_F(ControllerServiceTest, LeftTriggerHysteresis) {
    struct Step {
        float value;
        std::optional<bool> pressed;  // the L2 edge it produces
    };
    // L2 goes down at 0.55 or more and up at 0.20 or less, both bounds included. In between it
    // keeps its state: 0.40 on the way down from 0.90 gives no release, and the values just beside
    // the bounds, 0.5499 and 0.2001, give nothing. The last pair shows that a full release may
    // skip the middle range.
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
        // Taken after every step, so an edge is tied to the exact value that caused it.
        const auto got = take();
        if (step.pressed) {
            EXPECT_EQ(got, std::vector<ControllerEvent>{ControllerEvent::button(ControllerInput::l2, *step.pressed)});
            // A press names the trigger while a release leaves the text alone, the same rule the
            // plain buttons follow.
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
    // R2 has its own bounds, down at 0.70 and up at 0.30, both included. The second step reaches
    // the release bound with nothing pressed and must stay silent.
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
    // The last step was a release, so this text still comes from the press at 1.0.
    EXPECT_EQ(service.lastInput.get(), "R2");
}

TEST_F(ControllerServiceTest, TouchActivityAndLift) {
    const GamepadId id = startWithDualSense();
    // A touch within the bound is still delivered with its coordinates; just its active flag is
    // false.
    backend.touch(id, true, 0.001f, -0.001f);
    backend.touch(id, true, 0.002f, -0.002f);  // the bound itself is still inactive
    // The next two calls exceed 0.002 on one axis each, once upwards and once downwards, so either
    // axis is enough by itself and its sign does not matter.
    backend.touch(id, true, 0.0021f, 0.0f);
    backend.touch(id, true, 0.0f, -0.0021f);
    backend.touch(id, false, -0.4f, 0.7f);
    // Both coordinates at exactly zero are how a lift appears, and it is reported as an inactive
    // touch at that point.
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
    // The reading gives total acceleration without splitting off gravity, so the service has to do
    // the split.
    reading.acceleration = {0.1, 0.0, -0.98};
    reading.rotationRate = {0.0, 0.0, 3.5};
    backend.motion(id, reading);
    // Noted before the clock moves on: the sample must carry the time of the reading, so the 0.5 s
    // spent waiting in the queue may not show up in its timestamp.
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
    // There is no pad to switch, so the wish may not reach the backend yet.
    EXPECT_TRUE(backend.sensorSwitches.empty());
    service.start();
    const GamepadId id = plugIn(SimGamepadBackend::dualSense());
    // The stored wish is applied at connect: this pad has motion sensors, yet they stay off until
    // they are asked for below.
    EXPECT_FALSE(backend.sensorsActive(id));
    EXPECT_TRUE(sink->contains("Motion configured; separateGravity=false manualActivation=true sensorsActive=false"));
    service.setMotionSensorsRequested(true);
    EXPECT_TRUE(backend.sensorsActive(id));

    // Without motion there is nothing to switch and no motion to report.
    const GamepadId plain = plugIn(SimGamepadBackend::plainGamepad("Basic", "Gamepad"));
    // The plain pad has replaced the DualSense, so the availability seen with the earlier pad must
    // be withdrawn.
    EXPECT_FALSE(service.motionAvailable.get());
    events.clear();
    backend.motion(plain, GamepadMotionReading{});
    EXPECT_TRUE(take().empty());
}

// Backend bursts wait in a fixed ring drained by one wake-up; a backlog past the ring
// is kept too, in order.
TEST_F(ControllerServiceTest, BurstsHopInOrderThroughOneWakeUp) {
    const GamepadId id = startWithDualSense();
    // Work may already be waiting after the connect, so the test checks the increase and not the
    // total.
    const std::size_t pendingBefore = queue.pendingCount();
    // Nothing drains the queue during the loop, so 500 values no longer fit in the ring and have
    // to be kept elsewhere.
    const int count = static_cast<int>(DualSenseControllerService::kHopCapacity) + 500;
    for (int i = 0; i < count; ++i)
        backend.thumbstick(id, true, static_cast<float>(i) / static_cast<float>(count), 0.0f);
    // However many values are waiting, one queued task is enough, because it drains them all.
    EXPECT_EQ(queue.pendingCount(), pendingBefore + 1);
    const auto got = take();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto* stick = got[static_cast<std::size_t>(i)].as<ControllerEvent::Stick>();
        ASSERT_NE(stick, nullptr);
        // Both sides compute the same expression, so exact comparison is fine, and since x grows
        // with i a lost or swapped value fails at its own index.
        ASSERT_EQ(stick->x, static_cast<float>(i) / static_cast<float>(count)) << i;
    }
}

TEST_F(ControllerServiceTest, NothingQueuedBeforeStopActsAfterIt) {
    service.start();
    backend.attach(SimGamepadBackend::dualSense());  // announced, not yet handled
    // The announcement is waiting in the queue at this point. When it is handled afterwards, it
    // must not connect a pad to a stopped service.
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
    // The handler stops the service while the service is in the middle of delivering to it.
    service.onEvent = [&](const ControllerEvent&) {
        ++delivered;
        service.stop();
    };
    // Four down and up pairs make eight changes, all reported before the queue runs, so seven are
    // still waiting when the first one calls stop().
    for (int i = 0; i < 4; ++i) {
        hidInput(bluetoothStateReport(0, kHatCentred, 0, 0x04));  // microphone down
        hidInput(bluetoothStateReport(0));                         // and up
    }
    queue.runPending();
    EXPECT_EQ(delivered, 1);
}

// A wake-up still queued when the service goes away finds nothing to touch.
TEST_F(ControllerServiceTest, AQueuedWakeUpOutlivesTheService) {
    // This service gets backends of its own so the fixture's service does not see its pad, but it
    // shares the queue, which lives on after it.
    SimGamepadBackend otherBackend;
    SimHidBackend otherHid;
    auto doomed =
        std::make_unique<DualSenseControllerService>(otherBackend, otherHid, queue, output, encoder, clock, logger);
    int delivered = 0;
    doomed->onEvent = [&](const ControllerEvent&) { ++delivered; };
    doomed->start();
    const GamepadId id = otherBackend.attach(SimGamepadBackend::dualSense());
    // Handles the connect first, so the wake-up posted below is for the button alone.
    queue.runPending();
    otherBackend.button(id, E::buttonA, true);  // posts a wake-up
    doomed.reset();
    // Destroying the service stops its backend without an explicit stop().
    EXPECT_FALSE(otherBackend.isStarted());
    // Runs the wake-up whose service is gone; it has to notice that by itself before touching any
    // member.
    queue.runPending();
    EXPECT_EQ(delivered, 0);
}

// --- Output ---------------------------------------------------------------------------

TEST_F(ControllerServiceTest, ConnectShowsIdlePlaysConnectedAndLogs) {
    const GamepadId id = startWithDualSense();
    ASSERT_FALSE(backend.lightWrites.empty());
    // The last write is what the pad shows, however many writes the connect needed.
    const auto& light = backend.lightWrites.back();
    EXPECT_EQ(light.id, id);
    EXPECT_FLOAT_EQ(light.blue, 0.82f);
    EXPECT_EQ(service.displayedState(), CodexTaskState::idle);
    EXPECT_FALSE(service.isPulsing());
    // A single call proves that connecting plays one cue, and the pulses below prove that it is
    // the connected cue.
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
    // Three steps of 0.09 s give a phase of 0.27. The extra nanosecond moves the clock just past
    // the third deadline, so rounding cannot leave that step undone.
    queue.advance(0.09 * 3 + 1e-9);
    EXPECT_NEAR(service.pulsePhase(), 0.27, 1e-12);
    // At phase 0.27 the sine of 1.188 is about 0.928, so blue is 1.928 * 0.225 + 0.55, about
    // 0.984. The formula keeps it between 0.55 and 1.0.
    const float expected = static_cast<float>(1.0 * ((std::sin(4.4 * service.pulsePhase()) + 1) * 0.225 + 0.55));
    EXPECT_FLOAT_EQ(backend.lightWrites.back().blue, expected);

    // The same state again restarts the timer but not the phase.
    service.setDisplayedState(CodexTaskState::thinking);
    EXPECT_NEAR(service.pulsePhase(), 0.27, 1e-12);
    queue.advance(0.09 + 1e-9);
    // Had the phase restarted with the timer, one step would have given 0.09.
    EXPECT_NEAR(service.pulsePhase(), 0.36, 1e-12);

    service.setDisplayedState(CodexTaskState::idle);
    EXPECT_FALSE(service.isPulsing());
    EXPECT_FLOAT_EQ(backend.lightWrites.back().blue, 0.82f);
    // Counted after the steady idle colour was written, so a second with no further write shows
    // the pulse has really ended.
    const std::size_t writes = backend.lightWrites.size();
    queue.advance(1.0);
    EXPECT_EQ(backend.lightWrites.size(), writes);

    // Each pulsing state pulses in its own band.
    for (CodexTaskState state : {CodexTaskState::needsInput, CodexTaskState::listening, CodexTaskState::processingVoice}) {
        service.setDisplayedState(state);
        queue.advance(0.09 + 1e-9);
        // The expected colour is computed at the phase the service has reached, because the phase
        // runs on from state to state and its value is not fixed here.
        const LightColor c = lightColor(state, service.pulsePhase());
        EXPECT_EQ(backend.lightWrites.back().id, id);
        EXPECT_FLOAT_EQ(backend.lightWrites.back().green, c.green) << caseName(state);
    }
}

TEST_F(ControllerServiceTest, WithoutAControllerTheLightStateIsKeptButNotWritten) {
    service.setDisplayedState(CodexTaskState::listening);
    EXPECT_EQ(service.displayedState(), CodexTaskState::listening);
    // Whether the light pulses depends on the state alone, so the timer runs even with no pad
    // attached and the service not started.
    EXPECT_TRUE(service.isPulsing());
    queue.advance(0.5);
    // Five steps of 0.09 s fit into the half second, so the phase moves although nobody sees the
    // light.
    EXPECT_GT(service.pulsePhase(), 0.0);
    service.setDisplayedState(CodexTaskState::disconnected);
    EXPECT_FALSE(service.isPulsing());
    EXPECT_TRUE(backend.lightWrites.empty());
}

TEST_F(ControllerServiceTest, HapticCuesAndTheirFailures) {
    service.playHaptic(HapticCue::success);  // before any controller: nothing at all
    EXPECT_EQ(service.lastInput.get(), "Waiting for controller");
    EXPECT_TRUE(backend.rumbleCalls.empty());

    // Set before the connect, since that is when the service starts the pad's haptics.
    backend.startHapticsError = "motors asleep";
    const GamepadId id = startWithDualSense();
    // The failure takes the place of the usual "connected" text.
    EXPECT_EQ(service.lastInput.get(), "Unable to start haptics");

    backend.playRumbleError = "device busy";
    service.playHaptic(HapticCue::failure);
    EXPECT_EQ(service.lastInput.get(), "Haptic error: device busy");

    backend.playRumbleError.reset();
    service.playHaptic(HapticCue::attention);
    // Neither the refused start nor the refused rumble blocks later cues: this one reaches the
    // backend with its two pulses.
    EXPECT_EQ(backend.rumbleCalls.back().pulses.size(), 2u);
    // This error comes after the play call has already succeeded, and it travels through the queue
    // like other backend news.
    backend.hapticsFailLater(id, "write failed");
    queue.runPending();
    EXPECT_EQ(service.lastInput.get(), "Haptic error: write failed");

    // A pad without motors gets no cues and no error.
    const GamepadId plain = plugIn(SimGamepadBackend::plainGamepad("Basic", "Gamepad"));
    // Counted after the plain pad is attached, so the comparison covers the cue alone.
    const std::size_t calls = backend.rumbleCalls.size();
    service.playHaptic(HapticCue::success);
    EXPECT_EQ(backend.rumbleCalls.size(), calls);
    EXPECT_EQ(service.lastInput.get(), "Basic connected");
    (void)plain;
}

TEST_F(ControllerServiceTest, SafeHapticSelfTest) {
    // Each finished run adds one entry, so the size shows when a run completes and the last entry
    // shows how it went.
    std::vector<Status> completed;
    const auto record = [&](const Status& played) { completed.push_back(played); };
    service.runSafeHapticSelfTest(record);
    ASSERT_EQ(completed.size(), 1u);  // no controller: at once
    EXPECT_FALSE(completed[0]);

    const GamepadId dualSense = startWithDualSense();
    EXPECT_TRUE(service.hasRumble());
    // Connecting already played a cue, so the self-test is measured from here.
    const std::size_t calls = backend.rumbleCalls.size();
    service.runSafeHapticSelfTest(record);
    EXPECT_EQ(backend.rumbleCalls.size(), calls + 1);
    queue.advance(0.15);
    // At 0.15 s the run is still waiting and at 0.17 s it has reported, so completion comes with a
    // delay after the haptic was started.
    EXPECT_EQ(completed.size(), 1u);
    queue.advance(0.02);
    ASSERT_EQ(completed.size(), 2u);
    EXPECT_EQ(completed[1], Status::success());

    // Whether the haptic played: a refused rumble says why, a pad without motors has none.
    backend.playRumbleError = "device busy";
    service.runSafeHapticSelfTest(record);
    // With a pad attached, a refused rumble is reported after the same wait and not at once.
    queue.advance(0.17);
    ASSERT_EQ(completed.size(), 3u);
    EXPECT_EQ(completed[2], Status::failure("device busy"));
    backend.playRumbleError.reset();

    backend.detach(dualSense);
    plugIn(SimGamepadBackend::plainGamepad("Basic", "Gamepad"));
    // The earlier DualSense had motors, so this must be answered for the pad attached now.
    EXPECT_FALSE(service.hasRumble());
    service.runSafeHapticSelfTest(record);
    queue.advance(0.17);
    ASSERT_EQ(completed.size(), 4u);
    EXPECT_FALSE(completed[3]);
}

TEST_F(ControllerServiceTest, AdaptiveTriggersOncePerConnectOnlyForADualSense) {
    service.start();
    const GamepadId id = plugIn(SimGamepadBackend::dualSense());
    ASSERT_EQ(backend.effectsPackets.size(), 1u);
    // The packet must match byte for byte: the feedback effect comes first, then the weapon
    // effect.
    const DualSenseEffectsPacket expected = dualSenseTriggerEffectsPacket(triggerFeedbackEffect(0.48, 0.18),
                                                                          triggerWeaponEffect(0.62, 0.88, 0.62));
    EXPECT_EQ(backend.effectsPackets[0].id, id);
    EXPECT_EQ(backend.effectsPackets[0].bytes, std::vector<std::uint8_t>(expected.begin(), expected.end()));

    service.setDisplayedState(CodexTaskState::thinking);
    // Neither a new light state nor 31 seconds of light steps and battery polling may send the
    // packet again.
    queue.advance(31);
    EXPECT_EQ(backend.effectsPackets.size(), 1u);

    // A DualSense by name only (the platform reaches just its basic gamepad) gets none.
    GamepadDescription basic = SimGamepadBackend::plainGamepad("PS5 Controller", "DualSense");
    plugIn(basic);
    EXPECT_EQ(service.controllerFamily.get(), ControllerFamily::dualSense);
    EXPECT_EQ(backend.effectsPackets.size(), 1u);

    backend.detach(id);
    const GamepadId second = plugIn(SimGamepadBackend::dualSense());
    // A new connection gets its own packet, so the count goes from one to two.
    EXPECT_EQ(backend.effectsPackets.size(), 2u);

    // A pad that refuses the packet is logged with the backend's reason.
    backend.refuseEffects = true;
    backend.detach(second);
    plugIn(SimGamepadBackend::dualSense());
    // A refused packet is not recorded by the simulated backend, so the count stays where it was.
    EXPECT_EQ(backend.effectsPackets.size(), 2u);
    EXPECT_TRUE(sink->contains("Adaptive triggers unavailable: The controller refused the effects"));
}

TEST_F(ControllerServiceTest, BatteryReadAtConnectAndPolledEveryThirtySeconds) {
    const GamepadId id = startWithDualSense({true, 0.6f, GamepadBatteryState::discharging});
    EXPECT_EQ(service.batteryLevel.get(), std::optional(0.6f));
    EXPECT_EQ(service.batteryState.get(), "On battery");
    EXPECT_TRUE(service.isBatteryPolling());

    struct Row {
        const char* name;
        GamepadBattery battery;
        std::optional<float> level;
        const char* state;
    };
    // The rows run in order and build on each other: the row without a battery expects the 0.4 and
    // "Unknown" left by the row before. The last row shows that a real level of 0 is kept apart
    // from no level.
    const std::vector<Row> rows{
        {"charging", {true, 0.65f, GamepadBatteryState::charging}, 0.65f, "Charging"},
        {"full", {true, 1.0f, GamepadBatteryState::full}, 1.0f, "Full"},
        {"unknown state keeps its level", {true, 0.4f, GamepadBatteryState::unknown}, 0.4f, "Unknown"},
        {"no battery: nothing changes", {false, 0.0f, GamepadBatteryState::unknown}, 0.4f, "Unknown"},
        // A wired pad that reports no level, or one no number, has none: not 0.
        {"wired without a level", {true, std::nullopt, GamepadBatteryState::charging}, std::nullopt, "Charging"},
        {"a level that is no number", {true, std::nanf(""), GamepadBatteryState::discharging}, std::nullopt,
         "On battery"},
        {"a level again", {true, 0.0f, GamepadBatteryState::discharging}, 0.0f, "On battery"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        backend.setBattery(id, row.battery);
        // Each row moves the clock by 30.1 s, which holds exactly one poll: after seven rows the
        // drift is just 0.7 s.
        queue.advance(29.9);
        queue.advance(0.2);
        EXPECT_EQ(service.batteryLevel.get(), row.level);
        EXPECT_EQ(service.batteryState.get(), row.state);
    }

    // A pad without a battery reads no level and "Unknown" at connect.
    plugIn(SimGamepadBackend::plainGamepad("Basic", "Gamepad"));
    // The last poll left a level of 0. A new pad must clear it, whereas the same "no battery"
    // answer from a poll changed nothing.
    EXPECT_EQ(service.batteryLevel.get(), std::nullopt);
    EXPECT_EQ(service.batteryState.get(), "Unknown");
}

}  // namespace
}  // namespace jh
