// build/joyharbor itself on a private X desktop (Xvfb, openbox, a session bus), with
// its own home, settings and runtime folders and no controller: it shows and
// activates its window, a second start hands over and exits 0, and SIGTERM stops it
// cleanly with no key or mouse button left down; a start that changes no setting
// leaves the settings document as it found it. Quitting with the tutorial open,
// from the tray's menu or by a signal, leaves it to be offered again; the tray's icon
// opens the window on a left click; a minimised window comes back every way; an
// unreadable settings file is told once, above the tutorial, and a stored profile
// list set aside is told once too. Its window opens at its ideal size with its
// minimum on a large screen, and fits a small screen's work area frame and all.

#include "testsupport/ProcFiles.h"
#include "testsupport/TestTime.h"
#include "testsupport/x11/TrayHost.h"
#include "testsupport/x11/XTestFixture.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros such as None and Bool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace jh {
namespace {

using namespace std::chrono_literals;

std::optional<unsigned long> windowProperty(Display* display, Window window, const char* name, Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, type, &actualType, &format,
                           &count, &after, &data) != Success || !data || count == 0) {
        if (data) XFree(data);
        return std::nullopt;
    }
    const unsigned long value = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
    return value;
}

std::string windowName(Display* display, Window window) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 256, False,
                       XInternAtom(display, "UTF8_STRING", False), &actualType, &format, &count, &after, &data);
    std::string name = data ? std::string(reinterpret_cast<char*>(data), count) : "";
    if (data) XFree(data);
    return name;
}

// The process's exit status as the shell shows it, or none when it has not ended
// within the guard.
std::optional<int> waitForExit(pid_t pid) {
    const auto status = test::waitForExit(pid);
    if (!status) return std::nullopt;
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
}

// `count` CARDINALs of a property, or none when it is missing or shorter.
std::optional<std::vector<long>> cardinals(Display* display, Window window, const char* name, long count) {
    Atom actualType = 0;
    int format = 0;
    unsigned long got = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, count, False, XA_CARDINAL,
                           &actualType, &format, &got, &after, &data) != Success || !data ||
        got < static_cast<unsigned long>(count)) {
        if (data) XFree(data);
        return std::nullopt;
    }
    const auto* values = reinterpret_cast<long*>(data);
    std::vector<long> out(values, values + count);
    XFree(data);
    return out;
}

pid_t startProgram(testsupport::XSession& session, const std::vector<std::string>& extraEnvironment = {}) {
    std::vector<std::string> environment{"HOME=" + session.folder() + "/home",
                                         "XDG_CONFIG_HOME=" + session.folder() + "/config",
                                         "XDG_RUNTIME_DIR=" + session.folder() + "/runtime", "QT_QPA_PLATFORM=xcb"};
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    return session.spawn({JH_APPLICATION}, environment);
}

// The active window once it is a "JoyHarbor" window of `pid`.
std::optional<Window> ourActiveWindow(testsupport::XSession& session, pid_t pid) {
    Display* display = session.connection();
    const auto deadline = std::chrono::steady_clock::now() + test::scaled(test::processGuard);
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto active = windowProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
            active && *active) {
            const auto owner = windowProperty(display, *active, "_NET_WM_PID", XA_CARDINAL);
            // On a first start the tutorial's sheet comes up over the window and takes
            // the focus: the window is then the one the sheet stands for.
            Window window = static_cast<Window>(*active);
            if (Window parent = 0; XGetTransientForHint(display, window, &parent) && parent) window = parent;
            if (owner && static_cast<pid_t>(*owner) == pid && windowName(display, window) == "JoyHarbor")
                return window;
        }
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

// The program's own home, settings and runtime folders in the session's folder.
void prepare(testsupport::XSession& session) {
    // Windows come and go while they are read (the program's start-up, openbox's own).
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    for (const char* sub : {"/home", "/config", "/runtime"}) std::filesystem::create_directories(session.folder() + sub);
    std::filesystem::permissions(session.folder() + "/runtime", std::filesystem::perms::owner_all);
}

class Program : public ::testing::Test {
protected:
    Program() { prepare(session); }

    pid_t start(const std::vector<std::string>& extraEnvironment = {}) {
        return startProgram(session, extraEnvironment);
    }
    bool activeWindowIsOurs(pid_t pid) {
        return ourActiveWindow(session, pid).has_value();
    }

    testsupport::XSession session{{.windowManager = true, .accessibilityBus = true}};
};

// Waits until `holds` is true of `window`'s properties, woken by each change of one;
// false when it still is not after the guard.
bool waitForProperties(Display* display, Window window, const std::function<bool()>& holds) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    XSelectInput(display, window, attributes.your_event_mask | PropertyChangeMask);
    const auto deadline = std::chrono::steady_clock::now() + test::scaled(test::processGuard);
    while (!holds()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        XEvent event{};
        bool arrived = false;
        while (XCheckWindowEvent(display, window, PropertyChangeMask, &event)) arrived = true;
        if (arrived) continue;
        pollfd readable{ConnectionNumber(display), POLLIN, 0};
        ::poll(&readable, 1, static_cast<int>(left.count()));
    }
    return true;
}

// The ICCCM state the window manager gives a client: NormalState or IconicState.
std::optional<unsigned long> wmState(Display* display, Window window) {
    return windowProperty(display, window, "WM_STATE", XInternAtom(display, "WM_STATE", False));
}

bool waitForWmState(Display* display, Window window, unsigned long state) {
    return waitForProperties(display, window, [&] { return wmState(display, window) == state; });
}

bool waitUntilActive(Display* display, Window window) {
    const Window root = DefaultRootWindow(display);
    return waitForProperties(display, root, [&] {
        return windowProperty(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW) == window;
    });
}

// The atoms of _NET_WM_STATE on `window`.
std::vector<Atom> netWmState(Display* display, Window window) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> atoms;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), 0, 32, False, XA_ATOM,
                           &actualType, &format, &count, &after, &data) == Success && data)
        atoms.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
    if (data) XFree(data);
    return atoms;
}

bool hasState(Display* display, Window window, const char* name) {
    const auto atoms = netWmState(display, window);
    return std::find(atoms.begin(), atoms.end(), XInternAtom(display, name, False)) != atoms.end();
}

bool maximised(Display* display, Window window) {
    return hasState(display, window, "_NET_WM_STATE_MAXIMIZED_VERT") &&
           hasState(display, window, "_NET_WM_STATE_MAXIMIZED_HORZ");
}

// The window manager's frame around a client: its ancestor just under the root.
Window frameOf(Display* display, Window window) {
    for (;;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return window;
        if (children) XFree(children);
        if (parent == root || parent == 0) return window;
        window = parent;
    }
}

bool viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Asks the window manager to maximise `window`, as its title bar's button does.
void maximise(Display* display, Window window) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = 1;  // add
    message.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    message.xclient.data.l[2] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    message.xclient.data.l[3] = 2;  // a pager's request, as the button is
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
    XFlush(display);
}

// Whether `pid` has a WebEngine process below it (its page's process starts them).
bool hasWebEngineChild(pid_t pid) {
    for (const auto& process : testsupport::processesBelow(pid))
        if (process.name.starts_with("QtWebEngine")) return true;
    return false;
}

// Whether `pid` maps a WebEngine library or has a WebEngine process below it.
bool usesWebEngine(pid_t pid) {
    const auto maps = testsupport::readProcFile("/proc/" + std::to_string(pid) + "/maps");
    return (maps && maps->find("libQt6WebEngine") != std::string::npos) || hasWebEngineChild(pid);
}

TEST_F(Program, ShowsItsWindowHandsOverToASecondStartAndStopsCleanlyOnSigterm) {
    const pid_t first = start();
    ASSERT_TRUE(activeWindowIsOurs(first)) << "no active JoyHarbor window";
    // The Tilt Run page was never shown: no WebEngine in the program.
    EXPECT_FALSE(usesWebEngine(first));

    const pid_t second = start();
    EXPECT_EQ(waitForExit(second), 0);
    EXPECT_TRUE(testsupport::processExists(first));

    ::kill(first, SIGTERM);
    EXPECT_EQ(waitForExit(first), 0);
    EXPECT_TRUE(session.pressedKeycodes().empty());
    EXPECT_EQ(session.pressedPointerButtons(), 0u);

    // Its lock went with it: the next start holds the instance and shows its window.
    const pid_t next = start();
    EXPECT_TRUE(activeWindowIsOurs(next));
    session.stop(next);
}

using testsupport::TrayHost;

// Presses (a key, a click) until `done` holds, as a user presses again when nothing
// happened: a press that reaches the program while it is still settling which of its
// windows has the focus (it reads the window manager's moves in one go, after the
// press) can be dropped there. `canPress` is asked before each press, so none goes
// to what is underneath once the first has worked. False when `done` still does not
// hold after the guard.
bool pressUntil(const std::function<void()>& press, const std::function<bool()>& done,
                const std::function<bool()>& canPress = [] { return true; }) {
    const auto deadline = std::chrono::steady_clock::now() + test::scaled(test::processGuard);
    while (std::chrono::steady_clock::now() < deadline) {
        if (canPress()) press();
        if (test::waitUntil(done, 3s, 50ms)) return true;
    }
    return done();
}

// Whether `pid` shows a popup (a menu): an override-redirect window on the root
// taller than a tray icon. Lists what it saw in `seen`.
bool showsPopup(Display* display, pid_t pid, std::string* seen = nullptr) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        const auto owner = windowProperty(display, children[i], "_NET_WM_PID", XA_CARDINAL);
        if (seen)
            *seen += std::to_string(attributes.width) + "x" + std::to_string(attributes.height) +
                     (attributes.override_redirect ? " o" : "") + " pid " + std::to_string(owner ? *owner : 0) + "; ";
        found = owner && static_cast<pid_t>(*owner) == pid && attributes.override_redirect && attributes.height > 40;
    }
    if (children) XFree(children);
    return found;
}

// Opens the tray's menu and chooses an entry by keys: `toEntry` (Down for the first
// entry that can be chosen, Up for the last), then Return. Keys can be dropped when
// they come before the menu has the keyboard, and the menu stays open: it is then
// closed and opened again, and the keys sent anew. True once the menu has closed on
// its own.
bool chooseFromTrayMenu(TrayHost& tray, Display* display, pid_t pid, KeySym toEntry) {
    const auto menuOpen = [&] { return showsPopup(display, pid); };
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!pressUntil([&] { tray.click(3); }, menuOpen)) return false;
        tray.tap(toEntry);
        tray.tap(XK_Return);
        if (test::waitUntil([&] { return !menuOpen(); }, 3s, 50ms)) return true;
        if (!pressUntil([&] { tray.tap(XK_Escape); }, [&] { return !menuOpen(); })) return false;
    }
    return false;
}

// Whether the active window is a dialog of `pid` standing for its "JoyHarbor" window:
// the tutorial's sheet.
bool tutorialSheetIsUp(testsupport::XSession& session, pid_t pid,
                       std::chrono::milliseconds timeout = test::scaled(test::processGuard)) {
    Display* display = session.connection();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto active = windowProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
            active && *active) {
            const auto owner = windowProperty(display, *active, "_NET_WM_PID", XA_CARDINAL);
            Window parent = 0;
            if (owner && static_cast<pid_t>(*owner) == pid &&
                XGetTransientForHint(display, static_cast<Window>(*active), &parent) && parent)
                return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Leaving by the tray's "Quit JoyHarbor" or by a signal is not the user's dismissal:
// the tutorial left open is offered again at the next start.
TEST_F(Program, QuittingWithTheTutorialOpenOffersItAgainAtTheNextStart) {
    struct Case {
        const char* name;
        std::function<void(TrayHost&, pid_t)> quit;
    };
    const Case cases[] = {
        {"Quit JoyHarbor in the tray's menu",
         [this](TrayHost& tray, pid_t pid) {
             // From the bottom: "Quit JoyHarbor" is the last entry.
             ASSERT_TRUE(chooseFromTrayMenu(tray, session.connection(), pid, XK_Up)) << "no tray menu, or it stayed open";
         }},
        {"SIGTERM", [](TrayHost&, pid_t pid) { ::kill(pid, SIGTERM); }},
    };
    const std::filesystem::path folder = session.folder() + "/config/JoyHarbor";
    const std::regex offered(R"("quickTutorial\.offered\.v2"\s*:\s*true)");
    TrayHost tray(session.display());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);  // a first start
        const pid_t pid = start();
        ASSERT_TRUE(tray.waitForIcon()) << "no tray icon";
        ASSERT_TRUE(tutorialSheetIsUp(session, pid)) << "no tutorial on a first start";
        c.quit(tray, pid);
        ASSERT_EQ(waitForExit(pid), 0);
        const std::string stored = fileText(folder / "settings.json");
        EXPECT_FALSE(std::regex_search(stored, offered)) << stored;

        const pid_t next = start();
        EXPECT_TRUE(tray.waitForIcon());
        EXPECT_TRUE(tutorialSheetIsUp(session, next)) << "the next start offered no tutorial";
        ::kill(next, SIGTERM);
        EXPECT_EQ(waitForExit(next), 0);
    }
}

// The icon is set before it is shown, and a left click opens the window closed to
// the tray.
TEST_F(Program, ALeftClickOnTheTrayIconOpensTheWindow) {
    TrayHost tray(session.display());
    const pid_t pid = start();
    ASSERT_TRUE(tray.waitForIcon()) << "no tray icon";
    ASSERT_TRUE(tutorialSheetIsUp(session, pid));
    // The user's own dismissal, pressed again when it was dropped: closing the sheet
    // instead of the window would keep the window up.
    const auto sheetIsUp = [&] { return tutorialSheetIsUp(session, pid, 1ms); };
    ASSERT_TRUE(pressUntil([&] { tray.tap(XK_Escape); }, [&] { return !sheetIsUp(); }, sheetIsUp))
        << "Escape left the tutorial up";
    const auto window = ourActiveWindow(session, pid);
    ASSERT_TRUE(window);
    ASSERT_TRUE(testsupport::closeWindow(session.connection(), *window)) << "the window did not close";
    EXPECT_TRUE(testsupport::processExists(pid)) << "closing the window quit with a tray there";

    tray.click(1);
    EXPECT_TRUE(activeWindowIsOurs(pid)) << "a left click opened no window";
    ::kill(pid, SIGTERM);
    EXPECT_EQ(waitForExit(pid), 0);
    EXPECT_EQ(fileText(session.folder() + "/joyharbor.log").find("No Icon set"), std::string::npos);
}

// Minimised by the window manager, as its title bar's button does, the window comes
// back normal and active each way the user has: the tray's "Open JoyHarbor", a left
// click on the tray icon and a second start. Maximised, it comes back maximised.
TEST_F(Program, AMinimisedWindowComesBackNormalAndActiveEveryWay) {
    const std::filesystem::path folder = session.folder() + "/config/JoyHarbor";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "settings.json") << R"({"quickTutorial.completed.v2": true})";  // no sheet in the way
    TrayHost tray(session.display());
    const pid_t pid = start();
    ASSERT_TRUE(tray.waitForIcon()) << "no tray icon";
    const auto found = ourActiveWindow(session, pid);
    ASSERT_TRUE(found) << "no active JoyHarbor window";
    const Window window = *found;
    Display* display = session.connection();

    struct Case {
        const char* name;
        bool maximised;
        std::function<void()> open;
    };
    const auto openFromTheMenu = [&] {
        // "Open JoyHarbor" is the first entry that can be chosen.
        ASSERT_TRUE(chooseFromTrayMenu(tray, display, pid, XK_Down)) << "no tray menu, or it stayed open";
    };
    const Case cases[] = {
        {"Open JoyHarbor in the tray's menu", false, openFromTheMenu},
        {"a left click on the tray icon", false,
         [&] { pressUntil([&] { tray.click(1); }, [&] { return wmState(display, window) == NormalState; }); }},
        {"a second start", false, [&] { EXPECT_EQ(waitForExit(start()), 0); }},
        {"Open JoyHarbor in the tray's menu, maximised", true, openFromTheMenu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.maximised) {
            maximise(display, window);
            ASSERT_TRUE(waitForProperties(display, window, [&] { return maximised(display, window); }))
                << "openbox did not maximise the window";
        }
        // Minimised once both of openbox's marks are there, which the program reads in
        // turn, and the frame, which shrinks away over the screen and the tray, is gone.
        // A late request of the previous way back may show it again: it is minimised anew.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                if (wmState(display, window) != IconicState) {
                    XIconifyWindow(display, window, DefaultScreen(display));
                    XFlush(display);
                    return false;
                }
                return hasState(display, window, "_NET_WM_STATE_HIDDEN") && !viewable(display, frameOf(display, window));
            },
            test::processGuard, 50ms))
            << "openbox did not minimise the window";

        c.open();
        EXPECT_TRUE(waitForWmState(display, window, NormalState)) << "still minimised";
        EXPECT_TRUE(waitUntilActive(display, window)) << "not the active window";
        // Qt takes a window's maximised state off before it puts the new one on, so a
        // maximised window is briefly not, there and back.
        EXPECT_TRUE(waitForProperties(display, window, [&] { return maximised(display, window) == c.maximised; }))
            << (c.maximised ? "not maximised" : "maximised");
    }
    ::kill(pid, SIGTERM);
    EXPECT_EQ(waitForExit(pid), 0);
}

// A viewable window of `pid` named `name` anywhere in the tree (the window manager's
// frames hold the clients).
std::optional<Window> windowNamed(Display* display, Window under, pid_t pid, const std::string& name) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        const auto owner = windowProperty(display, children[i], "_NET_WM_PID", XA_CARDINAL);
        if (owner && static_cast<pid_t>(*owner) == pid && windowName(display, children[i]) == name)
            found = children[i];
        else
            found = windowNamed(display, children[i], pid, name);
    }
    if (children) XFree(children);
    return found;
}

bool hasWindowNamed(Display* display, pid_t pid, const std::string& name) {
    return windowNamed(display, DefaultRootWindow(display), pid, name).has_value();
}

// The start after one that told of a file it could not read, and was ended by a
// signal: the tutorial, left open, shows first, and nothing is said this time.
void expectTheNextStartSaysNothing(testsupport::XSession& session, const std::string& notice) {
    const pid_t next = startProgram(session);
    ASSERT_TRUE(tutorialSheetIsUp(session, next));
    EXPECT_FALSE(hasWindowNamed(session.connection(), next, notice));
    ::kill(next, SIGTERM);
    EXPECT_EQ(waitForExit(next), 0);
}

// A key pressed and released on the display, as the user types.
void tapKey(Display* display, KeySym keysym) {
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    XFlush(display);
}

// The window manager's topmost client (the last of _NET_CLIENT_LIST_STACKING).
std::optional<Window> topmostClient(Display* display) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<Window> top;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False),
                           0, 1024, False, XA_WINDOW, &actualType, &format, &count, &after, &data) == Success &&
        data && count > 0)
        top = reinterpret_cast<Window*>(data)[count - 1];
    if (data) XFree(data);
    return top;
}

// Whether the server's input focus is `window` or inside it.
bool focusIsIn(Display* display, Window window) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    for (Window at = focus; at != 0 && at != PointerRoot && at != DefaultRootWindow(display);) {
        if (at == window) return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, at, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        at = parent;
    }
    return false;
}

// A settings document that cannot be read is kept aside, and the window says so once.
// The tutorial, which the defaults offer, does not cover the notice: it is on top and
// has the keyboard, and the sheet has it back once the notice is closed.
TEST_F(Program, AnUnreadableSettingsFileIsToldOnceAboveTheTutorial) {
    const std::filesystem::path folder = session.folder() + "/config/JoyHarbor";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "settings.json") << "{\"quickTutorial.completed.v2\": tru";
    Display* display = session.connection();
    const pid_t first = start();
    std::optional<Window> notice;
    EXPECT_TRUE(test::waitUntil(
        [&] { return (notice = windowNamed(display, DefaultRootWindow(display), first, "Settings reset")).has_value(); },
        test::processGuard))
        << "nothing was said";
    if (notice) {
        EXPECT_TRUE(waitUntilActive(display, *notice)) << "the notice does not have the keyboard";
        EXPECT_TRUE(test::waitUntil([&] { return topmostClient(display) == notice; }, test::processGuard))
            << "the notice is covered";
        // Escape goes where the server's input focus is: it is pressed while the focus is
        // in the notice, never once the notice has gone, or it would skip the tutorial.
        EXPECT_TRUE(test::waitUntil([&] { return focusIsIn(display, *notice); }, test::processGuard))
            << "the notice never took the input focus";
        EXPECT_TRUE(pressUntil([&] { tapKey(display, XK_Escape); },
                               [&] { return !hasWindowNamed(display, first, "Settings reset"); },
                               [&] { return focusIsIn(display, *notice); }))
            << "Escape did not close the notice";
        EXPECT_TRUE(tutorialSheetIsUp(session, first)) << "the sheet did not get the keyboard back";
    }
    ::kill(first, SIGTERM);
    ASSERT_EQ(waitForExit(first), 0);
    EXPECT_EQ(fileText(folder / "settings.json.unreadable"), "{\"quickTutorial.completed.v2\": tru");

    expectTheNextStartSaysNothing(session, "Settings reset");  // read this time
}

// A stored profile list this version cannot read (here a kind a later version added) is
// kept aside whole, and the window says so once, naming where the list is.
TEST_F(Program, StoredProfilesSetAsideAreToldOnceInTheWindow) {
    const std::filesystem::path folder = session.folder() + "/config/JoyHarbor";
    std::filesystem::create_directories(folder);
    // [{"kind":"tiltController"}], as the store keeps data.
    const std::string stored = R"({"$data":"W3sia2luZCI6InRpbHRDb250cm9sbGVyIn1d"})";
    std::ofstream(folder / "settings.json") << R"({"controllerProfiles.v3":)" << stored << "}";
    Display* display = session.connection();
    const pid_t first = start();
    EXPECT_TRUE(test::waitUntil([&] { return hasWindowNamed(display, first, "Profiles reset"); },
                                test::processGuard, 50ms))
        << "nothing was said";
    ::kill(first, SIGTERM);
    ASSERT_EQ(waitForExit(first), 0);
    EXPECT_NE(fileText(folder / "settings.json").find(R"("controllerProfiles.v3.unreadable":)" + stored),
              std::string::npos);

    expectTheNextStartSaysNothing(session, "Profiles reset");
}

// Qt's informational messages stay off, WebEngine's report of its context on the
// first Tilt Run page among them, unless the user's own rules turn them on.
TEST_F(Program, QtsInformationIsQuietUnlessTheUserAsksForIt) {
    const std::filesystem::path folder = session.folder() + "/config/JoyHarbor";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "settings.json") << R"({"quickTutorial.completed.v2": true})";  // no sheet in the way
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        bool shown;
    };
    const Case cases[] = {
        {"by default", {}, false},
        {"asked for in QT_LOGGING_RULES", {"QT_LOGGING_RULES=qt.webenginecontext.info=true"}, true},
    };
    const std::string log = session.folder() + "/joyharbor.log";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = fileText(log).size();
        std::vector<std::string> environment = c.environment;
        environment.push_back("QTWEBENGINE_DISABLE_SANDBOX=1");  // a page is made even as root
        const pid_t pid = start(environment);
        const auto window = ourActiveWindow(session, pid);
        ASSERT_TRUE(window.has_value());
        // Keys go where the server's input focus is: into the window, once it is there.
        ASSERT_TRUE(test::waitUntil([&] { return focusIsIn(session.connection(), *window); }, test::processGuard));
        // The Gyro row, the fourth, from the home row, which has the focus: its page
        // makes the Tilt Run page, whose context is reported before its first process.
        for (int row = 1; row < 4; ++row) tapKey(session.connection(), XK_Tab);
        tapKey(session.connection(), XK_space);
        EXPECT_TRUE(test::waitUntil([&] { return hasWebEngineChild(pid); }, test::processGuard))
            << "no Tilt Run page was made";
        ::kill(pid, SIGTERM);
        EXPECT_EQ(waitForExit(pid), 0);
        const std::string said = fileText(log).substr(before);
        EXPECT_EQ(said.find("qt.webenginecontext") != std::string::npos, c.shown) << said;
    }
}

// The Tilt Run page's processes below `pid`: each process of its program and what
// runs below it (WebEngine's zygotes and renderers).
std::vector<pid_t> pageProcesses(pid_t pid) {
    std::vector<pid_t> page;
    for (const auto& process : testsupport::processesBelow(pid)) {
        if (!process.name.starts_with("joyharbor-tiltr")) continue;  // the kernel keeps 15 bytes of a name
        page.push_back(process.pid);
        for (const auto& below : testsupport::processesBelow(process.pid)) page.push_back(below.pid);
    }
    return page;
}

bool anyRuns(const std::vector<pid_t>& processes) {
    return std::any_of(processes.begin(), processes.end(), testsupport::processExists);
}

// Shift held over a tap of `keysym`.
void tapShifted(Display* display, KeySym keysym) {
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    XTestFakeKeyEvent(display, shift, True, 0);
    tapKey(display, keysym);
    XTestFakeKeyEvent(display, shift, False, 0);
    XFlush(display);
}

// The page runs in a process of its own below the program, which maps no WebEngine
// while it shows; leaving the Gyro page ends every process of the page, and so does
// the program's end by SIGKILL, which leaves it no time to stop them.
TEST_F(Program, TheTiltRunPageRunsInProcessesOfItsOwnThatGoWithThePageAndWithTheProgram) {
    const std::filesystem::path folder = session.folder() + "/config/JoyHarbor";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "settings.json") << R"({"quickTutorial.completed.v2": true})";  // no sheet in the way
    const pid_t pid = start({"QTWEBENGINE_DISABLE_SANDBOX=1"});  // a page is made even as root
    const auto window = ourActiveWindow(session, pid);
    ASSERT_TRUE(window.has_value());
    Display* display = session.connection();
    // Keys go where the server's input focus is: into the window, once it is there.
    ASSERT_TRUE(test::waitUntil([&] { return focusIsIn(display, *window); }, test::processGuard));
    // Shown once the page's process has a renderer running.
    const auto pageRenders = [&] {
        return test::waitUntil(
            [&] {
                for (const auto& process : testsupport::processesBelow(pid))
                    if (process.name.starts_with("joyharbor-tiltr") && !testsupport::renderersBelow(process.pid).empty())
                        return true;
                return false;
            },
            test::processGuard);
    };
    // The Gyro row, the fourth, from the home row, which has the focus.
    for (int row = 1; row < 4; ++row) tapKey(display, XK_Tab);
    tapKey(display, XK_space);
    ASSERT_TRUE(pageRenders()) << "no Tilt Run page was made";
    const auto maps = testsupport::readProcFile("/proc/" + std::to_string(pid) + "/maps");
    ASSERT_TRUE(maps.has_value());
    EXPECT_EQ(maps->find("WebEngine"), std::string::npos) << "the program maps WebEngine while the page shows";
    const std::vector<pid_t> shown = pageProcesses(pid);
    ASSERT_GE(shown.size(), 3u);  // the page's process, a zygote, a renderer

    // The next row's page.
    tapKey(display, XK_Tab);
    tapKey(display, XK_space);
    EXPECT_TRUE(test::waitUntil([&] { return !anyRuns(shown); }, test::processGuard))
        << "a process of the page outlived it";

    tapShifted(display, XK_Tab);
    tapKey(display, XK_space);
    ASSERT_TRUE(pageRenders()) << "no Tilt Run page was made when the Gyro page came back";
    const std::vector<pid_t> again = pageProcesses(pid);
    ASSERT_GE(again.size(), 3u);
    EXPECT_NE(again.front(), shown.front()) << "the page came back in the process it had";
    ::kill(pid, SIGKILL);
    EXPECT_TRUE(waitForExit(pid).has_value());
    EXPECT_TRUE(test::waitUntil([&] { return !anyRuns(again); }, test::processGuard))
        << "a process of the page outlived the program";
}

// Whether a window of process `owner` is below `window`.
bool windowOfBelow(Display* display, Window window, pid_t owner) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i)
        found = windowProperty(display, children[i], "_NET_WM_PID", XA_CARDINAL) == static_cast<unsigned long>(owner) ||
                windowOfBelow(display, children[i], owner);
    if (children) XFree(children);
    return found;
}

// On a display reached over TCP alone (DISPLAY=127.0.0.1:N, as `ssh -X` gives one),
// which a network namespace of its own would cut off, the Tilt Run page still runs
// with its window inside the program's, its process in the program's own network:
// behind the second wall.
TEST(ProgramOnATcpDisplay, TheTiltRunPageRunsInsideTheWindowBehindTheSecondWall) {
    testsupport::XSession session{{.windowManager = true, .accessibilityBus = true, .tcpOnly = true}};
    prepare(session);
    ASSERT_TRUE(session.display().starts_with("127.0.0.1:")) << session.display();
    const std::filesystem::path folder = session.folder() + "/config/JoyHarbor";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "settings.json") << R"({"quickTutorial.completed.v2": true})";  // no sheet in the way
    const pid_t pid = startProgram(session, {"QTWEBENGINE_DISABLE_SANDBOX=1"});  // a page is made even as root
    const auto window = ourActiveWindow(session, pid);
    ASSERT_TRUE(window.has_value());
    Display* display = session.connection();
    ASSERT_TRUE(test::waitUntil([&] { return focusIsIn(display, *window); }, test::processGuard));
    // The Gyro row, the fourth, from the home row, which has the focus.
    for (int row = 1; row < 4; ++row) tapKey(display, XK_Tab);
    tapKey(display, XK_space);
    pid_t page = 0;
    const bool shown = test::waitUntil(
        [&] {
            for (const auto& process : testsupport::processesBelow(pid))
                if (process.name.starts_with("joyharbor-tiltr") && windowOfBelow(display, *window, process.pid) &&
                    !testsupport::renderersBelow(process.pid).empty())
                    page = process.pid;
            return page != 0;
        },
        test::processGuard);
    ASSERT_TRUE(shown) << "no page in the window; the program's output:\n" << fileText(session.folder() + "/joyharbor.log");
    std::error_code ec;
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(page) + "/ns/net", ec),
              std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/net", ec));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(waitForExit(pid), 0);
}

struct FileIdentity {
    std::string bytes;
    ino_t inode = 0;
    std::int64_t modifiedNs = 0;
};

std::optional<FileIdentity> identity(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    FileIdentity file{std::string(std::istreambuf_iterator<char>(in), {}), st.st_ino,
                      st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
    return file;
}

TEST_F(Program, AStartThatChangesNoSettingWritesNone) {
    const std::filesystem::path document = session.folder() + "/config/JoyHarbor/settings.json";
    // The first start stores the profiles and marks the migrations done.
    pid_t first = start();
    ASSERT_TRUE(activeWindowIsOurs(first));
    ::kill(first, SIGTERM);
    ASSERT_EQ(waitForExit(first), 0);
    const auto stored = identity(document);
    ASSERT_TRUE(stored.has_value()) << "the first start stored nothing";

    const pid_t second = start();
    ASSERT_TRUE(activeWindowIsOurs(second));
    std::this_thread::sleep_for(1s);  // well past the coalescing delay of a flush
    ::kill(second, SIGTERM);
    ASSERT_EQ(waitForExit(second), 0);
    // Byte for byte the same file: not rewritten (a rewrite is a new inode) nor touched.
    const auto after = identity(document);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->bytes, stored->bytes);
    EXPECT_EQ(after->inode, stored->inode);
    EXPECT_EQ(after->modifiedNs, stored->modifiedNs);
}

// The program's window as the window manager framed it.
struct Placement {
    int x = 0, y = 0, width = 0, height = 0;  // the client area, in root coordinates
    long left = 0, right = 0, top = 0, bottom = 0;  // the frame, from _NET_FRAME_EXTENTS
    int minWidth = 0, minHeight = 0;               // WM_NORMAL_HINTS
    bool hasMinimum = false;
};

Placement placement(Display* display, Window window) {
    Placement p;
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    p.width = attributes.width;
    p.height = attributes.height;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &p.x, &p.y, &child);
    if (auto extents = cardinals(display, window, "_NET_FRAME_EXTENTS", 4)) {
        p.left = (*extents)[0];
        p.right = (*extents)[1];
        p.top = (*extents)[2];
        p.bottom = (*extents)[3];
    }
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display, window, &hints, &supplied) && (hints.flags & PMinSize)) {
        p.hasMinimum = true;
        p.minWidth = hints.min_width;
        p.minHeight = hints.min_height;
    }
    return p;
}

struct WorkArea {
    long x = 0, y = 0, width = 0, height = 0;
};

WorkArea workArea(Display* display) {
    if (auto area = cardinals(display, DefaultRootWindow(display), "_NET_WORKAREA", 4))
        return {(*area)[0], (*area)[1], (*area)[2], (*area)[3]};
    return {0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
}

bool frameInside(const Placement& p, const WorkArea& area) {
    return p.x - p.left >= area.x && p.y - p.top >= area.y && p.x + p.width + p.right <= area.x + area.width &&
           p.y + p.height + p.bottom <= area.y + area.height;
}

// Reads the placement until `settled` holds of it (the window manager frames the
// window, then the program fits it), or the time is up.
Placement settledPlacement(Display* display, Window window, const std::function<bool(const Placement&)>& settled) {
    const auto deadline = std::chrono::steady_clock::now() + test::scaled(test::processGuard);
    Placement p = placement(display, window);
    while (!settled(p) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        p = placement(display, window);
    }
    return p;
}

TEST(ProgramWindow, OnALargeScreenItOpensAtItsIdealSizeWithItsFullMinimum) {
    testsupport::XSession session{{.windowManager = true, .accessibilityBus = true, .width = 1920, .height = 1200}};
    prepare(session);
    const pid_t pid = startProgram(session);
    const auto window = ourActiveWindow(session, pid);
    ASSERT_TRUE(window) << "no active JoyHarbor window";
    const Placement p = settledPlacement(session.connection(), *window, [](const Placement& p) {
        return p.width == 1565 && p.height == 1005 && p.hasMinimum && p.top > 0;
    });
    EXPECT_EQ(p.width, 1565);
    EXPECT_EQ(p.height, 1005);
    ASSERT_TRUE(p.hasMinimum);
    EXPECT_EQ(p.minWidth, 1320);
    EXPECT_EQ(p.minHeight, 820);
    EXPECT_TRUE(frameInside(p, workArea(session.connection())));
    session.stop(pid);
}

TEST(ProgramWindow, OnASmallScreenTheMinimumAndTheWholeFrameFitTheWorkArea) {
    testsupport::XSession session{{.windowManager = true, .accessibilityBus = true, .width = 1366, .height = 768}};
    prepare(session);
    const pid_t pid = startProgram(session);
    const auto window = ourActiveWindow(session, pid);
    ASSERT_TRUE(window) << "no active JoyHarbor window";
    Display* display = session.connection();
    const WorkArea area = workArea(display);
    const Placement p = settledPlacement(display, *window, [&](const Placement& p) {
        return p.top > 0 && p.hasMinimum && frameInside(p, area) && p.minHeight + p.top + p.bottom <= area.height;
    });
    EXPECT_GT(p.top, 0) << "openbox gave the window no frame";
    ASSERT_TRUE(p.hasMinimum);
    EXPECT_LE(p.minWidth + p.left + p.right, area.width);
    EXPECT_LE(p.minHeight + p.top + p.bottom, area.height);
    EXPECT_EQ(p.minWidth, 1320);  // the width still fits
    EXPECT_TRUE(frameInside(p, area)) << "frame " << p.x - p.left << "," << p.y - p.top << " "
                                      << p.width + p.left + p.right << "x" << p.height + p.top + p.bottom
                                      << " in " << area.width << "x" << area.height;
    // It takes the room it has: the work area's height less the frame.
    EXPECT_EQ(p.height + p.top + p.bottom, area.height);
    session.stop(pid);
}

}  // namespace
}  // namespace jh
