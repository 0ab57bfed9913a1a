/*
 * Turns profiles, wheel slots and a selection into the plain values the overlays draw. One part
 * matches slots to profiles by kind and derives titles and labels from the result; the other is
 * geometry that maps a slot position and a spring value to angles, offsets, colours and outline
 * points. The functions keep no state and work from their arguments alone. The entries built here
 * go into a wheel model, which the title lookup then searches by slot position, not by index.
 */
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
        // Slot and profile are copied, so the entry does not depend on `profiles` afterwards.
        // Skipping a slot makes later entries' indices smaller than their positions.
        if (found != profiles.end()) entries.push_back({slot, *found});
    }
    return entries;
}

namespace {

// The result points into `profiles`, so it must not outlive that vector or a change to it.
const ControllerProfile* firstOfKind(const std::vector<ControllerProfile>& profiles, ProfileKind kind) {
    const auto found =
        std::find_if(profiles.begin(), profiles.end(), [&](const ControllerProfile& p) { return p.kind == kind; });
    return found == profiles.end() ? nullptr : &*found;
}

// With y down a growing angle turns clockwise: 90 degrees gives (0, distance), straight below the
// centre.
ScreenPoint along(double degrees, double distance) {
    const double a = degrees * std::numbers::pi / 180.0;
    return {distance * std::cos(a), distance * std::sin(a)};
}

}  // namespace

std::array<ScreenPoint, AnnularSector::pointCount> AnnularSector::path(ScreenRect rect) const {
    const double cx = rect.x + rect.width / 2;
    const double cy = rect.y + rect.height / 2;
    // The shorter side decides, so the ring stays round in any rectangle: 300 × 200 gives 100.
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
        // The inner arc runs backwards so that the outline does not cross itself: i = 24 fills
        // index 25 and i = 0 fills index 49.
        points[static_cast<std::size_t>(segments + 1 + (segments - i))] = {cx + p.x, cy + p.y};
    }
    return points;
}

WheelSlotGeometry wheelSlotGeometry(int position, double selection) {
    const double t = selection;
    // Colours use the clamped `c`, as channels beyond their two ends would be no valid mix; sizes
    // use `t` as it comes.
    const double c = std::clamp(selection, 0.0, 1.0);
    const auto mix = [](double from, double to, double at) { return from + (to - from) * at; };
    const auto mixColor = [&](RgbColor from, RgbColor to) {
        return RgbColor{mix(from.red, to.red, c), mix(from.green, to.green, c), mix(from.blue, to.blue, c),
                        mix(from.opacity, to.opacity, c)};
    };
    WheelSlotGeometry g;
    g.centerDegrees = position * 45.0 - 90.0;
    // Each sector spans 41 of the 45 degrees between slot centres, which leaves a 4 degree gap
    // between neighbours.
    g.sector = {g.centerDegrees - 20.5, g.centerDegrees + 20.5, 0.39, mix(0.92, 0.99, t)};
    g.sectorOffset = along(g.centerDegrees, mix(0, 10, t));
    g.labelCenter = along(g.centerDegrees, mix(185, 198, t));
    g.logoSize = mix(49, 56, t);
    g.fill = mixColor({0.08, 0.12, 0.15, 0.9}, {0.06, 0.67, 0.94, 1});
    g.outline = mixColor({1, 1, 1, 0.18}, {1.0, 0.74, 0.2, 1});
    // Below a selection of -1/3 the mix, 1.5 + 4.5t, would turn negative, and a width must not.
    g.outlineWidth = std::max(0.0, mix(1.5, 6, t));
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
        // An empty place is kept, so index i here is still slot i, unlike in profileWheelEntries.
        // The explicit optional gives both branches of the conditional a common type.
        out.push_back(p ? std::optional(*p) : std::nullopt);
    }
    return out;
}

}  // namespace jh
