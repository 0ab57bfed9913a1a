#pragma once
// Linux applications named the way the profiles name applications: a window's
// WM_CLASS becomes the bundle identifier the profiles and the automation speak, and a
// bundle identifier becomes the desktop-entry ids that can launch it. Pure tables.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jh::x11 {

// This application's own identity.
inline constexpr std::string_view kOwnBundleIdentifier = "com.brivelton.joyharbor";

// The bundle identifier for a window's WM_CLASS (class, then instance, compared
// without case). A class the table does not know is kept as it is, so profiles can
// still name it; an empty class (and instance) has no identity.
std::optional<std::string> bundleIdentifierForWindowClass(std::string_view windowClass,
                                                          std::string_view instance = {});

// Desktop-entry ids ("google-chrome.desktop") to try, in order, for launching the
// application a bundle identifier names. The identifier itself with ".desktop"
// comes first (how Flatpak and many packages name their entries).
std::vector<std::string> desktopIdsForBundleIdentifier(std::string_view bundleIdentifier);

// How the keyboard translation treats the frontmost application.
enum class KeyContext { ordinary, terminal, zoom, teams };
KeyContext keyContextFor(const std::optional<std::string>& bundleIdentifier);

}  // namespace jh::x11
