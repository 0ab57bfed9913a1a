#pragma once
// One JoyHarbor per user: two would inject every press twice. The first start takes
// a non-blocking exclusive flock on a lock file in the user's runtime folder and
// listens on a local socket beside it; a later start asks that one to open its
// window ("Open JoyHarbor") and leaves. Nothing waits on the lock, and a run that
// crashed leaves nothing behind that blocks the next one: the lock dies with its
// process (the file is opened close-on-exec, so children do not inherit it), and a
// leftover socket is replaced by the next holder.

#include "support/Status.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLocalServer;

namespace jh::qt {

// "$XDG_RUNTIME_DIR" when it names a folder we own, else our own "joyharbor" folder in
// the user's XDG state folder ("$XDG_STATE_HOME", else "~/.local/state"), made 0700
// (and made 0700 again when it is ours but open to others), refused when it is not
// a folder of this user's. In the user's own home, no other user can make it first.
struct RuntimeFolder {
    std::string path;
    std::string error;  // set when no folder could be had
};
RuntimeFolder userRuntimeFolder();

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kOpenRequest = "Open JoyHarbor";
    static constexpr double kAnswerTimeoutSeconds = 2.0;

    enum class Claim { holder, heldElsewhere, failed };

    explicit SingleInstance(std::string folder);
    ~SingleInstance() override;

    // Takes the lock; `failed` leaves the reason in `error()`.
    Claim claim();
    // The holder: replaces any leftover socket and serves open requests from this
    // user's processes, calling `onOpen` on the main thread for each. Needs a
    // QCoreApplication.
    Status listen(std::function<void()> onOpen);
    // A later start: asks the holder to open its window; false when it did not answer
    // within the timeout. Needs a QCoreApplication.
    bool askHolderToOpen(double timeoutSeconds = kAnswerTimeoutSeconds);

    const std::string& error() const { return error_; }
    std::string lockPath() const { return folder_ + "/joyharbor.lock"; }
    std::string socketPath() const { return folder_ + "/joyharbor.socket"; }

private:
    void serve();
    // The socket's path as it is bound and connected to: a socket's path holds at
    // most 107 bytes, so a deeper folder is reached through this process's
    // descriptor of it ("/proc/self/fd/N/joyharbor.socket").
    std::string socketAddress();

    std::string folder_;
    std::string error_;
    int lockFd_ = -1;
    int folderFd_ = -1;
    QLocalServer* server_ = nullptr;
    std::function<void()> onOpen_;
};

// What main() does first, before the application object exists: none when this
// process now holds the instance; else the exit code of a later start, 0 when the
// holder answered, 1 (with the reason on stderr) when it did not within 2 s or the
// lock could not be had.
std::optional<int> claimOrHandOver(SingleInstance& instance, int argc, char** argv);

}  // namespace jh::qt
