#pragma once
// A scripted raw HID backend. Tests attach and remove devices and feed input
// reports; everything is delivered synchronously on the caller's thread, which
// stands in for the main thread. Every output report is recorded with the status
// it got, and failures can be injected per report ID or per open.

#include "platform/HidBackend.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace jh {

class SimHidBackend : public HidBackend {
public:
    // What an unknown or unopened device answers to an output report (ENODEV).
    static constexpr std::int32_t kNotOpenStatus = 19;

    // --- Script -----------------------------------------------------------------

    // Attaches a device (fresh id). Before `start()` it is among those already attached
    // (when it matches the watched ids); afterwards a matching one is announced.
    HidDeviceId attach(std::uint16_t vendorID, std::uint16_t productID, std::optional<std::string> transport);
    // Removes a device: it closes, and a matching one is announced when started.
    void remove(HidDeviceId id);

    // An input report as the device would send it, delivered only while started and the
    // device is open; the report ID is taken from byte 0.
    void input(HidDeviceId id, std::span<const std::uint8_t> report);
    // The same with a report ID given apart from the bytes, for buffers without it.
    void input(HidDeviceId id, std::uint8_t reportID, std::span<const std::uint8_t> report);

    // The next `times` output reports with this ID (any ID when nothing) get `status`.
    void failOutput(std::optional<std::uint8_t> reportID, std::int32_t status, int times = 1);
    // Every later open of this device fails with `reason`.
    void failOpen(HidDeviceId id, std::string reason);

    // --- Records ----------------------------------------------------------------

    struct SentReport {
        HidDeviceId id;
        std::vector<std::uint8_t> bytes;
        std::int32_t status;
        std::uint8_t reportID() const { return bytes.empty() ? 0 : bytes[0]; }
    };

    // Thread-safe copies: output reports may come from a real serial queue.
    std::vector<SentReport> sentReports() const;
    std::size_t sentCount() const;
    void clearSentReports();

    bool isStarted() const { return listener_ != nullptr; }
    bool isOpen(HidDeviceId id) const;
    int startCalls = 0;
    int stopCalls = 0;
    int openCalls = 0;

    // --- HidBackend -------------------------------------------------------------

    std::vector<HidDeviceInfo> start(std::uint16_t vendorID, std::uint16_t productID, HidListener& listener) override;
    void stop() override;
    Status open(HidDeviceId id) override;
    void close(HidDeviceId id) override;
    std::int32_t sendOutputReport(HidDeviceId id, std::span<const std::uint8_t> report) override;

private:
    struct Device {
        HidDeviceInfo info;
        bool open = false;
        std::optional<std::string> openFailure;
    };
    struct FailureRule {
        std::optional<std::uint8_t> reportID;
        std::int32_t status;
        int remaining;
    };

    bool matches(const HidDeviceInfo& info) const;
    Device* find(HidDeviceId id);
    const Device* find(HidDeviceId id) const;

    HidListener* listener_ = nullptr;
    std::uint16_t vendorID_ = 0;
    std::uint16_t productID_ = 0;
    HidDeviceId nextId_ = 1;

    mutable std::mutex mutex_;  // guards everything below
    std::vector<Device> devices_;
    std::vector<FailureRule> failures_;
    std::vector<SentReport> sent_;
};

}  // namespace jh
