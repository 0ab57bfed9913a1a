#include "platform/qt/webengine/PageNetworkFence.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace jh::qt {

namespace {

bool writeFile(const char* path, const std::string& text, std::string& why) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::string(path) + ": " + std::strerror(errno);
        return false;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (!written) why = std::string(path) + ": " + std::strerror(errno);
    ::close(fd);
    return written;
}

// A user namespace mapping this process's ids to themselves, and a network namespace.
bool enterWithUserNamespace(std::string& why) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        why = std::string("unshare(CLONE_NEWUSER | CLONE_NEWNET): ") + std::strerror(errno);
        return false;
    }
    // setgroups is denied before gid_map is written, as the kernel requires of an
    // unprivileged writer.
    return writeFile("/proc/self/setgroups", "deny", why) &&
           writeFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n", why) &&
           writeFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n", why);
}

}  // namespace

FenceOutcome enterNetworkFence(PageFence fence) {
    if (fence == PageFence::SecondWallOnly) return {false, "no namespace was asked for"};
    std::string why;
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNET) == 0) return {true, "a network namespace alone, as root"};
        const std::string alone = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
        if (enterWithUserNamespace(why)) return {true, "a user namespace (root mapped to itself) and a network namespace, as root (" + alone + ")"};
        return {false, alone + "; " + why};
    }
    if (enterWithUserNamespace(why))
        return {true, "a user namespace (uid " + std::to_string(::geteuid()) + " mapped to itself) and a network namespace"};
    return {false, why};
}

std::string fenceLine(const FenceOutcome& outcome) {
    std::string line(kPageFenceLine);
    if (outcome.ownNamespace) return line + "a network namespace of its own, only loopback and that down: " + outcome.why;
    return line + "the second wall only (engine flags and request fence): " + outcome.why;
}

int holdProxyPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    // In a namespace of its own, loopback is down and holds no address yet.
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_FREEBIND, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return 0;
    }
    return ntohs(address.sin_port);  // the socket stays open, unlistened, to the end
}

}  // namespace jh::qt
