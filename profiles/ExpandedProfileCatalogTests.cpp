/*
 * Checks the built-in profiles from two sides: rules that hold across the whole list, and chosen
 * facts of single profiles. The list comes from defaults() and is compared with what
 * builtInProfile() and the named presets return, so the different ways to reach a preset must
 * agree. Bindings are read both as stored text and through action(). The last test edits one list
 * and then takes another, which shows that callers may change their list without altering the
 * presets.
 */
#include "profiles/ExpandedProfileCatalog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace jh {
namespace {

TEST(ExpandedProfileCatalogTest, SixteenCompleteProfilesInCatalogOrder) {
    const auto profiles = ControllerProfile::defaults();
    // A wrong count ends the test here, before the loop uses i as an index into
    // builtInProfileKindOrder.
    ASSERT_EQ(profiles.size(), 16u);
    std::set<std::string> names;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const ControllerProfile& profile = profiles[i];
        SCOPED_TRACE(profile.name);
        EXPECT_EQ(profile.kind, builtInProfileKindOrder[i]);
        // Comparing addresses shows that repeated calls return the same object; comparing values
        // would also pass for separate copies.
        EXPECT_EQ(&builtInProfile(profile.kind), &builtInProfile(profile.kind));
        EXPECT_EQ(builtInProfile(profile.kind), profile);
        names.insert(profile.name);

        // All nineteen controls, each bound to a real action.
        EXPECT_EQ(profile.bindings.size(), 19u);
        // The loop finds a control without a binding, while the count above catches surplus keys
        // that no lookup would touch.
        for (ControllerInput input : allCases<ControllerInput>()) {
            const auto it = profile.bindings.find(caseName(input));
            ASSERT_NE(it, profile.bindings.end()) << caseName(input);
            // Parsing the stored text here keeps an unknown action name, which fails the
            // assertion, apart from a valid "none", which fails the check after it.
            const auto action = parseCase<MappedAction>(it->second);
            ASSERT_TRUE(action.has_value()) << it->second;
            EXPECT_NE(*action, MappedAction::none) << caseName(input);
        }

        EXPECT_EQ(profile.touchpad, TouchpadSettings::trackpadDefault());
        EXPECT_EQ(profile.gyro, GyroSettings::shakeOnly());
        const bool codex = profile.kind == ProfileKind::codex;
        // Codex differs in three left-stick numbers, for example a speed of 820 instead of 900;
        // the right-stick values are shared. The outer parentheses keep the commas inside the
        // braces from splitting the macro's arguments.
        EXPECT_EQ(profile.pointer, (StickPointerSettings{ControllerStick::left, codex ? 820.0 : 900.0, codex ? 1.7 : 1.65,
                                                         codex ? 0.17 : 0.16, ControllerStick::right, 1050, 1.35, 0.18}));
    }
    EXPECT_EQ(profiles.front().kind, ProfileKind::codex);
    EXPECT_EQ(profiles.back().kind, ProfileKind::xcode);
    // The set drops duplicates, so sixteen entries mean that no two profiles share a name.
    EXPECT_EQ(names.size(), 16u);
}

TEST(ExpandedProfileCatalogTest, UniversalControls) {
    for (const auto& profile : ControllerProfile::defaults()) {
        SCOPED_TRACE(profile.name);
        EXPECT_EQ(profile.action(ControllerInput::r2), MappedAction::screenshotSelection);
        EXPECT_EQ(profile.action(ControllerInput::touchpadClick), MappedAction::showControllerOverlay);
        if (profile.kind == ProfileKind::codex) {
            EXPECT_EQ(profile.action(ControllerInput::l2), MappedAction::codexDictation);
            EXPECT_EQ(profile.action(ControllerInput::microphone), MappedAction::codexDictation);
            EXPECT_EQ(profile.action(ControllerInput::ps), MappedAction::codexFocus);
        } else {
            EXPECT_EQ(profile.action(ControllerInput::l2), MappedAction::systemDictation);
            EXPECT_EQ(profile.action(ControllerInput::microphone), MappedAction::systemDictation);
            EXPECT_EQ(profile.action(ControllerInput::ps), MappedAction::openCodex);
        }
    }
}

TEST(ExpandedProfileCatalogTest, KeyFactsOfSomeProfiles) {
    const ControllerProfile& codex = ControllerProfile::codex();
    EXPECT_EQ(codex.name, "Codex");
    // Vector equality also fixes the order of the identifiers, not just their presence.
    EXPECT_EQ(codex.bundleIdentifiers,
              (std::vector<std::string>{"com.openai.codex", "com.brivelton.joyharbor", "com.brivelton.quenmoor"}));
    EXPECT_EQ(codex.action(ControllerInput::dpadUp), MappedAction::codexSend);
    EXPECT_EQ(codex.action(ControllerInput::circle), MappedAction::codexStop);

    const ControllerProfile& video = ControllerProfile::videoEditing();
    EXPECT_EQ(video.action(ControllerInput::r2), MappedAction::screenshotSelection);
    // Two controls of one profile may carry the same action: r2 and r3 both take the screenshot
    // here.
    EXPECT_EQ(video.action(ControllerInput::r3), MappedAction::screenshotSelection);
    // The trailing asterisks are part of the stored text and are compared literally.
    EXPECT_EQ(video.bundleIdentifiers, (std::vector<std::string>{"com.apple.FinalCut", "com.blackmagic-design.DaVinciResolve*",
                                                                 "com.adobe.PremierePro*"}));

    const ControllerProfile& presentations = ControllerProfile::presentations();
    for (ControllerInput input : {ControllerInput::cross, ControllerInput::dpadRight, ControllerInput::r1}) {
        EXPECT_EQ(presentations.action(input), MappedAction::presentationNext) << caseName(input);
    }
    EXPECT_EQ(presentations.windowTitleKeywords, std::vector<std::string>{"Google Slides"});

    EXPECT_EQ(ControllerProfile::spotify().name, "Music & media");
    EXPECT_EQ(ControllerProfile::spotify().action(ControllerInput::cross), MappedAction::mediaPlayPause);
    EXPECT_EQ(ControllerProfile::meetings().windowTitleKeywords, std::vector<std::string>{"Google Meet"});
    EXPECT_TRUE(ControllerProfile::general().bundleIdentifiers.empty());
    EXPECT_EQ(ControllerProfile::terminal().bundleIdentifiers.size(), 4u);
    EXPECT_EQ(ControllerProfile::xcode().action(ControllerInput::create), MappedAction::openCodex);
}

TEST(ExpandedProfileCatalogTest, BrowserSetIsTheWebBrowsersProfile) {
    const auto& browsers = ControllerProfile::browserBundleIdentifiers();
    const auto& chrome = ControllerProfile::chrome().bundleIdentifiers;
    EXPECT_EQ(browsers.size(), 6u);
    // Building a set from the profile's list ignores its order, so only membership has to match.
    EXPECT_EQ(browsers, (std::set<std::string, std::less<>>(chrome.begin(), chrome.end())));
    // The transparent comparator std::less<> lets the set be searched with a string_view, without
    // building a std::string.
    EXPECT_TRUE(browsers.contains(std::string_view("company.thebrowser.Browser")));
    EXPECT_FALSE(browsers.contains(std::string_view("com.google.chrome")));  // exact, case-sensitive
}

TEST(ExpandedProfileCatalogTest, DefaultsAreFreshCopies) {
    auto first = ControllerProfile::defaults();
    first[0].name = "Edited";
    first[0].bindings["cross"] = "none";
    // The edits reach into nested members as well, since a copy that shared its pointer, touchpad
    // or gyro settings would pass a check of the name alone.
    first[4].pointer.speed = 1;
    first[4].touchpad.gestureBindings.clear();
    first[4].gyro.enabled = false;

    const auto second = ControllerProfile::defaults();
    EXPECT_EQ(second[0].name, "Codex");
    EXPECT_EQ(second[0].action(ControllerInput::cross), MappedAction::mouseLeftClick);
    EXPECT_EQ(second[4], ControllerProfile::chrome());
    // The fixed number is needed besides the comparison above: had the edit reached both the
    // preset and the new list, they would still be equal, but with a speed of 1.
    EXPECT_EQ(ControllerProfile::chrome().pointer.speed, 900.0);
    // The touchpad and gyro presets are checked at their source too, because clearing the bindings
    // or disabling gyro in one profile must not change what the others start from.
    EXPECT_EQ(TouchpadSettings::trackpadDefault().gestureBindings.size(), 7u);
    EXPECT_TRUE(GyroSettings::shakeOnly().enabled);
}

}  // namespace
}  // namespace jh
