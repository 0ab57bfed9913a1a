#pragma once
// A system tray on a private display, as a panel holds one: it owns the tray
// selection before the program starts, docks the icon that asks, and clicks it.

#include "testsupport/TestTime.h"

#include <chrono>
#include <string>

// Xlib's names without its macros (None, Bool, Status…), which clash with the tests'.
typedef struct _XDisplay Display;

namespace jh::testsupport {

class TrayHost {
public:
    explicit TrayHost(const std::string& display);
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    // Waits for an icon's request to dock and takes the icon in.
    bool waitForIcon(std::chrono::milliseconds timeout = test::scaled(test::processGuard));
    // A click of `button` on the icon, the tray raised above every window first.
    void click(unsigned button);
    void tap(unsigned long keysym);

private:
    unsigned long atom(const char* name);

    Display* display_;
    unsigned long host_ = 0;  // Window
    unsigned long icon_ = 0;
};

// Asks the window manager to close `window`, as its close button does, and waits until
// it is no longer shown; false when it still is after the guard.
bool closeWindow(Display* display, unsigned long window, std::chrono::milliseconds timeout = test::scaled(test::processGuard));

}  // namespace jh::testsupport
