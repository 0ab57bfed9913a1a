/*
 * Translates between window classes, application identifiers and desktop entries by searching one
 * constant table from top to bottom. Going from a window to an identifier ignores case and falls
 * back to the window's own name; going from an identifier to entries needs an exact match and
 * yields a list without duplicates. The keyboard context is a separate exact comparison on the
 * identifier, so a raw window class has to be translated first. Nothing is changed after the table
 * is built.
 */
#include "platform/linux/x11/ApplicationAliases.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace jh::x11 {
namespace {

// The views point at string literals, which last as long as the program, so the rows own no text.
struct Alias {
    std::string_view bundleIdentifier;
    std::vector<std::string_view> windowClasses;  // WM_CLASS class or instance names
    std::vector<std::string_view> desktopIds;     // without ".desktop"
};

// One row per application the profiles and the automation name that runs on Linux.
// Terminals, file managers and mail clients stand in for the system's own, so the
// terminal, file and mail profiles (and the terminal keyboard rules) apply to them.
const std::vector<Alias>& aliases() {
    // Built once, on the first call, and never changed afterwards, so pointers to its rows stay
    // valid for the callers. Class lookups take the first matching row, so a class listed in two
    // rows would belong to the upper one.
    static const std::vector<Alias> table = {
        {"com.brivelton.joyharbor", {"JoyHarbor", "joyharbor"}, {"joyharbor"}},
        {"com.openai.codex", {"Codex"}, {"codex", "com.openai.codex", "chatgpt"}},
        {"com.anthropic.claudefordesktop", {"Claude"}, {"claude-desktop", "claude"}},
        {"com.google.Chrome", {"Google-chrome", "google-chrome"}, {"google-chrome", "com.google.Chrome"}},
        {"org.chromium.Chromium", {"Chromium", "chromium", "Chromium-browser"}, {"chromium", "org.chromium.Chromium"}},
        {"com.brave.Browser", {"Brave-browser"}, {"brave-browser", "com.brave.Browser"}},
        {"com.microsoft.edgemac", {"Microsoft-edge"}, {"microsoft-edge", "com.microsoft.Edge"}},
        {"org.mozilla.firefox", {"firefox", "firefox-esr", "Navigator"}, {"firefox", "firefox-esr", "org.mozilla.firefox"}},
        {"com.spotify.client", {"Spotify"}, {"spotify", "com.spotify.Client"}},
        {"com.microsoft.VSCode", {"Code"}, {"code", "com.visualstudio.code"}},
        {"com.todesktop.230313mzl4w4u92", {"Cursor"}, {"cursor"}},
        {"com.tinyspeck.slackmacgap", {"Slack"}, {"slack", "com.slack.Slack"}},
        {"us.zoom.xos", {"zoom", "Zoom"}, {"Zoom", "us.zoom.Zoom"}},
        {"com.microsoft.teams2", {"teams-for-linux", "Microsoft Teams - Preview"}, {"teams-for-linux", "teams"}},
        {"com.figma.Desktop", {"figma-linux"}, {"figma-linux", "io.github.Figma_Linux.figma_linux"}},
        {"org.videolan.vlc", {"vlc"}, {"vlc", "org.videolan.VLC"}},
        {"com.blackmagic-design.DaVinciResolveLite", {"resolve"}, {"com.blackmagicdesign.resolve", "DaVinciResolve"}},
        {"dev.warp.Warp-Stable", {"dev.warp.Warp"}, {"dev.warp.Warp"}},
        {"com.mitchellh.ghostty", {"com.mitchellh.ghostty", "ghostty"}, {"com.mitchellh.ghostty"}},
        {"com.microsoft.Powerpoint", {"libreoffice-impress"}, {"libreoffice-impress"}},
        {"com.apple.Terminal",
         {"Gnome-terminal", "gnome-terminal-server", "XTerm", "UXTerm", "konsole", "Xfce4-terminal", "Alacritty",
          "kitty", "URxvt", "Tilix", "Terminator", "Lxterminal", "foot", "org.wezfurlong.wezterm", "Kgx",
          "st-256color"},
         {"org.gnome.Terminal", "org.gnome.Console", "org.kde.konsole", "xfce4-terminal", "xterm"}},
        {"com.apple.finder",
         {"Nautilus", "org.gnome.Nautilus", "Thunar", "Pcmanfm", "dolphin", "Nemo", "Caja"},
         {"org.gnome.Nautilus", "thunar", "org.kde.dolphin", "pcmanfm", "nemo", "caja"}},
        {"com.apple.mail",
         {"thunderbird", "Thunderbird", "Mail", "Evolution", "Geary", "org.gnome.Geary"},
         {"thunderbird", "org.mozilla.Thunderbird", "org.gnome.Evolution", "org.gnome.Geary"}},
    };
    return table;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal takes the second text's length on trust. The
    // casts matter because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

const Alias* findByClass(std::string_view name) {
    // Without this an empty name would be searched for in every row; the callers pass empty names
    // when a window lacks a class or an instance.
    if (name.empty()) return nullptr;
    for (const auto& alias : aliases()) {
        for (auto candidate : alias.windowClasses) {
            if (equalIgnoringCase(candidate, name)) return &alias;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<std::string> bundleIdentifierForWindowClass(std::string_view windowClass, std::string_view instance) {
    if (const Alias* alias = findByClass(windowClass)) return std::string(alias->bundleIdentifier);
    // The instance is tried against the whole table before an unknown class is kept. A class "Foo"
    // with instance "Navigator" therefore becomes "org.mozilla.firefox", not "Foo".
    if (const Alias* alias = findByClass(instance)) return std::string(alias->bundleIdentifier);
    // Returned with its spelling unchanged, although the lookup ignored case: "Gimp-2.10" stays
    // "Gimp-2.10".
    if (!windowClass.empty()) return std::string(windowClass);
    if (!instance.empty()) return std::string(instance);
    return std::nullopt;
}

std::vector<std::string> desktopIdsForBundleIdentifier(std::string_view bundleIdentifier) {
    std::vector<std::string> ids;
    if (bundleIdentifier.empty()) return ids;
    // Added before the table is consulted, so an identifier without a row still gives one entry to
    // try.
    ids.push_back(std::string(bundleIdentifier) + ".desktop");
    for (const auto& alias : aliases()) {
        // Case counts here, unlike in the class lookup. The loop does not stop at a match, so
        // several rows with one identifier would all contribute.
        if (alias.bundleIdentifier != bundleIdentifier) continue;
        for (auto id : alias.desktopIds) {
            std::string entry = std::string(id) + ".desktop";
            // Rows may repeat the identifier among their entries; only the first occurrence is
            // kept. "com.google.Chrome" gives its own entry and "google-chrome.desktop", and the
            // repeat is dropped. "com.spotify.client" and "com.spotify.Client" differ in case, so
            // both stay.
            if (std::find(ids.begin(), ids.end(), entry) == ids.end()) ids.push_back(std::move(entry));
        }
    }
    return ids;
}

KeyContext keyContextFor(const std::optional<std::string>& bundleIdentifier) {
    if (!bundleIdentifier) return KeyContext::ordinary;
    // Must hold the identifiers that the table gives to terminals, or their windows lose the
    // terminal rules. "com.apple.Terminal" covers the whole group of Linux terminals sharing that
    // row, while "com.googlecode.iterm2" has no row and is matched only when passed in as it
    // stands.
    static constexpr std::array<std::string_view, 4> terminals = {"com.apple.Terminal", "com.googlecode.iterm2",
                                                                  "dev.warp.Warp-Stable", "com.mitchellh.ghostty"};
    const std::string& id = *bundleIdentifier;
    if (std::find(terminals.begin(), terminals.end(), id) != terminals.end()) return KeyContext::terminal;
    if (id == "us.zoom.xos") return KeyContext::zoom;
    // The second name has no row in the table either; both spellings lead to the same context.
    if (id == "com.microsoft.teams2" || id == "com.microsoft.teams") return KeyContext::teams;
    return KeyContext::ordinary;
}

}  // namespace jh::x11
