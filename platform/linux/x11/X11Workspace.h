#pragma once
// The desktop around us on X11, read from the window manager's hints (EWMH): the
// frontmost application is the one owning `_NET_ACTIVE_WINDOW`, named through the
// alias table; activation asks the window manager with a `_NET_ACTIVE_WINDOW`
// message and waits until it took effect, so a key posted right after reaches the
// target. Launching and links go through Gio (desktop entries, the handler of a
// link's scheme), never a shell and never xdg-open, which blocks without a
// desktop environment.
//
// Main thread only. The owner watches `fileDescriptor()` for input and calls
// `processEvents()`, and calls it again whenever its loop wakes: Xlib may already
// have read events into its queue during another call, and then the descriptor
// stays quiet. Activation and change notices are delivered from there.
//
// The frontmost application and its window's title are kept from PropertyNotify
// (`_NET_ACTIVE_WINDOW` on the root; the class, process and title of the active
// window), so asking for them costs no round trip unless one of them changed.

#include "platform/Workspace.h"

#include <string>

typedef struct _XDisplay Display;

namespace jh::x11 {

class X11Workspace final : public Workspace {
public:
    // Connects to `displayName` (empty: $DISPLAY); throws std::runtime_error when
    // the display cannot be opened.
    explicit X11Workspace(const std::string& displayName = {});
    ~X11Workspace() override;
    X11Workspace(const X11Workspace&) = delete;
    X11Workspace& operator=(const X11Workspace&) = delete;

    std::optional<FrontmostApplication> frontmostApplication() const override;
    std::optional<std::string> focusedWindowTitle() const override;
    [[nodiscard]] Connection observeApplicationActivated(Observer observer) override;
    [[nodiscard]] Connection observeOwnApplicationActivated(Observer observer) override;
    [[nodiscard]] Connection observeActiveApplicationChanged(Observer observer) override;
    std::optional<RunningApplication> runningApplication(std::string_view bundleIdentifier) const override;
    bool activateApplication(std::int64_t processIdentifier) override;
    Status launchApplication(std::string_view bundleIdentifier, std::string_view fallbackPath) override;
    Status openLink(std::string_view url) override;
    std::optional<std::string> applicationName(std::int64_t processIdentifier) const override;
    void activateOwnApplication() override;
    std::optional<ApplicationIcon> applicationIcon(std::string_view bundleIdentifier) const override;

    int fileDescriptor() const;
    // Reads what the display sent and tells the observers when the frontmost
    // application, or its window, changed.
    void processEvents();

    // How long an activation may take to show in `_NET_ACTIVE_WINDOW`.
    static constexpr double activationWait = 0.25;  // seconds

private:
    bool activateWindowOf(std::int64_t processIdentifier);
    // Reads the events that have arrived and re-reads what they changed.
    void update() const;

    Display* display_ = nullptr;
    Signal<> activated_;
    Signal<> ownActivated_;
    Signal<> activeChanged_;
    std::optional<FrontmostApplication> lastFrontmost_;  // as last announced
    unsigned long activeAtom_ = 0, pidAtom_ = 0, nameAtom_ = 0;
    // What the events keep; the getters are const, the cache is not.
    mutable unsigned long activeWindow_ = 0;  // 0: none
    mutable std::optional<FrontmostApplication> frontmost_;
    mutable std::optional<std::string> title_;
    mutable bool activeStale_ = true, identityStale_ = false, titleStale_ = true;
    mutable bool changed_ = false;  // since the last notice
};

}  // namespace jh::x11
