/*
 * Runs ProfileStore against simulated settings, queue and workspace, checking what it loads,
 * repairs, migrates, reloads, imports and leaves behind at teardown. The usual path is to craft a
 * settings state from outside, build a store with makeStore, and compare the published list, the
 * stored bytes and the log. Table-driven tests reuse one fixture, so their loops reset the
 * settings in place before building the next store. Building a store replaces the fixture's
 * previous one, so a reference from an earlier makeStore must not be used afterwards. Fixed
 * indexes such as list[4] or storedList()[8] rely on the built-in profile order and must follow it
 * if it changes.
 */
#include "profiles/ProfileStore.h"

#include "profiles/ExpandedProfileCatalog.h"
#include "profiles/ProfileStoreTestFixture.h"
#include "profiles/ProfileTransfer.h"
#include "support/Unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace jh {
namespace {

using testing::encodeList;
using testing::find;
using testing::ProfileStoreFixture;

// Gives the tests here their own suite name; all state and helpers come from the fixture.
class ProfileStoreTest : public ProfileStoreFixture {};

// Reduces a list to its kinds, so that one comparison covers count, order and duplicates while
// ignoring the contents.
std::vector<ProfileKind> kindsOf(const std::vector<ControllerProfile>& list) {
    std::vector<ProfileKind> kinds;
    for (const auto& profile : list) kinds.push_back(profile.kind);
    return kinds;
}

// Copied into a vector because kindsOf returns one and the two are compared directly.
const std::vector<ProfileKind> builtInOrder(builtInProfileKindOrder.begin(), builtInProfileKindOrder.end());

// ---------------------------------------------------------------------------
// Loading

using StoredValue = std::optional<SettingValue>;

// Wraps bytes as SettingData, the form the store reads its list from. A SettingValue built from a
// plain string is text instead, which the loading test expects to be treated as unreadable even
// when it spells valid JSON.
SettingValue data(std::string bytes) { return SettingValue(SettingData{std::move(bytes)}); }

// Takes the list by value, so the caller's list stays as it was. The kind must be present: find
// returns null for a missing one and the result is dereferenced unchecked.
std::vector<ControllerProfile> renamed(std::vector<ControllerProfile> list, ProfileKind kind, std::string name) {
    find(list, kind)->name = std::move(name);
    return list;
}

TEST_F(ProfileStoreTest, ConstructionAlwaysGivesSixteenProfilesInBuiltInOrderAndStoresThem) {
    auto defaults = ControllerProfile::defaults();

    // Seventeen entries: the renamed browser profile at its usual place and a second one of the
    // same kind at the end. Loading must keep "First browsers" and drop the later one.
    auto duplicate = renamed(defaults, ProfileKind::chrome, "First browsers");
    auto second = ControllerProfile::chrome();
    second.name = "Second browsers";
    duplicate.push_back(second);

    // The codex profile is renamed as well, to show that filling the gap left by meetings does not
    // reset the profiles that were stored.
    auto missing = renamed(defaults, ProfileKind::codex, "My Codex");
    std::erase_if(missing, [](const ControllerProfile& p) { return p.kind == ProfileKind::meetings; });

    // Reversal puts xcode, last of the sixteen, at the front. Finding it at index 15 after loading
    // shows that the order comes from the built-in list and not from the stored one.
    auto shuffled = renamed(defaults, ProfileKind::xcode, "My editors");
    std::reverse(shuffled.begin(), shuffled.end());

    // The first pointer speed made 1e400, beyond any double: it must not read as infinity,
    // which the writer refuses, so that no later edit of the list could be stored.
    std::string overflowing = encodeList(defaults);
    // The searched text is 8 characters long, so the insertion lands right after the colon and
    // gives "speed":1e400,"was": followed by the old number. The JSON stays well formed, so what
    // is being rejected is the number and not the syntax.
    overflowing.insert(overflowing.find("\"speed\":") + 8, "1e400,\"was\":");

    // One stored value and what loading must make of it. An empty `stored` leaves the key unset,
    // and `keptAsUnreadable` drives the checks on the set-aside copy, the log and
    // storedListSetAside together.
    struct Row {
        const char* name;
        StoredValue stored;
        std::function<void(const std::vector<ControllerProfile>&)> check;
        bool keptAsUnreadable;
    };
    // Compares whole profiles, so a default with even one altered field fails.
    const auto isDefaults = [&](const std::vector<ControllerProfile>& list) { EXPECT_EQ(list, defaults); };
    const Row rows[] = {
        {"absent", std::nullopt, isDefaults, false},
        {"empty array", data("[]"), isDefaults, false},
        {"garbage", data("{not json"), isDefaults, true},
        {"a profile failing to decode", data(R"([{"kind":"Codex"}])"), isDefaults, true},
        {"not data but text", SettingValue(std::string("[]")), isDefaults, true},
        {"a number beyond any double", data(overflowing), isDefaults, true},
        {"duplicate kind keeps the first", data(encodeList(duplicate)),
         [](const auto& list) { EXPECT_EQ(list[4].name, "First browsers"); }, false},
        {"missing kind takes the built-in in its place", data(encodeList(missing)),
         [](const auto& list) {
             // Index 5 is the place of meetings in the built-in order; the profile must be filled
             // in there, not appended.
             EXPECT_EQ(list[5], ControllerProfile::meetings());
             EXPECT_EQ(list[0].name, "My Codex");
         },
         false},
        {"shuffled order comes out in built-in order", data(encodeList(shuffled)),
         [](const auto& list) { EXPECT_EQ(list[15].name, "My editors"); }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Assigns a fresh store in place, so the address stays the same. That matters because the
        // ProfileStore of the previous row still holds a reference to it until makeStore replaces
        // that store.
        settings = {};
        sink->entries.clear();
        markMigrated();
        if (row.stored) settings.externalSet(ProfileStore::storageKey, *row.stored);

        // This local hides the fixture's member of the same name, which owns the object. makeStore
        // constructs the new store before it releases the old one.
        auto& store = makeStore();
        EXPECT_EQ(kindsOf(store.profiles.get()), builtInOrder);
        row.check(store.profiles.get());
        // Stored back at once, whatever was there.
        EXPECT_EQ(settings.getData(ProfileStore::storageKey), encodeList(store.profiles.get()));
        EXPECT_EQ(store.activeKind.get(), ProfileKind::general);  // nothing in front
        // Choosing the active profile at start-up must not move the editing kind, which keeps its
        // initial value.
        EXPECT_EQ(store.editingKind.get(), ProfileKind::codex);

        // An unreadable value is kept, exactly as it was, and the loss is logged.
        EXPECT_EQ(settings.value(ProfileStore::unreadableStorageKey),
                  row.keptAsUnreadable ? row.stored : std::nullopt);
        EXPECT_EQ(countLog("Stored profiles are unreadable"), row.keptAsUnreadable ? 1 : 0);
        // ... and the window is to say so.
        EXPECT_EQ(store.storedListSetAside(), row.keptAsUnreadable);
        if (row.keptAsUnreadable) {
            // Looks at the very first entry, so the error has to come before anything else the
            // constructor logs.
            EXPECT_EQ(sink->entries.front().level, LogLevel::error);
        }
    }
}

// Counts pieces, not bytes: 81 of a three-byte character give 243 bytes but 81 visible characters.
std::string times(std::size_t n, std::string_view piece) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += piece;
    return text;
}

// A stored name is handed to the views, which lay it out: one of megabytes, a line
// break or a direction override would stall or break the window, and could not be
// exported, so every stored name is put under the name rule on load.
TEST_F(ProfileStoreTest, StoredNamesAreLoadedByTheNameRuleAndNothingElseChanges) {
    // Five code points in 18 bytes: three emoji held together by two zero-width joiners. Cutting
    // by bytes or code points would split it, cutting by clusters keeps or drops it whole.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // one cluster
    const std::string acute = "\xCC\x81";
    const std::string eAcute = "e" + acute;  // e + combining acute, one cluster
    const std::string W80 = std::string(80, 'W');
    // The fallback for a name with nothing visible left is the built-in name of the same kind,
    // hence chrome, the profile that receives the crafted names below.
    const std::string builtIn = builtInProfile(ProfileKind::chrome).name;
    struct Row {
        const char* name;
        std::string stored;
        std::string loaded;
    };
    // The limit counts clusters after trimming: 79 W and one family make 80, so the second family
    // goes. With 70 leading spaces, cutting first would leave only 10 W. Clusters are bounded too:
    // 1 << 19 two-byte marks are one mebibyte but a single cluster, so the limit of 80 never
    // applies and nameClusterCodePoints does the cutting.
    const Row rows[] = {
        {"short", "My browsers", "My browsers"},
        {"exactly 80", W80, W80},
        {"81", W80 + "X", W80},
        {"padded and short is trimmed", "   My browsers \t\n", "My browsers"},
        {"padded and long keeps its visible part", std::string(70, ' ') + W80 + std::string(70, ' '), W80},
        {"padded and longer is trimmed, then cut", "\n\t  " + W80 + "XYZ  ", W80},
        {"a mebibyte", std::string(1 << 20, 'x'), std::string(80, 'x')},
        {"nothing but white space is the built-in name", std::string(81, ' '), builtIn},
        {"CJK", times(81, "\xE6\xBC\xA2"), times(80, "\xE6\xBC\xA2")},
        {"an emoji sequence at the cut", std::string(79, 'W') + family + family, std::string(79, 'W') + family},
        {"combining marks at the cut", times(81, eAcute), times(80, eAcute)},
        {"a mark far beyond the cut", times(100, eAcute) + std::string(1 << 20, 'y'), times(80, eAcute)},
        {"a mebibyte of combining marks alone", times(1 << 19, acute), times(nameClusterCodePoints, acute)},
        {"a line break", "Work\r\nbrowsers", "Work browsers"},
        {"a bidirectional override", "\xE2\x80\xAE" "sresworb", "sresworb"},
        {"200 zero-width spaces are the built-in name", times(200, "\xE2\x80\x8B"), builtIn},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        settings = {};
        sink->entries.clear();
        markMigrated();
        // Values that differ from the defaults are planted in another profile and, below, beside
        // the name in the same profile. If the name rule fell back to a built-in profile instead
        // of changing just the name, the comparison with `expected` would show it.
        auto list = renamed(ControllerProfile::defaults(), ProfileKind::codex, "My Codex");
        find(list, ProfileKind::codex)->bindings["cross"] = "copy";
        auto& browsers = *find(list, ProfileKind::chrome);
        browsers.name = row.stored;
        browsers.windowTitleKeywords = {"Docs"};
        browsers.pointer.speed = 1234;
        storeList(list);

        auto& store = makeStore();
        auto expected = list;
        // `expected` differs from the stored list in this one name, so the equality below covers
        // the remaining fields and profiles as well.
        find(expected, ProfileKind::chrome)->name = row.loaded;
        EXPECT_EQ(store.profile(ProfileKind::chrome).name, row.loaded);
        EXPECT_EQ(store.profiles.get(), expected);  // every other profile and field as stored
        // The store writes back the list it loaded, as at every start.
        EXPECT_EQ(storedList(), expected);
        EXPECT_EQ(store.storedListSetAside(), false);
        // What is loaded can be exported (a joiner, which a shared file may not hold, aside).
        if (!containsControlOrFormatCharacter(row.loaded)) {
            EXPECT_NO_THROW(ProfileTransfer::encode(store.profile(ProfileKind::chrome), 1'750'000'000.0));
        }

        std::vector<MemoryLogSink::Entry> changedLines;
        // Picks out the name messages, so unrelated lines logged during construction do not
        // disturb the count.
        std::copy_if(sink->entries.begin(), sink->entries.end(), std::back_inserter(changedLines),
                     [](const auto& entry) { return entry.message.starts_with("The stored name"); });
        // A name that already follows the rule must load silently; a log line is expected exactly
        // when loading altered it.
        const bool changed = row.loaded != row.stored;
        // Must be an ASSERT, since the lines below index the first entry.
        ASSERT_EQ(changedLines.size(), changed ? 1u : 0u);
        if (changed) {
            EXPECT_EQ(changedLines[0].level, LogLevel::notice);
            // The size is that of the stored name in bytes, so the CJK row reports 243 although it
            // has 81 characters. The name itself must appear as "<private>", because it is the
            // user's text.
            EXPECT_EQ(changedLines[0].message,
                      "The stored name of the chrome profile (" + std::to_string(row.stored.size()) +
                          " bytes) is not one line of at most 80 visible characters; it is used as \"<private>\"");
        }
        // The next start finds the name by the rule and says nothing.
        sink->entries.clear();
        // The settings are deliberately not reset here: this store reads what the first one wrote
        // back. From this point on, `store` refers to a destroyed object.
        makeStore();
        EXPECT_EQ(countLog("The stored name"), 0);
    }
}

// A name another program stores while we run gets the same rule, logged once.
TEST_F(ProfileStoreTest, AReloadedNameIsPutUnderTheRuleAndLoggedWhenItIsPublished) {
    // The constructor stores the list, so the counters are reset after it; the write count at the
    // end then covers the reloads alone.
    markMigrated();
    auto& store = makeStore();
    settings.resetCounters();
    auto list = store.profiles.get();
    find(list, ProfileKind::mail)->name = std::string(1 << 20, 'm');
    find(list, ProfileKind::slack)->name = "Team\nchat";
    storeList(list);
    // The second pass meets the same long names in the settings, since a reload does not write the
    // corrected ones back. They reduce to the names already published, so there is nothing to
    // publish or log.
    for (int i = 0; i < 2; ++i) {
        store.reloadExternalChanges();
        EXPECT_EQ(store.profile(ProfileKind::mail).name, std::string(80, 'm'));
        EXPECT_EQ(store.profile(ProfileKind::slack).name, "Team chat");
    }
    // Another change beside them logs neither again.
    find(list, ProfileKind::figma)->name = "Design";
    // `list` still holds the raw mail and slack names, so this reload does publish, because of
    // figma, while correcting those two again. Logging on every publication would raise their
    // counts to 2.
    storeList(list);
    store.reloadExternalChanges();
    EXPECT_EQ(store.profile(ProfileKind::figma).name, "Design");
    // One line for each name across all three reloads.
    EXPECT_EQ(countLog("stored name of the mail profile"), 1);
    EXPECT_EQ(countLog("stored name of the slack profile"), 1);
    EXPECT_EQ(settings.writeCount(), 0);
}

// An import stores the name as the rule makes it, so the next start
// shows that same name and has nothing to change.
TEST_F(ProfileStoreTest, ImportedNamesAreStoredByTheRule) {
    const std::string acute = "\xCC\x81";
    // A shared file of 236 KiB, under the import's cap, whose name is one cluster of marks.
    ControllerProfile marked = ControllerProfile::slack();
    // 240,001 bytes that count as a single visible character, so a limit on visible characters
    // alone would let the whole name through.
    marked.name = "a" + times(120'000, acute);
    ControllerProfile padded = ControllerProfile::slack();
    padded.name = std::string(70, ' ') + std::string(80, 'W') + std::string(70, ' ');
    ControllerProfile filler = ControllerProfile::slack();
    filler.name = "\xE3\x85\xA4";  // a Hangul filler: passes the file's checks, shows nothing
    // `imported` is what gets shared, and `stored` is the name expected in the mail profile it is
    // imported into.
    struct Row {
        const char* name;
        ControllerProfile imported;
        std::string stored;
    };
    // The letter "a" takes one of the code points allowed in a cluster, which leaves
    // nameClusterCodePoints - 1 marks. In the filler row the fallback belongs to mail, the
    // destination, and not to slack, the kind of the imported profile.
    const Row rows[] = {
        {"marks", marked, "a" + times(nameClusterCodePoints - 1, acute)},
        {"padded", padded, std::string(80, 'W')},
        {"nothing visible is the destination's built-in name", filler, builtInProfile(ProfileKind::mail).name},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        settings = {};
        markMigrated();
        auto& store = makeStore();
        // Goes through encode and decode instead of importing the profile directly, so that each
        // name is shown to be one a real shared file can carry.
        const std::string file = ProfileTransfer::encode(row.imported, 1'750'000'000.0);
        // Guards the premise of the marks row: a file above the maximum size would no longer
        // represent an acceptable import.
        ASSERT_LE(file.size(), ProfileTransfer::maximumFileSize);
        const auto shared = ProfileTransfer::decode(file);
        ASSERT_TRUE(store.importProfile(shared.profile, ProfileKind::mail, true, false));
        EXPECT_EQ(store.profile(ProfileKind::mail).name, row.stored);
        // Index 8 is mail in the built-in order. Reading the settings shows that the rule was
        // applied before storing, not just to the published copy.
        EXPECT_EQ(storedList()[8].name, row.stored);
        sink->entries.clear();
        // A fresh start on the imported list has to give the same name without correcting it,
        // which the absence of a log line confirms.
        EXPECT_EQ(makeStore().profile(ProfileKind::mail).name, row.stored);
        EXPECT_EQ(countLog("The stored name"), 0);
    }

    // Not taking the shared name keeps the stored one.
    auto& store = makeStore();
    // With importName false, the oversized name must not get through. The settings still come from
    // the last row, which touched mail alone, so figma's stored name is the built-in one.
    ASSERT_TRUE(store.importProfile(marked, ProfileKind::figma, false, false));
    EXPECT_EQ(store.profile(ProfileKind::figma).name, builtInProfile(ProfileKind::figma).name);

}

TEST_F(ProfileStoreTest, AutoSwitchSettingReadsAbsentAsOn) {
    // Just a stored boolean false turns switching off; a value of another type counts as absent
    // and so reads as on.
    const std::pair<StoredValue, bool> rows[] = {
        {std::nullopt, true},
        {SettingValue(false), false},
        {SettingValue(true), true},
        {SettingValue(std::string("no")), true},  // not a Bool: as if absent
    };
    for (const auto& [stored, expected] : rows) {
        settings = {};
        if (stored) settings.externalSet(ProfileStore::autoSwitchKey, *stored);
        EXPECT_EQ(makeStore().autoSwitchEnabled.get(), expected);
        // Loading does not run the change handler, so the setting is not rewritten.
        EXPECT_EQ(settings.writes(ProfileStore::autoSwitchKey), 0);
    }
}

// ---------------------------------------------------------------------------
// Migrations

void bind(ControllerProfile& profile, ControllerInput input, std::string_view action) {
    // Writes the raw string under the input's case name, which lets a test plant action names that
    // setAction, taking a MappedAction, could not express.
    profile.bindings[std::string(caseName(input))] = std::string(action);
}

// A list as an old version stored it: before the touchpad modes, the overlay
// click, the new Claude profile, stick-click copy and paste, and universal L2 / R2.
std::vector<ControllerProfile> oldList() {
    using I = ControllerInput;
    // Starts from the current defaults and sets back the fields the migrations look at, together
    // with some values they must leave alone.
    auto list = ControllerProfile::defaults();
    for (auto& profile : list) {
        profile.touchpad.oneFingerMode = TouchpadMotionMode::pointer;
        bind(profile, I::touchpadClick, "mouseLeftClick");
    }
    auto& general = *find(list, ProfileKind::general);
    bind(general, I::square, "missionControl");
    bind(general, I::triangle, "appSwitcher");
    bind(general, I::l2, "mouseRightClick");
    bind(general, I::l3, "showDesktop");
    bind(general, I::r3, "missionControl");
    bind(general, I::r2, "mouseLeftClick");
    // An action name the store does not know. The migration must carry it through as it stands
    // instead of dropping or replacing it.
    bind(general, I::cross, "someFutureAction");
    auto& codex = *find(list, ProfileKind::codex);
    bind(codex, I::dpadUp, "codexPlan");
    bind(codex, I::l3, "codexQuickChat");
    bind(codex, I::r3, "codexTerminal");
    // The old Claude profile is recognised by two bindings together, cross on returnKey and create
    // on openClaude. The name is set so that the test can see the whole profile being replaced.
    auto& claude = *find(list, ProfileKind::claude);
    claude.name = "Old Claude";
    bind(claude, I::cross, "returnKey");
    bind(claude, I::create, "openClaude");
    bind(*find(list, ProfileKind::chrome), I::l2, "browserPreviousTab");
    bind(*find(list, ProfileKind::chrome), I::r2, "browserNextTab");
    bind(*find(list, ProfileKind::spotify), I::l2, "volumeDown");
    bind(*find(list, ProfileKind::spotify), I::r2, "volumeUp");
    bind(*find(list, ProfileKind::meetings), I::l2, "meetingPushToTalk");
    bind(*find(list, ProfileKind::photos), I::l2, "zoomOut");
    bind(*find(list, ProfileKind::photos), I::r2, "zoomIn");
    bind(*find(list, ProfileKind::figma), I::l2, "mouseRightClick");
    bind(*find(list, ProfileKind::videoEditing), I::l2, "timelineReverse");
    bind(*find(list, ProfileKind::videoEditing), I::r2, "timelineForward");
    bind(*find(list, ProfileKind::logic), I::r2, "timelineRecord");
    // Not among the kinds whose former L2 default is known: stays.
    bind(*find(list, ProfileKind::terminal), I::l2, "mouseRightClick");
    // Not a codex profile: its "dpadUp" codexPlan stays.
    bind(*find(list, ProfileKind::xcode), I::dpadUp, "codexPlan");
    // volumeDown is an old L2 value for spotify; on R2 of xcode it is the user's own choice and
    // must survive.
    bind(*find(list, ProfileKind::xcode), I::r2, "volumeDown");
    bind(*find(list, ProfileKind::xcode), I::square, "notAnAction");
    return list;
}

// No flag is set beforehand, so all six migrations run on the list in one construction.
TEST_F(ProfileStoreTest, MigrationsRewriteAnOldListOnce) {
    storeList(oldList());
    auto& store = makeStore();

    struct Row {
        ProfileKind kind;
        ControllerInput input;
        std::string expected;
    };
    using K = ProfileKind;
    using I = ControllerInput;
    // Where an input is listed with a new action, its old default was recognised. The last rows
    // show the limits: a value is replaced only for the kinds and inputs where it was a default,
    // so terminal keeps mouseRightClick on L2 while general and figma lose it.
    const Row rows[] = {
        {K::general, I::square, "copy"},
        {K::general, I::triangle, "paste"},
        {K::general, I::l2, "systemDictation"},
        {K::general, I::l3, "copy"},
        {K::general, I::r3, "paste"},
        {K::general, I::r2, "screenshotSelection"},
        {K::general, I::touchpadClick, "showControllerOverlay"},
        {K::general, I::cross, "someFutureAction"},
        {K::codex, I::dpadUp, "codexSend"},
        {K::codex, I::l3, "copy"},
        {K::codex, I::r3, "paste"},
        {K::codex, I::touchpadClick, "showControllerOverlay"},
        {K::chrome, I::l2, "systemDictation"},
        {K::chrome, I::r2, "screenshotSelection"},
        {K::spotify, I::l2, "systemDictation"},
        {K::spotify, I::r2, "screenshotSelection"},
        {K::meetings, I::l2, "systemDictation"},
        {K::photos, I::l2, "systemDictation"},
        {K::photos, I::r2, "screenshotSelection"},
        {K::figma, I::l2, "systemDictation"},
        {K::videoEditing, I::l2, "systemDictation"},
        {K::videoEditing, I::r2, "screenshotSelection"},
        {K::logic, I::r2, "screenshotSelection"},
        {K::terminal, I::l2, "mouseRightClick"},
        {K::xcode, I::dpadUp, "codexPlan"},
        {K::xcode, I::r2, "volumeDown"},
        {K::xcode, I::square, "notAnAction"},
    };
    for (const auto& row : rows) {
        const auto& bindings = store.profile(row.kind).bindings;
        // Reads the stored text instead of going through action(), because two of the expected
        // values are not known actions.
        auto it = bindings.find(caseName(row.input));
        ASSERT_NE(it, bindings.end());
        EXPECT_EQ(it->second, row.expected) << caseName(row.kind) << "." << caseName(row.input);
    }
    for (const auto& profile : store.profiles.get()) EXPECT_EQ(profile.touchpad.oneFingerMode, TouchpadMotionMode::scroll);
    // Whole-profile equality, so "Old Claude" must be gone as well: this migration replaces the
    // profile instead of rebinding single inputs.
    EXPECT_EQ(store.profile(K::claude), ControllerProfile::claude());

    // The list went to disk before any flag, so no flag can outlive an unsaved migration.
    const auto& order = settings.order;
    // Finds the first write of the list, which must already come before the flags.
    const auto listWrite = std::find(order.begin(), order.end(), ProfileStore::storageKey);
    ASSERT_NE(listWrite, order.end());
    for (auto flag : {ProfileStore::mouseRefinementKey, ProfileStore::interactionLayersKey,
                      ProfileStore::expandedProfileCatalogKey, ProfileStore::stickClickCopyPasteKey,
                      ProfileStore::universalL2DictationKey, ProfileStore::universalR2CaptureKey}) {
        // Needed beside the order check: a flag that was never written would give end() there,
        // which also compares greater than listWrite.
        EXPECT_EQ(settings.getBool(flag), true) << flag;
        EXPECT_GT(std::find(order.begin(), order.end(), flag), listWrite) << flag;
    }

    // A second start changes nothing, and writes no flag again; a binding the user
    // sets back to an old value afterwards survives.
    store.setActiveProfile(K::general);
    // setActiveProfile above also moved the editing kind to general, so this edit lands there.
    // missionControl on square is exactly the value the migration turned into copy, so a second
    // run would undo the user's choice.
    store.setAction(MappedAction::missionControl, I::square);
    // Taken by value, since makeStore below destroys the store this list belongs to.
    const auto before = store.profiles.get();
    settings.resetCounters();
    auto& again = makeStore();
    EXPECT_EQ(again.profiles.get(), before);
    EXPECT_EQ(settings.writeCount(), 1);  // only the list itself
}

TEST_F(ProfileStoreTest, MigrationsWithFlagsSetOrConditionsUnmetLeaveProfilesAlone) {
    auto list = oldList();
    auto& claude = *find(list, ProfileKind::claude);
    // cross is still returnKey, so this tells a check of both bindings from a check of either one.
    // The profile must then keep its own name and not be replaced.
    bind(claude, ControllerInput::create, "claudeNewChat");  // only one of the two conditions
    storeList(list);
    // Marks one migration as done while the other flags stay unset, to show that each flag governs
    // its own step.
    settings.externalSet(ProfileStore::mouseRefinementKey, SettingValue(true));
    auto& store = makeStore();

    EXPECT_EQ(store.profile(ProfileKind::claude).name, "Old Claude");
    // On a list whose flag is unset, these two values become copy and scroll; here they must
    // remain as stored.
    EXPECT_EQ(store.profile(ProfileKind::general).action(ControllerInput::square), MappedAction::missionControl);
    EXPECT_EQ(store.profile(ProfileKind::general).touchpad.oneFingerMode, TouchpadMotionMode::pointer);
    // The other migrations did run.
    EXPECT_EQ(store.profile(ProfileKind::general).action(ControllerInput::l2), MappedAction::systemDictation);
    // The flag was set from outside, which is not counted, so a write here would mean that the
    // store set a finished flag again.
    EXPECT_EQ(settings.writes(ProfileStore::mouseRefinementKey), 0);
}

// ---------------------------------------------------------------------------
// Merge, lookups, reload

TEST(ProfileStoreMerge, FirstStoredProfileOfAKindWinsInDefaultsOrder) {
    auto defaults = ControllerProfile::defaults();
    // The defaults decide which entries exist: without defaults nothing comes out, however much is
    // stored.
    EXPECT_TRUE(ProfileStore::merged(defaults, {}).empty());
    EXPECT_EQ(ProfileStore::merged({}, defaults), defaults);
    // Stored as slack "A", codex, and then a second slack with its built-in name. The result has
    // sixteen entries, with "A" at index 7, the place of slack.
    auto stored = std::vector<ControllerProfile>{ControllerProfile::slack(), ControllerProfile::codex()};
    stored[0].name = "A";
    stored.push_back(ControllerProfile::slack());
    const auto result = ProfileStore::merged(stored, defaults);
    EXPECT_EQ(kindsOf(result), builtInOrder);
    EXPECT_EQ(result[7].name, "A");
}

TEST_F(ProfileStoreTest, LookupsReturnTheStoredProfile) {
    auto list = ControllerProfile::defaults();
    find(list, ProfileKind::mail)->name = "My mail";
    markMigrated();
    storeList(list);
    auto& store = makeStore();

    for (ProfileKind kind : allCases<ProfileKind>()) {
        const ControllerProfile& ref = store.profileRef(kind);
        EXPECT_EQ(ref.kind, kind);
        // Compares addresses, not contents, to prove that profileRef returns the element inside
        // the published list and makes no copy.
        EXPECT_EQ(&ref, &*std::find_if(store.profiles->begin(), store.profiles->end(),
                                       [&](const ControllerProfile& p) { return p.kind == kind; }));
        EXPECT_EQ(store.profile(kind), ref);
    }
    EXPECT_EQ(store.profile(ProfileKind::mail).name, "My mail");

    // Should a kind be missing (only an outside assignment can do that), the
    // fallback is the built-in Codex profile, a preset that never moves.
    store.profiles = std::vector<ControllerProfile>{ControllerProfile::slack()};
    // The address shows that the fallback is the shared preset, not a temporary; its kind is codex
    // although mail was asked for.
    EXPECT_EQ(&store.profileRef(ProfileKind::mail), &ControllerProfile::codex());
    EXPECT_EQ(store.profile(ProfileKind::mail), ControllerProfile::codex());
}

TEST_F(ProfileStoreTest, ReloadPublishesOnlyChangedLists) {
    markMigrated();
    auto& store = makeStore();
    // Moves both kinds away from their start values, so the checks at the end can tell whether a
    // reload resets them.
    store.setActiveProfile(ProfileKind::slack);
    int published = 0;
    auto connection = store.profiles.observe([&](const auto&) { ++published; });
    settings.resetCounters();

    struct Row {
        const char* name;
        std::function<void()> externalWrite;
        bool publishes;
    };
    // Copied before any row runs; it differs from the published list in one slack binding.
    auto changed = store.profiles.get();
    find(changed, ProfileKind::slack)->bindings["cross"] = "copy";
    // The rows share one store and run in this order, each starting from what the previous one
    // left. The last row writes nothing and relies on the row before it having published the same
    // stored list.
    const Row rows[] = {
        {"same list", [&] {}, false},
        {"same list in another order", [&] {
             // Loading sorts a list into the built-in order before comparing it, so a mere change
             // of order counts as no difference.
             auto reversed = store.profiles.get();
             std::reverse(reversed.begin(), reversed.end());
             storeList(reversed);
         }, false},
        {"absent", [&] { settings.externalRemove(ProfileStore::storageKey); }, false},
        {"garbage", [&] { settings.externalSet(ProfileStore::storageKey, data("][")); }, false},
        {"empty", [&] { settings.externalSet(ProfileStore::storageKey, data("[]")); }, false},
        {"a changed binding", [&] { storeList(changed); }, true},
        {"the changed binding again", [&] {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        published = 0;
        const int syncs = settings.synchronizeCount();
        row.externalWrite();
        store.reloadExternalChanges();
        // The settings are synchronized once for each reload, even when nothing gets published;
        // without that, another process's write could go unseen.
        EXPECT_EQ(settings.synchronizeCount(), syncs + 1);
        EXPECT_EQ(published, row.publishes ? 1 : 0);
    }
    EXPECT_EQ(store.profile(ProfileKind::slack).action(ControllerInput::cross), MappedAction::copy);
    EXPECT_EQ(store.activeKind.get(), ProfileKind::slack);
    EXPECT_EQ(store.editingKind.get(), ProfileKind::slack);
    EXPECT_EQ(settings.writeCount(), 0);  // a reload never writes back
}

TEST_F(ProfileStoreTest, TeardownStopsObserverAndTimer) {
    makeStore();
    EXPECT_EQ(workspace.activationObserverCount(), 1u);
    store.reset();
    EXPECT_EQ(workspace.activationObserverCount(), 0u);
    // With the observer gone, this activation must queue nothing, and advancing the clock must
    // find no timer left to run.
    workspace.activate("com.apple.finder");
    queue.advance(10);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(ProfileStoreTest, ActivationQueuedBeforeTeardownDoesNothingAfterIt) {
    makeStore();
    // Taken after construction, which does its own reading and writing, so that any later
    // difference comes from the queued work.
    const int syncs = settings.synchronizeCount();
    const int writes = settings.writeCount();
    workspace.activate("com.apple.finder");
    // Destroys the store while the work is still in the queue. The posted callback outlives the
    // object, so it has to notice this before touching any member.
    store.reset();
    // Without this check, the test would also pass if the activation had never queued anything.
    ASSERT_EQ(queue.pendingCount(), 1u);  // the activation's work, posted before the teardown
    EXPECT_EQ(queue.runPending(), 1u);
    // It ran and did nothing: no reload of the settings, no write.
    EXPECT_EQ(settings.synchronizeCount(), syncs);
    EXPECT_EQ(settings.writeCount(), writes);
}

}  // namespace
}  // namespace jh
