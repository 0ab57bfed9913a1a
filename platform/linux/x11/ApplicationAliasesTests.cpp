/*
 * Pins the alias lookups in both directions and the keyboard context derived from them, using
 * fixed examples. The rows cover known names, names that differ only in case, the instance as a
 * fallback, and unknown names kept unchanged. Entry lists are compared in order, because the order
 * is the one in which they are tried.
 */
#include "platform/linux/x11/ApplicationAliases.h"

#include <gtest/gtest.h>

namespace jh::x11 {
namespace {

TEST(ApplicationAliases, WindowClassesBecomeTheIdentifiersProfilesUse) {
    // An empty string stands for a missing class or instance. The expected text is never absent in
    // these rows, so the case without an identity is checked separately after the loop.
    const struct {
        const char* windowClass;
        const char* instance;
        const char* expected;
    } rows[] = {
        {"JoyHarbor", "joyharbor", "com.brivelton.joyharbor"},
        {"Codex", "codex", "com.openai.codex"},
        {"codex", "", "com.openai.codex"},  // compared without case
        {"Google-chrome", "google-chrome", "com.google.Chrome"},
        {"firefox-esr", "Navigator", "org.mozilla.firefox"},
        {"Spotify", "spotify", "com.spotify.client"},
        {"Claude", "claude", "com.anthropic.claudefordesktop"},
        {"zoom", "zoom", "us.zoom.xos"},
        {"teams-for-linux", "teams-for-linux", "com.microsoft.teams2"},
        {"Slack", "slack", "com.tinyspeck.slackmacgap"},
        {"Code", "code", "com.microsoft.VSCode"},
        {"Gnome-terminal", "gnome-terminal-server", "com.apple.Terminal"},
        {"XTerm", "xterm", "com.apple.Terminal"},
        {"konsole", "konsole", "com.apple.Terminal"},
        {"Org.gnome.Nautilus", "org.gnome.Nautilus", "com.apple.finder"},
        {"Thunar", "thunar", "com.apple.finder"},
        {"thunderbird", "Mail", "com.apple.mail"},
        {"", "thunderbird", "com.apple.mail"},  // the instance when the class is empty
        {"Gimp-2.10", "gimp-2.10", "Gimp-2.10"},  // unknown: keeps its class
        {"", "someapp", "someapp"},
    };
    for (const auto& row : rows) {
        // The expected text is wrapped in an optional so that a missing result fails the
        // comparison, and the class and instance are printed to show which row it was.
        EXPECT_EQ(bundleIdentifierForWindowClass(row.windowClass, row.instance), std::optional<std::string>(row.expected))
            << row.windowClass << " / " << row.instance;
    }
    EXPECT_EQ(bundleIdentifierForWindowClass("", ""), std::nullopt);
}

TEST(ApplicationAliases, DesktopIdsStartWithTheIdentifierItself) {
    // Comparing the whole list also shows that the table's repeat of the identifier is not added
    // twice.
    EXPECT_EQ(desktopIdsForBundleIdentifier("com.google.Chrome"),
              (std::vector<std::string>{"com.google.Chrome.desktop", "google-chrome.desktop"}));
    const auto codex = desktopIdsForBundleIdentifier("com.openai.codex");
    // Stops the test before the indexing below could read past the end. Only the first two entries
    // are fixed, so more can be added to the row without changing this test.
    ASSERT_GE(codex.size(), 2u);
    EXPECT_EQ(codex[0], "com.openai.codex.desktop");
    // The row also lists the identifier itself; that repeat is dropped and does not push this
    // entry back.
    EXPECT_EQ(codex[1], "codex.desktop");
    EXPECT_EQ(desktopIdsForBundleIdentifier("org.example.unknown"),
              (std::vector<std::string>{"org.example.unknown.desktop"}));
    EXPECT_TRUE(desktopIdsForBundleIdentifier("").empty());
}

TEST(ApplicationAliases, KeyContexts) {
    EXPECT_EQ(keyContextFor(std::nullopt), KeyContext::ordinary);
    EXPECT_EQ(keyContextFor("com.google.Chrome"), KeyContext::ordinary);
    for (const char* id : {"com.apple.Terminal", "com.googlecode.iterm2", "dev.warp.Warp-Stable", "com.mitchellh.ghostty"}) {
        EXPECT_EQ(keyContextFor(id), KeyContext::terminal) << id;
    }
    // Chains both functions as a window would need: "XTerm" is no terminal identifier itself and
    // becomes one through the table.
    EXPECT_EQ(keyContextFor(bundleIdentifierForWindowClass("XTerm")), KeyContext::terminal);
    EXPECT_EQ(keyContextFor("us.zoom.xos"), KeyContext::zoom);
    EXPECT_EQ(keyContextFor("com.microsoft.teams2"), KeyContext::teams);
    EXPECT_EQ(keyContextFor("com.microsoft.teams"), KeyContext::teams);
}

}  // namespace
}  // namespace jh::x11
