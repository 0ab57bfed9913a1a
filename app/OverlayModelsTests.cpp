#include "app/ControllerOverlayController.h"
#include "app/OverlayModels.h"
#include "app/ProfileIconResolver.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimWorkspace.h"

#include <gtest/gtest.h>

#include <cmath>

namespace jh::test {
namespace {

ControllerProfile profile(ProfileKind kind, std::string name, std::vector<std::string> bundles = {}) {
    ControllerProfile p;
    p.kind = kind;
    p.name = std::move(name);
    p.bundleIdentifiers = std::move(bundles);
    return p;
}

TEST(AnnularSector, OuterArcThenInnerArcBackTwentyFivePointsEach) {
    const AnnularSector sector{0, 90, 0.5, 1.0};
    const auto points = sector.path({0, 0, 300, 200});  // half = 100, centre (150, 100)
    ASSERT_EQ(points.size(), 50u);
    const auto near = [](OverlayPoint a, OverlayPoint b) { return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9; };
    EXPECT_TRUE(near(points[0], {250, 100}));
    EXPECT_TRUE(near(points[24], {150, 200}));  // 90 degrees is down
    EXPECT_TRUE(near(points[25], {150, 150}));  // the inner arc starts at the end angle
    EXPECT_TRUE(near(points[49], {200, 100}));
    for (std::size_t i = 0; i < 25; ++i) {
        const double a = (90.0 * static_cast<double>(i) / 24) * std::acos(-1.0) / 180;
        EXPECT_TRUE(near(points[i], {150 + 100 * std::cos(a), 100 + 100 * std::sin(a)})) << i;
        EXPECT_TRUE(near(points[49 - i], {150 + 50 * std::cos(a), 100 + 50 * std::sin(a)})) << i;
    }
}

TEST(WheelGeometry, SelectedSlotReachesFurtherAndGrows) {
    struct Case {
        int position;
        bool selected;
        double degrees, outer, offsetX, offsetY, labelX, labelY, logo;
    };
    const Case cases[] = {
        {0, false, -90, 0.92, 0, 0, 0, -185, 49},
        {2, true, 0, 0.99, 10, 0, 198, 0, 56},
        {4, false, 90, 0.92, 0, 0, 0, 185, 49},
        {6, true, 180, 0.99, -10, 0, -198, 0, 56},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.position);
        const auto g = wheelSlotGeometry(k.position, k.selected);
        EXPECT_DOUBLE_EQ(g.centerDegrees, k.degrees);
        EXPECT_DOUBLE_EQ(g.sector.startDegrees, k.degrees - 20.5);
        EXPECT_DOUBLE_EQ(g.sector.endDegrees, k.degrees + 20.5);
        EXPECT_DOUBLE_EQ(g.sector.innerRatio, 0.39);
        EXPECT_DOUBLE_EQ(g.sector.outerRatio, k.outer);
        EXPECT_NEAR(g.sectorOffset.x, k.offsetX, 1e-9);
        EXPECT_NEAR(g.sectorOffset.y, k.offsetY, 1e-9);
        EXPECT_NEAR(g.labelCenter.x, k.labelX, 1e-9);
        EXPECT_NEAR(g.labelCenter.y, k.labelY, 1e-9);
        EXPECT_EQ(g.logoSize, k.logo);
    }
}

TEST(WheelModel, SlotsWithoutAProfileAreLeftOutAndTitlesFollowTheSelection) {
    std::vector<ControllerProfile> profiles;
    for (const ProfileKind kind : {ProfileKind::codex, ProfileKind::chrome, ProfileKind::spotify, ProfileKind::general,
                                   ProfileKind::finder, ProfileKind::terminal, ProfileKind::slack})
        profiles.push_back(profile(kind, std::string(caseName(kind))));
    profiles.push_back(profile(ProfileKind::codex, "second codex"));  // the first of a kind counts
    ProfileWheelOverlayModel wheel{profileWheelEntries(profiles, ProfileWheelSlot::defaults()), ProfileKind::codex, {}};
    ASSERT_EQ(wheel.entries.size(), 7u);  // no Claude profile: slot 2 is left out
    std::vector<int> positions;
    for (const auto& e : wheel.entries) positions.push_back(e.slot.position);
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 3, 4, 5, 6, 7}));
    EXPECT_EQ(wheel.entries[0].profile.name, "codex");

    EXPECT_EQ(wheelTitle(wheel), "Choose a profile");
    EXPECT_EQ(wheelSubtitle(wheel), "Move the left stick");
    wheel.selectedIndex = 3;
    EXPECT_EQ(selectedEntry(wheel)->profile.kind, ProfileKind::spotify);
    EXPECT_EQ(wheelTitle(wheel), "spotify");
    EXPECT_EQ(wheelSubtitle(wheel), "Release Options to switch");
    wheel.selectedIndex = 2;
    EXPECT_EQ(selectedEntry(wheel), nullptr);
    EXPECT_EQ(wheelTitle(wheel), "Choose a profile");
}

TEST(ContextModel, SixMappingRowsAndTheSlotLogos) {
    ControllerProfile p = profile(ProfileKind::codex, "Codex");
    p.bindings = {{"cross", "mouseLeftClick"}, {"circle", "notAnAction"}, {"r2", "none"}};
    const auto rows = contextMappingRows(p);
    using I = ControllerInput;
    const std::array<I, 6> inputs{I::cross, I::circle, I::l1, I::r1, I::l2, I::r2};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(rows[i].input, inputs[i]);
    EXPECT_EQ(rows[0].actionLabel, label(MappedAction::mouseLeftClick));
    for (std::size_t i = 1; i < 6; ++i) EXPECT_EQ(rows[i].actionLabel, "No action") << i;

    const auto slots = contextSlotProfiles({p}, ProfileWheelSlot::defaults());
    ASSERT_EQ(slots.size(), 8u);
    EXPECT_EQ(slots[0]->name, "Codex");
    for (std::size_t i = 1; i < 8; ++i) EXPECT_FALSE(slots[i]) << i;

    RecentCodexTask task{"id", std::string(70, 'y') + "  ", "", "", 0, CodexTaskState::thinking};
    const auto shown = ControllerOverlayTask::of(&task);
    EXPECT_EQ(shown->title, std::string(63, 'y') + "…");
    EXPECT_EQ(shown->state, CodexTaskState::thinking);
    EXPECT_EQ(ControllerOverlayTask::of(nullptr), std::nullopt);
}

TEST(ProfileIconResolver, ListOrderSkipsPrefixesAndLooksUpOncePerKind) {
    SimWorkspace workspace;
    workspace.installIcon("com.c", {ApplicationIcon::Kind::themeName, "c-icon"});
    workspace.installIcon("com.d", {ApplicationIcon::Kind::file, "/usr/share/d.png"});
    workspace.installIcon("com.a.pro", {ApplicationIcon::Kind::themeName, "a"});
    ProfileIconResolver resolver(workspace);

    const auto video = profile(ProfileKind::videoEditing, "Video", {"com.a*", "com.b", "com.c", "com.d"});
    EXPECT_EQ(resolver.icon(video), (ApplicationIcon{ApplicationIcon::Kind::themeName, "c-icon"}));
    EXPECT_EQ(workspace.iconLookups(), (std::vector<std::string>{"com.b", "com.c"}));
    // Found: from the cache, whatever the identifiers are now.
    EXPECT_EQ(resolver.icon(profile(ProfileKind::videoEditing, "Video", {"com.d"}))->value, "c-icon");

    const auto missing = profile(ProfileKind::chrome, "Browser", {"com.x", "com.y*"});
    EXPECT_EQ(resolver.icon(missing), std::nullopt);
    workspace.installIcon("com.x", {ApplicationIcon::Kind::themeName, "x"});
    EXPECT_EQ(resolver.icon(missing), std::nullopt);  // not searched again this run
    EXPECT_EQ(resolver.icon(profile(ProfileKind::general, "General")), std::nullopt);
    EXPECT_EQ(workspace.iconLookups(), (std::vector<std::string>{"com.b", "com.c", "com.x"}));
}

}  // namespace
}  // namespace jh::test
