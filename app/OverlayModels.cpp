#include "app/OverlayModels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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

namespace {

const ControllerProfile* firstOfKind(const std::vector<ControllerProfile>& profiles, ProfileKind kind) {
    const auto found =
        std::find_if(profiles.begin(), profiles.end(), [&](const ControllerProfile& p) { return p.kind == kind; });
    return found == profiles.end() ? nullptr : &*found;
}

ScreenPoint along(double degrees, double distance) {
    const double a = degrees * std::numbers::pi / 180.0;
    return {distance * std::cos(a), distance * std::sin(a)};
}

}  // namespace

std::array<ScreenPoint, AnnularSector::pointCount> AnnularSector::path(ScreenRect rect) const {
    const double cx = rect.x + rect.width / 2;
    const double cy = rect.y + rect.height / 2;
    const double half = std::min(rect.width, rect.height) / 2;
    const double outer = half * outerRatio;
    const double inner = half * innerRatio;
    const double span = endDegrees - startDegrees;
    std::array<ScreenPoint, pointCount> points{};
    for (int i = 0; i <= segments; ++i) {
        const ScreenPoint p = along(startDegrees + span * i / segments, outer);
        points[static_cast<std::size_t>(i)] = {cx + p.x, cy + p.y};
    }
    for (int i = segments; i >= 0; --i) {
        const ScreenPoint p = along(startDegrees + span * i / segments, inner);
        points[static_cast<std::size_t>(segments + 1 + (segments - i))] = {cx + p.x, cy + p.y};
    }
    return points;
}

WheelSlotGeometry wheelSlotGeometry(int position, bool selected) {
    WheelSlotGeometry g;
    g.centerDegrees = position * 45.0 - 90.0;
    g.sector = {g.centerDegrees - 20.5, g.centerDegrees + 20.5, 0.39, selected ? 0.99 : 0.92};
    g.sectorOffset = along(g.centerDegrees, selected ? 10 : 0);
    g.labelCenter = along(g.centerDegrees, selected ? 198 : 185);
    g.logoSize = selected ? 56 : 49;
    return g;
}

const ProfileWheelEntry* selectedEntry(const ProfileWheelOverlayModel& wheel) {
    if (!wheel.selectedIndex) return nullptr;
    for (const auto& entry : wheel.entries)
        if (entry.slot.position == *wheel.selectedIndex) return &entry;
    return nullptr;
}

std::string wheelTitle(const ProfileWheelOverlayModel& wheel) {
    const ProfileWheelEntry* entry = selectedEntry(wheel);
    return entry ? entry->profile.name : "Choose a profile";
}

std::string wheelSubtitle(const ProfileWheelOverlayModel& wheel) {
    return wheel.selectedIndex ? "Release Options to switch" : "Move the left stick";
}

std::array<ContextMappingRow, 6> contextMappingRows(const ControllerProfile& profile) {
    using I = ControllerInput;
    std::array<ContextMappingRow, 6> rows{{{I::cross, {}}, {I::circle, {}}, {I::l1, {}}, {I::r1, {}}, {I::l2, {}}, {I::r2, {}}}};
    // A missing or unknown binding reads as no action, labelled "No action".
    for (auto& row : rows) row.actionLabel = std::string(label(profile.action(row.input)));
    return rows;
}

std::vector<std::optional<ControllerProfile>> contextSlotProfiles(const std::vector<ControllerProfile>& profiles,
                                                                  const std::vector<ProfileWheelSlot>& slots) {
    std::vector<std::optional<ControllerProfile>> out;
    out.reserve(slots.size());
    for (const auto& slot : slots) {
        const ControllerProfile* p = firstOfKind(profiles, slot.profileKind);
        out.push_back(p ? std::optional(*p) : std::nullopt);
    }
    return out;
}

}  // namespace jh
