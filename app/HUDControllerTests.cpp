#include "app/HUDController.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimToastPanel.h"

#include <gtest/gtest.h>

#include <optional>

namespace jh {
namespace {

struct Toast {
    ManualClock clock;
    SimMainQueue queue{clock};
    SimToastPanelFactory panels{queue};
    SimScreens screens;
    HUDController hud{panels, screens, queue};
    SimToastPanel& panel() { return *panels.panel(); }
};

TEST(HUDController, NothingIsBuiltBeforeTheFirstToast) {
    Toast t;
    EXPECT_FALSE(t.hud.hasPanel());
    EXPECT_EQ(t.panels.built(), 0);
}

TEST(HUDController, ShowsInTheTopRightCornerFadesInAndHidesAfterItsTime) {
    Toast t;
    t.hud.show("Codex · Send", "detail", ToastColors::red);
    SimToastPanel& p = t.panel();
    EXPECT_EQ(p.title(), "Codex · Send");
    EXPECT_EQ(p.detail(), "detail");
    EXPECT_EQ(p.color(), (PanelColor{ToastColors::red.red, ToastColors::red.green, ToastColors::red.blue, 1}));
    // Available area 0,28 1440×872: 22 points inside its top-right corner.
    EXPECT_EQ(p.origin(), (ScreenPoint{1440 - 330 - 22, 28 + 22}));
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(p.alpha(), 0);
    t.queue.advance(HUDController::fadeInDuration);
    EXPECT_EQ(p.alpha(), 1);
    t.queue.advance(HUDController::visibleDuration - HUDController::fadeInDuration);
    EXPECT_TRUE(p.isVisible());
    t.queue.advance(HUDController::fadeOutDuration);
    EXPECT_FALSE(p.isVisible());
    EXPECT_FALSE(t.hud.hidePending());
}

// The toast's time line in literal times from the last show: it fades in, stays at
// full opacity, starts fading out 1.45 s after the show and is ordered out 0.2 s later.
TEST(HUDController, FadesOutOnePointFourFiveSecondsAfterTheLastShowAndIsGoneAFifthLater) {
    struct Moment {
        double sinceShow;
        double alpha;
        std::optional<double> fadingTo;
        bool visible;
    };
    const Moment timeline[] = {
        {0.00, 0, 1, true},             // fading in
        {0.13, 1, std::nullopt, true},  // in
        {1.40, 1, std::nullopt, true},
        {1.50, 1, 0, true},  // fading out
        {1.64, 1, 0, true},
        {1.70, 0, std::nullopt, false},  // ordered out
    };
    // One toast, and a second shown 1 s after a first: the times count from the second.
    for (const bool shownBefore : {false, true}) {
        SCOPED_TRACE(shownBefore ? "a second toast" : "one toast");
        Toast t;
        if (shownBefore) {
            t.hud.show("First", "", ToastColors::green);
            t.queue.advance(1.0);
        }
        t.hud.show("Last", "", ToastColors::blue);
        double elapsed = 0;
        for (const Moment& m : timeline) {
            SCOPED_TRACE(m.sinceShow);
            t.queue.advance(m.sinceShow - elapsed);
            elapsed = m.sinceShow;
            EXPECT_EQ(t.panel().alpha(), m.alpha);
            EXPECT_EQ(t.panel().fadingTo(), m.fadingTo);
            EXPECT_EQ(t.panel().isVisible(), m.visible);
        }
        EXPECT_FALSE(t.hud.hidePending());
        EXPECT_EQ(t.panels.built(), 1);
    }
}

TEST(HUDController, ToastsOneSecondApartShareOnePanelUntilAfterTheLast) {
    Toast t;
    t.hud.show("First", "one", ToastColors::green);
    t.queue.advance(1.0);
    t.hud.show("Second", "", ToastColors::blue);
    EXPECT_EQ(t.panels.built(), 1);
    EXPECT_EQ(t.panel().title(), "Second");
    EXPECT_EQ(t.panel().detail(), "");  // an empty detail shows the title alone
    t.queue.advance(HUDController::visibleDuration + HUDController::fadeOutDuration - 0.01);
    EXPECT_TRUE(t.panel().isVisible());  // the first toast's hide was cancelled
    t.queue.advance(0.02);
    EXPECT_FALSE(t.panel().isVisible());
}

TEST(HUDController, AToastShownDuringTheFadeOutStays) {
    // Panels finish a replaced fade at once (Qt) or at its own end.
    for (const bool completeLater : {false, true}) {
        Toast t;
        t.panels.replacedFadesCompleteLater = completeLater;
        t.hud.show("First", "", ToastColors::green);
        t.queue.advance(HUDController::visibleDuration + 0.1);  // fading out
        t.hud.show("Second", "", ToastColors::green);
        t.queue.advance(HUDController::fadeOutDuration);  // the old fade's end
        EXPECT_TRUE(t.panel().isVisible()) << completeLater;
        EXPECT_TRUE(t.hud.hidePending()) << completeLater;
        t.queue.advance(HUDController::visibleDuration);
        EXPECT_FALSE(t.panel().isVisible()) << completeLater;
    }
}

TEST(HUDController, WithoutAScreenKeepsItsPlaceAndWithoutAPanelShowsNothing) {
    Toast t;
    t.screens.area.reset();
    t.hud.show("x", "", ToastColors::gray);
    EXPECT_EQ(t.panel().origin(), (ScreenPoint{0, 0}));
    EXPECT_TRUE(t.panel().isVisible());

    Toast failing;
    failing.panels.failing = true;
    failing.hud.show("x", "", ToastColors::gray);
    EXPECT_FALSE(failing.hud.hasPanel());
    EXPECT_FALSE(failing.hud.hidePending());
}

}  // namespace
}  // namespace jh
