/*
 * Exercises the wheel store, the stick selector and the task step, using an in-memory settings
 * store that can also play the part of another process. Several tests walk a table of named cases
 * with a fresh store for each, but the reload test and the slot border test run their rows on one
 * object, so there a row's expected value depends on the rows before it. Store tests count writes
 * and publications as well as comparing slots. Building a ShiftLayerStore already writes once, so
 * counters are reset after construction wherever only later writes matter.
 */
#include "profiles/ShiftLayerModels.h"

#include "platform/sim/MemorySettingsStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace jh {

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// ProfileWheelSlot and not in the unnamed one below. A failed comparison then prints a slot as,
// for example, 3:spotify.
static void PrintTo(const ProfileWheelSlot& s, std::ostream* os) {
    *os << s.position << ":" << caseName(s.profileKind);
}

namespace {

using K = ProfileKind;
using Slots = std::vector<ProfileWheelSlot>;
constexpr auto key = ShiftLayerStore::storageKey;

// Uses the position as an index, which works because the defaults hold position i at index i.
// Positions outside 0 to 7 would reach past the vector.
Slots slotsWith(std::initializer_list<std::pair<int, K>> changes) {
    Slots slots = ProfileWheelSlot::defaults();
    for (auto [position, kind] : changes) slots[static_cast<std::size_t>(position)].profileKind = kind;
    return slots;
}

std::vector<K> kindsOf(const Slots& slots) {
    std::vector<K> kinds;
    for (const auto& s : slots) kinds.push_back(s.profileKind);
    return kinds;
}

TEST(ProfileWheelSlot, DefaultsAndPositionLabels) {
    const auto defaults = ProfileWheelSlot::defaults();
    // Stops the test on a wrong size, since the loop below indexes eight elements.
    ASSERT_EQ(defaults.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(defaults[static_cast<std::size_t>(i)].position, i);
    EXPECT_EQ(kindsOf(defaults),
              (std::vector<K>{K::codex, K::chrome, K::claude, K::spotify, K::general, K::finder, K::terminal, K::slack}));

    // The last three rows lie outside the wheel on both sides; the number shown is position + 1,
    // so -1 reads as "Slot 0".
    const std::vector<std::pair<int, std::string>> labels = {
        {0, "Top"},         {1, "Upper right"}, {2, "Right"}, {3, "Lower right"}, {4, "Bottom"},
        {5, "Lower left"},  {6, "Left"},        {7, "Upper left"}, {8, "Slot 9"},  {-1, "Slot 0"},
        {41, "Slot 42"},
    };
    for (const auto& [position, text] : labels) {
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((ProfileWheelSlot{position, K::codex}.positionLabel()), text) << position;
    }
}

TEST(ShiftLayerStore, LoadingAlwaysGivesEightSlotsAndStoresThemBack) {
    struct Case {
        const char* name;
        std::optional<SettingValue> stored;
        Slots expected;
    };
    auto data = [](std::string bytes) { return std::optional<SettingValue>(SettingData{std::move(bytes)}); };
    // Cases down to "integral double position" decode, and merged fills their gaps. From "unknown
    // kind" on the whole value is refused: that case starts with a valid slot 3, yet expects plain
    // defaults, which shows that no part of a faulty list is kept. The position 4.0 is accepted
    // while 1.5 is not.
    const std::vector<Case> cases = {
        {"absent", std::nullopt, ProfileWheelSlot::defaults()},
        {"empty list", data("[]"), ProfileWheelSlot::defaults()},
        {"partial", data(R"([{"position":3,"profileKind":"xcode"}])"), slotsWith({{3, K::xcode}})},
        {"out of range position ignored",
         data(R"([{"position":9,"profileKind":"xcode"},{"position":-1,"profileKind":"mail"}])"),
         ProfileWheelSlot::defaults()},
        {"first of duplicate positions wins",
         data(R"([{"position":2,"profileKind":"mail"},{"position":2,"profileKind":"figma"}])"),
         slotsWith({{2, K::mail}})},
        {"repeated kinds are kept", data(R"([{"position":5,"profileKind":"codex"}])"), slotsWith({{5, K::codex}})},
        {"unordered, extra keys ignored",
         data(R"([{"profileKind":"logic","position":7,"note":1},{"position":0,"profileKind":"photos"}])"),
         slotsWith({{7, K::logic}, {0, K::photos}})},
        {"integral double position", data(R"([{"position":4.0,"profileKind":"mail"}])"), slotsWith({{4, K::mail}})},
        // Any fault makes the whole value undecodable.
        {"unknown kind", data(R"([{"position":3,"profileKind":"xcode"},{"position":1,"profileKind":"Chrome"}])"),
         ProfileWheelSlot::defaults()},
        {"missing kind", data(R"([{"position":3}])"), ProfileWheelSlot::defaults()},
        {"missing position", data(R"([{"profileKind":"xcode"}])"), ProfileWheelSlot::defaults()},
        {"fractional position", data(R"([{"position":1.5,"profileKind":"xcode"}])"), ProfileWheelSlot::defaults()},
        {"kind of the wrong type", data(R"([{"position":1,"profileKind":3}])"), ProfileWheelSlot::defaults()},
        {"not a list", data(R"({"position":1,"profileKind":"xcode"})"), ProfileWheelSlot::defaults()},
        {"list of non-objects", data("[1,2]"), ProfileWheelSlot::defaults()},
        {"not JSON", data("\x89PNG\r\n"), ProfileWheelSlot::defaults()},
        {"empty bytes", data(""), ProfileWheelSlot::defaults()},
        {"text instead of data", SettingValue(std::string(R"([{"position":3,"profileKind":"xcode"}])")),
         ProfileWheelSlot::defaults()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySettingsStore store;
        // Must come before the wheel is built, because the constructor is what reads the key.
        if (c.stored) store.externalSet(key, *c.stored);
        ShiftLayerStore wheel(store);
        EXPECT_EQ(wheel.profileSlots.get(), c.expected);
        // The one write is the constructor's, made whether the stored value was absent, faulty or
        // fine; externalSet is not counted.
        EXPECT_EQ(store.writes(key), 1);
        const auto bytes = store.getData(key);
        ASSERT_TRUE(bytes.has_value());
        // Decodes without merging, so a list written back with fewer than eight slots would show
        // up here.
        EXPECT_EQ(ShiftLayerStore::decode(*bytes), c.expected);
    }
}

TEST(ShiftLayerStore, StoredFormIsACompactArray) {
    // Compares the exact text, which fixes the key order and the absence of spaces. Two slots in
    // give two out: encode does not fill up the wheel.
    EXPECT_EQ(ShiftLayerStore::encode({{0, K::codex}, {1, K::videoEditing}}),
              R"([{"position":0,"profileKind":"codex"},{"position":1,"profileKind":"videoEditing"}])");
}

TEST(ShiftLayerStore, SetProfileSwapsReplacesAndWritesOnlyAChange) {
    struct Case {
        const char* name;
        K kind;
        int position;
        Slots expected;
        // Also the expected number of publications, as a change is published and written once
        // each.
        int writes;
    };
    // In the swap case, codex moves from slot 0 to slot 4 and general goes back to slot 0.
    // Position 8 is the first one past the wheel.
    const std::vector<Case> cases = {
        {"swap with the slot showing the kind", K::codex, 4, slotsWith({{4, K::codex}, {0, K::general}}), 1},
        {"a kind not on the wheel replaces", K::xcode, 2, slotsWith({{2, K::xcode}}), 1},
        {"unchanged writes nothing", K::chrome, 1, ProfileWheelSlot::defaults(), 0},
        {"unknown position does nothing", K::xcode, 8, ProfileWheelSlot::defaults(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySettingsStore store;
        ShiftLayerStore wheel(store);
        // Drops the constructor's write from the count.
        store.resetCounters();
        int published = 0;
        auto connection = wheel.profileSlots.observe([&](const Slots&) { ++published; });
        wheel.setProfile(c.kind, c.position);
        EXPECT_EQ(wheel.profileSlots.get(), c.expected);
        EXPECT_EQ(store.writes(key), c.writes);
        // A swap alters two slots but must reach observers as a single publication.
        EXPECT_EQ(published, c.writes);
        // For the cases without a write, this reads the defaults that the constructor stored.
        EXPECT_EQ(ShiftLayerStore::decode(*store.getData(key)), c.expected);
    }
}

TEST(ShiftLayerStore, SetProfileSwapsWithTheFirstHolderOnly) {
    MemorySettingsStore store;
    // Loading keeps both mail slots, as merged does not make kinds unique.
    store.externalSet(key, SettingData{R"([{"position":5,"profileKind":"mail"},{"position":6,"profileKind":"mail"}])"});
    ShiftLayerStore wheel(store);
    wheel.setProfile(K::mail, 0);
    // Slot 5, the first holder, takes the codex that slot 0 gave up. Slot 6 is left alone, so mail
    // still appears twice: a swap keeps distinct kinds distinct but does not remove an existing
    // repeat.
    EXPECT_EQ(wheel.profileSlots.get(), slotsWith({{0, K::mail}, {5, K::codex}, {6, K::mail}}));
}

TEST(ShiftLayerStore, SlotAtFallsBackToTheDefaultPosition) {
    MemorySettingsStore store;
    ShiftLayerStore wheel(store);
    EXPECT_EQ(wheel.slot(3), (ProfileWheelSlot{3, K::spotify}));
    wheel.profileSlots = Slots{{3, K::mail}};  // the main window's own list
    EXPECT_EQ(wheel.slot(3), (ProfileWheelSlot{3, K::mail}));
    // The assigned list has no position 6, so the answer comes from the defaults and not from the
    // list.
    EXPECT_EQ(wheel.slot(6), (ProfileWheelSlot{6, K::terminal}));
}

TEST(ShiftLayerStore, PersistAndResetWriteTheList) {
    MemorySettingsStore store;
    ShiftLayerStore wheel(store);
    // Assigning the list goes round setProfile, so persist has to be called by hand.
    wheel.profileSlots = slotsWith({{1, K::figma}});
    wheel.persist();
    EXPECT_EQ(ShiftLayerStore::decode(*store.getData(key)), slotsWith({{1, K::figma}}));
    // Leaves only the write made by the reset to be counted.
    store.resetCounters();
    wheel.resetToDefaults();
    EXPECT_EQ(wheel.profileSlots.get(), ProfileWheelSlot::defaults());
    EXPECT_EQ(store.writes(key), 1);
    EXPECT_EQ(ShiftLayerStore::decode(*store.getData(key)), ProfileWheelSlot::defaults());
}

TEST(ShiftLayerStore, ReloadPublishesOnlyRealChangesAndNeverWrites) {
    MemorySettingsStore store;
    ShiftLayerStore wheel(store);
    // Moves the wheel away from the defaults. Without this, the undecodable and removed steps
    // could not tell a kept list from a fall back to the defaults.
    wheel.setProfile(K::xcode, 2);
    const Slots current = wheel.profileSlots.get();
    store.resetCounters();
    int published = 0;
    auto connection = wheel.profileSlots.observe([&](const Slots&) { ++published; });

    struct Step {
        const char* name;
        std::optional<SettingValue> external;  // none: removed
        Slots expected;
        // A running total since the observer was attached, not a count for this step.
        int published;
    };
    // The order matters: each step starts from the list the previous one left. The slot change
    // names only position 2, so mail replaces xcode there and the rest come from the defaults. An
    // empty list is valid data, unlike a removed key, and therefore resets the wheel and publishes
    // a second time.
    const std::vector<Step> steps = {
        {"unchanged", SettingData{ShiftLayerStore::encode(current)}, current, 0},
        {"undecodable", SettingData{"[{\"position\":0}]"}, current, 0},
        {"removed", std::nullopt, current, 0},
        {"another process changed a slot", SettingData{R"([{"position":2,"profileKind":"mail"}])"},
         slotsWith({{2, K::mail}}), 1},
        {"same again", SettingData{R"([{"position":2,"profileKind":"mail"}])"}, slotsWith({{2, K::mail}}), 1},
        {"text instead of data", SettingValue(std::string("[]")), slotsWith({{2, K::mail}}), 1},
        {"empty list means defaults", SettingData{"[]"}, ProfileWheelSlot::defaults(), 2},
    };
    int synchronizations = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.external) {
            store.externalSet(key, *s.external);
        } else {
            store.externalRemove(key);
        }
        wheel.reloadExternalChanges();
        // Each reload synchronises once, also when it then finds nothing usable.
        EXPECT_EQ(store.synchronizeCount(), ++synchronizations);
        EXPECT_EQ(wheel.profileSlots.get(), s.expected);
        EXPECT_EQ(published, s.published);
        EXPECT_EQ(store.writeCount(), 0);
    }
}

// ---------------------------------------------------------------------------

TEST(RadialProfileSelector, HysteresisAtTheAxesAndDiagonals) {
    for (int slot = 0; slot < 8; ++slot) {
        SCOPED_TRACE(slot);
        const double angle = slot * std::numbers::pi / 4;  // from straight up, clockwise
        // Builds a reading of length r in the slot's direction. Sine gives x and cosine gives y
        // because the angle starts at the top: slot 2 is pi/2, so x is r and y is about 0.
        auto at = [&](double r, double offset = 0) {
            return std::pair{static_cast<float>(r * std::sin(angle + offset)),
                             static_cast<float>(r * std::cos(angle + offset))};
        };
        RadialProfileSelector selector(0.48f, 0.28f);
        // A length of 0.4 lies between the neutral 0.28 and the activation 0.48, so it can keep a
        // selection but not make one.
        auto [hx, hy] = at(0.4);
        EXPECT_EQ(selector.update(hx, hy), std::nullopt);  // between thresholds, nothing yet
        auto [fx, fy] = at(1.0);
        EXPECT_EQ(selector.update(fx, fy), slot);
        EXPECT_EQ(selector.update(hx, hy), slot);  // relaxed part of the way
        // A quarter turn away points two slots further on, so a selector that chose anew here
        // would return a different slot.
        auto [ox, oy] = at(0.4, std::numbers::pi / 2);
        EXPECT_EQ(selector.update(ox, oy), slot);  // a half deflection elsewhere does not move it
        // Rounding may put this length a hair to either side of 0.48; the slot is already
        // selected, so both outcomes return it.
        auto [ax, ay] = at(0.48);
        EXPECT_EQ(selector.update(ax, ay), slot);
        auto [nx, ny] = at(0.22);
        EXPECT_EQ(selector.update(nx, ny), std::nullopt);
        EXPECT_EQ(selector.selectedIndex, std::nullopt);
        // The same reading that kept the slot before now gives nothing, since passing through
        // neutral erased the selection.
        auto [bx, by] = at(0.4);
        EXPECT_EQ(selector.update(bx, by), std::nullopt);
    }
}

TEST(RadialProfileSelector, AxesSlotBordersAndBadReadings) {
    // Shared by all the rows below, which is why the two rows with a NaN expect 0: that is what
    // the row before them selected.
    RadialProfileSelector selector(0.48f, 0.28f);
    struct Row {
        float x, y;
        std::optional<int> expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The border lies at pi/8, or 22.5 degrees. The margin of 1e-6 is wide enough to survive the
    // conversion to float.
    const double justPast = std::numbers::pi / 8 + 1e-6;  // just clockwise of the border between 0 and 1
    const double justBefore = std::numbers::pi / 8 - 1e-6;
    // With x as -0.0 and y as -1, atan2 returns -pi, which becomes pi after adding a full turn and
    // so still gives slot 4.
    const std::vector<Row> rows = {
        {0, 1, 0},   {1, 0, 2},  {0, -1, 4},  {-1, 0, 6}, {-0.0f, -1, 4},  // straight down from the left side
        {static_cast<float>(std::sin(justBefore)), static_cast<float>(std::cos(justBefore)), 0},
        {static_cast<float>(std::sin(justPast)), static_cast<float>(std::cos(justPast)), 1},
        {-0.01f, 1, 0},  // just left of the top wraps to slot 0, not 8
        {nan, 1, 0},     // keeps the selection
        {1, nan, 0},
        {0.28f, 0, std::nullopt},  // exactly neutral clears
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(selector.update(rows[i].x, rows[i].y), rows[i].expected) << "row " << i;
    }
}

// ---------------------------------------------------------------------------

TEST(TaskSelection, AdjacentWrapsAtBothEnds) {
    // Only the ids are filled in, as adjacentID reads nothing else of a task.
    std::vector<RecentCodexTask> tasks(3);
    tasks[0].id = "a";
    tasks[1].id = "b";
    tasks[2].id = "c";
    struct Row {
        std::optional<std::string> selected;
        int offset;
        std::optional<std::string> expected;
    };
    // A task that is gone or not selected yields the first one whatever the offset, so -1 gives
    // "a" there and not "c". For -7 from "a", -7 % 3 is -1, and adding 3 gives index 2, which is
    // "c".
    const std::vector<Row> rows = {
        {"b", +1, "c"}, {"c", +1, "a"}, {"a", -1, "c"}, {"b", -1, "a"},
        {"gone", +1, "a"}, {std::nullopt, -1, "a"}, {"a", 0, "a"},
        {"a", -7, "c"},  // beyond one lap still lands inside the list
    };
    for (const auto& r : rows) {
        EXPECT_EQ(TaskSelection::adjacentID(tasks, r.selected, r.offset), r.expected)
            << r.selected.value_or("<none>") << " " << r.offset;
    }
    EXPECT_EQ(TaskSelection::adjacentID({}, "a", 1), std::nullopt);
    // With a single task every offset leads back to it, because any remainder by 1 is 0.
    EXPECT_EQ(TaskSelection::adjacentID({tasks[1]}, "b", 1), "b");
}

}  // namespace
}  // namespace jh
