#pragma once
// The controller service on the simulated backends, for its tests: a pad backend, a raw
// HID link, three deterministic queues on one manual clock and a recording log, with
// helpers that plug pads in, feed raw reports and run the queues.

#include "controller/DualSenseControllerService.h"
#include "controller/DualSenseHIDTestFixture.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/MemoryLogSink.h"
#include "platform/sim/SimGamepadBackend.h"
#include "platform/sim/SimHidBackend.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimSerialQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace jh::testing {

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

inline ControllerEvent press(ControllerInput input) { return ControllerEvent::button(input, true); }
inline ControllerEvent release(ControllerInput input) { return ControllerEvent::button(input, false); }

}  // namespace jh::testing
