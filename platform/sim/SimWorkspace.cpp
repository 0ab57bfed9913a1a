#include "platform/sim/SimWorkspace.h"

namespace jh {

std::optional<FrontmostApplication> SimWorkspace::frontmostApplication() const { return frontmost_; }

std::optional<std::string> SimWorkspace::focusedWindowTitle() const {
    ++titleReads_;
    if (!frontmost_) return std::nullopt;
    return title_;
}

Connection SimWorkspace::observeApplicationActivated(Observer observer) { return activated_.connect(std::move(observer)); }

Connection SimWorkspace::observeOwnApplicationActivated(Observer observer) {
    return ownActivated_.connect(std::move(observer));
}

void SimWorkspace::setFrontmost(std::optional<FrontmostApplication> application) { frontmost_ = std::move(application); }

void SimWorkspace::setFrontmostBundleIdentifier(std::optional<std::string> bundleIdentifier, std::int64_t processIdentifier) {
    frontmost_ = FrontmostApplication{std::move(bundleIdentifier), processIdentifier};
}

void SimWorkspace::setFocusedWindowTitle(std::optional<std::string> title) { title_ = std::move(title); }

void SimWorkspace::activate(std::optional<std::string> bundleIdentifier, std::optional<std::string> windowTitle) {
    frontmost_ = FrontmostApplication{std::move(bundleIdentifier), nextProcessIdentifier_++};
    title_ = std::move(windowTitle);
    activated_.emit();
}

void SimWorkspace::announceApplicationActivated() { activated_.emit(); }

void SimWorkspace::announceOwnApplicationActivated() { ownActivated_.emit(); }

}  // namespace jh
