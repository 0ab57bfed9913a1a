#pragma once
// The Options layer's profile wheel: its eight slots and their store, the
// stick-to-slot selector, and two small values beside them: the reasoning step of
// the Create layer and the wrap-around choice of the previous or next Codex task.

#include "platform/SettingsStore.h"
#include "profiles/ControllerEvents.h"
#include "profiles/InputMappingModels.h"
#include "support/EnumTable.h"
#include "support/Published.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jh {

// One wheel slot; identified by its position (0 at the top, numbering clockwise).
struct ProfileWheelSlot {
    static constexpr int slotCount = 8;

    int position = 0;
    ProfileKind profileKind = ProfileKind::codex;

    // "Top", "Upper right", ... "Upper left"; outside 0...7, "Slot " and position + 1.
    std::string positionLabel() const;

    // The popular-apps wheel, in position order.
    static std::vector<ProfileWheelSlot> defaults();

    bool operator==(const ProfileWheelSlot&) const = default;
};

// The eight wheel slots, stored as compact JSON under "profileWheelSettings.v1".
// Another process may write the same key, so a reload synchronises first and
// publishes only a real change.
class ShiftLayerStore {
public:
    static constexpr std::string_view storageKey = "profileWheelSettings.v1";

    // Loads and merges the stored slots (the defaults when absent or undecodable)
    // and writes the complete list back, so a bad or partial value is repaired.
    explicit ShiftLayerStore(SettingsStore& defaults);
    ShiftLayerStore(const ShiftLayerStore&) = delete;
    ShiftLayerStore& operator=(const ShiftLayerStore&) = delete;

    // Eight slots, positions 0 to 7 in order, after loading. A list the main
    // window assigns directly is its own responsibility until it calls persist().
    Published<std::vector<ProfileWheelSlot>> profileSlots;

    // The slot at `position`; the default slot there when the list has none.
    ProfileWheelSlot slot(int position) const;
    // Puts `kind` on the slot at `position`. When another slot already shows the
    // kind, the two swap, so distinct kinds stay distinct. Writes only a change.
    void setProfile(ProfileKind kind, int position);
    void persist();
    void resetToDefaults();
    // Re-reads what another process may have written; undecodable data is
    // ignored. Never writes.
    void reloadExternalChanges();

    // Stored bytes → slots; throws JsonError on any fault (a missing key, a kind
    // that is no case name, a value of the wrong kind).
    static std::vector<ProfileWheelSlot> decode(std::string_view bytes);
    static std::string encode(const std::vector<ProfileWheelSlot>& slots);

private:
    // Exactly eight slots: for each position the first decoded slot there, else
    // the default. Kinds are not made unique.
    static std::vector<ProfileWheelSlot> merged(const std::vector<ProfileWheelSlot>& decoded);
    std::optional<std::vector<ProfileWheelSlot>> readStored() const;

    SettingsStore& defaults_;
};

// Picks a wheel slot from the stick. Between the thresholds the selection is
// kept, so a full deflection survives the stick relaxing part of the way.
struct RadialProfileSelector {
    constexpr RadialProfileSelector(float activationThreshold, float neutralThreshold)
        : activationThreshold(activationThreshold), neutralThreshold(neutralThreshold) {}

    std::optional<int> selectedIndex;
    const float activationThreshold;
    const float neutralThreshold;

    // x and y of the stick, y positive upward; returns the new selection.
    std::optional<int> update(float x, float y);
};

// One step of the Create layer's reasoning-effort control.
enum class ReasoningStep { smarter, faster };

struct ReasoningStepRow {
    ReasoningStep value;
    std::string_view name;
    std::string_view label;
};
template <>
struct EnumTable<ReasoningStep> {
    static constexpr std::array<ReasoningStepRow, 2> rows{{
        {ReasoningStep::smarter, "smarter", "Smarter"},
        {ReasoningStep::faster, "faster", "Faster"},
    }};
};
static_assert(enumTableIsWellFormed<ReasoningStep>());
constexpr std::string_view label(ReasoningStep step) { return enumRow(step).label; }

namespace TaskSelection {
// The id `offset` places from the selected task, wrapping at both ends; the
// first task's id when nothing (or a task no longer listed) is selected; none
// for an empty list.
std::optional<std::string> adjacentID(const std::vector<RecentCodexTask>& tasks,
                                      const std::optional<std::string>& selectedID, int offset);
}  // namespace TaskSelection

}  // namespace jh
