/*
 * Moves the calling process into its own namespaces and reports which interfaces another process
 * sees. Entering goes in a fixed order: namespaces, id maps, private mounts, a bind mount over
 * /etc/resolv.conf, then the loopback. The first step that fails ends it with a text built from
 * errno, and the namespaces already entered stay in force. The interface reader joins the other
 * process's namespace from a short-lived thread, so its caller's own namespace does not change.
 */
#include "program/fence/PrivateNetwork.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace jh::test {

namespace {

std::string failed(const std::string& what) { return what + ": " + std::strerror(errno); }

// Sends the text in a single write and counts a short write as failure, since the kernel takes an
// id map whole and only once. The file must already exist.
bool writeFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

}  // namespace

std::string enterPrivateNetwork() {
    // Both ids are read before unshare: in a new user namespace without maps they would read as
    // the overflow id.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    // As root the network and mount namespaces alone; a user needs a user namespace to
    // own them, mapped to the user's own id (a user mapped to root would make WebEngine
    // refuse its sandbox).
    const int flags = CLONE_NEWNS | CLONE_NEWNET | (uid == 0 ? 0 : CLONE_NEWUSER);
    if (::unshare(flags) != 0)
        return failed(uid == 0 ? "unshare(mount, network)" : "unshare(user, mount, network)") +
               (uid == 0 ? "" : " (are unprivileged user namespaces turned off?)");
    if (uid != 0) {
        // An unprivileged process may write gid_map only after setgroups is denied, so this comes
        // first.
        if (!writeFile("/proc/self/setgroups", "deny")) return failed("writing /proc/self/setgroups");
        // Id inside, id outside, count: user 1000 writes "1000 1000 1".
        if (!writeFile("/proc/self/uid_map", std::to_string(uid) + ' ' + std::to_string(uid) + " 1"))
            return failed("writing /proc/self/uid_map");
        if (!writeFile("/proc/self/gid_map", std::to_string(gid) + ' ' + std::to_string(gid) + " 1"))
            return failed("writing /proc/self/gid_map");
    }
    // Our mounts stay ours.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return failed("making / private");

    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/jh-fence-XXXXXX";
    if (!::mkdtemp(folder.data())) return failed("making a folder under " + folder);
    const std::string conf = folder + "/resolv.conf";
    {
        const int fd = ::open(conf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return failed("writing " + conf);
        const std::string text = "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        if (!written) return failed("writing " + conf);
    }
    const bool mounted = ::mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    // The text is made here because unlink and rmdir below could change errno.
    const std::string mountError = mounted ? "" : failed("bind-mounting " + conf + " over /etc/resolv.conf");
    // The mount holds the file itself: nothing is left behind in the folder.
    ::unlink(conf.c_str());
    ::rmdir(folder.c_str());
    if (!mounted) return mountError;

    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return failed("a socket for the loopback");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(s, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        up = ::ioctl(s, SIOCSIFFLAGS, &request) == 0;
    }
    const std::string upError = up ? "" : failed("bringing the loopback up");
    ::close(s);
    return upError;
}

std::string& privateNetworkError() {
    // Starts as an error, so a main() that never stores its result through this reference still
    // shows up as a failure.
    static std::string error = "main() did not enter a private network";
    return error;
}

// Returns the names separated by spaces, such as "lo eth0". An empty result can mean none up or a
// failure; success does not clear `error`, so pass it in empty.
std::string interfacesUp(int pid, std::string& error) {
    std::string up;
    // A network namespace is a thread's own: a thread of ours enters the process's,
    // looks, and ends.
    std::thread look([&] {
        const std::string path = "/proc/" + std::to_string(pid) + "/ns/net";
        const int ns = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0) {
            error = failed("opening " + path);
            return;
        }
        const bool entered = ::setns(ns, CLONE_NEWNET) == 0;
        ::close(ns);
        if (!entered) {
            error = failed("entering " + path);
            return;
        }
        // A socket belongs to the namespace its thread is in at creation, so it is opened after
        // setns.
        const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (s < 0) {
            error = failed("a socket in " + path);
            return;
        }
        if (struct if_nameindex* names = ::if_nameindex()) {
            for (struct if_nameindex* name = names; name->if_index != 0; ++name) {
                ifreq request{};
                std::strncpy(request.ifr_name, name->if_name, IFNAMSIZ - 1);
                if (::ioctl(s, SIOCGIFFLAGS, &request) != 0) {
                    error = failed(std::string("reading the flags of ") + name->if_name);
                } else if (request.ifr_flags & IFF_UP) {
                    up += (up.empty() ? "" : " ") + std::string(name->if_name);
                }
            }
            ::if_freenameindex(names);
        } else {
            error = failed("listing the interfaces of " + path);
        }
        ::close(s);
    });
    // The thread writes to `up` and `error` by reference, so it must end before the return.
    look.join();
    return up;
}

}  // namespace jh::test
