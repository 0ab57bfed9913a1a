/*
 * Finds the hidraw nodes that match one vendor and product, reads each opened one on its own
 * thread, and brings input reports and device events to a single listener through the main queue.
 * Reports go from a reader thread into the shared ring, and a wake-up makes drainReports empty it;
 * arrivals and removals go from the monitor thread through rescan and postEvent. The known devices
 * and the open ones share one mutex, and reader threads are joined only after it is released.
 * start has to run before open can find a device, and stop ends the monitor thread before it shuts
 * the readers down.
 */
#include "platform/linux/HidapiBackend.h"

#include <hidapi/hidapi.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#if HID_API_VERSION < HID_API_MAKE_VERSION(0, 13, 0)
#error "hidapi 0.13 or later is needed: the transport comes from its bus type"
#endif

namespace jh {

namespace {

// An error of 0 means the failed open left errno untouched; it is shown as EIO, since the text for
// 0 would read like a success.
std::string openFailure(const std::string& path, int error) {
    std::string text = "Could not open " + path + ": " + std::generic_category().message(error ? error : EIO);
    if (error == EACCES || error == EPERM)
        text += " (the udev rule 70-joyharbor-dualsense.rules gives the desktop user access)";
    return text;
}

}  // namespace

// Held by shared pointers, so both handles stay open until the last user lets go: sendOutputReport
// takes a copy out of the map, and a write under way during a close still has its handle. shutDown
// must have joined the thread before the last reference goes, as destroying a joinable std::thread
// ends the program.
struct HidapiBackend::OpenDevice {
    OpenDevice(HidDeviceId id, hid_device* reader, hid_device* writer) : id(id), reader(reader), writer(writer) {}
    // A writer may still hold the device after the backend shut it down.
    ~OpenDevice() {
        hid_close(reader);
        hid_close(writer);
    }

    // Runs on the device's own thread until `stopping` is set, the read fails or push returns
    // false. The report is copied into the slot together with the device id, so the one ring can
    // serve several devices.
    void read(ReportRing& ring, Wake& wake) {
        std::array<std::uint8_t, HidQueuedReport::kMaxSize> buffer{};
        while (!stopping) {
            // The timeout bounds how long closing waits for this thread.
            const int n = hid_read_timeout(reader, buffer.data(), buffer.size(), 50);
            if (n < 0) break;  // gone or failed; the monitor reports a removal
            // Zero is a timeout, not an empty report: go round and look at `stopping` again.
            if (n == 0) continue;
            const std::span<const std::uint8_t> report(buffer.data(), std::size_t(n));
            if (!ring.push([&](HidQueuedReport& slot) { slot.assign(id, report); }, [this] { return stopping.load(); }))
                break;
            wake.signal();
        }
    }

    const HidDeviceId id;
    // Two handles on one node: hidapi keeps its last error per handle without a lock, so
    // a handle shared by the reader and a writer would race on it.
    hid_device* const reader;  // the reader thread's only
    hid_device* const writer;  // under `writeMutex`
    std::mutex writeMutex;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

// --- HidapiBackend -----------------------------------------------------------------------

HidapiBackend::HidapiBackend(MainQueue& mainQueue, const Logger& logger)
    : mainQueue_(mainQueue), log_(logger), reportWake_(mainQueue, [this] { drainReports(); }) {}

// Stopping here, in the destructor's body, joins the threads while the ring, the mutexes and the
// wake-up they use still exist.
HidapiBackend::~HidapiBackend() { stop(); }

// The report id handed over is the first byte, which also stays in the view; an empty report gets
// id 0. For the bytes 31 02 03 the listener gets id 0x31 and all three bytes.
void HidapiBackend::drainReports() {
    reports_.drain([this](const HidQueuedReport& report) {
        // Read again for every report: the listener may stop the backend.
        if (listener_) listener_->hidInputReport(report.device, report.length ? report.bytes[0] : 0, report.view());
    });
}

// The order matters: `stopping` is set before the waiters are woken, so a reader waiting for a
// free slot finds it set and gives up. A reader inside hid_read_timeout sees it when its 50 ms are
// over. Call this without devicesMutex_, which would otherwise stay locked for the whole join.
void HidapiBackend::shutDown(OpenDevice& device) {
    device.stopping = true;
    reports_.wakeWaiters();
    if (device.thread.joinable()) device.thread.join();
}

std::optional<std::string> HidapiBackend::transportText(int busType) {
    switch (busType) {
        case HID_API_BUS_USB: return "USB";
        case HID_API_BUS_BLUETOOTH: return "Bluetooth";
        case HID_API_BUS_I2C: return "I2C";
        case HID_API_BUS_SPI: return "SPI";
        default: return std::nullopt;
    }
}

std::vector<HidDeviceInfo> HidapiBackend::start(std::uint16_t vendorID, std::uint16_t productID,
                                                HidListener& listener) {
    // While started, a further call returns the devices already known, under their existing ids,
    // and leaves the filter and the listener as they are.
    if (started_) {
        std::lock_guard lock(devicesMutex_);
        std::vector<HidDeviceInfo> present;
        for (const auto& known : known_) present.push_back(known.info);
        return present;
    }
    started_ = true;
    // Set before the monitor thread exists, because rescan reads both ids there without a lock.
    vendorID_ = vendorID;
    productID_ = productID;
    listener_ = &listener;
    {
        std::lock_guard lock(hidapiMutex_);
        if (hid_init() != 0) log_.error("hidapi could not be initialised");
    }

    // The monitor listens before the first enumeration, so a device arriving in between
    // is seen by one or the other (the comparison with what is known drops doubles).
    udev_ = udev_new();
    // The "udev" source announces a device after the udev daemon has applied its rules, so the
    // node's permissions are set by then.
    if (udev_) monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ && (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
                     udev_monitor_enable_receiving(monitor_) < 0)) {
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
    }
    // The monitor thread polls without a timeout, so this descriptor is the only way to end it. If
    // it cannot be made, the thread is not started.
    if (monitor_) stopEvent_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!monitor_ || stopEvent_ < 0) {
        log_.notice("HID hot-plug monitoring unavailable (no udev monitor); only devices present at start are used");
    }

    // The first devices are the return value, not events. Nothing is known yet, so nothing can be
    // removed and no list is passed.
    auto present = rescan(nullptr);
    if (monitor_ && stopEvent_ >= 0) monitorThread_ = std::thread([this] { monitorLoop(); });
    return present;
}

void HidapiBackend::stop() {
    if (!started_) return;
    // Without a listener, reports still in the ring are dropped when drained. Device events
    // already posted carry the old session number, so they lapse even if start() has set a new
    // listener by then.
    listener_ = nullptr;
    session_.fetch_add(1);
    // Joined before the descriptors are closed and the device lists emptied, as the loop polls the
    // former and its rescan changes the latter.
    if (monitorThread_.joinable()) {
        const std::uint64_t one = 1;
        if (::write(stopEvent_, &one, sizeof one) != sizeof one) log_.error("HID monitor could not be told to stop");
        monitorThread_.join();
    }
    if (stopEvent_ >= 0) ::close(stopEvent_);
    stopEvent_ = -1;
    if (monitor_) udev_monitor_unref(monitor_);
    monitor_ = nullptr;
    if (udev_) udev_unref(udev_);
    udev_ = nullptr;

    std::map<HidDeviceId, std::shared_ptr<OpenDevice>> closing;
    {
        std::lock_guard lock(devicesMutex_);
        closing.swap(open_);
        known_.clear();
    }
    for (auto& entry : closing) shutDown(*entry.second);  // outside the lock
    closing.clear();
    // Cleared after the joins: a reader still running could push a report of the old session
    // behind it.
    reports_.clear();
    started_ = false;
}

// The path is a device's identity: a known path missing from the enumeration is gone, and an
// unknown one gets the next id. With hidraw3 known as id 1 and hidraw3 and hidraw5 listed, hidraw5
// comes back as id 2. A device seen leaving and coming back to its old path gets a new id.
std::vector<HidDeviceInfo> HidapiBackend::rescan(std::vector<HidDeviceId>* removed) {
    struct Entry {
        std::string path;
        int busType;
    };
    std::vector<Entry> entries;
    {
        std::lock_guard lock(hidapiMutex_);
        hid_device_info* list = hid_enumerate(vendorID_, productID_);
        // Paths are copied because the list that owns them is freed before the comparison starts.
        for (const hid_device_info* d = list; d; d = d->next)
            if (d->path) entries.push_back(Entry{d->path, static_cast<int>(d->bus_type)});
        hid_free_enumeration(list);
    }

    std::vector<HidDeviceInfo> added;
    std::vector<std::shared_ptr<OpenDevice>> closing;
    {
        std::lock_guard lock(devicesMutex_);
        for (auto it = known_.begin(); it != known_.end();) {
            const bool present = std::any_of(entries.begin(), entries.end(),
                                             [&](const Entry& e) { return e.path == it->path; });
            if (present) {
                ++it;
                continue;
            }
            if (removed) removed->push_back(it->info.id);
            if (auto open = open_.find(it->info.id); open != open_.end()) {
                closing.push_back(std::move(open->second));
                open_.erase(open);
            }
            it = known_.erase(it);
        }
        for (const auto& entry : entries) {
            // known_ grows inside this loop, so a path that is listed twice is still added once.
            const bool known = std::any_of(known_.begin(), known_.end(),
                                           [&](const Known& k) { return k.path == entry.path; });
            if (known) continue;
            HidDeviceInfo info{nextId_++, vendorID_, productID_, transportText(entry.busType)};
            known_.push_back(Known{info, entry.path});
            added.push_back(std::move(info));
        }
    }
    for (auto& device : closing) shutDown(*device);  // outside the lock
    return added;
}

void HidapiBackend::monitorLoop() {
    pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {stopEvent_, POLLIN, 0}};
    while (true) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            log_.error("HID monitor stopped: %{public}s", std::generic_category().message(errno));
            return;
        }
        // The stop event is looked at first, so a stop wins over device changes that are also
        // waiting.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        bool changed = false;
        // Takes out all waiting events before the rescan, so a burst costs one enumeration.
        while (udev_device* device = udev_monitor_receive_device(monitor_)) {
            changed = true;
            udev_device_unref(device);
        }
        if (!changed) continue;
        // Any hidraw change: compare the matching devices with what is known.
        std::vector<HidDeviceId> removed;
        const auto added = rescan(&removed);
        for (HidDeviceId id : removed) postEvent(std::nullopt, id);
        for (const auto& info : added) postEvent(info, kNoHidDevice);
    }
}

// Carries either an arrival in `attached` or a removal in `removed`. The session number is taken
// when posting and compared when the task runs, which may be after a stop().
void HidapiBackend::postEvent(std::optional<HidDeviceInfo> attached, HidDeviceId removed) {
    const std::uint64_t session = session_.load();
    mainQueue_.post(lifetime_.guard([this, session, attached = std::move(attached), removed] {
        if (listener_ && session_.load() == session) {
            if (attached) listener_->hidDeviceAttached(*attached);
            else listener_->hidDeviceRemoved(removed);
        }
    }));
}

// An id that is already open succeeds at once. Opening the node and starting the reader happen
// without devicesMutex_, so the id is looked up again before the device enters the map: the
// monitor may have removed it in between.
Status HidapiBackend::open(HidDeviceId id) {
    std::string path;
    {
        std::lock_guard lock(devicesMutex_);
        if (open_.count(id)) return Status::success();
        for (const auto& known : known_)
            if (known.info.id == id) path = known.path;
    }
    if (path.empty()) return Status::failure("The device is no longer attached");

    hid_device* reader = nullptr;
    hid_device* writer = nullptr;
    int error = 0;
    {
        std::lock_guard lock(hidapiMutex_);
        // Failure shows only as a null handle, so errno is cleared before each open to keep an
        // older value from passing as the cause.
        errno = 0;
        reader = hid_open_path(path.c_str());
        error = errno;
        if (reader) {
            errno = 0;
            writer = hid_open_path(path.c_str());
            error = errno;
        }
        // Both handles or none. `error` was saved before this close, which may change errno.
        if (reader && !writer) hid_close(reader);
    }
    if (!reader || !writer) return Status::failure(openFailure(path, error));

    auto device = std::make_shared<OpenDevice>(id, reader, writer);
    // A raw pointer is enough, because every path that lets go of the device joins this thread
    // first.
    device->thread = std::thread([this, raw = device.get()] { raw->read(reports_, reportWake_); });
    bool kept = false;
    {
        std::lock_guard lock(devicesMutex_);
        const bool stillKnown =
            std::any_of(known_.begin(), known_.end(), [&](const Known& k) { return k.info.id == id; });
        if (stillKnown && !open_.count(id)) {
            open_[id] = device;
            kept = true;
        }
    }
    // Removed while it was opening: closed again.
    if (!kept) {
        shutDown(*device);
        return Status::failure("The device is no longer attached");
    }
    return Status::success();
}

void HidapiBackend::close(HidDeviceId id) {
    std::shared_ptr<OpenDevice> closing;
    {
        std::lock_guard lock(devicesMutex_);
        auto it = open_.find(id);
        if (it == open_.end()) return;
        closing = std::move(it->second);
        open_.erase(it);
    }
    shutDown(*closing);
}

// Returns kAccepted or an errno value: ENODEV when the device is not open, EINVAL for an empty
// report, EIO when a failure left no errno or fewer bytes went out than asked. The write holds
// only the device's own mutex, so a slow one delays neither other devices nor the monitor.
std::int32_t HidapiBackend::sendOutputReport(HidDeviceId id, std::span<const std::uint8_t> report) {
    std::shared_ptr<OpenDevice> device;
    {
        std::lock_guard lock(devicesMutex_);
        auto it = open_.find(id);
        if (it != open_.end()) device = it->second;
    }
    if (!device) return ENODEV;
    if (report.empty()) return EINVAL;
    std::lock_guard lock(device->writeMutex);
    errno = 0;
    const int written = hid_write(device->writer, report.data(), report.size());
    const int error = errno;
    if (written < 0) return error ? error : EIO;
    if (static_cast<std::size_t>(written) != report.size()) return EIO;
    return kAccepted;
}

}  // namespace jh
