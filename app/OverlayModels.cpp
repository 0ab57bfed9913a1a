#include "app/OverlayModels.h"

#include <algorithm>

namespace jh {

std::optional<ControllerOverlayTask> ControllerOverlayTask::of(const RecentCodexTask* task) {
    if (!task) return std::nullopt;
    return ControllerOverlayTask{RecentCodexTask::oneLineTitle(task->title), task->state};
}

std::vector<ProfileWheelEntry> profileWheelEntries(const std::vector<ControllerProfile>& profiles,
                                                   const std::vector<ProfileWheelSlot>& slots) {
    std::vector<ProfileWheelEntry> entries;
    entries.reserve(slots.size());
    for (const auto& slot : slots) {
        const auto found = std::find_if(profiles.begin(), profiles.end(),
                                        [&](const ControllerProfile& p) { return p.kind == slot.profileKind; });
        if (found != profiles.end()) entries.push_back({slot, *found});
    }
    return entries;
}

}  // namespace jh
