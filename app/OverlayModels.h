#pragma once
// The plain values the controller overlays show: what each overlay draws, built
// from the profiles and the wheel slots, without any toolkit.
#include "profiles/ControllerEvents.h"
#include "profiles/Models.h"
#include "profiles/ShiftLayerModels.h"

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
    std::vector<ProfileWheelEntry> entries;
    bool operator==(const ContextOverlayModel&) const = default;
};

using OverlayContent = std::variant<ProfileWheelOverlayModel, ReasoningOverlayModel, ContextOverlayModel>;

}  // namespace jh
