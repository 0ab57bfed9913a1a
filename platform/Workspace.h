#pragma once
// What the logic needs to know about the desktop around it: which application is
// in front (by the bundle identifier the profiles speak, whatever the backend
// reads), the title of that application's focused window, and when an
// application (any, or this one) comes to the front.

#include "support/Signal.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace jh {

struct FrontmostApplication {
    // None when the application has no identity the profiles can name.
    std::optional<std::string> bundleIdentifier;
    std::int64_t processIdentifier = 0;

    bool operator==(const FrontmostApplication&) const = default;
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
};

}  // namespace jh
