#pragma once
// The lock file as an open-file-description lock over the whole file. It conflicts with
// a peer's `lockf` and with a second descriptor of our own, survives closing some other
// descriptor of the same file, and ends with the process. The descriptor is close-on-exec,
// so a program we start never keeps the lock after we exit.

#include "platform/LockFile.h"

#include <string>

namespace jh {

class OfdLockFile final : public LockFile {
public:
    explicit OfdLockFile(std::string path) : path_(std::move(path)) {}
    ~OfdLockFile() override { unlock(); }
    OfdLockFile(const OfdLockFile&) = delete;
    OfdLockFile& operator=(const OfdLockFile&) = delete;

    bool tryLock() override;
    void unlock() override;

    const std::string& path() const { return path_; }

    // "$XDG_DATA_HOME/Veltrane/microphone-publisher.lock", with the usual fallback to
    // "~/.local/share" when the variable is unset or not absolute; empty without a home.
    static std::string microphonePublisherLockPath();

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace jh
