/*
 * Exercises the edits of ProfileStore end to end: what an edit changes, how often it is stored and
 * published, and that a refused edit leaves no trace. The fixture's editing() builds a store whose
 * editing profile and active profile can differ, then starts counting, so the tests judge the edit
 * and not the setup. Expected lists are built from a copy taken before the edit and compared
 * whole, which also catches a change to a neighbouring field or profile. Later tests cover refused
 * numbers, import, reset and a list that lacks the profile to edit.
 */
#include "profiles/ProfileStore.h"

#include "profiles/ExpandedProfileCatalog.h"
#include "profiles/ProfileStoreTestFixture.h"
#include "profiles/ProfileTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace jh {
namespace {

using testing::encodeList;
using testing::find;
using testing::ProfileStoreFixture;

// The constructor prepares the settings and the frontmost app before a store exists, because
// ProfileStore loads its list, runs its migrations and picks the active profile while it is being
// constructed. A test that replaces the settings has to call markMigrated() again before it builds
// the next store.
class EditingTest : public ProfileStoreFixture {
protected:
    EditingTest() {
        markMigrated();
        workspace.setFrontmostBundleIdentifier("com.openai.codex");
    }

    // Builds the store, makes `kind` the editing profile (while Codex stays active)
    // and watches what every edit publishes and stores.
    ProfileStore& editing(ProfileKind kind) {
        // The order matters here. The active kind is put back to Codex after setActiveProfile, so
        // that for any other `kind` an edit that went to the active profile would show up. The
        // observer and the counters come last, because building the store already writes the list
        // once and the tests expect exact counts.
        auto& store = makeStore();
        store.setActiveProfile(kind);
        store.activeKind = ProfileKind::codex;
        published = 0;
        storedWhenPublished = true;
        connection = store.profiles.observe([this](const std::vector<ControllerProfile>& list) {
            ++published;
            // Observers only ever see a list that is already stored.
            storedWhenPublished = storedWhenPublished && settings.getData(ProfileStore::storageKey) == encodeList(list);
        });
        // Drops the write made by the store's constructor, so writeCount() covers only what the
        // test does next.
        settings.resetCounters();
        return store;
    }

    // Publications since editing() returned; tests set it back to 0 after preparatory edits of
    // their own.
    int published = 0;
    // Once false it stays false, so a single publication that ran ahead of its write is enough to
    // fail a test.
    bool storedWhenPublished = true;
    Connection connection;
};

// Runs each row against a fresh store with Slack as the editing profile and Codex as the active
// one. The row's expectedChange is applied to a copy of the old list, and the two whole lists must
// then be equal.
TEST_F(EditingTest, EachOperationChangesItsFieldOfTheEditingProfileStoresAndPublishesOnce) {
    using P = ControllerProfile;
    // `edit` goes through the store, while `expectedChange` writes the member directly, using
    // literal key texts where bindings are concerned. The two sides share no conversion, so a
    // renamed case that would orphan stored bindings fails here.
    struct Row {
        const char* name;
        std::function<void(ProfileStore&)> edit;
        std::function<void(P&)> expectedChange;  // applied to the profile as it was
    };
    // The numbers include values outside their rows' ranges, such as speed 5000 against a highest
    // of 1600 and dead zone -1 against a lowest of 0.05. Both must arrive unchanged, since
    // update() does not clamp.
    const Row rows[] = {
        {"setAction none", [](auto& s) { s.setAction(MappedAction::none, ControllerInput::cross); },
         [](P& p) { p.bindings["cross"] = "none"; }},  // stored as "none", not removed
        {"setAction", [](auto& s) { s.setAction(MappedAction::codexApprove, ControllerInput::microphone); },
         [](P& p) { p.bindings["microphone"] = "codexApprove"; }},
        {"setGestureAction", [](auto& s) { s.setGestureAction(MappedAction::copy, TouchGesture::oneFingerSwipeUp); },
         [](P& p) { p.touchpad.gestureBindings["oneFingerSwipeUp"] = "copy"; }},
        {"setGyroAction", [](auto& s) { s.setGyroAction(MappedAction::undo, GyroGesture::tiltLeft); },
         [](P& p) { p.gyro.gestureBindings["tiltLeft"] = "undo"; }},
        {"oneFingerMode", [](auto& s) { s.update(&TouchpadSettings::oneFingerMode, TouchpadMotionMode::gesturesOnly); },
         [](P& p) { p.touchpad.oneFingerMode = TouchpadMotionMode::gesturesOnly; }},
        {"twoFingerScroll", [](auto& s) { s.update(&TouchpadSettings::twoFingerScroll, false); }, [](P& p) { p.touchpad.twoFingerScroll = false; }},
        {"touchPointerSensitivity", [](auto& s) { s.update(&TouchpadSettings::pointerSensitivity, 1.9); },
         [](P& p) { p.touchpad.pointerSensitivity = 1.9; }},
        {"touchScrollSensitivity", [](auto& s) { s.update(&TouchpadSettings::scrollSensitivity, 0.4); },
         [](P& p) { p.touchpad.scrollSensitivity = 0.4; }},
        {"pointerSource", [](auto& s) { s.update(&StickPointerSettings::source, ControllerStick::right); },
         [](P& p) { p.pointer.source = ControllerStick::right; }},
        {"pointerSpeed, unclamped", [](auto& s) { s.update(&StickPointerSettings::speed, 5000); }, [](P& p) { p.pointer.speed = 5000; }},
        {"pointerAcceleration", [](auto& s) { s.update(&StickPointerSettings::acceleration, 2.2); }, [](P& p) { p.pointer.acceleration = 2.2; }},
        {"deadZone", [](auto& s) { s.update(&StickPointerSettings::deadZone, -1); }, [](P& p) { p.pointer.deadZone = -1; }},
        {"scrollSource", [](auto& s) { s.update(&StickPointerSettings::scrollSource, ControllerStick::off); },
         [](P& p) { p.pointer.scrollSource = ControllerStick::off; }},
        {"scrollSpeed", [](auto& s) { s.update(&StickPointerSettings::scrollSpeed, 700); }, [](P& p) { p.pointer.scrollSpeed = 700; }},
        {"scrollAcceleration", [](auto& s) { s.update(&StickPointerSettings::scrollAcceleration, 1.1); },
         [](P& p) { p.pointer.scrollAcceleration = 1.1; }},
        {"scrollDeadZone", [](auto& s) { s.update(&StickPointerSettings::scrollDeadZone, 0.3); }, [](P& p) { p.pointer.scrollDeadZone = 0.3; }},
        {"gyroEnabled", [](auto& s) { s.update(&GyroSettings::enabled, false); }, [](P& p) { p.gyro.enabled = false; }},
        {"shakeThreshold", [](auto& s) { s.update(&GyroSettings::shakeThreshold, 3); }, [](P& p) { p.gyro.shakeThreshold = 3; }},
        {"tiltThreshold", [](auto& s) { s.update(&GyroSettings::tiltThreshold, 0.5); }, [](P& p) { p.gyro.tiltThreshold = 0.5; }},
        {"rotationThreshold", [](auto& s) { s.update(&GyroSettings::rotationThreshold, 9); }, [](P& p) { p.gyro.rotationThreshold = 9; }},
        {"applySuggestedGyroMappings", [](auto& s) { s.applySuggestedGyroMappings(); },
         [](P& p) {
             // The operation overwrites these seven keys and leaves other entries alone. Assigning
             // the whole map therefore also states that the Slack profile has no gyro binding
             // outside the seven.
             p.gyro.gestureBindings = {{"shake", "deleteTextWithConfirmation"}, {"tiltLeft", "back"},
                                       {"tiltRight", "forward"}, {"tiltUp", "missionControl"},
                                       {"tiltDown", "showDesktop"}, {"twistCounterclockwise", "browserPreviousTab"},
                                       {"twistClockwise", "browserNextTab"}};
         }},
        {"resetGyroToShakeOnly", [](auto& s) { s.resetGyroToShakeOnly(); }, [](P& p) { p.gyro = GyroSettings::shakeOnly(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this the next store would load the list edited by the previous row, and `before`
        // would no longer be the built-in state.
        settings = {};
        markMigrated();
        auto& store = editing(ProfileKind::slack);
        const auto before = store.profiles.get();
        row.edit(store);

        auto expected = before;
        // find() returns a pointer into `expected`, so the change lands in the copy that is
        // compared below.
        row.expectedChange(*find(expected, ProfileKind::slack));
        EXPECT_EQ(store.profiles.get(), expected);  // the editing profile, never the active one
        // One edit is one publication and one write, even for the suggested mappings, which change
        // seven bindings inside a single edit.
        EXPECT_EQ(published, 1);
        EXPECT_TRUE(storedWhenPublished);
        EXPECT_EQ(settings.writeCount(), 1);
        EXPECT_EQ(settings.getData(ProfileStore::storageKey), encodeList(store.profiles.get()));
    }
}

// NaN and the infinities have no JSON form, so storing the edited copy fails and the edit is
// dropped before anything is published.
TEST_F(EditingTest, NonFiniteNumbersAreRefusedAndLeaveEverythingAsItWas) {
    auto& store = editing(ProfileKind::figma);
    const auto before = store.profiles.get();
    // Every number field of the table.
    int numbers = 0;
    // Walking the field table instead of listing members means a number field added later is tried
    // here without a new line.
    forEachProfileSection([&](const auto& section) {
        using Settings = typename std::remove_cvref_t<decltype(section)>::Settings;
        for (const auto& field : section.fields) {
            // The variant holds one pointer type per kind of setting, so get_if is null for
            // switches, enumerations and binding maps, and those rows are skipped.
            const auto* member = std::get_if<double Settings::*>(&field.member);
            if (!member) continue;
            ++numbers;
            for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()}) {
                EXPECT_FALSE(store.update(*member, bad)) << field.key;
            }
        }
    });
    // Six pointer numbers, two touchpad numbers and three gyro numbers make 11, each tried with
    // three values, so 33 updates are refused. The count keeps the loop from passing by visiting
    // nothing, and it has to grow with the table.
    EXPECT_EQ(numbers, 11);
    EXPECT_EQ(store.profiles.get(), before);
    EXPECT_EQ(published, 0);
    EXPECT_EQ(settings.writeCount(), 0);

    // The list stays storable, so the next edit is not lost.
    EXPECT_TRUE(store.update(&StickPointerSettings::speed, 1000));
    EXPECT_EQ(storedList(), store.profiles.get());
}

// Storing only requires a finite number, whereas the shared file also requires the row's range.
// 5000 is above the 1600 allowed for pointer speed, so the store keeps it and the export throws.
TEST_F(EditingTest, OutOfRangeValueIsKeptButCannotBeExported) {
    auto& store = editing(ProfileKind::codex);
    EXPECT_TRUE(store.update(&StickPointerSettings::speed, 5000));
    try {
        ProfileTransfer::encode(store.profile(ProfileKind::codex), 0);
        ADD_FAILURE() << "exported";
    } catch (const ProfileTransferError& error) {
        // The wording starts with the label of the speed row in the field table, so changing that
        // label changes this message.
        EXPECT_EQ(error.message(), "Pointer speed is outside the supported range.");
    }
    EXPECT_EQ(store.profile(ProfileKind::codex).pointer.speed, 5000);
    // A second store over the same settings reads the list back from its stored form.
    EXPECT_EQ(makeStore().profile(ProfileKind::codex).pointer.speed, 5000);  // and after a restart
}

TEST_F(EditingTest, SuggestedGyroMappingsKeepEverythingElse) {
    auto& store = editing(ProfileKind::photos);
    store.update(&GyroSettings::enabled, false);
    store.setGyroAction(MappedAction::undo, GyroGesture::tiltUp);
    store.applySuggestedGyroMappings();
    // profile() returns a copy, and binding a reference to its member keeps that copy alive.
    // `gyro` is therefore a snapshot taken before the reset below and does not follow it.
    const auto& gyro = store.profile(ProfileKind::photos).gyro;
    EXPECT_FALSE(gyro.enabled);
    EXPECT_EQ(gyro.shakeThreshold, 2.25);
    EXPECT_EQ(gyro.tiltThreshold, 0.68);
    EXPECT_EQ(gyro.rotationThreshold, 3.4);
    // Bound to undo above; a suggestion replaces an existing binding of its gesture.
    EXPECT_EQ(gyro.action(GyroGesture::tiltUp), MappedAction::missionControl);
    // tiltUp was already present and is replaced, not added, so the map ends with the seven
    // suggested gestures.
    EXPECT_EQ(gyro.gestureBindings.size(), 7u);

    store.resetGyroToShakeOnly();
    EXPECT_EQ(store.profile(ProfileKind::photos).gyro, GyroSettings::shakeOnly());
    EXPECT_EQ(store.profile(ProfileKind::photos).gyro.action(GyroGesture::tiltLeft), MappedAction::none);
}

// The profile is first moved away from its built-in state in two ways, app assignments and a
// binding, so that the comparison after the reset means something.
TEST_F(EditingTest, ResetRestoresTheBuiltInProfileAppAssignmentsIncluded) {
    auto& store = editing(ProfileKind::codex);
    ControllerProfile stripped = store.profile(ProfileKind::codex);
    stripped.bundleIdentifiers = {"com.example.other"};
    // Importing a profile into its own kind with app assignments included is how this test
    // replaces the bundle identifiers, for which it uses no separate edit.
    ASSERT_TRUE(store.importProfile(stripped, ProfileKind::codex, true, true));
    store.setAction(MappedAction::none, ControllerInput::dpadUp);
    // The import and the binding edit each published once, and only the reset is to be counted.
    published = 0;

    store.resetEditingProfile();
    EXPECT_EQ(store.profile(ProfileKind::codex), builtInProfile(ProfileKind::codex));
    EXPECT_EQ(store.profile(ProfileKind::codex).bundleIdentifiers.size(), 3u);
    EXPECT_EQ(published, 1);
    EXPECT_EQ(storedList(), store.profiles.get());
}

// The Figma profile is imported into Slack while Codex is being edited. Kind and editing profile
// must change to Slack; the name and the app assignments follow their own flags, and everything
// else comes from the import.
TEST_F(EditingTest, ImportKeepsStoredNameAndAppsUnlessAsked) {
    ControllerProfile imported = ControllerProfile::figma();
    imported.name = "Shared Figma";
    imported.pointer.speed = 1234;
    struct Row {
        bool importName;
        bool importApps;
        std::string name;
        std::vector<std::string> identifiers;
        std::vector<std::string> keywords;
    };
    // The first row keeps both of Slack's own values, the second takes both from the import, and
    // the third shows that the two flags work independently.
    const Row rows[] = {
        {false, false, "Slack", {"com.tinyspeck.slackmacgap"}, {"Slack"}},
        {true, true, "Shared Figma", {"com.figma.Desktop"}, {"Figma"}},
        {true, false, "Shared Figma", {"com.tinyspeck.slackmacgap"}, {"Slack"}},
    };
    for (const auto& row : rows) {
        settings = {};
        markMigrated();
        auto& store = editing(ProfileKind::codex);
        // Building the store may log as well; clearing here leaves only the import's own entries
        // for the check below.
        sink->entries.clear();
        ASSERT_TRUE(store.importProfile(imported, ProfileKind::slack, row.importName, row.importApps));
        const ControllerProfile result = store.profile(ProfileKind::slack);
        EXPECT_EQ(result.kind, ProfileKind::slack);
        EXPECT_EQ(result.name, row.name);
        EXPECT_EQ(result.bundleIdentifiers, row.identifiers);
        EXPECT_EQ(result.windowTitleKeywords, row.keywords);
        EXPECT_EQ(result.bindings, imported.bindings);
        EXPECT_EQ(result.pointer, imported.pointer);
        EXPECT_EQ(result.touchpad, imported.touchpad);
        EXPECT_EQ(result.gyro, imported.gyro);
        EXPECT_EQ(store.editingKind.get(), ProfileKind::slack);
        // An import moves the user to the imported profile for editing, but does not switch the
        // profile in use.
        EXPECT_EQ(store.activeKind.get(), ProfileKind::codex);
        EXPECT_EQ(published, 1);
        EXPECT_TRUE(storedWhenPublished);
        EXPECT_EQ(storedList(), store.profiles.get());
        // The destination is logged with a plain %s, which the sink shows as <private>, while the
        // flag is formatted as a boolean and stays readable.
        EXPECT_TRUE(sink->contains(std::string("Imported profile into <private>, app assignments=") +
                                   (row.importApps ? "true" : "false")));
    }
}

// The NaN is found only when the whole list is turned into JSON, after the copy has been changed.
// Storing comes before publishing and before the change of editingKind, so all three checks below
// hold.
TEST_F(EditingTest, ImportOfAnUnstorableProfileChangesNothing) {
    auto& store = editing(ProfileKind::codex);
    ControllerProfile imported = ControllerProfile::figma();
    imported.gyro.tiltThreshold = std::numeric_limits<double>::quiet_NaN();
    const auto before = store.profiles.get();
    EXPECT_FALSE(store.importProfile(imported, ProfileKind::slack, true, true));
    EXPECT_EQ(store.profiles.get(), before);
    EXPECT_EQ(store.editingKind.get(), ProfileKind::codex);
    EXPECT_EQ(settings.writeCount(), 0);
    EXPECT_EQ(published, 0);
}

// With only Slack in the list, neither the Codex profile being edited nor the Mail destination can
// be found, and each operation stops before it stores.
TEST_F(EditingTest, WithoutAnEditingProfileNothingIsWritten) {
    auto& store = editing(ProfileKind::codex);
    store.profiles = std::vector<ControllerProfile>{ControllerProfile::slack()};  // only an outside write does this
    // The assignment above is itself a publication, though not a write.
    published = 0;
    store.setAction(MappedAction::copy, ControllerInput::cross);
    EXPECT_FALSE(store.update(&StickPointerSettings::speed, 500));
    store.resetEditingProfile();
    EXPECT_FALSE(store.importProfile(ControllerProfile::figma(), ProfileKind::mail, true, true));
    EXPECT_EQ(settings.writeCount(), 0);
    EXPECT_EQ(published, 0);
}

}  // namespace
}  // namespace jh
