#pragma once
// The DualSense HID link on the simulated backend, for the tests of the HID service
// and of the microphone gate: three deterministic queues on one manual clock, a
// recording log, and builders of the controller's input reports.

#include "controller/DualSenseHIDService.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/MemoryLogSink.h"
#include "platform/sim/SimHidBackend.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimSerialQueue.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace jh::testing {

using Bytes = std::vector<std::uint8_t>;
using Protocol = DualSenseBluetoothAudioProtocol;

inline constexpr std::uint8_t kHatCentred = 0x08;

// A full Bluetooth state report 0x31 (ID at byte 0, tag at byte 1).
inline Bytes bluetoothStateReport(std::uint8_t leftTrigger, std::uint8_t buttons0 = kHatCentred,
                                  std::uint8_t buttons1 = 0, std::uint8_t buttons2 = 0) {
    Bytes report(78, 0);
    report[0] = 0x31;
    report[1] = 0x01;
    report[6] = leftTrigger;
    report[9] = buttons0;
    report[10] = buttons1;
    report[11] = buttons2;
    return report;
}

// A full Bluetooth microphone report 0x31 whose 71-byte payload counts up from `first`.
inline Bytes bluetoothMicrophoneReport(std::uint8_t first = 1) {
    Bytes report(78, 0);
    report[0] = 0x31;
    report[1] = 0x02;
    for (std::size_t i = 0; i < 71; ++i) report[3 + i] = static_cast<std::uint8_t>(first + i);
    return report;
}

// A USB input report 0x01 of 64 bytes with the ID in front.
inline Bytes usbInputReport(std::uint8_t buttons0 = kHatCentred, std::uint8_t buttons1 = 0, std::uint8_t buttons2 = 0) {
    Bytes report(64, 0);
    report[0] = 0x01;
    report[8] = buttons0;
    report[9] = buttons1;
    report[10] = buttons2;
    return report;
}

template <std::size_t N>
Bytes bytesOf(const std::array<std::uint8_t, N>& report) {
    return Bytes(report.begin(), report.end());
}

struct DualSenseHIDFixture {
    ManualClock clock;
    SimMainQueue main{clock};
    SimSerialQueue output{clock};
    SimSerialQueue encoder{clock};
    std::shared_ptr<MemoryLogSink> sink = std::make_shared<MemoryLogSink>();
    Logger logger{sink, std::string(kLogSubsystem), "controller"};
    SimHidBackend backend;
    std::unique_ptr<DualSenseHIDService> hid =
        std::make_unique<DualSenseHIDService>(backend, main, output, encoder, logger);

    HidDeviceId attach(const char* transport) {
        return backend.attach(DualSenseHIDService::kVendorID, DualSenseHIDService::kProductID, std::string(transport));
    }
    // A DualSense over Bluetooth, attached at start; what the attach sent is forgotten.
    HidDeviceId startBluetooth() {
        const HidDeviceId id = attach("Bluetooth");
        hid->start();
        backend.clearSentReports();
        return id;
    }

    void input(HidDeviceId id, const Bytes& report) { backend.input(id, report); }

    // Runs what is due on every queue, until nothing is left to run now.
    void settle() {
        while (encoder.runPending() + output.runPending() + main.runPending() > 0) {
        }
    }
    // One 10 ms speaker tick later.
    void tick() {
        output.advance(DualSenseHIDService::speakerFrameInterval);
        settle();
    }

    std::vector<SimHidBackend::SentReport> sent() const { return backend.sentReports(); }
    std::vector<std::uint8_t> sentIDs() const {
        std::vector<std::uint8_t> ids;
        for (const auto& report : backend.sentReports()) ids.push_back(report.reportID());
        return ids;
    }
    std::size_t sentWithID(std::uint8_t reportID) const {
        std::size_t n = 0;
        for (const auto& report : backend.sentReports()) n += report.reportID() == reportID;
        return n;
    }
};

}  // namespace jh::testing
