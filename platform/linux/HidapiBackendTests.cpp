#include "platform/linux/HidapiBackend.h"

#include <gtest/gtest.h>
#include <hidapi/hidapi.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace jh {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(HidapiTransportText, NamesEachBusHidapiKnows) {
    EXPECT_EQ(HidapiBackend::transportText(HID_API_BUS_USB), "USB");
    EXPECT_EQ(HidapiBackend::transportText(HID_API_BUS_BLUETOOTH), "Bluetooth");
    EXPECT_EQ(HidapiBackend::transportText(HID_API_BUS_I2C), "I2C");
    EXPECT_EQ(HidapiBackend::transportText(HID_API_BUS_SPI), "SPI");
    EXPECT_EQ(HidapiBackend::transportText(HID_API_BUS_UNKNOWN), std::nullopt);
    EXPECT_EQ(HidapiBackend::transportText(99), std::nullopt);
}

// The ring's slot keeps a report whole up to its size; a longer report is cut, not spilled.
TEST(HidQueuedReport, KeepsAReportWholeUpToItsSizeAndCutsLongerOnes) {
    HidQueuedReport slot;
    const Bytes shortReport = {0x31, 2, 3};
    slot.assign(7, shortReport);
    EXPECT_EQ(slot.device, 7u);
    EXPECT_EQ(Bytes(slot.view().begin(), slot.view().end()), shortReport);
    const Bytes big(HidQueuedReport::kMaxSize + 10, 0xAB);
    slot.assign(1, big);
    EXPECT_EQ(slot.view().size(), HidQueuedReport::kMaxSize);
}

// A main queue that only collects what the backend posts from its threads.
class CollectingQueue : public MainQueue {
public:
    void post(Task task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    TimerHandle after(double, Task task) override {
        post(std::move(task));
        return {};
    }
    TimerHandle every(double, Task) override { return {}; }
    bool isMainThread() const override { return true; }
    void runAll() {
        std::vector<Task> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks) task();
    }

private:
    std::mutex mutex_;
    std::vector<Task> tasks_;
};

struct NullListener : HidListener {
    void hidDeviceAttached(const HidDeviceInfo&) override {}
    void hidDeviceRemoved(HidDeviceId) override {}
    void hidInputReport(HidDeviceId, std::uint8_t, std::span<const std::uint8_t>) override {}
};

// On a machine without the device (any build machine): the watch starts and stops
// cleanly, and what is not there is refused with a status.
TEST(HidapiBackend, StartsAndStopsWithoutTheDeviceAndRefusesUnknownIds) {
    CollectingQueue queue;
    NullListener listener;
    {
        HidapiBackend backend(queue, Logger(nullptr, "test", "hid"));
        const auto present = backend.start(0xFFFF, 0xFFFE, listener);  // no such device
        EXPECT_TRUE(present.empty());
        EXPECT_FALSE(backend.open(12345).ok);
        EXPECT_EQ(backend.sendOutputReport(12345, Bytes{0x31, 0}), ENODEV);
        backend.close(12345);
        backend.stop();
        EXPECT_TRUE(backend.start(0xFFFF, 0xFFFE, listener).empty());
    }  // destroyed while started
    queue.runAll();
}

}  // namespace
}  // namespace jh
