#pragma once
// Raw HID access to one kind of device (vendor and product id): discovery with
// arrivals and removals, the transport each device is attached over, input
// reports and output reports. Devices are opened without exclusive access, so
// the game-controller backend keeps reading the same device.
//
// Threads: every listener call comes on the main thread (the backend hops there
// itself); `sendOutputReport` may be called from any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/Status.h"

namespace jh {

// One attachment of one HID device. Never reused within a run, so a report or a
// removal that arrives late for a departed device cannot be taken for its successor.
using HidDeviceId = std::uint64_t;
inline constexpr HidDeviceId kNoHidDevice = 0;

struct HidDeviceInfo {
    HidDeviceId id = kNoHidDevice;
    std::uint16_t vendorID = 0;
    std::uint16_t productID = 0;
    // The platform's name of the bus the device is attached over ("USB", "Bluetooth",
    // ...); nothing when the platform does not say.
    std::optional<std::string> transport;
    bool operator==(const HidDeviceInfo&) const = default;
};

class HidListener {
public:
    virtual ~HidListener() = default;
    // A matching device arrived after `start()`.
    virtual void hidDeviceAttached(const HidDeviceInfo& device) = 0;
    virtual void hidDeviceRemoved(HidDeviceId id) = 0;
    // One input report of an opened device. `report` starts with the report ID when the
    // device numbers its reports (the ID is passed separately as well) and is valid only
    // during the call.
    virtual void hidInputReport(HidDeviceId id, std::uint8_t reportID, std::span<const std::uint8_t> report) = 0;
};

class HidBackend {
public:
    // Status of an output report that was accepted.
    static constexpr std::int32_t kAccepted = 0;

    virtual ~HidBackend() = default;

    // Begins watching for devices with this vendor and product id and returns those
    // already attached, in the platform's order; they are not announced again. From then
    // until `stop()` returns, `listener` hears of arrivals, removals and input. Starting a
    // started backend returns what is attached and keeps the first listener.
    virtual std::vector<HidDeviceInfo> start(std::uint16_t vendorID, std::uint16_t productID,
                                             HidListener& listener) = 0;
    // Closes every device and ends the watch; after it returns the listener is never
    // called again.
    virtual void stop() = 0;

    // Opens a device without exclusive access and begins delivering its input reports.
    // Opening an open device succeeds without effect.
    virtual Status open(HidDeviceId id) = 0;
    // Stops a device's input reports and releases it; unknown or closed ids are ignored.
    virtual void close(HidDeviceId id) = 0;

    // Sends one output report; byte 0 of `report` is the report ID. Returns `kAccepted`,
    // or the platform's non-zero failure status (also for an unknown or unopened device).
    virtual std::int32_t sendOutputReport(HidDeviceId id, std::span<const std::uint8_t> report) = 0;
};

}  // namespace jh
