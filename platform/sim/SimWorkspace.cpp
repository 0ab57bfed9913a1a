/*
 * Keeps an imaginary desktop in plain members and answers workspace queries from them. Setters
 * store the new state first and emit a signal afterwards, so an observer that queries back sees
 * the new values. Which signal fires depends on the route: setting the front application or title
 * emits the change signal, while an activation emits only the activation signal. Requests are
 * logged before their scripted outcome is decided.
 */
#include "platform/sim/SimWorkspace.h"

namespace jh {

std::optional<FrontmostApplication> SimWorkspace::frontmostApplication() const { return frontmost_; }

std::optional<std::string> SimWorkspace::focusedWindowTitle() const {
    // Counted even when nothing is in front and the answer is none.
    ++titleReads_;
    if (!frontmost_) return std::nullopt;
    return title_;
}

Connection SimWorkspace::observeApplicationActivated(Observer observer) { return activated_.connect(std::move(observer)); }

Connection SimWorkspace::observeOwnApplicationActivated(Observer observer) {
    return ownActivated_.connect(std::move(observer));
}

Connection SimWorkspace::observeActiveApplicationChanged(Observer observer) {
    return activeChanged_.connect(std::move(observer));
}

void SimWorkspace::setFrontmost(std::optional<FrontmostApplication> application) {
    frontmost_ = std::move(application);
    activeChanged_.emit();
}

void SimWorkspace::setFrontmostBundleIdentifier(std::optional<std::string> bundleIdentifier, std::int64_t processIdentifier) {
    // Even with no bundle identifier an application is in front; passing none to `setFrontmost` is
    // what clears it.
    setFrontmost(FrontmostApplication{std::move(bundleIdentifier), processIdentifier});
}

void SimWorkspace::setFocusedWindowTitle(std::optional<std::string> title) {
    title_ = std::move(title);
    activeChanged_.emit();
}

void SimWorkspace::activate(std::optional<std::string> bundleIdentifier, std::optional<std::string> windowTitle) {
    // Identifiers count up from 1000, so two activations of one bundle look like two processes.
    // The list of running applications is not touched, so `runningApplication` won't find it
    // unless it was added separately.
    frontmost_ = FrontmostApplication{std::move(bundleIdentifier), nextProcessIdentifier_++};
    title_ = std::move(windowTitle);
    activated_.emit();
}

std::optional<RunningApplication> SimWorkspace::runningApplication(std::string_view bundleIdentifier) const {
    for (const auto& entry : running_)
        if (entry.application.bundleIdentifier == bundleIdentifier) return entry.application;
    return std::nullopt;
}

bool SimWorkspace::activateApplication(std::int64_t processIdentifier) {
    // Logged first, so refused requests and unknown processes show up too.
    activationRequests_.push_back(processIdentifier);
    if (!activationAccepted_) return false;
    for (const auto& entry : running_) {
        if (entry.application.processIdentifier != processIdentifier) continue;
        // The window title stays as it was; a test that needs another one sets it separately.
        frontmost_ = FrontmostApplication{entry.application.bundleIdentifier, processIdentifier};
        activated_.emit();
        // Leaves the loop straight after the signal, because an observer may have added or removed
        // running applications and invalidated the iteration.
        return true;
    }
    return false;
}

Status SimWorkspace::launchApplication(std::string_view bundleIdentifier, std::string_view fallbackPath) {
    launches_.push_back({std::string(bundleIdentifier), std::string(fallbackPath)});
    if (launchFailure_) return Status::failure(*launchFailure_);
    return Status::success();
}

Status SimWorkspace::openLink(std::string_view url) {
    openedLinks_.emplace_back(url);
    if (!linksAccepted_) return Status::failure("No application is registered for this link");
    return Status::success();
}

std::optional<std::string> SimWorkspace::applicationName(std::int64_t processIdentifier) const {
    for (const auto& entry : running_)
        if (entry.application.processIdentifier == processIdentifier) return entry.name;
    return std::nullopt;
}

void SimWorkspace::activateOwnApplication() { ++ownActivations_; }

std::optional<ApplicationIcon> SimWorkspace::applicationIcon(std::string_view bundleIdentifier) const {
    iconLookups_.emplace_back(bundleIdentifier);
    // The map's transparent comparator lets a string view be looked up without building a string.
    const auto found = icons_.find(bundleIdentifier);
    if (found == icons_.end()) return std::nullopt;
    return found->second;
}

void SimWorkspace::addRunningApplication(std::string bundleIdentifier, std::int64_t processIdentifier,
                                         std::optional<std::string> name) {
    running_.push_back({RunningApplication{std::move(bundleIdentifier), processIdentifier}, std::move(name)});
}

void SimWorkspace::removeRunningApplication(std::string_view bundleIdentifier) {
    // Removes every entry with this identifier, but leaves the front application as it is.
    std::erase_if(running_, [&](const Running& entry) { return entry.application.bundleIdentifier == bundleIdentifier; });
}

void SimWorkspace::announceApplicationActivated() { activated_.emit(); }

void SimWorkspace::announceOwnApplicationActivated() { ownActivated_.emit(); }

}  // namespace jh
