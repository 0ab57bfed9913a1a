/*
 * Runs the host against a real profile store over the fixture's settings, checking both what the
 * host reports and what ends up stored. The tests start from an edited chrome profile or from the
 * store's own list, then count writes to tell a stored change from a mere read. The last one
 * records the hook calls in order, to check that the editor hears of changes the host did not
 * make.
 */
#include "ui/dashboard/ButtonMappingHost.h"

#include "profiles/ExpandedProfileCatalog.h"
#include "profiles/ProfileStoreTestFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace jh::ui {
namespace {

using jh::testing::find;

// Every built-in profile binds all nineteen controls; the edited chrome profile
// below changes four of them.
constexpr ControllerInput rebound = ControllerInput::cross;   // to another action
constexpr ControllerInput unknown = ControllerInput::r3;      // to a text that names no action
constexpr ControllerInput cleared = ControllerInput::create;  // to none
constexpr ControllerInput missing = ControllerInput::l3;      // its key removed

class ButtonMappingHostTest : public jh::testing::ProfileStoreFixture {
protected:
    // A stored list where the chrome profile is renamed (as an import may leave
    // it) and four of its controls are edited.
    void storeEditedChrome() {
        // Starts from the full default list, so the controls not edited below still hold their
        // built-in bindings and can show an unwanted change.
        auto list = ControllerProfile::defaults();
        ControllerProfile& chrome = *find(list, ProfileKind::chrome);
        chrome.name = "My browser";
        chrome.bindings[std::string(caseName(rebound))] = "codexStop";
        chrome.bindings[std::string(caseName(unknown))] = "laterAction";
        chrome.bindings[std::string(caseName(cleared))] = "none";
        chrome.bindings.erase(std::string(caseName(missing)));
        markMigrated();
        storeList(list);
    }

    // Looks in the stored list and not in the store object, so it sees what was really saved. A
    // missing key gives nullopt, which keeps it apart from a stored "none". The kind must be in
    // the list, since the result of the search is dereferenced unchecked.
    std::optional<std::string> stored(ProfileKind kind, ControllerInput input) {
        auto list = storedList();
        const auto& bindings = find(list, kind)->bindings;
        const auto found = bindings.find(caseName(input));
        return found == bindings.end() ? std::nullopt : std::optional(found->second);
    }

    DashboardState state;
};

TEST_F(ButtonMappingHostTest, ReadsSetsAndResetsTheEditingProfileOnly) {
    auto builtIn = [](ControllerInput input) {
        return std::string(caseName(builtInProfile(ProfileKind::chrome).action(input)));
    };
    // Builds an operation that selects the input first, because resetSelected takes its target
    // from the shared state. The input is captured by value, as the operation runs after this call
    // has returned.
    auto reset = [&](ControllerInput input) {
        return [&, input](ButtonMappingHost& h) {
            state.selectedInput = input;
            h.resetSelected();
        };
    };
    // One row for each starting condition of a key: bound to another action, unknown text, "none"
    // or missing. Every row expects a stored text, so the check at the end of the loop can
    // dereference it.
    struct Case {
        const char* name;
        std::function<void(ButtonMappingHost&)> operation;
        ControllerInput input;
        std::optional<std::string> storedAfter;  // under `input` in the chrome profile
        int writes;
    } cases[] = {
        {"set an action", [](ButtonMappingHost& h) { h.setAction(MappedAction::copy, rebound); }, rebound, "copy", 1},
        {"set no action keeps the key", [](ButtonMappingHost& h) { h.setAction(MappedAction::none, unknown); }, unknown,
         "none", 1},
        {"set an action where the key is missing adds it",
         [](ButtonMappingHost& h) { h.setAction(MappedAction::paste, missing); }, missing, "paste", 1},
        {"reset a rebound control of the renamed profile", reset(rebound), rebound, builtIn(rebound), 1},
        {"reset a control set to none", reset(cleared), cleared, builtIn(cleared), 1},
        {"reset a control whose key is missing", reset(missing), missing, builtIn(missing), 1},
        {"reset a control bound to an unknown text", reset(unknown), unknown, builtIn(unknown), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored again for each case, so no case sees the edit made by the one before.
        storeEditedChrome();
        ProfileStore& store = makeStore();
        store.setActiveProfile(ProfileKind::chrome);
        // setActiveProfile moves the editing kind too, so changing the active kind alone
        // afterwards leaves chrome edited while codex is active.
        store.activeKind = ProfileKind::codex;  // editing need not be active
        // The cases that set an action on r3 or l3 run with cross selected, which shows that
        // setAction follows its argument and not the selection.
        state.selectedInput = ControllerInput::cross;
        ButtonMappingHost host(store, state);
        const auto codexBefore = store.profile(ProfileKind::codex);
        const auto chromeBefore = store.profile(ProfileKind::chrome);
        // Clears whatever the setup wrote, so the counts below belong to the operation alone.
        settings.resetCounters();

        c.operation(host);

        EXPECT_EQ(settings.writes(ProfileStore::storageKey), c.writes);
        // The total equals the count for the profile list's key, so no other setting was written.
        EXPECT_EQ(settings.writeCount(), c.writes);
        EXPECT_EQ(stored(ProfileKind::chrome, c.input), c.storedAfter);
        // Nothing else changes: other controls, the name, other profiles.
        auto chromeAfter = store.profile(ProfileKind::chrome);
        auto chromeExpected = chromeBefore;
        // Dropping the edited key from both copies lets one comparison cover the name and the
        // remaining bindings, even where the key was absent before.
        chromeAfter.bindings.erase(std::string(caseName(c.input)));
        chromeExpected.bindings.erase(std::string(caseName(c.input)));
        EXPECT_EQ(chromeAfter, chromeExpected);
        EXPECT_EQ(store.profile(ProfileKind::codex), codexBefore);
        EXPECT_EQ(host.actionForInput(c.input), parseCase<MappedAction>(*c.storedAfter).value_or(MappedAction::none));
    }
}

TEST_F(ButtonMappingHostTest, ShowsNoActionForMissingAndUnknownBindingsAndKeepsTheText) {
    storeEditedChrome();
    ProfileStore& store = makeStore();
    store.setActiveProfile(ProfileKind::chrome);
    ButtonMappingHost host(store, state);
    settings.resetCounters();
    struct Case {
        ControllerInput input;
        MappedAction shown;
        std::optional<std::string> kept;
    } cases[] = {
        {rebound, MappedAction::codexStop, "codexStop"},
        {unknown, MappedAction::none, "laterAction"},
        {cleared, MappedAction::none, "none"},
        {missing, MappedAction::none, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(caseName(c.input));
        EXPECT_EQ(host.actionForInput(c.input), c.shown);
        EXPECT_EQ(stored(ProfileKind::chrome, c.input), c.kept);
    }
    // Reading writes nothing back, so a text this build cannot parse, such as "laterAction",
    // survives being shown as no action.
    EXPECT_EQ(settings.writeCount(), 0);
}

TEST_F(ButtonMappingHostTest, WithoutAStoredEditingProfileShowsTheFallbackAndStoresNothing) {
    ProfileStore& store = makeStore();
    auto list = store.profiles.get();
    // Removes slack and then makes it the editing kind, so the host points at a profile the list
    // does not hold.
    std::erase_if(list, [](const ControllerProfile& p) { return p.kind == ProfileKind::slack; });
    store.profiles = list;
    store.editingKind = ProfileKind::slack;
    state.selectedInput = ControllerInput::circle;
    ButtonMappingHost host(store, state);
    settings.resetCounters();

    host.setAction(MappedAction::copy, ControllerInput::cross);
    host.resetSelected();

    EXPECT_EQ(settings.writeCount(), 0);
    // The lookup falls back to the built-in codex profile, not to slack's own built-in one, and
    // the copy action requested above has left no trace.
    EXPECT_EQ(host.actionForInput(ControllerInput::cross), builtInProfile(ProfileKind::codex).action(ControllerInput::cross));
}

TEST_F(ButtonMappingHostTest, KeepsTheEditorInStepWithChangesMadeElsewhere) {
    ProfileStore& store = makeStore();
    ButtonMappingHost host(store, state);
    std::vector<std::string> calls;
    host.attachEditor({[&](ProfileKind kind) { calls.push_back("kind " + std::string(caseName(kind))); },
                       [&] { calls.push_back("refresh"); }});

    store.setActiveProfile(ProfileKind::slack);  // the strip or the Profiles page
    // Attaching only stores the hooks, so the record begins with this switch. The exact match
    // requires a single notification, with the kind before the refresh.
    EXPECT_EQ(calls, (std::vector<std::string>{"kind slack", "refresh"}));
    EXPECT_EQ(host.profileKind(), ProfileKind::slack);

    // Another process rewrites the list: the editor shows it.
    calls.clear();
    auto list = storedList();
    find(list, ProfileKind::slack)->bindings["cross"] = "paste";
    settings.externalSet(ProfileStore::storageKey, SettingValue(SettingData{jh::testing::encodeList(list)}));
    store.reloadExternalChanges();
    // The editing kind has not changed, yet it is sent again, because a change to the list runs
    // the same notification.
    EXPECT_EQ(calls, (std::vector<std::string>{"kind slack", "refresh"}));
    EXPECT_EQ(host.actionForInput(ControllerInput::cross), MappedAction::paste);

    // Detached, it is left alone.
    host.attachEditor({});
    calls.clear();
    store.setActiveProfile(ProfileKind::codex);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace jh::ui
