#include "testsupport/x11/XTestFixture.h"

#include "testsupport/ProcFiles.h"
#include "testsupport/TestTime.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace jh::testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// Openbox's stock rc.xml grabs Alt+Space, Alt+Escape and Alt+Shift+arrows, which the
// tests send to windows. Ours binds only the switcher and show-desktop chords.
constexpr const char* kOpenboxConfiguration = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <keyboard>
    <keybind key="A-Tab"><action name="NextWindow"><dialog>no</dialog><bar>no</bar></action></keybind>
    <keybind key="A-S-Tab"><action name="PreviousWindow"><dialog>no</dialog><bar>no</bar></action></keybind>
    <keybind key="W-d"><action name="ToggleShowDesktop"/></keybind>
  </keyboard>
  <mouse><dragThreshold>1</dragThreshold></mouse>
</openbox_config>
)";

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("X test session: " + what); }

std::string packageHint(const std::string& program) {
    if (program == "Xvfb") return " (Debian package xvfb)";
    if (program == "openbox") return " (Debian package openbox)";
    if (program == "xcompmgr") return " (Debian package xcompmgr)";
    if (program == "dbus-daemon") return " (Debian package dbus)";
    if (program.find("at-spi") != std::string::npos) return " (Debian package at-spi2-core)";
    return "";
}

struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) fail(std::string("pipe: ") + std::strerror(errno));
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }
};

// Reads until a newline or end of file, or fails after the process guard.
std::string readLine(int fd, const std::string& what) {
    std::string text;
    const auto deadline = Clock::now() + test::scaled(test::processGuard);
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) fail(what + " did not report within " + std::to_string(test::scaled(test::processGuard).count()) + " ms");
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(what + " exited before it reported");
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text.substr(0, text.find('\n'));
}

// Starts argv in a new process group with stdin from /dev/null and its output in
// logPath; reportFd, when given, becomes the child's descriptor 3. The child dies
// with the test process even when that one is killed (PR_SET_PDEATHSIG), so a
// crashed test leaves no display behind (the signal follows the thread that
// started the child: start sessions from the test's main thread). Exec failures
// come back through a pipe.
pid_t spawnInGroup(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   const std::string& logPath, int reportFd) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const auto& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (log < 0 || null < 0) fail("cannot open " + logPath + ": " + std::strerror(errno));
    Pipe execError;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) fail(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        ::setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(null, 0);
        ::dup2(log, 1);
        ::dup2(log, 2);
        if (reportFd == 3) {
            ::fcntl(3, F_SETFD, 0);
        } else if (reportFd >= 0) {
            ::dup2(reportFd, 3);  // the copy is not close-on-exec
        }
        ::execvpe(args[0], args.data(), env.data());
        const int error = errno;
        [[maybe_unused]] auto ignored = ::write(execError.write, &error, sizeof error);
        ::_exit(127);
    }
    ::close(log);
    ::close(null);
    execError.closeWrite();
    int error = 0;
    ssize_t n = 0;
    do {
        n = ::read(execError.read, &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    if (n == sizeof error) {
        ::waitpid(pid, nullptr, 0);
        fail("cannot start " + argv.front() + packageHint(argv.front()) + ": " + std::strerror(error));
    }
    return pid;
}

unsigned long windowProperty(Display* d, Window w, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom atom = XInternAtom(d, name, False);
    unsigned long value = 0;
    if (XGetWindowProperty(d, w, atom, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data) ==
            Success &&
        data && count == 1 && format == 32) {
        value = *reinterpret_cast<unsigned long*>(data);
    }
    if (data) XFree(data);
    return value;
}

unsigned maskFor(Display* d, KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    if (code == 0) return 0;
    XModifierKeymap* map = XGetModifierMapping(d);
    unsigned mask = 0;
    for (int m = 0; m < 8 && !mask; ++m) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[m * map->max_keypermod + k] == code) mask = 1u << m;
        }
    }
    XFreeModifiermap(map);
    return mask;
}

// Sleeps until the connection has an event to read or the deadline, and at most 20 ms,
// since a condition may also hang on another connection (the session's own).
void awaitEvents(Display* d, Clock::time_point deadline) {
    if (XPending(d)) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 0, 20)));
}

// Reads the connection's events, woken as they arrive, until one of `type` on `window`
// or the scaled guard; the others are dropped (for the session's own connection,
// which keeps none).
bool awaitWindowEvent(Display* d, Window window, int type, std::chrono::milliseconds guard) {
    const auto deadline = Clock::now() + test::scaled(guard);
    for (;;) {
        while (XPending(d)) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == type && event.xany.window == window) return true;
        }
        if (Clock::now() > deadline) return false;
        awaitEvents(d, deadline);
    }
}

// An Xauthority file at `path` with one random MIT-MAGIC-COOKIE-1 for every display
// and address (family FamilyWild, no number); the cookie.
std::string writeCookie(const std::string& path) {
    std::string cookie(16, '\0');
    std::ifstream("/dev/urandom", std::ios::binary).read(cookie.data(), static_cast<std::streamsize>(cookie.size()));
    const auto field = [](const std::string& bytes) {
        return std::string{static_cast<char>(bytes.size() >> 8), static_cast<char>(bytes.size() & 255)} + bytes;
    };
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << std::string("\xff\xff", 2) << field("") << field("") << field("MIT-MAGIC-COOKIE-1") << field(cookie);
    if (!out.flush()) fail("cannot write " + path);
    ::chmod(path.c_str(), 0600);
    return cookie;
}

}  // namespace

unsigned altMask(Display* display) { return maskFor(display, XK_Alt_L); }
unsigned superMask(Display* display) { return maskFor(display, XK_Super_L); }

bool processExists(pid_t pid) {
    if (::kill(pid, 0) != 0) return false;
    const auto stat = processStat(pid);
    return !stat || !stat->ended();
}

std::vector<pid_t> descendantsInGroup(pid_t group) {
    std::map<pid_t, std::pair<pid_t, pid_t>> processes;  // pid -> (parent, group)
    for (const ProcessStat& process : processTable()) {
        // A process that has ended and waits to be reaped keeps its entry (and its
        // children's parent link) but is no member left to stop.
        processes[process.pid] = {process.parent, process.ended() ? 0 : process.group};
    }
    const pid_t self = ::getpid();
    std::vector<pid_t> members;
    for (const auto& [pid, fields] : processes) {
        if (fields.second != group || pid == self) continue;
        // Up the parents to this process; the walk is bounded, since a process that
        // ended while /proc was read may leave a loop of stale entries.
        pid_t up = fields.first;
        for (std::size_t steps = 0; up > 1 && up != self && steps < processes.size(); ++steps) {
            const auto found = processes.find(up);
            up = found == processes.end() ? 0 : found->second.first;
        }
        if (up == self) members.push_back(pid);
    }
    return members;
}

namespace {

// Waits, woken by their exits, until every process held by a pidfd in `waiting` has
// ended or the scaled guard passes; whether they all ended.
bool awaitExits(std::vector<pollfd> waiting, std::chrono::milliseconds guard) {
    const auto deadline = Clock::now() + test::scaled(guard);
    for (;;) {
        std::erase_if(waiting, [](const pollfd& handle) { return handle.revents != 0; });
        if (waiting.empty()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        if (::poll(waiting.data(), waiting.size(), static_cast<int>(left)) < 0 && errno != EINTR) return false;
    }
}

}  // namespace

// The group's id is ours only while a member of it is: a test that waited for a
// program's exit has reaped its leader already, and with no member left the kernel
// may hand the id out again once ids come round (32768 of them by default, which a
// build beside the tests goes through in minutes), to another test's display or
// window manager. So the group is never signalled by its id: each of our own
// descendants still in it is held by a pidfd, signalled through it and waited for.
void stopProcessGroup(pid_t group) {
    const auto reap = [group] {
        while (::waitpid(-group, nullptr, WNOHANG) > 0) {
        }
    };
    for (;;) {
        reap();
        std::vector<pollfd> held;
        for (pid_t pid : descendantsInGroup(group)) {
            const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
            if (handle >= 0) held.push_back({handle, POLLIN, 0});  // else it has ended since
        }
        if (held.empty()) return;
        const auto signal = [&held](int number) {
            for (const pollfd& handle : held) ::syscall(SYS_pidfd_send_signal, handle.fd, number, nullptr, 0);
        };
        signal(SIGCONT);  // a stopped member would not act on SIGTERM
        signal(SIGTERM);
        bool ended = awaitExits(held, test::processGuard);
        if (!ended) {
            signal(SIGKILL);
            ended = awaitExits(held, test::processGuard);
        }
        for (const pollfd& handle : held) ::close(handle.fd);
        reap();
        // Once all have ended, the group is read again for a member forked while it was
        // being stopped; one that outlives SIGKILL is left, since nothing more would stop it.
        if (!ended) return;
    }
}

pid_t spawnAccessibleProbe(XSession& session, const std::string& program, const AccessibleProbeOptions& options) {
    std::vector<std::string> argv{program};
    if (!options.applicationName.empty()) argv.insert(argv.end(), {"--application-name", options.applicationName});
    std::vector<std::string> environment{"QT_QPA_PLATFORM=xcb"};
    if (options.forceAccessibility) {
        environment.insert(environment.end(), {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "QT_ACCESSIBILITY=1"});
    }
    return session.spawn(argv, environment);
}

std::string accessibleProbeLog(const XSession& session, const std::string& program) {
    std::ifstream in(session.folder() + "/" + std::filesystem::path(program).filename().string() + ".log");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

XSession::XSession(XSessionOptions options) : options_(options) {
    // Daemons the bus starts on activation outlive their parents; as a subreaper we
    // get them back and can reap them with their process group.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::string pattern = (std::filesystem::temp_directory_path() / "jh-xsession-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) fail(std::string("mkdtemp: ") + std::strerror(errno));
    folder_ = pattern;
    std::filesystem::create_directories(folder_ + "/config");
    std::filesystem::create_directories(folder_ + "/runtime");
    ::chmod((folder_ + "/runtime").c_str(), 0700);
    try {
        startServer();
        if (options_.windowManager) startWindowManager();
        if (options_.accessibilityBus) startBus();
    } catch (...) {
        stopAll();
        throw;
    }
}

XSession::~XSession() { stopAll(); }

void XSession::stopAll() {
    if (exported_) {
        for (const auto& [name, value] : savedEnvironment_) {
            if (value == "\x01") {
                ::unsetenv(name.c_str());
            } else {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
        }
        exported_ = false;
    }
    if (display_connection_) {
        XCloseDisplay(display_connection_);
        display_connection_ = nullptr;
    }
    // The display goes last: the others are its clients.
    for (auto it = groups_.rbegin(); it != groups_.rend(); ++it) stopProcessGroup(*it);
    groups_.clear();
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::vector<std::string> XSession::environmentFor(const std::vector<std::string>& extra) const {
    static const char* const dropped[] = {"DISPLAY=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=",
                                          "AT_SPI_BUS_ADDRESS=", "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=",
                                          "XAUTHORITY=", "XDG_SESSION_TYPE=", "XDG_CURRENT_DESKTOP=",
                                          // A test may point these at its own folders; the
                                          // desktop programs need the system's (themes, services).
                                          "XDG_DATA_DIRS=", "XDG_CONFIG_DIRS=", "XDG_DATA_HOME=",
                                          // Never the caller's sound server.
                                          "PULSE_SERVER=",
                                          // Qt's switches that publish a tree whatever the
                                          // desktop says: a test asks for them by name.
                                          "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=", "QT_ACCESSIBILITY="};
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        bool drop = false;
        for (const char* prefix : dropped) drop = drop || entry.rfind(prefix, 0) == 0;
        if (!drop) env.push_back(entry);
    }
    if (!display_.empty()) env.push_back("DISPLAY=" + display_);
    if (options_.tcpOnly) env.push_back("XAUTHORITY=" + folder_ + "/xauthority");
    if (!busAddress_.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress_);
    env.push_back("XDG_RUNTIME_DIR=" + folder_ + "/runtime");
    env.push_back("XDG_CONFIG_HOME=" + folder_ + "/config");
    env.push_back("XDG_SESSION_TYPE=x11");
    // Later entries win for getenv in the children: drop earlier duplicates of extras.
    for (const auto& entry : extra) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        env.push_back(entry);
    }
    return env;
}

void XSession::startServer() {
    Pipe report;
    const auto size = std::to_string(options_.width) + "x" + std::to_string(options_.height) + "x24";
    std::vector<std::string> argv{"Xvfb", "-displayfd", "3", "-screen", "0", size, "-nolisten", "tcp", "-noreset"};
    std::string cookie;
    if (options_.tcpOnly) {
        cookie = writeCookie(folder_ + "/xauthority");
        argv = {"Xvfb", "-displayfd", "3", "-screen", "0", size, "-listen", "tcp", "-nolisten", "unix", "-nolisten",
                "local", "-auth", folder_ + "/xauthority", "-noreset"};
    }
    if (options_.framebuffer) {
        std::filesystem::create_directories(folder_ + "/framebuffer");
        argv.insert(argv.end(), {"-fbdir", folder_ + "/framebuffer"});
    }
    groups_.push_back(spawnInGroup(argv, environmentFor({}), folder_ + "/xvfb.log", report.write));
    report.closeWrite();
    const std::string number = readLine(report.read, "Xvfb");
    display_ = (options_.tcpOnly ? "127.0.0.1:" : ":") + number;
    static char cookieName[] = "MIT-MAGIC-COOKIE-1";
    if (options_.tcpOnly) XSetAuthorization(cookieName, sizeof cookieName - 1, cookie.data(), static_cast<int>(cookie.size()));
    const bool connected =
        test::waitUntil([this] { return (display_connection_ = XOpenDisplay(display_.c_str())) != nullptr; },
                        test::processGuard);
    if (options_.tcpOnly) XSetAuthorization(nullptr, 0, nullptr, 0);  // other displays, their own
    if (!connected) fail("cannot connect to Xvfb at " + display_);
}

Framebuffer XSession::framebuffer() const {
    if (!options_.framebuffer) fail("the session was made without a framebuffer file");
    XSync(display_connection_, False);  // the server has drawn all that was asked before
    const std::string file = folder_ + "/framebuffer/Xvfb_screen0";
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An XWD file: a header of big-endian 32-bit fields, the colour map, then the rows.
    const auto field = [&](std::size_t index) -> std::uint32_t {
        const std::size_t at = index * 4;
        if (at + 4 > bytes.size()) fail("the framebuffer file " + file + " is too short");
        return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 |
               std::uint32_t(bytes[at + 3]);
    };
    constexpr std::size_t headerSize = 0, width = 4, height = 5, byteOrder = 7, bitsPerPixel = 11, bytesPerLine = 12,
                          redMask = 14, greenMask = 15, blueMask = 16, colours = 19;
    if (field(bitsPerPixel) != 32) fail("the framebuffer is not 32 bits a pixel: " + std::to_string(field(bitsPerPixel)));
    Framebuffer out;
    out.width = int(field(width));
    out.height = int(field(height));
    const std::size_t start = field(headerSize) + std::size_t(field(colours)) * 12;
    const std::size_t line = field(bytesPerLine);
    if (start + line * std::size_t(out.height) > bytes.size()) fail("the framebuffer file " + file + " is cut short");
    const bool lsbFirst = field(byteOrder) == 0;
    const std::uint32_t masks[3] = {field(redMask), field(greenMask), field(blueMask)};
    out.pixels.reserve(std::size_t(out.width) * std::size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const unsigned char* p = &bytes[start + std::size_t(y) * line + std::size_t(x) * 4];
            const std::uint32_t value = lsbFirst ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                                       std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24
                                                 : std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 |
                                                       std::uint32_t(p[1]) << 16 | std::uint32_t(p[0]) << 24;
            std::uint32_t rgb = 0;
            for (const std::uint32_t mask : masks) {
                const int shift = mask ? __builtin_ctz(mask) : 0;
                rgb = rgb << 8 | (((value & mask) >> shift) & 255);
            }
            out.pixels.push_back(rgb);
        }
    return out;
}

void XSession::startWindowManager() {
    Display* d = display_connection_;
    const Window root = DefaultRootWindow(d);
    // A window mapped before openbox runs is one it takes over as it starts, with a
    // ReparentNotify into its frame; a map request sent while it starts up can be lost
    // instead (it sets the check window before its event loop runs).
    const Window early = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
    XSelectInput(d, early, StructureNotifyMask);
    XMapWindow(d, early);
    XSync(d, False);
    const std::string rc = folder_ + "/openbox-rc.xml";
    std::ofstream(rc) << kOpenboxConfiguration;
    windowManager_ = spawnInGroup({"openbox", "--config-file", rc}, environmentFor({}), folder_ + "/openbox.log", -1);
    groups_.push_back(windowManager_);
    const bool ready = test::waitUntil(
        [&] {
            const Window check = windowProperty(d, root, "_NET_SUPPORTING_WM_CHECK");
            return check != 0 && windowProperty(d, check, "_NET_SUPPORTING_WM_CHECK") == check;
        },
        test::processGuard);
    if (!ready) fail("openbox did not set _NET_SUPPORTING_WM_CHECK; see " + folder_ + "/openbox.log");
    const bool managed = awaitWindowEvent(d, early, ReparentNotify, test::processGuard);
    XDestroyWindow(d, early);
    if (!managed) fail("openbox did not take over a window; see " + folder_ + "/openbox.log");
    // The first key from the XTEST device switches the core keyboard over to that
    // device's key map, and every client hears a MappingNotify: openbox then drops all
    // its key grabs and takes them again, a round trip each, and a chord that arrives
    // in between reaches the focused window instead (Alt+Tab switching nothing). One
    // Shift tap makes that switch now, and a probe window, which openbox maps only
    // once it has read the MappingNotify sent before, proves the grabs are back before
    // a test starts.
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor)) fail("Xvfb offers no XTEST extension");
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, shift, False, CurrentTime);
    const Window probe = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
    XSelectInput(d, probe, StructureNotifyMask);
    XMapWindow(d, probe);
    const bool mapped = awaitWindowEvent(d, probe, MapNotify, test::processGuard);
    XDestroyWindow(d, probe);
    XSync(d, True);
    if (!mapped) fail("openbox does not map windows; see " + folder_ + "/openbox.log");
}

std::string XSession::windowManagerReport() const {
    if (windowManager_ == 0) return "no window manager was started";
    std::string report = "openbox (pid " + std::to_string(windowManager_) + ") " +
                         (processExists(windowManager_) ? "is running" : "has ended") + "; keys held:";
    for (int code : pressedKeycodes()) report += " " + std::to_string(code);
    // Where the keys go: a chord sent while the focus is elsewhere reaches another window.
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_connection_, &focus, &revert);
    char focusText[32];
    std::snprintf(focusText, sizeof focusText, "0x%lx", focus);
    report += std::string("; input focus ") +
              (focus == PointerRoot ? "PointerRoot" : focus == None ? "None" : focusText);
    std::ifstream log(folder_ + "/openbox.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    if (text.size() > 2000) text = "…" + text.substr(text.size() - 2000);
    return report + "; its log: " + (text.empty() ? "(empty)" : text);
}

void XSession::startBus() {
    Pipe report;
    groups_.push_back(spawnInGroup({"dbus-daemon", "--session", "--nofork", "--print-address=3"}, environmentFor({}),
                                   folder_ + "/dbus.log", report.write));
    report.closeWrite();
    busAddress_ = readLine(report.read, "dbus-daemon");
    if (busAddress_.empty()) fail("dbus-daemon printed no address");

    const std::string launcher = "/usr/libexec/at-spi-bus-launcher";
    if (::access(launcher.c_str(), X_OK) != 0) fail("cannot start " + launcher + packageHint(launcher));
    groups_.push_back(
        spawnInGroup({launcher, "--launch-immediately"}, environmentFor({}), folder_ + "/at-spi.log", -1));
    // The launcher publishes its bus on the root window once that bus is up.
    const Window root = DefaultRootWindow(display_connection_);
    const Atom busAtom = XInternAtom(display_connection_, "AT_SPI_BUS", False);
    const bool ready = test::waitUntil(
        [&] {
            int count = 0;
            Atom* atoms = XListProperties(display_connection_, root, &count);
            bool found = false;
            for (int i = 0; i < count; ++i) found = found || atoms[i] == busAtom;
            if (atoms) XFree(atoms);
            return found;
        },
        test::processGuard);
    if (!ready) fail("at-spi-bus-launcher did not publish its bus; see " + folder_ + "/at-spi.log");
}

void XSession::exportToEnvironment() {
    auto set = [this](const std::string& name, const std::string& value) {
        if (!savedEnvironment_.count(name)) {
            const char* old = std::getenv(name.c_str());
            savedEnvironment_[name] = old ? old : "\x01";
        }
        if (value.empty()) {
            ::unsetenv(name.c_str());
        } else {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    };
    set("DISPLAY", display_);
    set("DBUS_SESSION_BUS_ADDRESS", busAddress_);
    set("AT_SPI_BUS_ADDRESS", "");
    set("XDG_RUNTIME_DIR", folder_ + "/runtime");
    exported_ = true;
}

pid_t XSession::spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment) {
    if (argv.empty()) fail("spawn needs a program");
    const std::string log = folder_ + "/" + std::filesystem::path(argv.front()).filename().string() + ".log";
    const pid_t pid = spawnInGroup(argv, environmentFor(extraEnvironment), log, -1);
    groups_.push_back(pid);
    return pid;
}

void XSession::stop(pid_t pid) {
    const auto it = std::find(groups_.begin(), groups_.end(), pid);
    if (it == groups_.end()) fail("stop: process " + std::to_string(pid) + " was not started by this session");
    groups_.erase(it);
    stopProcessGroup(pid);
}

std::vector<pid_t> XSession::processes() const { return groups_; }

std::vector<int> XSession::pressedKeycodes() const {
    char keys[32];
    XQueryKeymap(display_connection_, keys);
    std::vector<int> pressed;
    for (int i = 0; i < 256; ++i) {
        if (keys[i / 8] & (1 << (i % 8))) pressed.push_back(i);
    }
    return pressed;
}

unsigned XSession::pressedPointerButtons() const {
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display_connection_, DefaultRootWindow(display_connection_), &root, &child, &rx, &ry, &wx, &wy,
                  &mask);
    return mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask);
}

TestWindow::TestWindow(const XSession& session, std::string wmClass, std::string title, pid_t pid)
    : wmClass_(std::move(wmClass)) {
    connection_ = XOpenDisplay(session.display().c_str());
    if (!connection_) fail("test window cannot connect to " + session.display());
    Display* d = connection_;
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 40, 40, 320, 200, 0, 0, WhitePixel(d, DefaultScreen(d)));
    XSelectInput(d, window_,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | FocusChangeMask |
                     StructureNotifyMask);
    std::string instance = wmClass_;
    for (auto& c : instance) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    XClassHint hint{instance.data(), wmClass_.data()};
    XSetClassHint(d, window_, &hint);
    XStoreName(d, window_, title.c_str());
    XChangeProperty(d, window_, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    if (pid > 0) {
        const long value = pid;
        XChangeProperty(d, window_, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
    }
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(d, window_, &hints);
    XMapWindow(d, window_);
    bool mapped = false;
    const auto deadline = Clock::now() + test::scaled(test::processGuard);
    while (!mapped && Clock::now() < deadline) {
        while (XPending(d)) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == MapNotify) mapped = true;
            if (event.type == FocusIn) focused_ = true;
        }
        if (!mapped) awaitEvents(d, deadline);
    }
    if (!mapped) fail("test window " + wmClass_ + " was not mapped");
}

TestWindow::~TestWindow() {
    if (connection_) {
        XDestroyWindow(connection_, window_);
        XCloseDisplay(connection_);
    }
}

void TestWindow::pump() {
    Display* d = connection_;
    XSync(d, False);
    while (XPending(d)) {
        XEvent event;
        XNextEvent(d, &event);
        switch (event.type) {
        case KeyPress:
        case KeyRelease:
            keys_.push_back({event.type == KeyPress, event.xkey.keycode, XLookupKeysym(&event.xkey, 0),
                             event.xkey.state});
            break;
        case ButtonPress:
        case ButtonRelease:
            buttons_.push_back({event.type == ButtonPress, event.xbutton.button, event.xbutton.x, event.xbutton.y});
            break;
        case FocusIn:
        case FocusOut:
            // Grabs (the switcher's keyboard grab) and pointer-only focus do not move focus.
            if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab) {
                if (event.xfocus.detail != NotifyPointer) keyboardGrabbed_ = event.type == FocusOut;
                break;
            }
            if (event.xfocus.detail == NotifyPointer) break;
            focused_ = event.type == FocusIn;
            break;
        case MappingNotify:
            XRefreshKeyboardMapping(&event.xmapping);
            break;
        default:
            break;
        }
    }
}

bool TestWindow::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds guard) {
    const auto deadline = Clock::now() + test::scaled(guard);
    for (;;) {
        pump();
        if (condition()) return true;
        if (Clock::now() > deadline) return false;
        awaitEvents(connection_, deadline);
    }
}

void TestWindow::focus() {
    XRaiseWindow(connection_, window_);
    XSetInputFocus(connection_, window_, RevertToParent, CurrentTime);
    XSync(connection_, False);
    waitUntil([this] { return focused_; });
}

void TestWindow::clear() {
    pump();
    keys_.clear();
    buttons_.clear();
}

std::vector<std::string> TestWindow::chords() const {
    const unsigned alt = altMask(connection_), super = superMask(connection_);
    std::vector<std::string> out;
    for (const auto& key : keys_) {
        if (!key.press || IsModifierKey(key.keysym)) continue;
        std::string chord;
        if (key.state & ControlMask) chord += "Control+";
        if (key.state & ShiftMask) chord += "Shift+";
        if (alt && (key.state & alt)) chord += "Alt+";
        if (super && (key.state & super)) chord += "Super+";
        const char* name = XKeysymToString(key.keysym);
        chord += name ? name : "0x" + std::to_string(key.keysym);
        out.push_back(chord);
    }
    return out;
}

}  // namespace jh::testsupport
