/*
 * Checks how a stored setting loads, falls back and writes, using an in-memory settings store and
 * a small two-case enumeration. A helper covers loading: it plants a raw value, constructs a
 * setting over it and returns what the setting shows. The later tests keep store and setting side
 * by side to see when the stored text changes relative to assignments and observers.
 */
#include "platform/StoredSetting.h"

#include "platform/sim/MemorySettingsStore.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jh {
namespace {

enum class Shade { light, dark };
struct ShadeRow {
    Shade value;
    std::string_view name;
};
}  // namespace

// A specialization must sit in a namespace enclosing the primary template, so the unnamed
// namespace is closed before it and reopened after.
template <>
struct EnumTable<Shade> {
    static constexpr std::array<ShadeRow, 2> rows{{{Shade::light, "light"}, {Shade::dark, "dark"}}};
};

namespace {

// Reads `stored` (or nothing) under "k" with `fallback`, and reports what the
// setting shows and whether loading wrote anything.
template <typename T>
T loaded(std::optional<SettingValue> stored, T fallback, int* writes = nullptr) {
    MemorySettingsStore store;
    // Planted without counting as a write, so the count reported below covers the setting's
    // construction alone.
    if (stored) store.externalSet("k", *stored);
    StoredSetting<T> setting(store, "k", fallback);
    if (writes) *writes = store.writeCount();
    return setting.get();
}

TEST(StoredSetting, LoadsItsKindOnlyAndWritesNothing) {
    int writes = -1;
    EXPECT_EQ(loaded<bool>(std::nullopt, true, &writes), true);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(loaded<bool>(SettingValue(false), true, &writes), false);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(loaded<bool>(SettingValue(std::string("no")), true), true);
    // The fallback is true so that reading 0 as false would show.
    EXPECT_EQ(loaded<bool>(SettingValue(std::int64_t{0}), true), true);

    EXPECT_EQ(loaded<std::int64_t>(SettingValue(std::int64_t{7}), 1), 7);
    EXPECT_EQ(loaded<std::int64_t>(SettingValue(2.0), 1), 2);
    // 2.5 would truncate to 2, which no longer equals it, so the read gives none and the fallback
    // 1 stands.
    EXPECT_EQ(loaded<std::int64_t>(SettingValue(2.5), 1), 1);
    EXPECT_EQ(loaded<double>(SettingValue(std::int64_t{3}), 0.5), 3.0);
    EXPECT_EQ(loaded<double>(SettingValue(true), 0.5), 0.5);
    EXPECT_EQ(loaded<std::string>(SettingValue(std::string("x")), std::string("d")), "x");
    EXPECT_EQ(loaded<std::string>(SettingValue(SettingData{"x"}), std::string("d")), "d");

    // Enumerations read their exact case name only.
    EXPECT_EQ(loaded<Shade>(SettingValue(std::string("dark")), Shade::light), Shade::dark);
    EXPECT_EQ(loaded<Shade>(SettingValue(std::string("Dark")), Shade::light), Shade::light);
    // 1 is the underlying value of dark, yet an enumeration is read as text, so an integer yields
    // the fallback.
    EXPECT_EQ(loaded<Shade>(SettingValue(std::int64_t{1}), Shade::light), Shade::light);
}

TEST(StoredSetting, AnUnreadableValueStaysStoredUntilAssigned) {
    MemorySettingsStore store;
    store.externalSet("k", SettingValue(std::string("loud")));
    StoredSetting<Shade> shade(store, "k", Shade::light);
    EXPECT_EQ(store.getString("k"), "loud");
    // Assigns the value already shown; as assignment does not compare first, it still replaces
    // "loud".
    shade = Shade::light;
    EXPECT_EQ(store.getString("k"), "light");
}

TEST(StoredSetting, EveryAssignmentIsStoredBeforeObserversHearOfIt) {
    MemorySettingsStore store;
    StoredSetting<Shade> shade(store, "k", Shade::light);
    std::vector<std::optional<std::string>> seenInStore;
    // Records what the store holds at the moment of the call, not the value passed in; publishing
    // before writing would make the first entry none.
    auto connection = shade.observe([&](const Shade&) { seenInStore.push_back(store.getString("k")); });

    shade = Shade::dark;
    shade = Shade::dark;  // unchanged, still written and published
    // Goes through the same path as an assignment, hence the third write and the final "light".
    shade.reset();
    EXPECT_EQ(store.writes("k"), 3);
    EXPECT_EQ(seenInStore, (std::vector<std::optional<std::string>>{"dark", "dark", "light"}));
    EXPECT_EQ(shade.get(), Shade::light);
    EXPECT_EQ(shade.key(), "k");
    EXPECT_EQ(shade.defaultValue(), Shade::light);
}

}  // namespace
}  // namespace jh
