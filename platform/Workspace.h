#pragma once
// What the logic needs to know about the desktop around it: which application is
// in front (by the bundle identifier the profiles speak, whatever the backend
// reads), the title of that application's focused window, and when an
// application (any, or this one) comes to the front; and what it asks of it:
// bring an application to the front, launch one, open a link.

#include "support/Signal.h"
#include "support/Status.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace jh {

struct FrontmostApplication {
    // None when the application has no identity the profiles can name.
    std::optional<std::string> bundleIdentifier;
    std::int64_t processIdentifier = 0;

    bool operator==(const FrontmostApplication&) const = default;
};

// An application that runs now, found by its bundle identifier.
struct RunningApplication {
    std::string bundleIdentifier;
    std::int64_t processIdentifier = 0;

    bool operator==(const RunningApplication&) const = default;
};

// Where an installed application's icon is: a name in the icon theme, or a file.
struct ApplicationIcon {
    enum class Kind { themeName, file };
    Kind kind = Kind::themeName;
    std::string value;

    bool operator==(const ApplicationIcon&) const = default;
};

class Workspace {
public:
    using Observer = std::function<void()>;
    virtual ~Workspace() = default;

    // None when no application is in front.
    virtual std::optional<FrontmostApplication> frontmostApplication() const = 0;

    // The title of the frontmost application's focused window. None when there is
    // no frontmost application, it exposes no focused window or title, or the
    // system does not let us read it. Never prompts for a permission.
    virtual std::optional<std::string> focusedWindowTitle() const = 0;

    // Called on the main thread after any application (this one included) has
    // come to the front.
    [[nodiscard]] virtual Connection observeApplicationActivated(Observer observer) = 0;

    // Called on the main thread after this application has become the active one.
    [[nodiscard]] virtual Connection observeOwnApplicationActivated(Observer observer) = 0;

    // Called on the main thread after what is in front changed without an
    // application coming to the front (that is an activation): another window, its
    // title, its identity, or nothing in front. With the activations, every change
    // of what `frontmostApplication()` and `focusedWindowTitle()` answer is announced.
    [[nodiscard]] virtual Connection observeActiveApplicationChanged(Observer observer) = 0;

    // The first running application with this bundle identifier; none when none runs.
    virtual std::optional<RunningApplication> runningApplication(std::string_view bundleIdentifier) const = 0;

    // Brings the application to the front with all its windows. True when the
    // system accepted the activation (and, where it can be seen, it took effect, so
    // a key posted right after reaches that application).
    virtual bool activateApplication(std::int64_t processIdentifier) = 0;

    // Starts the application, found by its bundle identifier or else at
    // `fallbackPath` (a macOS bundle path some backends cannot use). Does not wait
    // for it to come up; fails when it cannot even be started.
    virtual Status launchApplication(std::string_view bundleIdentifier, std::string_view fallbackPath) = 0;

    // Hands a link (an absolute URL, such as "codex://settings") to whatever
    // handles its scheme. Succeeds when it was accepted, else says why (no
    // application handles the scheme, say); the handler's own outcome is not awaited.
    virtual Status openLink(std::string_view url) = 0;

    // The name the desktop shows for a running application; none when unknown.
    virtual std::optional<std::string> applicationName(std::int64_t processIdentifier) const = 0;

    // Brings this application to the front, whatever else is active.
    virtual void activateOwnApplication() = 0;

    // The icon of the installed application a bundle identifier names, found as
    // launching would find it; none when no such application is installed.
    virtual std::optional<ApplicationIcon> applicationIcon(std::string_view bundleIdentifier) const = 0;
};

}  // namespace jh
