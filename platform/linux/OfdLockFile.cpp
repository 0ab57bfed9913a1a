/*
 * Takes a whole-file write lock without waiting and keeps it for as long as one descriptor stays
 * open. The descriptor doubles as the state: -1 means not held, so tryLock fills it once the lock
 * is granted, and unlock clears it. A refused or failed attempt leaves the object as it was, ready
 * for another try.
 */
#include "platform/linux/OfdLockFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace jh {

bool OfdLockFile::tryLock() {
    if (fd_ >= 0) return false;  // a second claim through the same object is refused too
    if (path_.empty()) return false;
    std::error_code error;
    const auto folder = std::filesystem::path(path_).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    if (error) return false;
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The braces also zero l_pid, which the kernel requires for open-file-description locks; a
    // nonzero value fails with EINVAL.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;  // to the end of the file, however long it grows
    if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void OfdLockFile::unlock() {
    if (fd_ < 0) return;
    struct flock whole {};
    whole.l_type = F_UNLCK;
    whole.l_whence = SEEK_SET;
    ::fcntl(fd_, F_OFD_SETLK, &whole);
    ::close(fd_);
    fd_ = -1;
}

std::string OfdLockFile::microphonePublisherLockPath() {
    std::filesystem::path base;
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        // An empty path makes tryLock return false before it touches the disk.
        if (!home || home[0] != '/') return {};
        base = std::filesystem::path(home) / ".local" / "share";
    }
    return (base / "Veltrane" / "microphone-publisher.lock").string();
}

}  // namespace jh
