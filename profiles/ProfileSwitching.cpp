// Automatic profile switching: the active profile follows the application in
// front, and in a web browser the words of its focused window's title.

#include "profiles/ProfileStore.h"

#include "support/Unicode.h"

namespace jh {
namespace {

bool listsApplication(const ControllerProfile& profile, std::string_view front) {
    for (const auto& pattern : profile.bundleIdentifiers) {
        if (bundleIdentifierMatches(pattern, front)) return true;
    }
    return false;
}

bool titleHasKeyword(const ControllerProfile& profile, std::string_view title) {
    for (const auto& keyword : profile.windowTitleKeywords) {
        // A blank keyword would be found in every title and capture every browser window.
        if (trimWhitespace(keyword).empty()) continue;
        if (containsCaseInsensitive(title, keyword)) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> ProfileStore::frontmostBundleIdentifier() const {
    auto application = workspace_.frontmostApplication();
    if (!application || !application->bundleIdentifier || application->bundleIdentifier->empty()) return std::nullopt;
    return application->bundleIdentifier;
}

std::optional<std::string> ProfileStore::focusedWindowTitle() const { return workspace_.focusedWindowTitle(); }

ProfileKind ProfileStore::automaticKind(const std::optional<std::string>& front,
                                        const std::optional<std::string>& title) const {
    if (!front) return ProfileKind::general;
    const auto& list = profiles.get();

    // Keyword-bearing profiles first, so that they win over an earlier profile
    // without keywords that lists the same application, and a browser tab about a
    // meeting (say) selects the meetings profile rather than the browser one.
    for (const auto& profile : list) {
        if (profile.kind == ProfileKind::general || profile.windowTitleKeywords.empty()) continue;
        if (listsApplication(profile, *front)) return profile.kind;
        if (title && titleHasKeyword(profile, *title)) return profile.kind;
    }
    // `general` is the fallback, never matched by its own identifiers.
    for (const auto& profile : list) {
        if (profile.kind == ProfileKind::general) continue;
        if (listsApplication(profile, *front)) return profile.kind;
    }
    return ProfileKind::general;
}

void ProfileStore::refreshActiveProfile() {
    if (!autoSwitchEnabled.get()) return;
    const std::optional<std::string> front = frontmostBundleIdentifier();

    if (wheelOverrideBundleIdentifier_) {
        // The wheel's choice stays while the application it was made in stays in front.
        if (front && *front == *wheelOverrideBundleIdentifier_) return;
        wheelOverrideBundleIdentifier_.reset();
    }

    // Titles count only in web browsers, so no other application's title is read.
    std::optional<std::string> title;
    if (front && ControllerProfile::browserBundleIdentifiers().contains(*front)) title = focusedWindowTitle();

    const ProfileKind result = automaticKind(front, title);
    if (result == activeKind.get()) return;
    activeKind = result;
    logger_.notice("Automatic profile: %s, app=%s", caseName(result), front ? *front : std::string("unknown"));
}

void ProfileStore::setActiveProfile(ProfileKind kind) {
    bool present = false;
    for (const auto& profile : profiles.get()) present = present || profile.kind == kind;
    if (!present) return;
    activeKind = kind;
    editingKind = kind;
    logger_.notice("Manual profile selected: %s", caseName(kind));
    // The one case no event ends: a choice the application in front does not match
    // lasts until the next evaluation, and with nothing changing on the desktop that
    // is this one.
    manualChoiceTimer_.cancel();
    manualChoiceTimer_ = queue_.after(contextInterval, lifetime_.guard([this] { refreshActiveProfile(); }));
}

void ProfileStore::setActiveProfileFromWheel(ProfileKind kind) {
    setActiveProfile(kind);
    wheelOverrideBundleIdentifier_ = frontmostBundleIdentifier();
    logger_.notice("Profile wheel selected: %s", caseName(kind));
}

}  // namespace jh
