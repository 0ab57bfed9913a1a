#include "platform/qt/QtToastPanel.h"
#include "testsupport/TestTime.h"

#include <QApplication>
#include <QLabel>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>

// These run on the private X display (with openbox, and no compositing manager) that
// the binary's environment starts.
namespace jh::qt {
namespace {

xcb_connection_t* xcb() { return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection(); }

std::unique_ptr<QtToastPanel> makePanel() {
    auto made = QtToastPanelFactory().makeToastPanel();
    auto* panel = dynamic_cast<QtToastPanel*>(made.get());
    EXPECT_NE(panel, nullptr);
    made.release();
    return std::unique_ptr<QtToastPanel>(panel);
}

// The panel is mapped on the loop's next pass after `orderFront`: wait for the show,
// then for the server to expose it.
bool shownAndExposed(QtToastPanel& panel) {
    const int guard = jh::test::guardMs(jh::test::processGuard);
    return QTest::qWaitFor([&] { return panel.isVisible(); }, guard) && QTest::qWaitForWindowExposed(&panel, guard);
}

TEST(QtToastPanel, NeverTakesFocusAndBypassesTheWindowManager) {
    auto panel = makePanel();
    const Qt::WindowFlags flags = panel->windowFlags();
    for (Qt::WindowType flag : {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus,
                                Qt::X11BypassWindowManagerHint}) {
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    }
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(panel->testAttribute(Qt::WA_QuitOnClose));

    panel->setContent("Codex · Send", "", {0.1, 0.4, 1, 1});
    panel->orderFront();
    ASSERT_TRUE(shownAndExposed(*panel));
    // On the server: an override-redirect window, and not the focused one.
    const auto window = static_cast<xcb_window_t>(panel->winId());
    auto* attributes = xcb_get_window_attributes_reply(xcb(), xcb_get_window_attributes(xcb(), window), nullptr);
    ASSERT_NE(attributes, nullptr);
    EXPECT_TRUE(attributes->override_redirect);
    std::free(attributes);
    QTest::qWait(50);
    auto* focus = xcb_get_input_focus_reply(xcb(), xcb_get_input_focus(xcb()), nullptr);
    ASSERT_NE(focus, nullptr);
    EXPECT_NE(focus->focus, window);
    std::free(focus);
    EXPECT_FALSE(panel->isActiveWindow());
    // Closing it does not end the application.
    panel->close();
    EXPECT_FALSE(QCoreApplication::closingDown());
}

TEST(QtToastPanel, ShowsTextsLiterallyAndHidesAnEmptyDetail) {
    auto panel = makePanel();
    struct Case {
        const char* title;
        const char* detail;
        bool detailShown;
    };
    for (const Case& c : {Case{"<b>x</b>", "<i>y</i> & z", true}, Case{"Codex · Send", "", false}}) {
        SCOPED_TRACE(c.title);
        panel->setContent(c.title, c.detail, {1, 0, 0, 1});
        EXPECT_EQ(panel->titleLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(panel->detailLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(panel->titleLabel()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(panel->detailLabel()->isVisibleTo(panel.get()), c.detailShown);
    }
    // Long texts wrap at word boundaries to the lines they need, each line within
    // its label, and the panel grows to hold them; a word longer than a line breaks
    // between two characters. Nothing is cut or elided.
    struct Long {
        std::string title;
        std::string detail;
        QString separator;  // what the line breaks stand for
    };
    for (const Long& c : {Long{"Desktop accessibility is switched off for now",
                               "No accessibility bus is reachable: start the session's accessibility service, "
                               "then try the action again",
                               QStringLiteral(" ")},
                          Long{"t", std::string(60, 'w'), QString()}}) {
        panel->setContent(c.title, c.detail, {1, 0, 0, 1});
        for (QLabel* label : {panel->titleLabel(), panel->detailLabel()}) {
            const QStringList lines = label->text().split(QLatin1Char('\n'));
            for (const QString& line : lines) EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->width());
            EXPECT_LE(lines.size() * label->fontMetrics().lineSpacing(), label->height() + 4);
            EXPECT_LE(label->geometry().bottom(), panel->height());
            EXPECT_FALSE(label->text().contains(QChar(0x2026))) << label->text().toStdString();
        }
        EXPECT_EQ(panel->detailLabel()->text().split(QLatin1Char('\n')).join(c.separator), QString::fromStdString(c.detail));
        EXPECT_EQ(panel->titleLabel()->text().split(QLatin1Char('\n')).join(QStringLiteral(" ")),
                  QString::fromStdString(c.title));
        EXPECT_GT(panel->detailLabel()->text().count(QLatin1Char('\n')), 0);
        EXPECT_GT(panel->height(), QtToastPanel::kHeight);
    }
    // Short texts again: back to the one-line size, the mask following it.
    panel->setContent("Codex · Send", "Done", {1, 0, 0, 1});
    EXPECT_EQ(panel->height(), QtToastPanel::kHeight);
    EXPECT_FALSE(panel->mask().contains(QPoint(0, QtToastPanel::kHeight - 1)));
}

TEST(QtToastPanel, SitsWhereItIsPlacedInsideTheAvailableArea) {
    auto panel = makePanel();
    const auto area = QtScreens().primaryAvailableArea();
    ASSERT_TRUE(area);
    ASSERT_GT(area->width, panel->width());
    // Top-right corner 22 points inside the top-right of the available area.
    const ScreenPoint topLeft{area->x + area->width - panel->width() - 22, area->y + 22};
    panel->moveTo(topLeft);
    panel->setContent("t", "d", {0, 1, 0, 1});
    panel->orderFront();
    ASSERT_TRUE(shownAndExposed(*panel));
    const auto window = static_cast<xcb_window_t>(panel->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(xcb())).data->root;
    auto* at = xcb_translate_coordinates_reply(xcb(), xcb_translate_coordinates(xcb(), window, root, 0, 0), nullptr);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->dst_x, static_cast<int>(topLeft.x));
    EXPECT_EQ(at->dst_y, static_cast<int>(topLeft.y));
    std::free(at);
    panel->orderOut();
    EXPECT_FALSE(panel->isVisible());
}

TEST(QtToastPanel, WithoutACompositorIsMaskedRoundAndFadesAtOnce) {
    ASSERT_FALSE(compositingManagerRunning());
    auto panel = makePanel();
    ASSERT_FALSE(panel->composited());
    const QRegion mask = panel->mask();
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(QtToastPanel::kWidth - 1, QtToastPanel::kHeight - 1)));
    EXPECT_TRUE(mask.contains(QPoint(QtToastPanel::kWidth / 2, QtToastPanel::kHeight / 2)));
    EXPECT_TRUE(mask.contains(QPoint(QtToastPanel::kWidth / 2, 0)));

    // A fade replaced by another still completes; completions run on the loop, not inside the call.
    std::vector<int> completed;
    panel->animateAlpha(0, 0.2, [&] { completed.push_back(1); });
    EXPECT_TRUE(completed.empty());
    panel->animateAlpha(1, 0.12, [&] { completed.push_back(2); });
    EXPECT_EQ(panel->windowOpacity(), 1.0);  // never faded: without a compositor opacity shows nothing
    EXPECT_TRUE(QTest::qWaitFor([&] { return completed.size() == 2; }, jh::test::guardMs(jh::test::eventGuard)));
    EXPECT_EQ(completed, (std::vector<int>{1, 2}));
}

TEST(QtToastPanel, WithACompositorFadesOverTimeAndAReplacedFadeStillCompletes) {
    QtToastPanel panel(/*composited=*/true);
    EXPECT_TRUE(panel.mask().isEmpty());
    panel.setAlpha(0);
    panel.orderFront();
    std::vector<int> completed;
    panel.animateAlpha(1, 0.12, [&] { completed.push_back(1); });
    panel.setAlpha(0.5);  // replaces the fade
    EXPECT_TRUE(QTest::qWaitFor([&] { return !completed.empty(); }, jh::test::guardMs(jh::test::eventGuard)));
    EXPECT_EQ(completed, (std::vector<int>{1}));
    panel.animateAlpha(0, 0.1, [&] { completed.push_back(2); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return completed.size() == 2; }, jh::test::guardMs(jh::test::eventGuard)));
    EXPECT_EQ(completed, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace jh::qt
