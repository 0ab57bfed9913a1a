#include "platform/linux/x11/X11Workspace.h"

#include "platform/linux/x11/ApplicationAliases.h"
#include "platform/linux/x11/X11Ewmh.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace jh::x11 {
namespace {

constexpr const char* kCouldNotLaunch = "Could not launch application";

// The window manager's stacking order puts the window the user saw last at the end.
std::vector<Window> windowsOf(Display* d, std::int64_t pid) {
    std::vector<Window> found;
    for (Window w : clientWindows(d)) {
        if (windowProcess(d, w) == pid) found.push_back(w);
    }
    return found;
}

struct GErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};

}  // namespace

X11Workspace::X11Workspace(const std::string& displayName) {
    display_ = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!display_) {
        throw std::runtime_error("Cannot open the X display " + (displayName.empty() ? "$DISPLAY" : displayName));
    }
    activeAtom_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
    nameAtom_ = XInternAtom(display_, "_NET_WM_NAME", False);
    XSelectInput(display_, DefaultRootWindow(display_), PropertyChangeMask);
    XFlush(display_);
    lastFrontmost_ = frontmostApplication();
    changed_ = false;
}

X11Workspace::~X11Workspace() { XCloseDisplay(display_); }

void X11Workspace::update() const {
    // Only what has arrived: no request, no wait.
    while (XEventsQueued(display_, QueuedAfterReading) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        // Its id may come back with another client's window before the window
        // manager names a new active one.
        if (event.type == DestroyNotify && event.xdestroywindow.window == activeWindow_) activeStale_ = true;
        if (event.type != PropertyNotify) continue;
        const XPropertyEvent& property = event.xproperty;
        if (property.window == DefaultRootWindow(display_)) {
            if (property.atom == activeAtom_) activeStale_ = true;
        } else if (property.window == activeWindow_) {
            if (property.atom == XA_WM_CLASS || property.atom == pidAtom_) identityStale_ = true;
            if (property.atom == nameAtom_ || property.atom == XA_WM_NAME) titleStale_ = changed_ = true;
        }
    }
    if (activeStale_) {
        activeStale_ = false;
        // Read on every notice, even of the same id: X hands a closed window's id to
        // the next window of a new client, which needs our selection and is another
        // window. Watched before it is read, so a change in between is not missed;
        // either window may be gone already.
        const Window now = activeWindow(display_).value_or(0);
        withoutXErrors(display_, [&] {
            if (activeWindow_ != 0 && activeWindow_ != now) XSelectInput(display_, activeWindow_, NoEventMask);
            if (now != 0) XSelectInput(display_, now, PropertyChangeMask | StructureNotifyMask);
        });
        activeWindow_ = now;
        identityStale_ = titleStale_ = changed_ = true;
    }
    if (identityStale_) {
        identityStale_ = false;
        std::optional<FrontmostApplication> now;
        if (activeWindow_ != 0) {
            now = FrontmostApplication{windowBundleIdentifier(display_, activeWindow_),
                                       windowProcess(display_, activeWindow_).value_or(0)};
        }
        if (now != frontmost_) changed_ = true;
        frontmost_ = std::move(now);
    }
}

std::optional<FrontmostApplication> X11Workspace::frontmostApplication() const {
    update();
    return frontmost_;
}

std::optional<std::string> X11Workspace::focusedWindowTitle() const {
    update();
    // Read only when asked: most windows' titles are never needed.
    if (titleStale_) {
        titleStale_ = false;
        title_ = activeWindow_ != 0 ? windowTitle(display_, activeWindow_) : std::nullopt;
    }
    return title_;
}

Connection X11Workspace::observeApplicationActivated(Observer observer) {
    return activated_.connect(std::move(observer));
}

Connection X11Workspace::observeOwnApplicationActivated(Observer observer) {
    return ownActivated_.connect(std::move(observer));
}

Connection X11Workspace::observeActiveApplicationChanged(Observer observer) {
    return activeChanged_.connect(std::move(observer));
}

int X11Workspace::fileDescriptor() const { return ConnectionNumber(display_); }

void X11Workspace::processEvents() {
    update();
    if (!changed_) return;
    changed_ = false;
    const bool activation = frontmost_ != lastFrontmost_ && frontmost_;
    lastFrontmost_ = frontmost_;
    if (!activation) {
        activeChanged_.emit();
        return;
    }
    activated_.emit();
    if (frontmost_->processIdentifier == ::getpid()) ownActivated_.emit();
}

std::optional<RunningApplication> X11Workspace::runningApplication(std::string_view bundleIdentifier) const {
    if (bundleIdentifier.empty()) return std::nullopt;
    for (Window w : clientWindows(display_)) {
        if (windowBundleIdentifier(display_, w) != bundleIdentifier) continue;
        if (const auto pid = windowProcess(display_, w)) return RunningApplication{std::string(bundleIdentifier), *pid};
    }
    return std::nullopt;
}

bool X11Workspace::activateWindowOf(std::int64_t pid) {
    const auto windows = windowsOf(display_, pid);
    if (windows.empty()) return false;
    const Window target = windows.back();
    const Window root = DefaultRootWindow(display_);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = target;
    message.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = 2;  // source: a pager, which window managers obey without focus-stealing checks
    message.xclient.data.l[1] = CurrentTime;
    message.xclient.data.l[2] = static_cast<long>(activeWindow(display_).value_or(0));
    XSendEvent(display_, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
    XFlush(display_);
    // Until the window manager has acted, keys still go to the old window.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(activationWait);
    for (;;) {
        const auto now = activeWindow(display_);
        if (now && (*now == target || windowProcess(display_, *now) == pid)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool X11Workspace::activateApplication(std::int64_t processIdentifier) {
    if (processIdentifier <= 0) return false;
    return activateWindowOf(processIdentifier);
}

void X11Workspace::activateOwnApplication() { activateWindowOf(::getpid()); }

Status X11Workspace::launchApplication(std::string_view bundleIdentifier, std::string_view /*fallbackPath*/) {
    // The fallback is a macOS bundle path; desktop entries are how Linux finds applications.
    for (const auto& id : desktopIdsForBundleIdentifier(bundleIdentifier)) {
        GDesktopAppInfo* info = g_desktop_app_info_new(id.c_str());
        if (!info) continue;
        GError* raw = nullptr;
        const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &raw);
        std::unique_ptr<GError, GErrorDeleter> error(raw);
        g_object_unref(info);
        if (launched) return Status::success();
        return Status::failure(kCouldNotLaunch);
    }
    return Status::failure(kCouldNotLaunch);
}

std::optional<ApplicationIcon> X11Workspace::applicationIcon(std::string_view bundleIdentifier) const {
    // The first desktop entry that would launch the application, as launching finds it.
    for (const auto& id : desktopIdsForBundleIdentifier(bundleIdentifier)) {
        GDesktopAppInfo* info = g_desktop_app_info_new(id.c_str());
        if (!info) continue;
        std::optional<ApplicationIcon> result;
        if (GIcon* icon = g_app_info_get_icon(G_APP_INFO(info))) {  // owned by the entry
            if (G_IS_THEMED_ICON(icon)) {
                const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
                if (names && names[0]) result = ApplicationIcon{ApplicationIcon::Kind::themeName, names[0]};
            } else if (G_IS_FILE_ICON(icon)) {
                if (gchar* path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)))) {
                    result = ApplicationIcon{ApplicationIcon::Kind::file, path};
                    g_free(path);
                }
            }
        }
        g_object_unref(info);
        // An installed entry without a usable icon still ends the search (the
        // application is the one launching would start), shown with the desktop's
        // generic application icon.
        if (!result) result = ApplicationIcon{ApplicationIcon::Kind::themeName, "application-x-executable"};
        return result;
    }
    return std::nullopt;
}

Status X11Workspace::openLink(std::string_view url) {
    const std::string link(url);
    // Only absolute, encoded links: a space, a control character or a raw non-ASCII
    // byte means the caller did not encode a part, and the handler would read the
    // link differently from what was meant.
    const Status malformed = Status::failure("The link is not an absolute, encoded URL");
    if (link.empty()) return malformed;
    for (unsigned char c : link) {
        if (c <= 0x20 || c >= 0x7f) return malformed;
    }
    if (!g_uri_is_valid(link.c_str(), G_URI_FLAGS_NONE, nullptr)) return malformed;
    GError* raw = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(link.c_str(), nullptr, &raw);
    std::unique_ptr<GError, GErrorDeleter> error(raw);
    if (opened) return Status::success();
    return Status::failure(error && error->message ? std::string(error->message)
                                                   : std::string("No application opened the link"));
}

std::optional<std::string> X11Workspace::applicationName(std::int64_t processIdentifier) const {
    const auto windows = windowsOf(display_, processIdentifier);
    if (windows.empty()) return std::nullopt;
    const auto cls = windowClass(display_, windows.back());
    if (!cls) return std::nullopt;
    if (const auto bundle = bundleIdentifierForWindowClass(cls->name, cls->instance)) {
        for (const auto& id : desktopIdsForBundleIdentifier(*bundle)) {
            GDesktopAppInfo* info = g_desktop_app_info_new(id.c_str());
            if (!info) continue;
            std::string name = g_app_info_get_display_name(G_APP_INFO(info));
            g_object_unref(info);
            if (!name.empty()) return name;
        }
    }
    if (!cls->name.empty()) return validUtf8(cls->name);
    return std::nullopt;
}

}  // namespace jh::x11
