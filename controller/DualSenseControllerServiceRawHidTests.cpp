// The controller service's raw HID link and the Bluetooth microphone's input gate: which
// path delivers the controls, the drain, transport changes, speaker tones and stop.

#include "controller/DualSenseControllerService.h"

#include "controller/DualSenseControllerServiceTestFixture.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/MemoryLogSink.h"
#include "platform/sim/SimGamepadBackend.h"
#include "platform/sim/SimHidBackend.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimSerialQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace jh {
namespace {

using E = GamepadElement;
using jh::testing::bluetoothMicrophoneReport;
using jh::testing::bluetoothStateReport;
using jh::testing::Bytes;
using jh::testing::ControllerServiceTest;
using jh::testing::kHatCentred;
using jh::testing::press;
using jh::testing::release;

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

}  // namespace
}  // namespace jh
