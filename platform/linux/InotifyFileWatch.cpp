/*
 * Watches a set of folders through one inotify descriptor and tells a handler on the main queue
 * what changed. The reader thread turns kernel events into pairs of folder and name in changes_
 * and posts a delivery, which takes the whole batch and calls the handler. The folder map, the
 * batch and the post flag are shared by both threads under one mutex. An empty name stands for the
 * folder itself, and an empty pair for events the kernel lost.
 */
#include "platform/linux/InotifyFileWatch.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace jh {

namespace {

// Everything that changes what a folder holds or what an entry says; never a read
// (IN_ACCESS, IN_OPEN, IN_CLOSE_NOWRITE), so our own queries wake nobody.
constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

InotifyFileWatch::InotifyFileWatch(MainQueue& queue) : queue_(queue) {}

InotifyFileWatch::~InotifyFileWatch() {
    *self_ = nullptr;
    // The reader is woken and joined before the descriptors are closed, since a closed number
    // could be given to another file while the thread still polls it.
    if (reader_.joinable()) {
        const std::uint64_t one = 1;
        (void)::write(stopFd_, &one, sizeof one);
        reader_.join();
    }
    if (fd_ >= 0) ::close(fd_);
    if (stopFd_ >= 0) ::close(stopFd_);
}

void InotifyFileWatch::setHandler(Handler handler) { handler_ = std::move(handler); }

// Runs on the first watchOnly that names a folder. A failure leaves both descriptors at -1, so the
// next call tries again.
bool InotifyFileWatch::open() {
    if (fd_ >= 0) return true;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return false;
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    reader_ = std::thread([this] { readLoop(); });
    return true;
}

// Gives one outcome per folder, in the order asked. An empty list drops the watches there are, but
// starts no thread if there never were any.
std::vector<FileWatch::Outcome> InotifyFileWatch::watchOnly(const std::vector<std::string>& folders) {
    std::vector<Outcome> out(folders.size(), Outcome::failed);
    if (folders.empty() && fd_ < 0) return out;
    if (!open()) return out;
    std::map<int, std::string> kept;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // Adding a folder already watched gives its descriptor again; a folder put
        // in another's place gets a new one.
        const int wd = ::inotify_add_watch(fd_, folders[i].c_str(), kMask);
        if (wd >= 0) {
            kept[wd] = folders[i];
            out[i] = Outcome::watching;
        } else {
            // IN_ONLYDIR in the mask makes a plain file fail with ENOTDIR, which counts as missing
            // like a path that does not exist.
            out[i] = errno == ENOENT || errno == ENOTDIR ? Outcome::missing : Outcome::failed;
        }
    }
    std::lock_guard lock(mutex_);
    // Each removal makes the kernel send IN_IGNORED; its descriptor is no longer in the new map,
    // so readLoop skips it.
    for (const auto& [wd, folder] : folders_)
        if (!kept.contains(wd)) ::inotify_rm_watch(fd_, wd);
    folders_ = std::move(kept);
    return out;
}

void InotifyFileWatch::readLoop() {
    // Holds at least 16 events with the longest name. The alignment is needed because events are
    // read in place.
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        const ssize_t length = ::read(fd_, buffer, sizeof buffer);
        if (length <= 0) continue;
        std::lock_guard lock(mutex_);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // `len` includes the padding after the name, so header plus `len` leads to the next
            // event.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                changes_.emplace_back(std::string(), std::string());
                continue;
            }
            const auto folder = folders_.find(event->wd);
            if (folder == folders_.end()) continue;  // a watch we dropped
            const bool self = event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED);
            changes_.emplace_back(folder->second, self || event->len == 0 ? std::string() : std::string(event->name));
        }
        // While a delivery is pending, new changes just join the batch and go out with it.
        if (!changes_.empty() && !postPending_) {
            postPending_ = true;
            queue_.post([self = self_] {
                if (*self) (*self)->deliver();
            });
        }
    }
}

// The flag is cleared in the same lock as the swap, so a change read afterwards posts a new
// delivery. The handler runs without the lock and may therefore call watchOnly, which takes it.
void InotifyFileWatch::deliver() {
    std::vector<std::pair<std::string, std::string>> changes;
    {
        std::lock_guard lock(mutex_);
        changes.swap(changes_);
        postPending_ = false;
    }
    for (const auto& [folder, name] : changes)
        if (handler_) handler_(folder, name);
}

}  // namespace jh
