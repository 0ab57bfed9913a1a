/*
 * Tests the overlays' values and geometry, the icon lookup and the overlay controller, using
 * simulated screens, workspace, queue and panel. The first tests call the functions directly and
 * compare them with numbers worked out by hand. The later ones drive a controller through a rig
 * whose queue runs fades and timed hides only when the test advances it, so the state in the
 * middle of a fade can be checked. Counts of lookups, moves, fades and built panels prove what was
 * not done as well as what was.
 */
#include "app/ControllerOverlayController.h"
#include "app/OverlayModels.h"
#include "app/ProfileIconResolver.h"
#include "app/SimOverlayPanel.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimWorkspace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace jh::test {
namespace {

// Fields not given here, such as the bindings, keep their defaults.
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
    // A tolerance is needed because the cosine of 90 degrees computed from a rounded pi is not
    // exactly zero.
    const auto near = [](ScreenPoint a, ScreenPoint b) { return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9; };
    EXPECT_TRUE(near(points[0], {250, 100}));
    EXPECT_TRUE(near(points[24], {150, 200}));  // 90 degrees is down
    EXPECT_TRUE(near(points[25], {150, 150}));  // the inner arc starts at the end angle
    EXPECT_TRUE(near(points[49], {200, 100}));
    // Points i and 49 - i lie at the same angle on the two arcs. For i = 6 that is 22.5 degrees,
    // at radius 100 for point 6 and radius 50 for point 43.
    for (std::size_t i = 0; i < 25; ++i) {
        const double a = (90.0 * static_cast<double>(i) / 24) * std::acos(-1.0) / 180;
        EXPECT_TRUE(near(points[i], {150 + 100 * std::cos(a), 100 + 100 * std::sin(a)})) << i;
        EXPECT_TRUE(near(points[49 - i], {150 + 50 * std::cos(a), 100 + 50 * std::sin(a)})) << i;
    }
}

TEST(WheelGeometry, SelectedSlotReachesFurtherAndGrows) {
    struct Case {
        int position;
        double selection;  // the slot's spring: 0 unselected, 1 selected
        double degrees, outer, offsetX, offsetY, labelX, labelY, logo;
        RgbColor fill, outline;
        double outlineWidth;
    };
    const RgbColor dark{0.08, 0.12, 0.15, 0.9}, blue{0.06, 0.67, 0.94, 1};
    const RgbColor faint{1, 1, 1, 0.18}, amber{1.0, 0.74, 0.2, 1};
    // Even positions lie on the axes, so the expected offsets are plain distances: position 2 is 2
    // × 45 - 90 = 0 degrees, which puts the selected label 198 points to the right. At 1.02 the
    // outer ratio is 0.92 + 0.07 × 1.02 = 0.9914 and the outline 1.5 + 4.5 × 1.02 = 6.09.
    const Case cases[] = {
        {0, 0, -90, 0.92, 0, 0, 0, -185, 49, dark, faint, 1.5},
        {2, 1, 0, 0.99, 10, 0, 198, 0, 56, blue, amber, 6},
        {4, 0, 90, 0.92, 0, 0, 0, 185, 49, dark, faint, 1.5},
        {6, 1, 180, 0.99, -10, 0, -198, 0, 56, blue, amber, 6},
        // Halfway through the spring, everything halfway.
        {2, 0.5, 0, 0.955, 5, 0, 191.5, 0, 52.5, {0.07, 0.395, 0.545, 0.95}, {1.0, 0.87, 0.6, 0.59}, 3.75},
        // The spring's overshoot moves the shape a little past the end; colours stop there.
        {4, 1.02, 90, 0.9914, 0, 10.2, 0, 198.26, 56.14, blue, amber, 6.09},
        {4, -0.02, 90, 0.9186, 0, -0.2, 0, 184.74, 48.86, dark, faint, 1.41},
    };
    const auto nearColor = [](RgbColor a, RgbColor b) {
        return std::abs(a.red - b.red) < 1e-9 && std::abs(a.green - b.green) < 1e-9 &&
               std::abs(a.blue - b.blue) < 1e-9 && std::abs(a.opacity - b.opacity) < 1e-9;
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.position << " at " << k.selection);
        const auto g = wheelSlotGeometry(k.position, k.selection);
        EXPECT_TRUE(nearColor(g.fill, k.fill));
        EXPECT_TRUE(nearColor(g.outline, k.outline));
        EXPECT_NEAR(g.outlineWidth, k.outlineWidth, 1e-9);
        // The angles and the inner ratio do not depend on the selection, so they are compared more
        // tightly than the mixed values.
        EXPECT_DOUBLE_EQ(g.centerDegrees, k.degrees);
        EXPECT_DOUBLE_EQ(g.sector.startDegrees, k.degrees - 20.5);
        EXPECT_DOUBLE_EQ(g.sector.endDegrees, k.degrees + 20.5);
        EXPECT_DOUBLE_EQ(g.sector.innerRatio, 0.39);
        EXPECT_NEAR(g.sector.outerRatio, k.outer, 1e-9);
        EXPECT_NEAR(g.sectorOffset.x, k.offsetX, 1e-9);
        EXPECT_NEAR(g.sectorOffset.y, k.offsetY, 1e-9);
        EXPECT_NEAR(g.labelCenter.x, k.labelX, 1e-9);
        EXPECT_NEAR(g.labelCenter.y, k.labelY, 1e-9);
        EXPECT_NEAR(g.logoSize, k.logo, 1e-9);
    }
}

TEST(WheelModel, SlotsWithoutAProfileAreLeftOutAndTitlesFollowTheSelection) {
    std::vector<ControllerProfile> profiles;
    for (const ProfileKind kind : {ProfileKind::codex, ProfileKind::chrome, ProfileKind::spotify, ProfileKind::general,
                                   ProfileKind::finder, ProfileKind::terminal, ProfileKind::slack})
        profiles.push_back(profile(kind, std::string(caseName(kind))));
    // Added last, so a lookup in which the last match wins would put this name into entry 0.
    profiles.push_back(profile(ProfileKind::codex, "second codex"));  // the first of a kind counts
    ProfileWheelOverlayModel wheel{profileWheelEntries(profiles, ProfileWheelSlot::defaults()), ProfileKind::codex, {}};
    ASSERT_EQ(wheel.entries.size(), 7u);  // no Claude profile: slot 2 is left out
    std::vector<int> positions;
    for (const auto& e : wheel.entries) positions.push_back(e.slot.position);
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 3, 4, 5, 6, 7}));
    EXPECT_EQ(wheel.entries[0].profile.name, "codex");

    EXPECT_EQ(wheelTitle(wheel), "Choose a profile");
    EXPECT_EQ(wheelSubtitle(wheel), "Move the left stick");
    // A position, not an index: position 3 is found at index 2 because slot 2 has no entry.
    // Indexing the entries with 3 would give another profile.
    wheel.selectedIndex = 3;
    EXPECT_EQ(selectedEntry(wheel)->profile.kind, ProfileKind::spotify);
    EXPECT_EQ(wheelTitle(wheel), "spotify");
    EXPECT_EQ(wheelSubtitle(wheel), "Release Options to switch");
    // The slot exists but has no entry, so the lookup yields null and the title falls back as if
    // nothing were selected.
    wheel.selectedIndex = 2;
    EXPECT_EQ(selectedEntry(wheel), nullptr);
    EXPECT_EQ(wheelTitle(wheel), "Choose a profile");
}

TEST(ContextModel, SixMappingRowsAndTheSlotLogos) {
    ControllerProfile p = profile(ProfileKind::codex, "Codex");
    // Three ways to end without an action: circle names an unknown one, r2 says none outright, and
    // l1, r1 and l2 have no binding at all.
    p.bindings = {{"cross", "mouseLeftClick"}, {"circle", "notAnAction"}, {"r2", "none"}};
    const auto rows = contextMappingRows(p);
    using I = ControllerInput;
    const std::array<I, 6> inputs{I::cross, I::circle, I::l1, I::r1, I::l2, I::r2};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(rows[i].input, inputs[i]);
    EXPECT_EQ(rows[0].actionLabel, label(MappedAction::mouseLeftClick));
    for (std::size_t i = 1; i < 6; ++i) EXPECT_EQ(rows[i].actionLabel, "No action") << i;

    // One profile still gives eight places, the seven without a profile being empty, so the index
    // keeps matching the slot.
    const auto slots = contextSlotProfiles({p}, ProfileWheelSlot::defaults());
    ASSERT_EQ(slots.size(), 8u);
    EXPECT_EQ(slots[0]->name, "Codex");
    for (std::size_t i = 1; i < 8; ++i) EXPECT_FALSE(slots[i]) << i;

    // 72 characters with the trailing spaces, over the limit of 64. The result is 63 letters and
    // the ellipsis, which counts as one character although it takes several bytes in UTF-8.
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
    // Matches the prefix `com.a*` below, so finding this icon would show that prefixes are
    // searched after all.
    workspace.installIcon("com.a.pro", {ApplicationIcon::Kind::themeName, "a"});
    ProfileIconResolver resolver(workspace);

    const auto video = profile(ProfileKind::videoEditing, "Video", {"com.a*", "com.b", "com.c", "com.d"});
    EXPECT_EQ(resolver.icon(video), (ApplicationIcon{ApplicationIcon::Kind::themeName, "c-icon"}));
    // The prefix is never looked up, com.b fails, com.c succeeds and ends the search before com.d.
    EXPECT_EQ(workspace.iconLookups(), (std::vector<std::string>{"com.b", "com.c"}));
    // Found: from the cache, whatever the identifiers are now.
    EXPECT_EQ(resolver.icon(profile(ProfileKind::videoEditing, "Video", {"com.d"}))->value, "c-icon");

    const auto missing = profile(ProfileKind::chrome, "Browser", {"com.x", "com.y*"});
    EXPECT_EQ(resolver.icon(missing), std::nullopt);
    // Installed after the failed search, to show that a failure is remembered just like a found
    // icon.
    workspace.installIcon("com.x", {ApplicationIcon::Kind::themeName, "x"});
    EXPECT_EQ(resolver.icon(missing), std::nullopt);  // not searched again this run
    EXPECT_EQ(resolver.icon(profile(ProfileKind::general, "General")), std::nullopt);
    // A single com.x proves that the second request did no lookup. The profile without identifiers
    // added none either.
    EXPECT_EQ(workspace.iconLookups(), (std::vector<std::string>{"com.b", "com.c", "com.x"}));
}

}  // namespace
}  // namespace jh::test

namespace jh::test {
namespace {

// The members are declared in order of dependency: the queue needs the clock, the panels need the
// queue, and the controller needs all but the profiles. Reordering them would hand out references
// to members not yet constructed.
struct OverlayRig {
    ManualClock clock;
    SimMainQueue queue{clock};
    SimScreens screens;
    SimOverlayPanelFactory panels{queue};
    ControllerOverlayController overlay{queue, screens, &panels};
    std::vector<ControllerProfile> profiles{profile(ProfileKind::codex, "Codex")};

    void wheel(std::optional<int> selected) {
        overlay.showProfileWheel(profiles, ProfileWheelSlot::defaults(), ProfileKind::codex, selected);
    }
    // Valid only after a show, since the controller builds its panel on first use.
    SimOverlayPanel& panel() { return *panels.panel(); }
};

TEST(ControllerOverlay, FirstShowCentresOnTheScreenUnderTheMouse) {
    struct Case {
        const char* name;
        std::optional<ScreenPoint> mouse;
        ScreenPoint origin;
    };
    // The second screen sits right of the first; the primary is the first.
    const Case cases[] = {
        {"under the mouse", ScreenPoint{2000, 300}, {1440 + (1920 - 760) / 2.0, 30 + (1050 - 760) / 2.0}},
        {"mouse off every screen", ScreenPoint{-50, -50}, {(1440 - 760) / 2.0, 28 + (872 - 760) / 2.0}},
        {"mouse unknown", std::nullopt, {(1440 - 760) / 2.0, 28 + (872 - 760) / 2.0}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh rig for each case, because a panel already showing would not be placed under the
        // mouse again.
        OverlayRig r;
        r.screens.list = {{{0, 0, 1440, 900}, {0, 28, 1440, 872}}, {{1440, 0, 1920, 1080}, {1440, 30, 1920, 1050}}};
        r.screens.mouse = k.mouse;
        r.wheel(std::nullopt);
        EXPECT_EQ(r.panel().origin(), k.origin);
        EXPECT_EQ(r.panel().width(), 760);
        EXPECT_TRUE(r.panel().isVisible());
        // The panel is ordered in while fully transparent and becomes opaque only as the queue
        // advances.
        EXPECT_EQ(r.panel().alpha(), 0);
        r.queue.advance(0.1);
        EXPECT_EQ(r.panel().alpha(), 1);
    }
}

TEST(ControllerOverlay, RedrawsInPlaceAndTheWheelCancelsTheContextHide) {
    OverlayRig r;
    r.overlay.showContext(r.profiles[0], std::nullopt, r.profiles, ProfileWheelSlot::defaults());
    r.queue.advance(0.1);
    const ScreenPoint origin = r.panel().origin();
    EXPECT_EQ(r.panel().width(), 590);
    // Half of the context's 4 seconds, so its hide is still pending when the wheel replaces it.
    r.queue.advance(2);
    r.screens.area = ScreenRect{0, 0, 800, 600};  // a later screen change does not move or shrink a showing panel
    r.wheel(2);
    // The larger wheel moves only as far as it must to stay on the screen it opened on.
    const ScreenPoint wheelOrigin{origin.x, 28 + 872 - 760};
    // The x stays, as the wider wheel still fits there. The y is the work area's bottom, 900, less
    // the wheel's 760, which is 140.
    EXPECT_EQ(r.panel().origin(), wheelOrigin);
    EXPECT_EQ(r.panel().width(), 760);
    r.wheel(3);
    EXPECT_EQ(r.panel().origin(), wheelOrigin);
    // One move to open the context and one to fit the larger wheel; changing the selection redraws
    // without moving. The single fade is the context's fade-in.
    EXPECT_EQ(r.panel().moves(), 2);
    EXPECT_EQ(r.panel().fades(), 1);
    EXPECT_EQ(std::get<ProfileWheelOverlayModel>(*r.panel().content()).selectedIndex, 3);
    r.queue.advance(5);  // the context's 4 s hide was cancelled
    EXPECT_TRUE(r.panel().isVisible());
    EXPECT_EQ(r.panel().alpha(), 1);

    r.overlay.showContext(r.profiles[0], std::nullopt, r.profiles, ProfileWheelSlot::defaults());
    // Stops just short of the 4 seconds, so that the next 0.1 pins the moment of the hide.
    r.queue.advance(3.9);
    EXPECT_TRUE(r.overlay.isShowing());
    r.queue.advance(0.1);
    // The controller counts as hidden once the fade-out starts, while the panel itself leaves the
    // screen only when the fade ends, 0.12 seconds later.
    EXPECT_FALSE(r.overlay.isShowing());
    r.queue.advance(0.12);
    EXPECT_FALSE(r.panel().isVisible());
    EXPECT_EQ(r.panel().alpha(), 0);
}

TEST(ControllerOverlay, EachOverlayLiesWholeInTheWorkAreaOfItsScreenScaledOnlyWhenItMustBe) {
    struct Area {
        const char* name;
        ScreenRect frame, available;
    };
    // Each beside a 1920 × 1080 primary screen, the mouse on it.
    const Area areas[] = {
        {"1565x1005", {1920, 0, 1565, 1005}, {1920, 0, 1565, 1005}},
        {"1366x768", {1920, 0, 1366, 768}, {1920, 0, 1366, 768}},
        {"1280x720", {1920, 0, 1280, 720}, {1920, 0, 1280, 720}},
        {"1280x720 under a 28-point top panel", {1920, 0, 1280, 720}, {1920, 28, 1280, 692}},
        {"1366x768 with a 64-point dock at the left", {-1366, 0, 1366, 768}, {-1366 + 64, 0, 1302, 768}},
    };
    using Size = ControllerOverlayController::Size;
    struct Overlay {
        const char* name;
        Size size;
        std::function<void(OverlayRig&)> show;
    };
    const Overlay overlays[] = {
        {"wheel", ControllerOverlayController::wheelSize, [](OverlayRig& r) { r.wheel(2); }},
        {"reasoning", ControllerOverlayController::reasoningSize,
         [](OverlayRig& r) { r.overlay.showReasoningStep("Codex", std::nullopt, ReasoningStep::faster); }},
        {"context", ControllerOverlayController::contextSize,
         [](OverlayRig& r) { r.overlay.showContext(r.profiles[0], std::nullopt, r.profiles, ProfileWheelSlot::defaults()); }},
    };
    constexpr double eps = 1e-9;
    // The tolerance absorbs rounding, since a scaled panel touches the edges of its area exactly.
    const auto expectInside = [&](SimOverlayPanel& panel, const ScreenRect& area) {
        EXPECT_GE(panel.origin().x, area.x - eps);
        EXPECT_GE(panel.origin().y, area.y - eps);
        EXPECT_LE(panel.origin().x + panel.width(), area.x + area.width + eps);
        EXPECT_LE(panel.origin().y + panel.height(), area.y + area.height + eps);
    };
    for (const auto& a : areas)
        for (const auto& o : overlays) {
            SCOPED_TRACE(std::string(a.name) + ", " + o.name);
            OverlayRig r;
            r.screens.list = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}, {a.frame, a.available}};
            // With the dock this is x = -1346, left of the work area that starts at -1302. The
            // screen must therefore be found by its frame, not by its work area.
            r.screens.mouse = ScreenPoint{a.frame.x + 20, a.frame.y + a.frame.height - 5};
            o.show(r);
            SimOverlayPanel& panel = r.panel();
            expectInside(panel, a.available);
            // Centred, and shrunk only when it must be, keeping its shape.
            EXPECT_NEAR(panel.origin().x + panel.width() / 2, a.available.x + a.available.width / 2, eps);
            EXPECT_NEAR(panel.origin().y + panel.height() / 2, a.available.y + a.available.height / 2, eps);
            const bool fits = o.size.width <= a.available.width && o.size.height <= a.available.height;
            // The smaller ratio makes both sides fit. The 760-point square wheel in a 1280 × 692
            // area is scaled by 692 / 760, about 0.91, and becomes 692 × 692.
            const double scale = fits ? 1.0 : std::min(a.available.width / o.size.width, a.available.height / o.size.height);
            EXPECT_NEAR(panel.width(), o.size.width * scale, eps);
            EXPECT_NEAR(panel.height(), o.size.height * scale, eps);
        }

    // The wheel opened in place of the context card is drawn for the card's screen too,
    // and moved no further than it must.
    for (const auto& a : areas) {
        SCOPED_TRACE(std::string(a.name) + ", the context then the wheel");
        OverlayRig r;
        r.screens.list = {{a.frame, a.available}};
        r.screens.mouse = ScreenPoint{a.frame.x + 1, a.frame.y + 1};
        // Indices 2 and 0 are the context and the wheel, so the order of `overlays` matters here.
        overlays[2].show(r);
        r.queue.advance(0.1);
        r.screens.list.clear();  // the screens' later news does not matter to a showing panel
        overlays[0].show(r);
        expectInside(r.panel(), a.available);
        // The wheel keeps its 760 points where they fit and otherwise fills the height, such as
        // 692 under the top panel.
        EXPECT_NEAR(r.panel().height(), std::min(760.0, a.available.height), eps);
        const ScreenPoint at = r.panel().origin();
        // Showing the same wheel again must neither shift the panel nor start another fade.
        overlays[0].show(r);
        EXPECT_EQ(r.panel().origin(), at);
        EXPECT_EQ(r.panel().fades(), 1);
    }
}

TEST(ControllerOverlay, AShowDuringTheFadeOutEndsVisibleAndHideBeforeAnyPanelIsHarmless) {
    OverlayRig r;
    // Nothing was shown yet, so hiding must not build a panel just to hide it.
    r.overlay.hide();
    EXPECT_EQ(r.panels.built(), 0);
    r.queue.runUntilIdle();

    r.wheel(std::nullopt);
    r.queue.advance(0.1);
    r.overlay.hide();
    // Inside the 0.12 second fade-out, so the next show has to turn the fade around.
    r.queue.advance(0.05);
    r.overlay.showReasoningStep("Codex", std::nullopt, ReasoningStep::smarter);
    // The completion of the replaced fade-out still runs, as the panel's contract says, and must
    // not take the panel away now that it is wanted again.
    r.queue.runUntilIdle();
    EXPECT_TRUE(r.panel().isVisible());
    EXPECT_EQ(r.panel().alpha(), 1);
    EXPECT_EQ(r.panel().width(), 460);
    // The reasoning overlay reuses the wheel's panel, only with new content and size.
    EXPECT_EQ(r.panels.built(), 1);

    // Hidden, then shown again: placed anew under the mouse and faded in.
    r.overlay.hide();
    r.queue.runUntilIdle();
    EXPECT_FALSE(r.panel().isVisible());
    r.overlay.hide();  // hiding a hidden panel fades nothing visible
    r.queue.runUntilIdle();
    EXPECT_FALSE(r.panel().isVisible());
    r.wheel(std::nullopt);
    // The first wheel and this one. The reasoning overlay, shown during the fade-out, stayed where
    // the wheel had been.
    EXPECT_EQ(r.panel().moves(), 2);
    r.queue.runUntilIdle();
    EXPECT_EQ(r.panel().alpha(), 1);
}

}  // namespace
}  // namespace jh::test
