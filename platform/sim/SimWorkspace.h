#pragma once
// A scripted desktop: the test sets which application is in front and what its
// focused window is called, and raises the activation notifications by hand.
// Notifications are delivered synchronously, on the calling (main) thread.

#include "platform/Workspace.h"

#include <optional>
#include <string>

namespace jh {

class SimWorkspace : public Workspace {
public:
    std::optional<FrontmostApplication> frontmostApplication() const override;
    std::optional<std::string> focusedWindowTitle() const override;
    Connection observeApplicationActivated(Observer observer) override;
    Connection observeOwnApplicationActivated(Observer observer) override;

    // Changes what is in front without any notification (a focus change the
    // system does not announce).
    void setFrontmost(std::optional<FrontmostApplication> application);
    void setFrontmostBundleIdentifier(std::optional<std::string> bundleIdentifier, std::int64_t processIdentifier = 100);
    void setFocusedWindowTitle(std::optional<std::string> title);

    // Brings `bundleIdentifier` to the front (with a fresh process id) and
    // announces the activation.
    void activate(std::optional<std::string> bundleIdentifier, std::optional<std::string> windowTitle = std::nullopt);
    void announceApplicationActivated();
    void announceOwnApplicationActivated();

    int titleReads() const { return titleReads_; }
    std::size_t activationObserverCount() const { return activated_.slotCount(); }

private:
    std::optional<FrontmostApplication> frontmost_;
    std::optional<std::string> title_;
    std::int64_t nextProcessIdentifier_ = 1000;
    mutable int titleReads_ = 0;
    Signal<> activated_;
    Signal<> ownActivated_;
};

}  // namespace jh
