#pragma once
// The plain values the controller overlays show: what each overlay draws, built
// from the profiles and the wheel slots, without any toolkit.
#include "platform/InputInjector.h"
#include "profiles/ControllerEvents.h"
#include "profiles/Models.h"
#include "profiles/ShiftLayerModels.h"

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace jh {

// The selected task as the overlays show it.
struct ControllerOverlayTask {
    std::string title;
    CodexTaskState state = CodexTaskState::idle;
    bool operator==(const ControllerOverlayTask&) const = default;

    // None without a task; otherwise its title on one line (64 characters at most).
    static std::optional<ControllerOverlayTask> of(const RecentCodexTask* task);
};

// One slot of the wheel with the profile it switches to.
struct ProfileWheelEntry {
    ProfileWheelSlot slot;
    ControllerProfile profile;
    bool operator==(const ProfileWheelEntry&) const = default;
};

// For each slot in order, the first profile of its kind; slots without one are left out.
std::vector<ProfileWheelEntry> profileWheelEntries(const std::vector<ControllerProfile>& profiles,
                                                   const std::vector<ProfileWheelSlot>& slots);

struct ProfileWheelOverlayModel {
    static constexpr double wheelSize = 550;
    std::vector<ProfileWheelEntry> entries;
    ProfileKind activeKind = ProfileKind::codex;
    std::optional<int> selectedIndex;  // a slot position
    bool operator==(const ProfileWheelOverlayModel&) const = default;
};

struct ReasoningOverlayModel {
    std::string profileName;
    std::optional<ControllerOverlayTask> task;
    std::optional<ReasoningStep> step;
    bool operator==(const ReasoningOverlayModel&) const = default;
};

struct ContextOverlayModel {
    ControllerProfile profile;
    std::optional<ControllerOverlayTask> task;
    std::vector<std::optional<ControllerProfile>> slotProfiles;  // the wheel's slots in order
    bool operator==(const ContextOverlayModel&) const = default;
};

// --- Drawing geometry, in points; angles in degrees clockwise from +x with y down.

// A ring sector; the radii are fractions of half the drawing square.
struct AnnularSector {
    static constexpr int segments = 24;
    static constexpr std::size_t pointCount = 2 * (segments + 1);

    double startDegrees = 0;
    double endDegrees = 0;
    double innerRatio = 0;
    double outerRatio = 0;

    // The closed outline: 25 points along the outer arc from the start angle, then
    // 25 along the inner arc back to it.
    std::array<ScreenPoint, pointCount> path(ScreenRect rect) const;
};

// Where and how one wheel slot is drawn, for a wheel of `wheelSize`.
struct WheelSlotGeometry {
    double centerDegrees = 0;   // position × 45 − 90: position 0 points up
    AnnularSector sector;
    ScreenPoint sectorOffset;  // pushed outward along the centre angle when selected
    ScreenPoint labelCenter;   // from the wheel's centre
    double logoSize = 0;
    RgbColor fill;
    RgbColor outline;
    double outlineWidth = 0;
};
// `selection` runs from 0 (unselected) to 1 (selected); between the two, as the
// slot's spring passes, every property is in between. Sizes and distances follow
// the spring past either end (its small overshoot), colours stop at the ends.
WheelSlotGeometry wheelSlotGeometry(int position, double selection);

// The selected entry: the first whose slot position is the selected index.
const ProfileWheelEntry* selectedEntry(const ProfileWheelOverlayModel& wheel);
// "Choose a profile" / "Move the left stick" until a slot is selected.
std::string wheelTitle(const ProfileWheelOverlayModel& wheel);
std::string wheelSubtitle(const ProfileWheelOverlayModel& wheel);

// One mapping row of the context overlay: the control and its binding's label.
struct ContextMappingRow {
    ControllerInput input;
    std::string actionLabel;  // "No action" for a missing or unknown binding
    bool operator==(const ContextMappingRow&) const = default;
};
// Cross, Circle, L1, R1, L2, R2.
std::array<ContextMappingRow, 6> contextMappingRows(const ControllerProfile& profile);
// The profile of each wheel slot in order, none for a slot without one.
std::vector<std::optional<ControllerProfile>> contextSlotProfiles(const std::vector<ControllerProfile>& profiles,
                                                                  const std::vector<ProfileWheelSlot>& slots);

using OverlayContent = std::variant<ProfileWheelOverlayModel, ReasoningOverlayModel, ContextOverlayModel>;

}  // namespace jh
