#pragma once
// Small reads of the desktop's window-manager hints (EWMH) shared by the X11
// backends: the active window, a window's class, process and title.

#include "platform/linux/x11/XlibIncludes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace jh::x11 {

struct WindowClass {
    std::string instance;  // WM_CLASS's first string
    std::string name;      // WM_CLASS's second string, the class
};

// `_NET_ACTIVE_WINDOW` of the root window; none when unset or 0.
std::optional<Window> activeWindow(Display* display);
std::optional<WindowClass> windowClass(Display* display, Window window);
// `_NET_WM_PID`, else the X-Resource extension's idea of the client's process.
std::optional<std::int64_t> windowProcess(Display* display, Window window);
// `_NET_WM_NAME` (UTF-8, invalid sequences replaced by U+FFFD), else WM_NAME.
std::optional<std::string> windowTitle(Display* display, Window window);
// `_NET_CLIENT_LIST` of the root window, oldest first.
std::vector<Window> clientWindows(Display* display);
// The bundle identifier of a window through the alias table.
std::optional<std::string> windowBundleIdentifier(Display* display, Window window);

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string validUtf8(const std::string& bytes);

// Runs `body` with X protocol errors on `display` caught instead of ending the
// process (a window can vanish between two requests); returns whether none came.
bool withoutXErrors(Display* display, const std::function<void()>& body);

}  // namespace jh::x11
