/*
 * Drives the main window on simulated ports to check that its pages appear and paint without Qt
 * warnings, that browsing them writes no settings, and that the mapping editor and the touchpad
 * page follow the profile set in the model. Both tests build a Window and a DashboardView on it,
 * then navigate with click(), which also paints the page so that drawing faults surface. The
 * settings counters are reset just before the step under test, so earlier writes do not count.
 */
#include "ui/dashboard/DashboardView.h"

#include "ui/common/NamedChildTestFixture.h"
#include "ui/common/QtApplicationTestFixture.h"
#include "ui/dashboard/DashboardViewTestFixture.h"
#include "ui/dashboard/GyroPage.h"
#include "ui/dashboard/PointerPage.h"
#include "ui/dashboard/SettingControls.h"
#include "ui/dashboard/TouchpadPage.h"
#include "ui/features/ControllerMappingView.h"

#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace jh::ui {
namespace {

using test::child;
using windowtest::Window;

// Qt's warnings while it lives, but the offscreen platform's own notes on what it
// cannot do (raise a window, pass on size hints), which say nothing of the pages.
class QtWarnings {
public:
    QtWarnings() {
        // Qt takes a plain function pointer here, so the lambda can capture nothing and finds the
        // list through the static sink_. There is one such pointer for the class, so a test keeps
        // a single collector alive.
        sink_ = &warnings;
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg && type != QtInfoMsg && !text.startsWith("This plugin does not support") && sink_)
                sink_->push_back(text);
        });
    }
    ~QtWarnings() {
        // The earlier handler goes back before sink_ is cleared, so later messages no longer come
        // to the lambda.
        qInstallMessageHandler(previous_);
        sink_ = nullptr;
    }
    std::vector<QString> warnings;

private:
    static inline std::vector<QString>* sink_ = nullptr;
    QtMessageHandler previous_;
};

void click(DashboardView& view, DashboardSection section) {
    QTest::mouseClick(view.sidebarRow(section), Qt::LeftButton);
    QCoreApplication::processEvents();
    if (QWidget* page = view.currentPage()) (void)page->grab();  // laid out and painted
}

TEST(DashboardViewSettingsPages, EachRowShowsItsPageWithoutAWarningAndNavigatingStoresNothing) {
    Window w;
    DashboardView view(w.model, w.services);
    view.resize(1565, 1005);
    view.show();
    QCoreApplication::processEvents();
    w.desk.settings.resetCounters();
    const QtWarnings qt;

    struct Case {
        DashboardSection section;
        std::function<bool(QWidget*)> isItsPage;
    } cases[] = {
        {DashboardSection::controller, [](QWidget* p) { return dynamic_cast<ControllerMappingView*>(p) != nullptr; }},
        {DashboardSection::touchpad, [](QWidget* p) { return dynamic_cast<TouchpadPage*>(p) != nullptr; }},
        {DashboardSection::gyro, [](QWidget* p) { return dynamic_cast<GyroPage*>(p) != nullptr; }},
        {DashboardSection::pointer, [](QWidget* p) { return dynamic_cast<PointerPage*>(p) != nullptr; }},
    };
    // Every row, twice over, so each of these pages is built once and shown again.
    for (int round = 0; round < 2; ++round) {
        for (DashboardSection section : dashboardSections()) {
            click(view, section);
            // A section with no case here is still clicked and painted, so its warnings and writes
            // count towards the two checks at the end.
            for (const Case& c : cases) {
                if (c.section != section) continue;
                SCOPED_TRACE(static_cast<int>(section));
                EXPECT_TRUE(c.isItsPage(view.currentPage()));
            }
        }
    }
    EXPECT_EQ(qt.warnings, std::vector<QString>{});
    EXPECT_EQ(w.desk.settings.writeCount(), 0);
}

TEST(DashboardViewSettingsPages, TheMappingEditorAndThePagesFollowTheEditingProfile) {
    Window w;
    DashboardView view(w.model, w.services);
    view.resize(1565, 1005);
    view.show();
    click(view, DashboardSection::controller);
    auto* editor = dynamic_cast<ControllerMappingView*>(view.currentPage());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->profileKind(), ProfileKind::codex);

    // Chosen elsewhere (the strip of another page, the Profiles page, the wheel).
    w.model.profiles.setActiveProfile(ProfileKind::chrome);
    EXPECT_EQ(editor->profileKind(), ProfileKind::chrome);

    // The editor's reset goes through the host: the selected control of the edited profile.
    view.state.selectedInput = ControllerInput::square;
    // The action is cleared first so that the reset has something to restore, and the counters are
    // zeroed after that, so the single write expected below is the reset's own.
    w.model.profiles.setAction(MappedAction::none, ControllerInput::square);
    w.desk.settings.resetCounters();
    child<QAbstractButton>(*editor, "resetButton")->click();
    EXPECT_EQ(w.desk.settings.writes(ProfileStore::storageKey), 1);
    EXPECT_NE(w.model.profiles.profileRef(ProfileKind::chrome).action(ControllerInput::square), MappedAction::none);

    click(view, DashboardSection::touchpad);
    auto* touchpad = dynamic_cast<TouchpadPage*>(view.currentPage());
    ASSERT_NE(touchpad, nullptr);
    // This page is first visited after the switch to chrome, so its strip has to take up the
    // current profile, not just later changes. The picker's item data holds the ProfileKind as an
    // int.
    EXPECT_EQ(child<ProfileStrip>(*touchpad, "strip")->picker()->currentData().toInt(),
              static_cast<int>(ProfileKind::chrome));
}

}  // namespace
}  // namespace jh::ui
