/*
 * Keeps the notes of held and changed input in one fixed-size struct that lives either inside the
 * object or in a shared mapping of a locked file; `layout_` points at the one in use, so the
 * note-taking methods need not tell them apart. `open` checks, reads or replaces the file and
 * parks its locked descriptor in `lockedFd_`; `renew` later overwrites it from `own_`, maps it and
 * moves the descriptor to `fd_`. A failure on that way leaves the object working on `own_`. Notes
 * go through atomic references so that `snapshot` can run beside them, and `seal` shuts out new
 * posts before such a read.
 */
#include "platform/linux/x11/HeldInputRecord.h"

#include "support/Unicode.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace jh::x11 {
namespace {

// X keycodes start at 8; buttons are 1..7 (4..7 are wheel clicks, never held, but a
// record of them is harmless).
constexpr unsigned kFirstKeycode = 8;
// A post under way ends in a round trip; one that takes longer is stuck with its
// server, and the let-go goes ahead without it.
constexpr auto kPostingWait = std::chrono::milliseconds(200);

// Each byte must be 0 or 1, and those below `from` must be 0: with `from` 8, a 1 at index 3 fails
// although it is a proper flag, and a 7 at index 66 fails although its index is in range.
template <std::size_t N>
bool flagsValid(const std::array<std::uint8_t, N>& flags, std::size_t from) {
    for (std::size_t i = 0; i < N; ++i)
        if (flags[i] > 1 || (i < from && flags[i] != 0)) return false;
    return true;
}

std::string errorText(int cause) { return std::strerror(cause); }

}  // namespace

// The dot is looked for after the last colon, so dots in a host name stay: "a.b:0.1" gives
// "a.b:0". A name without a colon comes back whole.
std::string recordDisplayName(const std::string& display) {
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos) return display;
    const std::size_t dot = display.find('.', colon);
    return dot == std::string::npos ? display : display.substr(0, dot);
}

// ":5" and ":5.1" both give "joyharbor-held-_5". A '/' becomes '_' too, so a display name cannot
// lead out of the folder. Different displays can fold to one name; the display stored in the
// record tells them apart.
std::string HeldInputRecord::fileName(const std::string& display) {
    std::string name = "joyharbor-held-";
    for (const char c : recordDisplayName(display))
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') ? c : '_';
    return name;
}

// `size` is the file's size, and `record` may be filled only in part, so both size checks come
// before the fields behind the magic are used. A file of 2 bytes is no record; one of 100 bytes
// with the right magic is a truncated one.
std::string refusalOf(const HeldInputLayout& record, std::size_t size, const std::string& display) {
    if (size < sizeof record.magic || record.magic != HeldInputLayout::kMagic) return "it is not a held-input record";
    if (size != sizeof(HeldInputLayout)) return "it is truncated or of the wrong size (" + std::to_string(size) + " bytes)";
    if (record.version != HeldInputLayout::kVersion) return "it is of version " + std::to_string(record.version);
    if (record.size != sizeof(HeldInputLayout)) return "its size field is wrong";
    // The name must end inside its 64 bytes with nothing but zeros after it, which also bounds the
    // string built from it below.
    const auto end = std::find(record.display.begin(), record.display.end(), '\0');
    if (end == record.display.end() || std::any_of(end, record.display.end(), [](char c) { return c != '\0'; }))
        return "its display name is not a name";
    if (std::string(record.display.begin(), end) != recordDisplayName(display))
        return "it is for the display " + quotedExcerpt(std::string(record.display.begin(), end));
    if (!flagsValid(record.keys, kFirstKeycode) || !flagsValid(record.repeatOff, kFirstKeycode))
        return "it lists keycodes out of range";
    if (!flagsValid(record.buttons, 1)) return "it lists mouse buttons out of range";
    for (const HeldSpare& spare : record.spares) {
        if (spare.unused != std::array<std::uint8_t, 3>{}) return "a spare keycode's entry is damaged";
        // Keysym 0 marks a free entry whatever its keycode: `spareRestored` leaves the old keycode
        // in place.
        if (spare.keysym == 0) continue;
        // Keysyms are 29-bit.
        if (spare.keycode < kFirstKeycode || spare.keysym >= 0x20000000u) return "a spare keycode's entry is out of range";
    }
    return {};
}

HeldInputRecord::HeldInputRecord() { initialise(); }

// At most one of the two descriptors is set. `lockedFd_` is still set when `renew` never ran;
// closing it leaves the file's bytes as they were found, for the next start.
HeldInputRecord::~HeldInputRecord() {
    if (layout_ != &own_) ::munmap(layout_, sizeof(HeldInputLayout));
    if (fd_ >= 0) ::close(fd_);  // the lock goes with it
    if (lockedFd_ >= 0) ::close(lockedFd_);
}

// Runs in the constructor with an empty `display_`, and again from `open` once the name is known.
// Both times `layout_` is still `own_`.
void HeldInputRecord::initialise() {
    HeldInputLayout fresh{};
    fresh.magic = HeldInputLayout::kMagic;
    fresh.version = HeldInputLayout::kVersion;
    fresh.size = sizeof(HeldInputLayout);
    // One byte is kept back, so a NUL follows even a name that had to be cut.
    const std::string name = recordDisplayName(display_).substr(0, fresh.display.size() - 1);
    std::copy(name.begin(), name.end(), fresh.display.begin());
    std::memcpy(static_cast<void*>(layout_), &fresh, sizeof fresh);
}

// The file is filled from `own_`, so notes made since `open` go with it. `layout_` moves only
// after every step has succeeded, so a failure has nothing in the object to undo. Without a locked
// file only the mark in memory is set.
void HeldInputRecord::renew(const ServerMark& server) {
    own_.server = server;
    if (lockedFd_ < 0) return;
    // Taken out of the member at once: from here either `inMemory` closes it or `fd_` takes it
    // over, and the destructor cannot close it a second time.
    const int fd = std::exchange(lockedFd_, -1);
    auto inMemory = [&](const char* what, int cause) {
        // `lockedFd_` is set only by `open`, after `logger_`, so the optional has a value here.
        logger_->warning("Cannot %{public}s %{public}s: %{public}s; held keys are kept in memory only", what, path_,
                         errorText(cause));
        // Nothing half-written is left for the next start to read.
        [[maybe_unused]] const int emptied = ::ftruncate(fd, 0);
        ::close(fd);
    };
    // The file gets its blocks before it is mapped: a store through a mapping of a
    // page the file system cannot give faults (SIGBUS) instead of failing.
    if (::ftruncate(fd, 0) != 0) return inMemory("empty", errno);
    const auto* bytes = reinterpret_cast<const char*>(&own_);
    // A write may take fewer bytes than asked: if 600 of the 680 went out, the next round writes
    // 80 at offset 600.
    for (std::size_t done = 0; done < sizeof own_;) {
        const ssize_t wrote = ::pwrite(fd, bytes + done, sizeof own_ - done, static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno, so it is reported as a lack of space.
        if (wrote <= 0) return inMemory("write", wrote < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(wrote);
    }
    // posix_fallocate returns its error and does not set errno.
    if (const int cause = ::posix_fallocate(fd, 0, sizeof own_); cause != 0) return inMemory("give room to", cause);
    // Shared, so that each store lands in the file's own pages and outlives the process, even one
    // killed outright.
    void* mapped = ::mmap(nullptr, sizeof(HeldInputLayout), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) return inMemory("map", errno);
    layout_ = static_cast<HeldInputLayout*>(mapped);
    // The mapping would survive without the descriptor, but closing it would drop the lock, and a
    // later start would take this live record for a dead one's.
    fd_ = fd;
}

// Each early return hands back a working record that keeps its notes in `own_`, never null; only
// the last path sets `lockedFd_`.
std::unique_ptr<HeldInputRecord> HeldInputRecord::open(const std::string& folder, const std::string& display,
                                                       const Logger& logger) {
    auto record = std::make_unique<HeldInputRecord>();
    record->display_ = recordDisplayName(display);
    record->initialise();
    record->logger_ = logger;
    const std::string path = folder + "/" + fileName(display);
    record->path_ = path;
    // `initialise` has cut such a name, so a file written with it would be refused at the next
    // start as another display's.
    if (record->display_.size() >= HeldInputLayout{}.display.size()) {
        logger.warning("The display name %{public}s is too long for a held-input record; held keys are kept in memory "
                       "only",
                       quotedExcerpt(display));
        return record;
    }

    auto create = [&]() -> int {
        // O_EXCL fails on a name that exists, a dangling link included, so a descriptor from here
        // is of a file this call made.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            logger.warning("Cannot create %{public}s: %{public}s; held keys are kept in memory only", path,
                           errorText(errno));
            return -1;
        }
        ::fchmod(fd, 0600);  // whatever the umask left
        return fd;
    };
    // Refused: not read, never written through, and replaced by a fresh file of ours
    // when the name can be had (a link goes, not what it points to).
    auto replace = [&](const std::string& reason) -> int {
        logger.error("Ignoring the held-input record %{public}s: %{public}s; nothing in it is let go", path, reason);
        if (::unlink(path.c_str()) != 0) {
            logger.warning("Cannot replace %{public}s: %{public}s; held keys are kept in memory only", path,
                           errorText(errno));
            return -1;
        }
        return create();
    };

    bool fresh = false;
    // O_NOFOLLOW turns a link into ELOOP, O_NONBLOCK keeps the open from waiting on a pipe or
    // device, and O_NOCTTY keeps a terminal from becoming the controlling one. What was opened is
    // judged afterwards.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && errno == ENOENT) {
        fd = create();
        if (fd < 0) return record;
        fresh = true;
    } else if (fd < 0) {
        fd = replace(errno == ELOOP ? "it is a symbolic link" : "it cannot be opened (" + errorText(errno) + ")");
        if (fd < 0) return record;
        fresh = true;
    }

    struct stat info {};
    // Asked of the descriptor, not the path, so the answer is about the file that was opened even
    // if the name has changed since. Mode 0604 fails here, 0600 passes.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid() || info.st_nlink != 1 ||
        (info.st_mode & 0077) != 0) {
        const std::string reason = !S_ISREG(info.st_mode)           ? "it is not a regular file"
                                   : info.st_uid != ::getuid()      ? "it belongs to another user"
                                   : info.st_nlink != 1             ? "it has another link"
                                                                    : "others may read or write it";
        ::close(fd);
        if (fresh) return record;
        // A live instance's file is never this: it made it 0600, and alone. Locked or
        // not, it is not ours to read or write.
        fd = replace(reason);
        if (fd < 0) return record;
        // `info` still describes the refused file; `fresh` keeps its size from being taken for the
        // new one's below.
        fresh = true;
    }
    // A process's own lock (not flock's, which a child forked at the wrong moment
    // shares): it goes with the process, however it ends, and only with it.
    struct flock lock {};
    // Start and length stay 0, which covers the whole file however it grows. Closing any other
    // descriptor of this file in this process would drop the lock as well.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // F_SETLK does not wait. A lock held elsewhere may be reported as EAGAIN or as EACCES.
    if (::fcntl(fd, F_SETLK, &lock) != 0) {
        const int cause = errno;
        ::close(fd);
        if (cause == EAGAIN || cause == EACCES)
            logger.notice("A JoyHarbor that is running holds %{public}s; what it holds is its own. This run keeps its "
                          "held keys in memory only",
                          path);
        else
            logger.warning("Cannot lock %{public}s: %{public}s; held keys are kept in memory only", path,
                           errorText(cause));
        return record;
    }

    // An empty file, which is what a failed `renew` leaves, counts as no record and not as a bad
    // one.
    if (!fresh && info.st_size > 0) {
        HeldInputLayout found{};
        // Read, not mapped: a file cut short under a mapping would fault.
        const ssize_t got = ::pread(fd, &found, sizeof found, 0);
        // The file's size is judged, not the count read: a file of 684 bytes also fills `found`
        // completely.
        const std::string refusal = got < 0 ? "it cannot be read (" + errorText(errno) + ")"
                                            : refusalOf(found, static_cast<std::size_t>(info.st_size), display);
        // Refused contents do not cost the run its file: the lock is kept, and `renew` overwrites
        // what is there.
        if (!refusal.empty()) {
            logger.error("Ignoring the held-input record %{public}s: %{public}s; nothing in it is let go", path, refusal);
        } else {
            // A run that ended holding nothing leaves a sound record without notes, and that is no
            // leftover.
            const bool any = std::any_of(found.keys.begin(), found.keys.end(), [](auto f) { return f != 0; }) ||
                             std::any_of(found.repeatOff.begin(), found.repeatOff.end(), [](auto f) { return f != 0; }) ||
                             std::any_of(found.buttons.begin(), found.buttons.end(), [](auto f) { return f != 0; }) ||
                             std::any_of(found.spares.begin(), found.spares.end(), [](auto s) { return s.keysym != 0; });
            if (any) record->leftover_ = found;
        }
    }
    // Left as it is until what it lists has been let go of.
    record->lockedFd_ = fd;
    return record;
}

// An entry counts only while its keysym is not 0, so the keysym is cleared first and stored last.
// The release store pairs with the acquire in `snapshot`: whoever sees the new keysym sees its
// keycode too. Values out of range are dropped whole, since the cast would turn keycode 256 into
// 0.
void HeldInputRecord::spareMapped(std::size_t slot, unsigned keycode, unsigned long keysym) {
    if (slot >= layout_->spares.size() || keycode > 255 || keysym >= 0x20000000u) return;
    HeldSpare& spare = layout_->spares[slot];
    std::atomic_ref<std::uint32_t>(spare.keysym).store(0, std::memory_order_relaxed);
    std::atomic_ref<std::uint8_t>(spare.keycode).store(static_cast<std::uint8_t>(keycode), std::memory_order_relaxed);
    std::atomic_ref<std::uint32_t>(spare.keysym).store(static_cast<std::uint32_t>(keysym), std::memory_order_release);
}

void HeldInputRecord::spareRestored(std::size_t slot) {
    if (slot >= layout_->spares.size()) return;
    std::atomic_ref<std::uint32_t> keysym(layout_->spares[slot].keysym);
    if (keysym.load(std::memory_order_relaxed) != 0) keysym.store(0, std::memory_order_relaxed);
}

// The header fields are copied plainly, and `layout_` itself is no atomic, so this must not run at
// the same time as `renew`; the notes may change meanwhile.
HeldInputLayout HeldInputRecord::snapshot() const {
    HeldInputLayout copy{};
    copy.magic = layout_->magic;
    copy.version = layout_->version;
    copy.size = layout_->size;
    copy.display = layout_->display;
    copy.server = layout_->server;
    auto read = [](auto& from, auto& to) {
        for (std::size_t i = 0; i < from.size(); ++i)
            to[i] = std::atomic_ref<std::uint8_t>(from[i]).load(std::memory_order_relaxed);
    };
    read(layout_->keys, copy.keys);
    read(layout_->repeatOff, copy.repeatOff);
    read(layout_->buttons, copy.buttons);
    for (std::size_t i = 0; i < copy.spares.size(); ++i) {
        HeldSpare& spare = layout_->spares[i];
        // The keysym is read before the keycode. The other way round, a new keysym could be paired
        // with the keycode of the entry's earlier use.
        copy.spares[i].keysym = std::atomic_ref<std::uint32_t>(spare.keysym).load(std::memory_order_acquire);
        copy.spares[i].keycode = std::atomic_ref<std::uint8_t>(spare.keycode).load(std::memory_order_relaxed);
    }
    return copy;
}

// Each call stores only where the value differs, so only entries that were noted are written.
void HeldInputRecord::clear() {
    for (unsigned i = 0; i < 256; ++i) {
        keyUp(i);
        repeatRestored(i);
    }
    for (unsigned i = 0; i < layout_->buttons.size(); ++i) buttonUp(i);
    for (std::size_t i = 0; i < layout_->spares.size(); ++i) spareRestored(i);
}

// `sealed_` is set before `posting_` is read, and `beginPosting` does the two in the opposite
// order. With sequentially consistent atomics at least one side sees the other, so a post is
// either refused or waited for, up to 200 ms. Nothing takes the seal off again.
void HeldInputRecord::seal() {
    sealed_.store(true);
    const auto deadline = std::chrono::steady_clock::now() + kPostingWait;
    while (posting_.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

}  // namespace jh::x11
