#pragma once
// A private X desktop for one test process: an Xvfb display found by -displayfd
// (never the caller's DISPLAY), on request openbox on our own configuration and a
// session bus with the accessibility bus launcher, plus a test window that records
// what reaches it. Everything is started with an argument vector (no shell), in its
// own process group, and stopped by that id when the session ends. A program that is
// missing or does not come up throws, so the test fails; it never skips.

#include "testsupport/TestTime.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace jh::testsupport {

struct XSessionOptions {
    bool windowManager = false;      // openbox on our rc.xml, ready when it has set _NET_SUPPORTING_WM_CHECK
    bool accessibilityBus = false;   // a session bus and at-spi-bus-launcher on it
    int width = 1280;
    int height = 800;
    // Xvfb also keeps its screen in a file (-fbdir), which `framebuffer()` reads: the
    // pixels as the display shows them, where XGetImage on the root may differ.
    bool framebuffer = false;
    // Xvfb listens on TCP alone (no socket file, no abstract socket), as a display
    // reached through `ssh -X` is: `display()` is then "127.0.0.1:N", and every client
    // needs the session's cookie (XAUTHORITY in `environmentFor`), since the port is
    // open beyond the loopback.
    bool tcpOnly = false;
};

// The screen's picture as 0xRRGGBB pixels, row by row.
struct Framebuffer {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

class XSession {
public:
    explicit XSession(XSessionOptions options = {});
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    const std::string& display() const { return display_; }       // ":N" (or "127.0.0.1:N" over TCP only)
    const std::string& busAddress() const { return busAddress_; }  // empty without the bus
    const std::string& folder() const { return folder_; }          // private scratch folder, removed at the end

    // Points this process's DISPLAY (and the session bus, when there is one) at the
    // private session, so libraries that read the environment find it; the previous
    // values come back when the session ends.
    void exportToEnvironment();

    // Starts a program on the private session with the given extra environment
    // entries ("NAME=value"); it is stopped with the session unless stopped before.
    pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment = {});
    // Stops a program started by spawn (and what it started), by its process group.
    void stop(pid_t pid);
    // Process ids of everything this session started and has not stopped yet.
    std::vector<pid_t> processes() const;

    // Nothing-held checks on the display itself.
    std::vector<int> pressedKeycodes() const;     // XQueryKeymap
    unsigned pressedPointerButtons() const;       // XQueryPointer's Button1Mask..Button5Mask bits

    // For a failure's message when the window manager seems not to answer: whether
    // it still runs, the keys held on the display, the input focus and the end of its log.
    std::string windowManagerReport() const;

    // Xvfb's framebuffer file read now (the session must be made with `framebuffer`);
    // the display is synced first, so what was drawn before the call is in it.
    Framebuffer framebuffer() const;

    // The session's own connection, for reading properties in checks.
    Display* connection() const { return display_connection_; }

    // The environment a spawned program gets: ours without DISPLAY, bus, desktop or
    // Qt accessibility variables of the caller, then the private session's, then the
    // extra entries.
    std::vector<std::string> environmentFor(const std::vector<std::string>& extra) const;

private:
    void startServer();
    void startWindowManager();
    void startBus();
    void stopAll();

    XSessionOptions options_;
    std::string folder_;
    std::string display_;
    std::string busAddress_;
    std::vector<pid_t> groups_;  // in start order; stopped in reverse
    pid_t windowManager_ = 0;
    Display* display_connection_ = nullptr;
    std::map<std::string, std::string> savedEnvironment_;  // name -> value ("\x01" = unset)
    bool exported_ = false;
};

// Whether a process with this id still exists (not counting an unreaped zombie of ours).
bool processExists(pid_t pid);
// The running processes in a process group that descend from this one, read from
// /proc: what of a group is ours, even after its leader was reaped and its id may
// name another's.
std::vector<pid_t> descendantsInGroup(pid_t group);
// Stops a process group this process started (orphans of it come back to this process,
// a child subreaper in a session): SIGTERM to each of this process's descendants in
// it, SIGKILL to any still running after the scaled process guard, reaping what it
// can. Nothing outside those descendants is signalled, so a group that took the id of
// a reaped leader is left alone.
void stopProcessGroup(pid_t group);

// How a test starts the Qt accessible probe (apps/AccessibleProbe.cpp).
struct AccessibleProbeOptions {
    // Publish its tree whatever the desktop's accessibility switch said as it started
    // (QT_LINUX_ACCESSIBILITY_ALWAYS_ON and QT_ACCESSIBILITY); off, it starts as any
    // program on the desktop does.
    bool forceAccessibility = false;
    // The application it passes for, by its window's class ("Codex"); empty: its own.
    std::string applicationName{};
};

// Starts the probe program on the session. Every probe of a session writes its
// reports to the one log `accessibleProbeLog` reads.
pid_t spawnAccessibleProbe(XSession& session, const std::string& program, const AccessibleProbeOptions& options = {});
std::string accessibleProbeLog(const XSession& session, const std::string& program);

struct RecordedKey {
    bool press = false;
    unsigned keycode = 0;
    unsigned long keysym = 0;  // looked up when the event was read, as an application would
    unsigned state = 0;        // X modifier mask before the event
};

struct RecordedButton {
    bool press = false;
    unsigned button = 0;
    int x = 0, y = 0;
};

// A top-level window on its own connection with a chosen WM_CLASS, title and
// _NET_WM_PID. It records key presses and releases (with modifiers), buttons and focus.
class TestWindow {
public:
    TestWindow(const XSession& session, std::string wmClass, std::string title, pid_t pid);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    unsigned long id() const { return window_; }
    const std::string& wmClass() const { return wmClass_; }

    // Reads every pending event into the records.
    void pump();
    // Pumps until the condition holds, waking on each event, or fails after the scaled
    // guard (the display and the window manager are other processes); returns the condition.
    bool waitUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds guard = test::processGuard);
    // Focuses the window without a window manager's help.
    void focus();

    const std::vector<RecordedKey>& keys() const { return keys_; }
    const std::vector<RecordedButton>& buttons() const { return buttons_; }
    bool focused() const { return focused_; }
    // Whether another client (the window manager cycling windows) has taken the
    // keyboard away from this focused window with a grab.
    bool keyboardGrabbed() const { return keyboardGrabbed_; }
    void clear();

    // Presses of ordinary keys as chords, like "Control+Shift+Tab" or "XF86AudioPlay":
    // the modifiers in the order Control, Shift, Alt, Super, then the keysym's name.
    std::vector<std::string> chords() const;

private:
    Display* connection_ = nullptr;
    unsigned long window_ = 0;
    std::string wmClass_;
    std::vector<RecordedKey> keys_;
    std::vector<RecordedButton> buttons_;
    bool focused_ = false;
    bool keyboardGrabbed_ = false;
};

// The X modifier bits that mean Alt and Super on a display's keyboard map.
unsigned altMask(Display* display);
unsigned superMask(Display* display);

}  // namespace jh::testsupport
