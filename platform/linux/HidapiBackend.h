#pragma once
// Raw HID through hidapi's hidraw flavour (the libusb one detaches the kernel driver
// and cannot see Bluetooth devices), with a libudev monitor for arrival and removal.
//
// hidapi has no callbacks: each open device is read on a thread of its own, and
// every report goes to the main queue through the preallocated slots of a hand-off
// ring, so the input path allocates nothing. A burst of reports costs one wake-up of
// the main queue. When the main thread falls so far behind that every slot is taken,
// the reader waits (the kernel keeps the next reports meanwhile) rather than dropping
// a button change.
//
// Access: the desktop user needs read-write access to the device's /dev/hidraw node,
// which resources/udev/70-joyharbor-dualsense.rules gives for the DualSense. Without
// the udev daemon there is no hot-plug: the devices present at start are all we see.

#include "platform/HidBackend.h"
#include "platform/Logger.h"
#include "platform/MainQueue.h"
#include "platform/Wake.h"
#include "support/Generation.h"
#include "support/HandOffRing.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

struct udev;
struct udev_monitor;

namespace jh {

// One input report on its way from a reader thread to the main thread; longer reports
// are cut.
struct HidQueuedReport {
    static constexpr std::size_t kMaxSize = 1024;

    void assign(HidDeviceId from, std::span<const std::uint8_t> report) {
        device = from;
        length = std::min(report.size(), kMaxSize);
        std::copy_n(report.begin(), length, bytes.begin());
    }
    std::span<const std::uint8_t> view() const { return {bytes.data(), length}; }

    HidDeviceId device = kNoHidDevice;
    std::size_t length = 0;
    std::array<std::uint8_t, kMaxSize> bytes;
};

class HidapiBackend final : public HidBackend {
public:
    static constexpr std::size_t kQueuedReports = 128;

    // `mainQueue` must outlive the backend.
    HidapiBackend(MainQueue& mainQueue, const Logger& logger);
    ~HidapiBackend() override;

    HidapiBackend(const HidapiBackend&) = delete;
    HidapiBackend& operator=(const HidapiBackend&) = delete;

    std::vector<HidDeviceInfo> start(std::uint16_t vendorID, std::uint16_t productID, HidListener& listener) override;
    void stop() override;
    Status open(HidDeviceId id) override;
    void close(HidDeviceId id) override;
    std::int32_t sendOutputReport(HidDeviceId id, std::span<const std::uint8_t> report) override;

    // The transport text of a hidapi bus type; nothing when hidapi does not know the bus.
    static std::optional<std::string> transportText(int busType);

private:
    struct OpenDevice;
    using ReportRing = HandOffRing<HidQueuedReport, WhenFull::wait>;
    struct Known {
        HidDeviceInfo info;
        std::string path;
    };

    // Enumerates and compares with what is known; new devices are returned, and the
    // ids of those gone are put in `removed`.
    std::vector<HidDeviceInfo> rescan(std::vector<HidDeviceId>* removed);
    void monitorLoop();
    void postEvent(std::optional<HidDeviceInfo> attached, HidDeviceId removed);
    void drainReports();
    // Ends a device's reader thread, while the ring it pushes into exists.
    void shutDown(OpenDevice& device);

    MainQueue& mainQueue_;
    Logger log_;
    ReportRing reports_{kQueuedReports};
    Wake reportWake_;                      // drains `reports_`
    HidListener* listener_ = nullptr;      // main thread only
    std::atomic<std::uint64_t> session_{0};  // bumped by stop(): older device events lapse
    Lifetime lifetime_;                    // for device events (they allocate anyway)

    std::uint16_t vendorID_ = 0;
    std::uint16_t productID_ = 0;
    bool started_ = false;

    std::mutex hidapiMutex_;   // hidapi's enumeration and open keep global state
    std::mutex devicesMutex_;  // guards the two maps below
    std::vector<Known> known_;
    std::map<HidDeviceId, std::shared_ptr<OpenDevice>> open_;
    std::atomic<HidDeviceId> nextId_{1};

    ::udev* udev_ = nullptr;
    ::udev_monitor* monitor_ = nullptr;
    int stopEvent_ = -1;  // eventfd that ends the monitor thread
    std::thread monitorThread_;
};

}  // namespace jh
