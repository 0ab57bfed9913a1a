/*
 * Plays the system tray for a test over its own X connection and closes windows through the window
 * manager. The constructor claims the tray selection and announces it, so that a program can send
 * its dock request to the host window, which waitForIcon then answers by moving the icon inside.
 * Clicks are aimed at the host's fixed place on the screen, so they reach an icon only once
 * waitForIcon has returned true.
 */
#include "testsupport/x11/TrayHost.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <stdexcept>

namespace jh::testsupport {

TrayHost::TrayHost(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (!display_) throw std::runtime_error("the tray host cannot open " + display);
    const int screen = DefaultScreen(display_);
    const Window root = DefaultRootWindow(display_);
    XSetWindowAttributes attributes{};
    // Keeps a window manager from framing or moving the host, since click relies on it staying at
    // 8,8.
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display_, screen);
    host_ = XCreateWindow(display_, root, 8, 8, 24, 24, 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display_, host_);
    const Atom selection = atom(("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str());
    // Ownership comes before the MANAGER message, because a client that hears the message looks up
    // the selection's owner to find the tray.
    XSetSelectionOwner(display_, selection, host_, CurrentTime);
    XEvent manager{};
    manager.xclient.type = ClientMessage;
    manager.xclient.window = root;
    manager.xclient.message_type = atom("MANAGER");
    manager.xclient.format = 32;
    manager.xclient.data.l[0] = CurrentTime;
    manager.xclient.data.l[1] = static_cast<long>(selection);
    manager.xclient.data.l[2] = static_cast<long>(host_);
    XSendEvent(display_, root, False, StructureNotifyMask, &manager);
    XSync(display_, False);
}

TrayHost::~TrayHost() { XCloseDisplay(display_); }

bool TrayHost::waitForIcon(std::chrono::milliseconds timeout) {
    const Atom opcode = atom("_NET_SYSTEM_TRAY_OPCODE");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Xlib may already hold events in its own queue, which a poll of the socket would not see,
        // so the queue is emptied before each sleep.
        while (XPending(display_)) {
            XEvent event{};
            XNextEvent(display_, &event);
            // In the tray protocol data.l[1] is the opcode, 0 being a dock request, and data.l[2]
            // is the icon's window. Other events are read and dropped.
            if (event.type == ClientMessage && event.xclient.message_type == opcode && event.xclient.data.l[1] == 0) {
                icon_ = static_cast<Window>(event.xclient.data.l[2]);
                XReparentWindow(display_, icon_, host_, 0, 0);
                XResizeWindow(display_, icon_, 24, 24);
                XMapWindow(display_, icon_);
                XSync(display_, False);
                return true;
            }
        }
        pollfd readable{ConnectionNumber(display_), POLLIN, 0};
        ::poll(&readable, 1, 50);
    }
    return false;
}

void TrayHost::click(unsigned button) {
    XRaiseWindow(display_, host_);
    XSync(display_, False);
    // The host's corner plus half its side: 8 + 12 = 20, so the pointer lands on the centre at
    // 20,20.
    XTestFakeMotionEvent(display_, -1, 8 + 12, 8 + 12, 0);
    XTestFakeButtonEvent(display_, button, True, 0);
    XTestFakeButtonEvent(display_, button, False, 0);
    XSync(display_, False);
}

void TrayHost::tap(unsigned long keysym) {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    XTestFakeKeyEvent(display_, code, True, 0);
    XTestFakeKeyEvent(display_, code, False, 0);
    XSync(display_, False);
}

unsigned long TrayHost::atom(const char* name) { return XInternAtom(display_, name, False); }

bool closeWindow(Display* display, unsigned long window, std::chrono::milliseconds timeout) {
    // Told of the unmap or the window's end, so the wait sleeps until one comes.
    XSelectInput(display, window, StructureNotifyMask);
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = CurrentTime;
    close.xclient.data.l[1] = 2;  // a pager's request, as the close button is
    // Sent to the root with the substructure masks, so it reaches the window manager and not the
    // window's own client.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &close);
    XSync(display, False);
    const auto shown = [&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    };
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (shown()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // What the attribute query read in with its reply is looked at again first.
        XEvent event{};
        bool arrived = false;
        while (XCheckWindowEvent(display, window, StructureNotifyMask, &event)) arrived = true;
        // The event just taken may be the unmap itself. With the socket already drained, poll
        // could sleep for all the time left, so the state is checked again first.
        if (arrived) continue;
        pollfd readable{ConnectionNumber(display), POLLIN, 0};
        ::poll(&readable, 1, static_cast<int>(left.count()));
    }
    return true;
}

}  // namespace jh::testsupport
