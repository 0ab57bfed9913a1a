/*
 * Checks how identifier patterns match and how a ProfileStore moves its active profile as the
 * application in front, a browser's window title and the user's own choices change. A test alters
 * the fixture's workspace, then advances or drains its queue, and only then reads activeKind,
 * because work caused by a workspace change waits on that queue. Construction, a direct choice and
 * an assignment to autoSwitchEnabled take effect at once. editingKind is watched beside activeKind
 * because manual and wheel choices move both, while automatic switching moves activeKind alone.
 */
#include "profiles/ProfileStore.h"

#include "profiles/ProfileStoreTestFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace jh {
namespace {

using testing::find;
using testing::ProfileStoreFixture;

// A trailing star makes the rest a case-sensitive prefix; without one the whole identifier has to
// be equal. A lone star leaves an empty prefix, which everything starts with, whereas an empty
// pattern has no star and so does not match a real identifier.
TEST(BundleIdentifierPattern, StarMatchesPrefixOthersMatchExactly) {
    struct Row {
        std::string_view pattern;
        std::string_view identifier;
        bool matches;
    };
    const Row rows[] = {
        {"com.adobe.PremierePro*", "com.adobe.PremierePro", true},  // the prefix itself
        {"com.adobe.PremierePro*", "com.adobe.PremierePro.2025", true},
        {"com.adobe.PremierePro*", "com.adobe.Premiere", false},
        {"com.adobe.PremierePro*", "com.adobe.premierepro.2025", false},  // case-sensitive
        {"*", "anything.at.all", true},
        {"com.apple.finder", "com.apple.finder", true},
        {"com.apple.finder", "com.apple.Finder", false},
        {"com.apple.finder", "com.apple.finder.helper", false},
        {"com.apple.finder", "com.apple.finde", false},
        {"", "com.apple.finder", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(bundleIdentifierMatches(row.pattern, row.identifier), row.matches) << row.pattern << " / " << row.identifier;
    }
}

class SwitchingTest : public ProfileStoreFixture {
protected:
    SwitchingTest() { markMigrated(); }

    // Puts `front` in front (no notification) and runs one timer tick.
    void tick(std::optional<std::string> front, std::optional<std::string> title = std::nullopt) {
        // Both values are replaced on each call, so leaving out the title clears an earlier one.
        // They have to be in place before the queue advances, as the evaluation reads what the
        // workspace holds at that moment.
        workspace.setFrontmostBundleIdentifier(std::move(front));
        workspace.setFocusedWindowTitle(std::move(title));
        queue.advance(ProfileStore::contextInterval);
    }
};

// Walks the rules of automaticKind. Chrome with "Weekly sync – google meet" is caught in the first
// pass by a keyword of the meetings profile; with no title that pass finds nothing, and the second
// pass reaches the chrome profile by identifier.
TEST_F(SwitchingTest, FrontmostApplicationAndBrowserTitleChooseTheProfile) {
    struct Row {
        const char* name;
        std::optional<std::string> front;
        std::optional<std::string> title;
        ProfileKind expected;
        std::function<void(std::vector<ControllerProfile>&)> customise = nullptr;
    };
    using K = ProfileKind;
    const Row rows[] = {
        {"Codex", "com.openai.codex", std::nullopt, K::codex},
        {"this application", "com.brivelton.joyharbor", std::nullopt, K::codex},
        {"browser, keyword in other case", "com.google.Chrome", "Weekly sync – google meet", K::meetings},
        {"browser, another keyword", "org.mozilla.firefox", "Q3 plan - GOOGLE SLIDES", K::presentations},
        {"browser, no keyword", "com.apple.Safari", "Apple Developer Documentation", K::chrome},
        {"browser, no title", "com.google.Chrome", std::nullopt, K::chrome},
        {"keyword profile by identifier", "com.tinyspeck.slackmacgap", "anything", K::slack},
        {"not a browser: title ignored", "com.apple.finder", "Slack", K::finder},
        {"unlisted browser: title ignored", "org.chromium.Chromium", "Slack", K::general},
        {"unknown application", "com.example.unknown", std::nullopt, K::general},
        {"no bundle identifier", std::nullopt, std::nullopt, K::general},
        {"versioned identifier", "com.blackmagic-design.DaVinciResolveLite", std::nullopt, K::videoEditing},
        {"browser, no profile lists it", "com.google.Chrome", "Inbox", K::general,
         [](auto& list) { find(list, K::chrome)->bundleIdentifiers.clear(); }},
        {"keyword profile listing the app beats an earlier one", "com.apple.finder", std::nullopt, K::meetings,
         [](auto& list) { find(list, K::meetings)->bundleIdentifiers.push_back("com.apple.finder"); }},
        {"Unicode case folding", "com.apple.Safari", "STRASSE UND ÉCOLE", K::figma,
         [](auto& list) { find(list, K::figma)->windowTitleKeywords = {"straße", "école"}; }},
        {"blank keyword never matches", "com.apple.Safari", "Any page at all", K::chrome,
         [](auto& list) { find(list, K::mail)->windowTitleKeywords = {" ", "", "\t\n"}; }},
        {"general is skipped even when it lists the app", "com.apple.finder", std::nullopt, K::finder,
         [](auto& list) { find(list, K::general)->bundleIdentifiers = {"com.apple.finder"}; }},
    };
    auto& store = makeStore();
    const auto defaults = store.profiles.get();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy of the defaults for each row, because the store is shared and a customised
        // list would otherwise leak into later rows.
        auto list = defaults;
        if (row.customise) row.customise(list);
        store.profiles = list;
        store.activeKind = K::xcode;  // so that every row has to change it
        tick(row.front, row.title);
        EXPECT_EQ(store.activeKind.get(), row.expected);
        EXPECT_EQ(store.editingKind.get(), K::codex);  // never moved by automatic switching
    }
}

// Every change of what is in front is one event and one evaluation; nothing polls.
TEST_F(SwitchingTest, ChangesInFrontAreFollowedFromTheirEventsWithoutATimer) {
    workspace.setFrontmostBundleIdentifier("com.openai.codex");
    auto& store = makeStore();
    EXPECT_EQ(queue.pendingCount(), 0u) << "something is scheduled at rest";
    struct Row {
        const char* name;
        std::function<void()> change;
        ProfileKind expected;
    };
    // The rows build on one another: the tab row changes only the title and needs Chrome still in
    // front from the row before it.
    const Row rows[] = {
        {"another application, no activation", [&] { workspace.setFrontmostBundleIdentifier("com.apple.finder"); },
         ProfileKind::finder},
        {"a browser", [&] { workspace.setFrontmostBundleIdentifier("com.google.Chrome"); }, ProfileKind::chrome},
        {"another tab in it", [&] { workspace.setFocusedWindowTitle("Standup - Google Meet"); }, ProfileKind::meetings},
        {"nothing in front", [&] { workspace.setFrontmost(std::nullopt); }, ProfileKind::general},
        {"an activation", [&] { workspace.activate("com.tinyspeck.slackmacgap"); }, ProfileKind::slack},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        // One pending item shows that a change schedules its evaluation instead of running it on
        // the spot; the zero after runPending() shows that the evaluation arms no follow-up timer.
        EXPECT_EQ(queue.pendingCount(), 1u);
        queue.runPending();
        EXPECT_EQ(store.activeKind.get(), row.expected);
        EXPECT_EQ(queue.pendingCount(), 0u);
    }
}

TEST_F(SwitchingTest, ConstructionEvaluatesAndTitlesAreReadOnlyForBrowsers) {
    workspace.setFrontmostBundleIdentifier("com.apple.finder");
    workspace.setFocusedWindowTitle("Documents");
    auto& store = makeStore();
    // Read before the queue is touched, so this result comes from the constructor's own
    // evaluation.
    EXPECT_EQ(store.activeKind.get(), ProfileKind::finder);
    queue.advance(10);
    // Finder is not among the browser identifiers, so refreshActiveProfile does not ask for its
    // title. After the move to Chrome one evaluation asks once.
    EXPECT_EQ(workspace.titleReads(), 0);
    workspace.setFrontmostBundleIdentifier("com.google.Chrome");
    queue.advance(ProfileStore::contextInterval);
    EXPECT_EQ(workspace.titleReads(), 1);
}

TEST_F(SwitchingTest, UnchangedResultPublishesAndLogsNothing) {
    workspace.setFrontmostBundleIdentifier("com.openai.codex");
    auto& store = makeStore();
    int published = 0;
    // Attached after construction, with the log cleared next, so that nothing from the first
    // evaluation is counted.
    auto connection = store.activeKind.observe([&](const ProfileKind&) { ++published; });
    sink->entries.clear();
    queue.advance(20 * ProfileStore::contextInterval);
    workspace.activate("com.openai.codex");
    queue.runPending();
    EXPECT_EQ(published, 0);
    EXPECT_TRUE(sink->entries.empty());

    tick("com.apple.finder");
    EXPECT_EQ(published, 1);
    EXPECT_EQ(countLog("Automatic profile: "), 1);
}

// The new identifier is only in the stored list, so logic can win only if the activation's work
// reloads before it evaluates; the other order would give general.
TEST_F(SwitchingTest, ActivationReloadsThenReevaluates) {
    auto& store = makeStore();
    auto changed = store.profiles.get();
    find(changed, ProfileKind::logic)->bundleIdentifiers.push_back("com.example.daw");
    storeList(changed);  // written by another process
    workspace.activate("com.example.daw");
    EXPECT_EQ(store.activeKind.get(), ProfileKind::general);  // the work runs on the main queue
    queue.runPending();
    EXPECT_EQ(store.profiles.get(), changed);
    EXPECT_EQ(store.activeKind.get(), ProfileKind::logic);
}

TEST_F(SwitchingTest, ManualChoiceLastsUntilTheNextEvaluation) {
    workspace.setFrontmostBundleIdentifier("com.openai.codex");
    auto& store = makeStore();
    // A manual choice moves both kinds and arms a timer of contextInterval. When it fires, codex
    // is still in front and takes activeKind back, while editingKind stays where the user put it.
    store.setActiveProfile(ProfileKind::figma);
    EXPECT_EQ(store.activeKind.get(), ProfileKind::figma);
    EXPECT_EQ(store.editingKind.get(), ProfileKind::figma);
    EXPECT_EQ(countLog("Manual profile selected: "), 1);
    queue.advance(ProfileStore::contextInterval);
    EXPECT_EQ(store.activeKind.get(), ProfileKind::codex);
    EXPECT_EQ(store.editingKind.get(), ProfileKind::figma);

    // A kind missing from the list is not chosen.
    store.profiles = std::vector<ControllerProfile>{ControllerProfile::codex()};
    // setActiveProfile finds no mail profile in the list of one and returns before it touches
    // either kind.
    store.setActiveProfile(ProfileKind::mail);
    EXPECT_EQ(store.editingKind.get(), ProfileKind::figma);
}

TEST_F(SwitchingTest, WheelChoiceSticksWhileItsApplicationStaysInFront) {
    workspace.setFrontmostBundleIdentifier("com.openai.codex");
    auto& store = makeStore();
    store.setActiveProfileFromWheel(ProfileKind::spotify);
    EXPECT_EQ(store.wheelOverrideBundleIdentifier(), "com.openai.codex");
    EXPECT_EQ(countLog("Profile wheel selected: "), 1);
    // Each evaluation here meets the early return for a matching override, including the one from
    // the timer that the choice itself armed.
    for (int i = 0; i < 10; ++i) tick("com.openai.codex");
    workspace.activate("com.openai.codex");
    queue.runPending();
    EXPECT_EQ(store.activeKind.get(), ProfileKind::spotify);

    // A different application clears the override and goes on to normal matching in the same
    // evaluation, so finder is active without a second event.
    workspace.activate("com.apple.finder");
    queue.runPending();
    EXPECT_EQ(store.activeKind.get(), ProfileKind::finder);
    EXPECT_EQ(store.wheelOverrideBundleIdentifier(), std::nullopt);
    // Back to the first application: the wheel's choice is gone.
    tick("com.openai.codex");
    EXPECT_EQ(store.activeKind.get(), ProfileKind::codex);
    EXPECT_EQ(store.editingKind.get(), ProfileKind::spotify);
}

// With no identifier in front there is nothing to tie the choice to: the override stays empty, and
// the next evaluation replaces slack with general.
TEST_F(SwitchingTest, WheelChoiceWithoutAnIdentifiedApplicationLastsOneTick) {
    workspace.setFrontmostBundleIdentifier(std::nullopt);
    auto& store = makeStore();
    store.setActiveProfileFromWheel(ProfileKind::slack);
    EXPECT_EQ(store.wheelOverrideBundleIdentifier(), std::nullopt);
    tick(std::nullopt);
    EXPECT_EQ(store.activeKind.get(), ProfileKind::general);
}

TEST_F(SwitchingTest, TurningSwitchingOffAndOn) {
    workspace.setFrontmostBundleIdentifier("com.openai.codex");
    auto& store = makeStore();
    // Counting starts here, so the three writes expected below are the assignments false, true and
    // true.
    settings.resetCounters();

    store.autoSwitchEnabled = false;
    EXPECT_EQ(settings.getBool(ProfileStore::autoSwitchKey), false);
    // Besides showing that refreshActiveProfile returns early while switching is off, this leaves
    // finder in front. The wheel choice below therefore remembers finder, which is why mail
    // survives switching on again.
    workspace.activate("com.apple.finder");
    queue.advance(5);
    EXPECT_EQ(store.activeKind.get(), ProfileKind::codex);  // kept while off
    store.setActiveProfileFromWheel(ProfileKind::mail);     // waits, stored, while off
    EXPECT_EQ(store.activeKind.get(), ProfileKind::mail);

    // On again with the wheel's application still in front: the wheel's choice stays.
    store.autoSwitchEnabled = true;
    EXPECT_EQ(store.activeKind.get(), ProfileKind::mail);
    // Every assignment stores, even of the same value.
    store.autoSwitchEnabled = true;
    EXPECT_EQ(settings.writes(ProfileStore::autoSwitchKey), 3);

    // Slack differs from the remembered finder, so the evaluation that follows the assignment
    // drops the override and matches afresh.
    workspace.setFrontmostBundleIdentifier("com.tinyspeck.slackmacgap");
    store.autoSwitchEnabled = true;  // re-evaluates at once, no tick needed
    EXPECT_EQ(store.activeKind.get(), ProfileKind::slack);
}

}  // namespace
}  // namespace jh
