/*
 * Keeps one running holder per user by means of an exclusive file lock, and lets a later start
 * reach that holder over a local socket in the same folder. The lock alone decides who holds; the
 * socket only carries the request line and its "OK". A holder must claim before it listens,
 * because listening deletes whatever socket is there. A later start whose claim finds the lock
 * taken connects, sends one line and turns the reply into an exit code.
 */
#include "platform/qt/SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jh::qt {

namespace {

constexpr qint64 kMaxRequestBytes = 256;

// lstat judges a symbolic link as the link itself, so a link to a folder is refused. With
// `privateOnly`, any group or other bit fails: 0750 & 0077 leaves 0050.
bool ownedFolder(const std::string& path, bool privateOnly) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
    return !privateOnly || (info.st_mode & 0077) == 0;
}

// The kernel supplies the peer's user id, so the peer cannot choose it; a failed query counts as a
// stranger.
bool peerIsThisUser(qintptr descriptor) {
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.uid == ::getuid();
}

// Makes `path` and the folders above it that are missing, each 0700.
bool makeFolders(const std::string& path) {
    // The search starts at 1 to skip the leading slash: "/a/b" makes "/a", then the whole path
    // when no slash is left. EEXIST also covers a plain file, so the caller still has to check the
    // result.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

std::string stateFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') return state;
    const char* home = std::getenv("HOME");
    std::string folder = home && home[0] == '/' ? home : "";
    if (folder.empty())
        if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir && user->pw_dir[0] == '/')
            folder = user->pw_dir;
    return folder.empty() ? std::string() : folder + "/.local/state";
}

}  // namespace

RuntimeFolder userRuntimeFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/' && ownedFolder(runtime, false))
        return {runtime, {}};
    const std::string state = stateFolder();
    if (state.empty()) return {{}, "There is no runtime folder ($XDG_RUNTIME_DIR) and no home folder"};
    const std::string fallback = state + "/joyharbor";
    if (!makeFolders(fallback)) return {{}, "Cannot create " + fallback + ": " + std::strerror(errno)};
    // Must come before the chmod, which would follow a link and change its target.
    if (!ownedFolder(fallback, false)) return {{}, fallback + " is not a folder of this user"};
    // Ours, in our home: whatever left it open to others, it is private from now on.
    if (!ownedFolder(fallback, true) && ::chmod(fallback.c_str(), 0700) != 0)
        return {{}, "Cannot make " + fallback + " private: " + std::strerror(errno)};
    return {fallback, {}};
}

SingleInstance::SingleInstance(std::string folder) : folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    // Closing removes the socket file, so it comes while the lock is still held; otherwise it
    // could delete the next holder's socket. The folder descriptor goes last because the socket's
    // path may run through it.
    if (server_) server_->close();
    if (lockFd_ >= 0) ::close(lockFd_);
    if (folderFd_ >= 0) ::close(folderFd_);
}

std::string SingleInstance::socketAddress() {
    const std::string path = socketPath();
    // Strictly less leaves room for the terminating null: 107 bytes pass, 108 take the descriptor
    // route.
    if (path.size() < sizeof(sockaddr_un::sun_path)) return path;
    if (folderFd_ < 0) folderFd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) return path;
    return "/proc/self/fd/" + std::to_string(folderFd_) + "/joyharbor.socket";
}

SingleInstance::Claim SingleInstance::claim() {
    // A second open of the file would conflict with this object's own flock and report
    // `heldElsewhere`.
    if (lockFd_ >= 0) return Claim::holder;
    const std::string path = lockPath();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = "Cannot open " + path + ": " + std::strerror(errno);
        return Claim::failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved because close may overwrite errno.
        const int cause = errno;
        ::close(fd);
        if (cause == EWOULDBLOCK) return Claim::heldElsewhere;
        error_ = "Cannot lock " + path + ": " + std::strerror(cause);
        return Claim::failed;
    }
    lockFd_ = fd;
    return Claim::holder;
}

Status SingleInstance::listen(std::function<void()> onOpen) {
    if (lockFd_ < 0) return Status::failure("The instance lock is not held");
    onOpen_ = std::move(onOpen);
    const QString path = QString::fromStdString(socketAddress());
    // Holding the lock, any socket there is a dead run's.
    QLocalServer::removeServer(path);
    server_ = new QLocalServer(this);
    // Takes effect only when set before listening.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path))
        return Status::failure("Cannot listen on " + socketPath() + ": " + server_->errorString().toStdString());
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::serve);
    return Status::success();
}

void SingleInstance::serve() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            // A request may arrive in pieces: wait for its newline, but drop a peer that has sent
            // more than 256 bytes without one.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxRequestBytes) socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(kMaxRequestBytes).trimmed();
            if (line == kOpenRequest) {
                // Answered before `onOpen_` runs, so slow work there does not use up the asker's
                // timeout.
                socket->write("OK\n");
                socket->flush();
                if (onOpen_) onOpen_();
            }
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::askHolderToOpen(double timeoutSeconds) {
    const QString path = QString::fromStdString(socketAddress());
    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 budget = static_cast<qint64>(timeoutSeconds * 1000);
    // Clamped at 0 because Qt's wait calls take a negative time as no limit.
    auto left = [&] { return static_cast<int>(std::max<qint64>(0, budget - elapsed.elapsed())); };
    // The holder may have the lock and not be listening yet: try again until the time is up.
    while (left() > 0) {
        QLocalSocket socket;
        socket.connectToServer(path);
        // A missing or refusing socket fails at once, so the 20 ms pause keeps this from spinning.
        // Once connected, a failure is final and not retried.
        if (!socket.waitForConnected(left())) {
            ::usleep(20'000);
            continue;
        }
        socket.write(QByteArray(kOpenRequest) + '\n');
        if (!socket.waitForBytesWritten(left())) return false;
        while (!socket.canReadLine())
            if (left() == 0 || !socket.waitForReadyRead(left())) return false;
        return socket.readLine().trimmed() == "OK";
    }
    return false;
}

std::optional<int> claimOrHandOver(SingleInstance& instance, int argc, char** argv) {
    switch (instance.claim()) {
    case SingleInstance::Claim::holder:
        return std::nullopt;
    case SingleInstance::Claim::failed:
        std::fprintf(stderr, "JoyHarbor cannot start: %s\n", instance.error().c_str());
        return 1;
    case SingleInstance::Claim::heldElsewhere:
        break;
    }
    // Built only on this path, for the socket calls; the holder returns earlier, leaving main()
    // free to create its own single application object.
    QCoreApplication app(argc, argv);
    if (instance.askHolderToOpen()) return 0;
    std::fprintf(stderr, "JoyHarbor is already running but did not answer\n");
    return 1;
}

}  // namespace jh::qt
