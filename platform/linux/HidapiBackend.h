#pragma once
// Raw HID through hidapi's hidraw flavour (the libusb one detaches the kernel driver
// and cannot see Bluetooth devices), with a libudev monitor for arrival and removal.
//
// hidapi has no callbacks: each open device is read on a thread of its own, and
// every report goes to the main queue through preallocated slots, so the input path
// allocates nothing. A burst of reports costs one wake-up of the main queue. When the
// main thread falls so far behind that every slot is taken, the reader waits (the
// kernel keeps the next reports meanwhile) rather than dropping a button change.
//
// Access: the desktop user needs read-write access to the device's /dev/hidraw node,
// which resources/udev/70-joyharbor-dualsense.rules gives for the DualSense. Without
// the udev daemon there is no hot-plug: the devices present at start are all we see.

#include "platform/HidBackend.h"
#include "platform/Logger.h"
#include "platform/MainQueue.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct udev;
struct udev_monitor;

namespace jh {

// Input reports on their way from reader threads (any number) to the main thread (the
// only consumer), in slots allocated once.
class HidReportRing {
public:
    static constexpr std::size_t kReportSize = 1024;  // longer reports are cut

    explicit HidReportRing(std::size_t capacity);

    enum class Push { queued, queuedNeedsWake, cancelled };
    // Reader thread. Waits for a free slot until one comes or `cancelled()` holds (checked
    // again after each `wakeWaiters`). `queuedNeedsWake`: the caller must make the main
    // thread call `drain`.
    template <typename Cancelled>
    Push push(HidDeviceId device, std::span<const std::uint8_t> report, Cancelled&& cancelled);

    // Main thread: hands each queued report to `handle(device, bytes)` in order, including
    // those pushed meanwhile, then returns how many there were. The bytes are valid
    // during the call only.
    template <typename Handler>
    std::size_t drain(Handler&& handle);

    // Forgets what is queued.
    void clear();
    // Lets waiting readers look at their cancel condition again.
    void wakeWaiters();
    std::size_t size() const;

private:
    struct Slot {
        HidDeviceId device = kNoHidDevice;
        std::size_t length = 0;
        std::array<std::uint8_t, kReportSize> bytes{};
    };

    mutable std::mutex mutex_;
    std::condition_variable space_;
    std::vector<Slot> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::uint64_t clears_ = 0;
    bool wakePending_ = false;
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
    struct Shared;
    struct OpenDevice;
    struct Known {
        HidDeviceInfo info;
        std::string path;
    };

    // Enumerates and compares with what is known; new devices are returned, and the
    // ids of those gone are put in `removed`.
    std::vector<HidDeviceInfo> rescan(std::vector<HidDeviceId>* removed);
    void monitorLoop();
    void postEvent(std::optional<HidDeviceInfo> attached, HidDeviceId removed);

    MainQueue& mainQueue_;
    Logger log_;
    Shared* shared_;  // reference-counted by hand: see the .cpp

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

// --- HidReportRing templates -------------------------------------------------------------

template <typename Cancelled>
HidReportRing::Push HidReportRing::push(HidDeviceId device, std::span<const std::uint8_t> report,
                                        Cancelled&& cancelled) {
    std::unique_lock lock(mutex_);
    space_.wait(lock, [&] { return count_ < slots_.size() || cancelled(); });
    if (count_ == slots_.size()) return Push::cancelled;
    Slot& slot = slots_[(head_ + count_) % slots_.size()];
    slot.device = device;
    slot.length = std::min(report.size(), kReportSize);
    std::copy_n(report.begin(), slot.length, slot.bytes.begin());
    ++count_;
    if (wakePending_) return Push::queued;
    wakePending_ = true;
    return Push::queuedNeedsWake;
}

template <typename Handler>
std::size_t HidReportRing::drain(Handler&& handle) {
    std::size_t handled = 0;
    while (true) {
        std::size_t index;
        std::uint64_t clears;
        {
            std::lock_guard lock(mutex_);
            if (count_ == 0) {
                wakePending_ = false;
                return handled;
            }
            index = head_;
            clears = clears_;
        }
        // Readers never write a queued slot, so the head is ours until it is released.
        const Slot& slot = slots_[index];
        handle(slot.device, std::span<const std::uint8_t>(slot.bytes.data(), slot.length));
        {
            std::lock_guard lock(mutex_);
            if (clears_ == clears) {  // unless `clear` ran from the handler
                head_ = (head_ + 1) % slots_.size();
                --count_;
            }
        }
        space_.notify_one();
        ++handled;
    }
}

}  // namespace jh
