#include "platform/qt/webengine/PageNetworkFence.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace jh::qt {

namespace {

// The longest the throw-away child may take to look at the display from inside.
constexpr int kProbeMilliseconds = 5000;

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

enum class Made { whole, none, half };

// A user namespace mapping this process's ids to themselves, and a network namespace.
// Half made when the namespaces exist but an id map could not be written: the process
// would then run as the overflow user in a network of its own.
Made enterWithUserNamespace(std::string& why) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        why = std::string("unshare(CLONE_NEWUSER | CLONE_NEWNET): ") + std::strerror(errno);
        return Made::none;
    }
    // setgroups is denied before gid_map is written, as the kernel requires of an
    // unprivileged writer.
    const bool mapped =
        writeFile("/proc/self/setgroups", "deny", why) &&
        writeFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n", why) &&
        writeFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n", why);
    return mapped ? Made::whole : Made::half;
}

// The namespaces themselves, and in words how they were made or why not.
Made enterNamespaces(std::string& how) {
    std::string why;
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNET) == 0) {
            how = "a network namespace alone, as root";
            return Made::whole;
        }
        const std::string alone = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
        const Made made = enterWithUserNamespace(why);
        how = made == Made::whole
                  ? "a user namespace (root mapped to itself) and a network namespace, as root (" + alone + ")"
                  : alone + "; " + why;
        return made;
    }
    const Made made = enterWithUserNamespace(why);
    how = made == Made::whole
              ? "a user namespace (uid " + std::to_string(::geteuid()) + " mapped to itself) and a network namespace"
              : why;
    return made;
}

}  // namespace

bool displayOverTcp(const std::string& display) {
    char* host = nullptr;
    int number = 0, screen = 0;
    if (!xcb_parse_display(display.c_str(), &host, &number, &screen)) return false;
    const bool tcp = host && *host && std::strcmp(host, "unix") != 0 && host[0] != '/';
    std::free(host);
    return tcp;
}

namespace {

// What the throw-away child found: whether it made the namespaces whole, and when so
// whether the display is the program's from inside them.
struct Probe {
    bool made = false;
    std::string why;         // why the namespaces could not be made whole
    std::string displayWhy;  // why the display is out of reach from inside them
};

void sendProbe(int fd, char code, const std::string& why) {
    const std::string message = code + why;
    [[maybe_unused]] const auto written = ::write(fd, message.data(), message.size());
}

Probe probe(const std::optional<PageDisplay>& display) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return {false, std::string("pipe: ") + std::strerror(errno), {}};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return {false, std::string("fork: ") + std::strerror(errno), {}};
    }
    if (child == 0) {
        ::close(pipe[0]);
        std::string how;
        if (enterNamespaces(how) != Made::whole) {
            sendProbe(pipe[1], 'n', how);
        } else if (display) {
            const DisplayReach reach = reachProgramsDisplay(*display);
            sendProbe(pipe[1], reach.programs ? 'y' : (reach.connected ? 'o' : 'c'), reach.why);
        } else {
            sendProbe(pipe[1], 'y', {});
        }
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProbeMilliseconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd entry{pipe[0], POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[1024];
        const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (said.size() < 4096) said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    ::kill(child, SIGKILL);  // gone already, unless it hung
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    const std::string name = display ? display->name : std::string();
    if (said.empty())
        return {true, {}, "its display " + name + " did not answer within " + std::to_string(kProbeMilliseconds / 1000) +
                              " s from a network namespace of its own"};
    const std::string why = said.substr(1);
    switch (said[0]) {
    case 'y': return {true, {}, {}};
    case 'n': return {false, why, {}};
    case 'c':
        return {true, {},
                "its display " + name + " is reached " +
                    (displayOverTcp(name) ? "over TCP" : "through an abstract socket only") +
                    ", which a network namespace of its own cuts off (" + why + ")"};
    default:
        return {true, {},
                "from a network namespace of its own its display " + name +
                    " leads to a socket file of another server than JoyHarbor's (" + why + ")"};
    }
}

}  // namespace

FenceOutcome enterNetworkFence(PageFence fence, const std::optional<PageDisplay>& display) {
    if (fence == PageFence::SecondWallOnly) return {false, false, "no namespace was asked for"};
    // Tried first where nothing is lost by it, so the process itself is never left
    // half fenced or cut off from its display.
    const Probe tried = probe(display);
    if (!tried.made) return {false, false, tried.why};
    if (!tried.displayWhy.empty()) return {false, false, tried.displayWhy};
    std::string how;
    switch (enterNamespaces(how)) {
    case Made::whole: return {true, false, how};
    case Made::none: return {false, false, how};
    case Made::half: break;
    }
    return {false, true, "its namespaces were made but not whole: " + how};
}

std::string fenceLine(const FenceOutcome& outcome) {
    std::string line(kPageFenceLine);
    if (outcome.ownNamespace) return line + "a network namespace of its own, only loopback and that down: " + outcome.why;
    if (outcome.broken) return line + "none, and the page does not run: " + outcome.why;
    return line + "the second wall only (engine flags and request fence): " + outcome.why;
}

bool onProgramsServer(xcb_connection_t* connection, const PageDisplay& display, std::string& why) {
    if (!connection || xcb_connection_has_error(connection)) {
        why = "no connection to the display";
        return false;
    }
    const std::string_view name = kPageWindowTokenProperty;
    // Only an atom the server has: none is made on a server that is not the program's.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t property = atom ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(atom);
    if (property == XCB_ATOM_NONE) {
        why = "the server has no " + std::string(name);
        return false;
    }
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* value = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(display.window), property, XCB_ATOM_STRING, 0, 64),
        &error);
    const bool matches = value && value->format == 8 &&
                         std::string_view(static_cast<const char*>(xcb_get_property_value(value)),
                                          static_cast<std::size_t>(xcb_get_property_value_length(value))) ==
                             display.token;
    if (!matches)
        why = error ? "the server has no window " + std::to_string(display.window)
                    : "window " + std::to_string(display.window) + " there does not carry JoyHarbor's value";
    std::free(value);
    std::free(error);
    return matches;
}

DisplayReach reachProgramsDisplay(const PageDisplay& display) {
    DisplayReach reach;
    xcb_connection_t* connection = xcb_connect(display.name.c_str(), nullptr);
    const int error = xcb_connection_has_error(connection);
    if (error) {
        reach.why = display.name.empty() ? "could not connect to a display: DISPLAY is not set"
                                         : "could not connect to display " + display.name + " (xcb error " +
                                               std::to_string(error) + ")";
    } else {
        reach.connected = true;
        reach.programs = onProgramsServer(connection, display, reach.why);
    }
    xcb_disconnect(connection);
    return reach;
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
