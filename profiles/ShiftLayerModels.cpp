/*
 * Keeps a wheel of eight profile kinds in step with a settings store, and turns stick readings and
 * task lists into a choice. Stored bytes go through decode and merged before they reach
 * profileSlots; edits go the other way, from profileSlots through encode to the store. A change is
 * put in profileSlots first and persisted second, because persist writes whatever the list holds
 * at that moment. The selector and adjacentID work apart from the store: the first remembers only
 * its last selection, the second nothing.
 */
#include "profiles/ShiftLayerModels.h"

#include "support/Json.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jh {

std::string ProfileWheelSlot::positionLabel() const {
    static constexpr std::array<std::string_view, slotCount> labels{
        "Top", "Upper right", "Right", "Lower right", "Bottom", "Lower left", "Left", "Upper left"};
    if (position >= 0 && position < slotCount) return std::string(labels[static_cast<std::size_t>(position)]);
    // Widened before adding 1, so the largest int does not overflow.
    return "Slot " + std::to_string(static_cast<long long>(position) + 1);
}

std::vector<ProfileWheelSlot> ProfileWheelSlot::defaults() {
    using K = ProfileKind;
    // merged takes its count and order from this list, so a position left out here would be
    // missing from a loaded wheel too.
    return {{0, K::codex}, {1, K::chrome},  {2, K::claude},   {3, K::spotify},
            {4, K::general}, {5, K::finder}, {6, K::terminal}, {7, K::slack}};
}

// ---------------------------------------------------------------------------

ShiftLayerStore::ShiftLayerStore(SettingsStore& defaults) : defaults_(defaults) {
    const auto stored = readStored();
    profileSlots = stored ? merged(*stored) : ProfileWheelSlot::defaults();
    persist();
}

std::vector<ProfileWheelSlot> ShiftLayerStore::decode(std::string_view bytes) {
    const Json value = jsonParse(bytes);
    if (!value.is_array()) throw JsonError("Expected an array of wheel slots");
    std::vector<ProfileWheelSlot> slots;
    slots.reserve(value.size());
    for (const Json& item : value) {
        ProfileWheelSlot slot;
        // The range is not checked here: a position of 9 or -1 decodes normally and is dropped
        // later by merged, which finds no slot for it.
        slot.position = jsonRequired<int>(item, "position");
        slot.profileKind = jsonEnum(jsonRequire(item, "profileKind"), parseCase<ProfileKind>, "profileKind");
        slots.push_back(slot);
    }
    return slots;
}

std::string ShiftLayerStore::encode(const std::vector<ProfileWheelSlot>& slots) {
    Json array = Json::array();
    for (const auto& slot : slots) {
        array.push_back(Json{{"position", slot.position}, {"profileKind", std::string(caseName(slot.profileKind))}});
    }
    return jsonDump(array);
}

std::vector<ProfileWheelSlot> ShiftLayerStore::merged(const std::vector<ProfileWheelSlot>& decoded) {
    std::vector<ProfileWheelSlot> result = ProfileWheelSlot::defaults();
    for (auto& slot : result) {
        for (const auto& candidate : decoded) {
            if (candidate.position == slot.position) {
                slot.profileKind = candidate.profileKind;
                break;  // later duplicates of a position are ignored
            }
        }
    }
    return result;
}

std::optional<std::vector<ProfileWheelSlot>> ShiftLayerStore::readStored() const {
    const auto bytes = defaults_.getData(storageKey);
    // Absent and undecodable look the same to callers: the constructor then takes the defaults, a
    // reload keeps the current list.
    if (!bytes) return std::nullopt;
    try {
        return decode(*bytes);
    } catch (const JsonError&) {
        // Stored wheel data is read silently: the defaults stand in for it.
        return std::nullopt;
    }
}

ProfileWheelSlot ShiftLayerStore::slot(int position) const {
    // Compares positions instead of indexing, since a directly assigned list may be short or
    // unordered.
    for (const auto& slot : profileSlots.get()) {
        if (slot.position == position) return slot;
    }
    for (const auto& slot : ProfileWheelSlot::defaults()) {
        if (slot.position == position) return slot;
    }
    // Callers pass 0...7; anything else still gets a slot rather than a crash.
    return ProfileWheelSlot{position, ProfileKind::codex};
}

void ShiftLayerStore::setProfile(ProfileKind kind, int position) {
    // Edits a copy, so the swap is published once, complete, and not with one kind showing twice
    // halfway.
    auto slots = profileSlots.get();
    auto target = std::find_if(slots.begin(), slots.end(), [&](const auto& s) { return s.position == position; });
    if (target == slots.end() || target->profileKind == kind) return;
    const ProfileKind previous = target->profileKind;
    // This cannot find the target itself, which was just shown to hold another kind. Putting codex
    // on default slot 4 finds slot 0, which then receives general.
    auto holder = std::find_if(slots.begin(), slots.end(), [&](const auto& s) { return s.profileKind == kind; });
    if (holder != slots.end()) holder->profileKind = previous;
    target->profileKind = kind;
    profileSlots = std::move(slots);
    persist();
}

void ShiftLayerStore::persist() {
    std::string bytes;
    try {
        bytes = encode(profileSlots.get());
    } catch (const JsonError&) {
        return;  // nothing half-written
    }
    defaults_.setData(storageKey, std::move(bytes));
}

void ShiftLayerStore::resetToDefaults() {
    profileSlots = ProfileWheelSlot::defaults();
    persist();
}

void ShiftLayerStore::reloadExternalChanges() {
    defaults_.synchronize();
    const auto stored = readStored();
    if (!stored) return;
    // Gaps are filled from the defaults, not from the current list: stored data naming only slot 2
    // resets the other seven.
    profileSlots.setIfChanged(merged(*stored));
}

// ---------------------------------------------------------------------------

std::optional<int> RadialProfileSelector::update(float x, float y) {
    // A reading that is not a number says nothing about the direction.
    if (std::isnan(x) || std::isnan(y)) return selectedIndex;
    const float r = std::hypot(x, y);
    // Exactly neutral counts as released.
    if (r <= neutralThreshold) {
        selectedIndex.reset();
        return std::nullopt;
    }
    if (r >= activationThreshold) {
        // Measured from straight up towards the right, so slot 0 is the top and
        // numbering runs clockwise: atan2(x, y), not the usual atan2(y, x).
        constexpr double pi = std::numbers::pi;
        double angle = std::atan2(static_cast<double>(x), static_cast<double>(y));
        // atan2 gives -pi to pi; this moves the left half to pi to 2 pi.
        if (angle < 0) angle += 2 * pi;
        // Adding pi/8 centres each 45-degree sector on its slot: fully right is pi/2, giving 2.5
        // and slot 2. Just left of the top gives almost 8.5, hence the remainder that turns 8 into
        // 0.
        const int position = static_cast<int>(std::floor((angle + pi / 8) / (pi / 4))) % ProfileWheelSlot::slotCount;
        selectedIndex = position;
    }
    return selectedIndex;
}

// ---------------------------------------------------------------------------

std::optional<std::string> TaskSelection::adjacentID(const std::vector<RecentCodexTask>& tasks,
                                                     const std::optional<std::string>& selectedID, int offset) {
    if (tasks.empty()) return std::nullopt;
    if (selectedID) {
        // Signed, because the remainder of a negative offset is negative: from index 0 of 3 with
        // offset -1, -1 % 3 is -1, and adding 3 gives 2.
        const auto n = static_cast<long long>(tasks.size());
        for (long long i = 0; i < n; ++i) {
            if (tasks[static_cast<std::size_t>(i)].id == *selectedID) {
                // A true modulo, so that any offset stays inside the list.
                const long long index = ((i + offset) % n + n) % n;
                return tasks[static_cast<std::size_t>(index)].id;
            }
        }
    }
    // The offset is not applied to this fallback.
    return tasks.front().id;
}

}  // namespace jh
