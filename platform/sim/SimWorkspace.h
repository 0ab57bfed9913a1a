#pragma once
// A scripted desktop: the test sets which application is in front and what its
// focused window is called, and raises the activation notifications by hand; a
// change of what is in front, or of its title, made without an activation is
// announced as a change, as the X11 desktop announces it.
// Notifications are delivered synchronously, on the calling (main) thread.
// Requests (activate an application, launch, open a link) are recorded and answer
// as scripted.

#include "platform/Workspace.h"

#include <optional>
#include <map>
#include <string>
#include <vector>

namespace jh {

class SimWorkspace : public Workspace {
public:
    std::optional<FrontmostApplication> frontmostApplication() const override;
    std::optional<std::string> focusedWindowTitle() const override;
    Connection observeApplicationActivated(Observer observer) override;
    Connection observeOwnApplicationActivated(Observer observer) override;
    Connection observeActiveApplicationChanged(Observer observer) override;
    std::optional<RunningApplication> runningApplication(std::string_view bundleIdentifier) const override;
    bool activateApplication(std::int64_t processIdentifier) override;
    Status launchApplication(std::string_view bundleIdentifier, std::string_view fallbackPath) override;
    Status openLink(std::string_view url) override;
    std::optional<std::string> applicationName(std::int64_t processIdentifier) const override;
    void activateOwnApplication() override;
    std::optional<ApplicationIcon> applicationIcon(std::string_view bundleIdentifier) const override;

    // --- installed applications' icons, and the lookups made
    void installIcon(std::string bundleIdentifier, ApplicationIcon icon) {
        icons_[std::move(bundleIdentifier)] = std::move(icon);
    }
    const std::vector<std::string>& iconLookups() const { return iconLookups_; }

    // Changes what is in front, announced only as a change (no activation).
    void setFrontmost(std::optional<FrontmostApplication> application);
    void setFrontmostBundleIdentifier(std::optional<std::string> bundleIdentifier, std::int64_t processIdentifier = 100);
    void setFocusedWindowTitle(std::optional<std::string> title);

    // Brings `bundleIdentifier` to the front (with a fresh process id) and
    // announces the activation.
    void activate(std::optional<std::string> bundleIdentifier, std::optional<std::string> windowTitle = std::nullopt);
    void announceApplicationActivated();
    void announceOwnApplicationActivated();

    // Running applications, in launch order; a name is what `applicationName` answers.
    void addRunningApplication(std::string bundleIdentifier, std::int64_t processIdentifier,
                               std::optional<std::string> name = std::nullopt);
    void removeRunningApplication(std::string_view bundleIdentifier);
    // An accepted activation brings the application to the front (announced).
    void setActivationAccepted(bool accepted) { activationAccepted_ = accepted; }
    void setLaunchFailure(std::optional<std::string> reason) { launchFailure_ = std::move(reason); }
    void setLinksAccepted(bool accepted) { linksAccepted_ = accepted; }

    struct Launch {
        std::string bundleIdentifier;
        std::string fallbackPath;
        bool operator==(const Launch&) const = default;
    };
    const std::vector<std::int64_t>& activationRequests() const { return activationRequests_; }
    const std::vector<Launch>& launches() const { return launches_; }
    const std::vector<std::string>& openedLinks() const { return openedLinks_; }
    int ownActivations() const { return ownActivations_; }

    int titleReads() const { return titleReads_; }
    std::size_t activationObserverCount() const { return activated_.slotCount(); }

private:
    std::map<std::string, ApplicationIcon, std::less<>> icons_;
    mutable std::vector<std::string> iconLookups_;
    std::optional<FrontmostApplication> frontmost_;
    std::optional<std::string> title_;
    std::int64_t nextProcessIdentifier_ = 1000;
    mutable int titleReads_ = 0;
    struct Running {
        RunningApplication application;
        std::optional<std::string> name;
    };
    std::vector<Running> running_;
    bool activationAccepted_ = true;
    std::optional<std::string> launchFailure_;
    bool linksAccepted_ = true;
    std::vector<std::int64_t> activationRequests_;
    std::vector<Launch> launches_;
    std::vector<std::string> openedLinks_;
    int ownActivations_ = 0;
    Signal<> activated_;
    Signal<> ownActivated_;
    Signal<> activeChanged_;
};

}  // namespace jh
