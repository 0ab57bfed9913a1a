#include "platform/linux/HidapiBackend.h"

#include <gtest/gtest.h>
#include <hidapi/hidapi.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <future>
#include <new>
#include <thread>
#include <vector>

// Counts every allocation of this test binary, to show the report path makes none.
namespace {
std::atomic<long> allocations{0};
}
// Kept out of line, so the compiler does not pair the inlined malloc and free itself.
__attribute__((noinline)) void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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

TEST(HidReportRing, DeliversInOrderAndAsksForOneWakeUpPerBurst) {
    HidReportRing ring(8);
    const auto never = [] { return false; };
    const Bytes a = {0x31, 1}, b = {0x31, 2, 3};
    EXPECT_EQ(ring.push(7, a, never), HidReportRing::Push::queuedNeedsWake);
    EXPECT_EQ(ring.push(7, b, never), HidReportRing::Push::queued);
    std::vector<std::pair<HidDeviceId, Bytes>> seen;
    EXPECT_EQ(ring.drain([&](HidDeviceId id, std::span<const std::uint8_t> r) { seen.emplace_back(id, Bytes(r.begin(), r.end())); }), 2u);
    EXPECT_EQ(seen, (std::vector<std::pair<HidDeviceId, Bytes>>{{7, a}, {7, b}}));
    // Drained dry, the next report asks for a wake-up again.
    EXPECT_EQ(ring.push(7, a, never), HidReportRing::Push::queuedNeedsWake);

    // A report longer than a slot is cut, not spilled.
    ring.clear();
    const Bytes big(HidReportRing::kReportSize + 10, 0xAB);
    ring.push(1, big, never);
    std::size_t length = 0;
    ring.drain([&](HidDeviceId, std::span<const std::uint8_t> r) { length = r.size(); });
    EXPECT_EQ(length, HidReportRing::kReportSize);
}

TEST(HidReportRing, AFullRingHoldsTheReaderBackUntilDrainedOrCancelled) {
    HidReportRing ring(2);
    const auto never = [] { return false; };
    const Bytes r = {0x31};
    ring.push(1, r, never);
    ring.push(1, r, never);
    auto blocked = std::async(std::launch::async, [&] { return ring.push(1, Bytes{0x31, 9}, never); });
    EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    std::size_t drained = 0;
    while (drained < 3) drained += ring.drain([](HidDeviceId, std::span<const std::uint8_t>) {});
    EXPECT_NE(blocked.get(), HidReportRing::Push::cancelled);  // nothing was lost

    std::atomic<bool> stopping{false};
    ring.push(1, r, never);
    ring.push(1, r, never);
    auto cancelled = std::async(std::launch::async, [&] { return ring.push(1, r, [&] { return stopping.load(); }); });
    stopping = true;
    ring.wakeWaiters();
    EXPECT_EQ(cancelled.get(), HidReportRing::Push::cancelled);
    EXPECT_EQ(ring.size(), 2u);
}

TEST(HidReportRing, PushAndDrainAllocateNothing) {
    HidReportRing ring(64);
    const auto never = [] { return false; };
    const Bytes report(78, 0x31);
    std::size_t total = 0;
    const long before = allocations.load();
    for (int round = 0; round < 100; ++round) {
        for (int i = 0; i < 10; ++i) ring.push(1, report, never);
        total += ring.drain([](HidDeviceId, std::span<const std::uint8_t>) {});
    }
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_EQ(total, 1000u);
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
