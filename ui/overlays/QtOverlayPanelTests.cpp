#include "app/ControllerOverlayController.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimScreens.h"
#include "ui/common/QtApplicationTestFixture.h"
#include "ui/overlays/ProfileWheelOverlay.h"
#include "ui/overlays/QtOverlayPanel.h"

#include <QRegion>

#include <cmath>

#include <gtest/gtest.h>

namespace jh::test {
namespace {

TEST(QtOverlayPanel, ClickThroughOverrideRedirectWindowDrivenByTheController) {
    ManualClock clock;
    SimMainQueue queue{clock};
    SimScreens screens;
    QtOverlayPanelFactory factory(nullptr);
    ControllerOverlayController overlay(queue, screens, &factory);
    ControllerProfile codex;
    codex.name = "Codex";

    overlay.showReasoningStep("Codex", std::nullopt, ReasoningStep::smarter);
    queue.runUntilIdle();
    auto* window = qobject_cast<QWidget*>(QApplication::topLevelWidgets().value(0));
    ASSERT_NE(window, nullptr);
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(460, 250));
    EXPECT_EQ(window->pos(), QPoint((1440 - 460) / 2, 28 + (872 - 250) / 2));
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);

    // The wheel replaces the card in place, raised only as far as it must to stay on
    // the screen; the hide takes the window away.
    overlay.showProfileWheel({codex}, ProfileWheelSlot::defaults(), ProfileKind::codex, 0);
    EXPECT_EQ(window->size(), QSize(760, 760));
    EXPECT_EQ(window->pos(), QPoint((1440 - 460) / 2, 28 + 872 - 760));
    overlay.hide();
    queue.runUntilIdle();
    EXPECT_FALSE(window->isVisible());
    overlay.showContext(codex, std::nullopt, {codex}, ProfileWheelSlot::defaults());
    EXPECT_TRUE(window->isVisible());
    queue.advance(4.5);
    EXPECT_FALSE(window->isVisible());
}

TEST(QtOverlayPanel, ANewSelectionUpdatesTheSameWheelWidget) {
    QtOverlayPanel panel(nullptr);
    ControllerProfile codex;
    codex.name = "Codex";
    ProfileWheelOverlayModel wheel{profileWheelEntries({codex}, ProfileWheelSlot::defaults()), ProfileKind::codex, {}};
    panel.setContent(wheel, 760, 760, 1);
    panel.orderFront();
    QWidget* first = panel.content();
    ASSERT_NE(first, nullptr);
    wheel.selectedIndex = 0;
    panel.setContent(wheel, 760, 760, 1);
    ASSERT_EQ(panel.content(), first);  // kept, so its springs run on
    auto* view = dynamic_cast<ProfileWheelOverlay*>(first);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->wheel(), wheel);
    EXPECT_TRUE(view->ticking());

    // Another overlay replaces it, and a wheel after that is a new one, at rest.
    panel.setContent(ReasoningOverlayModel{"Codex", std::nullopt, std::nullopt}, 460, 250, 1);
    EXPECT_EQ(dynamic_cast<ProfileWheelOverlay*>(panel.content()), nullptr);
    panel.setContent(wheel, 760, 760, 1);
    view = dynamic_cast<ProfileWheelOverlay*>(panel.content());
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->ticking());
    EXPECT_EQ(panel.width(), 760);
    // So is a wheel shown again after the panel was ordered out.
    panel.orderOut();
    wheel.selectedIndex.reset();
    first = panel.content();
    panel.setContent(wheel, 760, 760, 1);
    view = dynamic_cast<ProfileWheelOverlay*>(panel.content());
    ASSERT_NE(view, nullptr);
    EXPECT_NE(panel.content(), first);
    EXPECT_FALSE(view->ticking());
}

TEST(QtOverlayPanel, WithoutACompositorTheWindowIsMaskedToTheRoundedCard) {
    // Offscreen there is no compositing manager, as on a bare X server.
    ASSERT_FALSE(compositorRunning());
    ControllerProfile codex;
    codex.name = "Codex";
    struct Case {
        const char* name;
        OverlayContent content;
        QSize size;
        double cardHeight;
    };
    const Case cases[] = {
        {"reasoning", ReasoningOverlayModel{"Codex", std::nullopt, std::nullopt}, {460, 250}, 126 + 48},
        {"context", ContextOverlayModel{codex, std::nullopt, {}}, {590, 495}, 376 + 48},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        QtOverlayPanel panel(nullptr);
        panel.setContent(k.content, k.size.width(), k.size.height(), 1);
        panel.orderFront();
        const QRegion mask = panel.window().mask();
        const int w = k.size.width(), h = k.size.height();
        const int top = int(std::ceil((h - k.cardHeight) / 2));
        EXPECT_TRUE(mask.contains(QPoint(w / 2, h / 2)));
        EXPECT_TRUE(mask.contains(QPoint(27, h / 2)));
        EXPECT_TRUE(mask.contains(QPoint(w / 2, top + 1)));
        EXPECT_FALSE(mask.contains(QPoint(w / 2, top - 3)));  // above the card, which hugs its content
        EXPECT_FALSE(mask.contains(QPoint(24, h / 2)));       // the shadow's margin
        EXPECT_FALSE(mask.contains(QPoint(27, top + 1)));     // outside the rounded corner
        EXPECT_FALSE(mask.contains(QPoint(w - 28, h - top - 2)));
    }

    // A wheel shrunk for a 720-high screen keeps its disc and its caption's plate, scaled.
    QtOverlayPanel panel(nullptr);
    const double s = 720.0 / 760.0;
    panel.setContent(ProfileWheelOverlayModel{profileWheelEntries({codex}, ProfileWheelSlot::defaults()), ProfileKind::codex, 0},
                     760, 760, s);
    panel.orderFront();
    EXPECT_EQ(panel.window().size(), QSize(720, 720));
    const QRegion mask = panel.window().mask();
    EXPECT_TRUE(mask.contains(QPoint(360, int((380 + 331 + 15) * s))));  // "Release Options to switch"
    EXPECT_TRUE(mask.contains(QPoint(360, int((380 - 290) * s))));        // the disc's top
    EXPECT_FALSE(mask.contains(QPoint(360, int((380 - 305) * s))));       // above it
    EXPECT_FALSE(mask.contains(QPoint(5, 5)));
}

}  // namespace
}  // namespace jh::test
