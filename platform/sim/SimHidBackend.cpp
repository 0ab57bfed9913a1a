/*
 * Plays both ends of a HID connection in memory: script calls attach, remove and feed devices, and
 * the listener given to start() hears about those whose vendor and product IDs match the watched
 * pair. Input passes only to a listener from a device that has been opened, so the order is start,
 * open, then input. Output reports run through the list of failure rules and are logged with their
 * status. One mutex guards the devices, rules and log, which are all that sendOutputReport
 * touches, so it can run on another thread.
 */
#include "platform/sim/SimHidBackend.h"

#include <algorithm>

namespace jh {

HidDeviceId SimHidBackend::attach(std::uint16_t vendorID, std::uint16_t productID,
                                  std::optional<std::string> transport) {
    HidDeviceInfo info{nextId_++, vendorID, productID, std::move(transport)};
    {
        std::lock_guard lock(mutex_);
        // The list gets a copy, so the local info stays usable for the announcement once the lock
        // is gone.
        devices_.push_back(Device{info, false, std::nullopt});
    }
    // Never call the listener with the lock held: it may send a report at once.
    if (listener_ && matches(info)) listener_->hidDeviceAttached(info);
    return info.id;
}

void SimHidBackend::remove(HidDeviceId id) {
    bool announce = false;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(devices_.begin(), devices_.end(), [id](const Device& d) { return d.info.id == id; });
        if (it == devices_.end()) return;
        // Decided before the erase, because the iterator and its info are invalid afterwards.
        announce = matches(it->info);
        devices_.erase(it);
    }
    // By now the device has left the list and the lock is free, so a listener that calls back in
    // finds the ID unknown.
    if (listener_ && announce) listener_->hidDeviceRemoved(id);
}

void SimHidBackend::input(HidDeviceId id, std::span<const std::uint8_t> report) {
    // The ID byte is also left in the report: bytes 05 10 20 arrive as ID 5 with all three bytes.
    // An empty report counts as ID 0.
    input(id, report.empty() ? 0 : report[0], report);
}

void SimHidBackend::input(HidDeviceId id, std::uint8_t reportID, std::span<const std::uint8_t> report) {
    {
        std::lock_guard lock(mutex_);
        const Device* device = find(id);
        if (!device || !device->open) return;
    }
    if (listener_) listener_->hidInputReport(id, reportID, report);
}

void SimHidBackend::failOutput(std::optional<std::uint8_t> reportID, std::int32_t status, int times) {
    std::lock_guard lock(mutex_);
    // Rules are tried in the order they were added. A negative count is never reduced, so that
    // rule stays in force.
    failures_.push_back(FailureRule{reportID, status, times});
}

void SimHidBackend::failOpen(HidDeviceId id, std::string reason) {
    std::lock_guard lock(mutex_);
    // Read only by open(), so a device that is already open stays open. An unknown ID is ignored.
    if (Device* device = find(id)) device->openFailure = std::move(reason);
}

std::vector<SimHidBackend::SentReport> SimHidBackend::sentReports() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

std::size_t SimHidBackend::sentCount() const {
    std::lock_guard lock(mutex_);
    return sent_.size();
}

void SimHidBackend::clearSentReports() {
    std::lock_guard lock(mutex_);
    sent_.clear();
}

bool SimHidBackend::isOpen(HidDeviceId id) const {
    std::lock_guard lock(mutex_);
    const Device* device = find(id);
    return device && device->open;
}

std::vector<HidDeviceInfo> SimHidBackend::start(std::uint16_t vendorID, std::uint16_t productID,
                                                HidListener& listener) {
    ++startCalls;
    // The first start fixes the listener and the watched pair until stop(); another start in
    // between only returns the devices matching that first pair.
    if (!listener_) {
        listener_ = &listener;
        vendorID_ = vendorID;
        productID_ = productID;
    }
    std::vector<HidDeviceInfo> present;
    std::lock_guard lock(mutex_);
    for (const auto& device : devices_)
        if (matches(device.info)) present.push_back(device.info);
    return present;
}

void SimHidBackend::stop() {
    ++stopCalls;
    listener_ = nullptr;
    std::lock_guard lock(mutex_);
    // Devices stay attached but closed, so after a new start each must be opened again before
    // input flows.
    for (auto& device : devices_) device.open = false;
}

Status SimHidBackend::open(HidDeviceId id) {
    ++openCalls;
    std::lock_guard lock(mutex_);
    Device* device = find(id);
    if (!device) return Status::failure("No such device");
    if (device->openFailure) return Status::failure(*device->openFailure);
    device->open = true;
    return Status::success();
}

void SimHidBackend::close(HidDeviceId id) {
    std::lock_guard lock(mutex_);
    if (Device* device = find(id)) device->open = false;
}

std::int32_t SimHidBackend::sendOutputReport(HidDeviceId id, std::span<const std::uint8_t> report) {
    std::lock_guard lock(mutex_);
    std::int32_t status = kAccepted;
    const Device* device = find(id);
    if (!device || !device->open) {
        status = kNotOpenStatus;
    } else {
        const std::uint8_t reportID = report.empty() ? 0 : report[0];
        for (auto& rule : failures_) {
            // Skips rules that are used up or meant for another ID. With failOutput(2, 5, 2), the
            // first two reports with ID 2 get status 5, the third is accepted, and reports with
            // other IDs use up nothing.
            if (rule.remaining == 0 || (rule.reportID && *rule.reportID != reportID)) continue;
            status = rule.status;
            if (rule.remaining > 0) --rule.remaining;
            break;
        }
    }
    // Refused reports are logged too, even those for an unknown or closed device.
    sent_.push_back(SentReport{id, std::vector<std::uint8_t>(report.begin(), report.end()), status});
    return status;
}

bool SimHidBackend::matches(const HidDeviceInfo& info) const {
    return info.vendorID == vendorID_ && info.productID == productID_;
}

// Callers must hold the mutex, and may use the pointer only until they release it or the list
// changes.
SimHidBackend::Device* SimHidBackend::find(HidDeviceId id) {
    auto it = std::find_if(devices_.begin(), devices_.end(), [id](const Device& d) { return d.info.id == id; });
    return it == devices_.end() ? nullptr : &*it;
}

const SimHidBackend::Device* SimHidBackend::find(HidDeviceId id) const {
    auto it = std::find_if(devices_.begin(), devices_.end(), [id](const Device& d) { return d.info.id == id; });
    return it == devices_.end() ? nullptr : &*it;
}

}  // namespace jh
