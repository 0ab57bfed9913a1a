/*
 * Checks the main window from the outside: navigation by the sidebar, page frames and headers,
 * layout at several sizes, the toolbar's texts, and the life of the tutorial sheet. Most tests
 * build a Window of simulated ports and a DashboardView on it, show it with showAt(), then click
 * rows or set values on the model and read the widgets back. expectShowing() ties together the
 * state's section, the one checked row and the widget on top in the page area. Writes counted in
 * the simulated settings tell a stored decision from something merely displayed.
 */
#include "ui/dashboard/DashboardView.h"

#include "ui/JoyHarborApp.h"
#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/common/NamedChildTestFixture.h"
#include "ui/common/QtApplicationTestFixture.h"
#include "ui/common/SymbolIcons.h"
#include "ui/dashboard/DashboardViewTestFixture.h"
#include "ui/dashboard/DesignSupport.h"
#include "ui/features/QuickTutorial.h"
#include "testsupport/TestTime.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace jh::ui {
namespace {

using test::child;
using windowtest::Tutorial;
using windowtest::tutorialSheet;
using windowtest::Window;

// The offscreen screen is 800 × 800: the window is sized by hand, as a desktop would.
void showAt(DashboardView& view, int width = 1565, int height = 1005) {
    view.resize(width, height);
    view.show();
    // Delivers the layout requests that showing has queued, so geometry can be read at once. It
    // does not run the event loop, so tests that expect the tutorial sheet still have to wait for
    // it.
    QCoreApplication::sendPostedEvents();
}

// The search is recursive, so labels nested inside inner containers are listed too.
std::vector<QString> labelTexts(const QWidget* widget) {
    std::vector<QString> texts;
    for (const QLabel* label : widget->findChildren<QLabel*>()) texts.push_back(label->text());
    return texts;
}

// Goes through all the rows instead of stopping at the first checked one, so a second checked row
// is reported as a failure. Returns null when no row is checked.
SidebarRow* checkedRow(const DashboardView& view) {
    SidebarRow* found = nullptr;
    for (DashboardSection section : dashboardSections()) {
        SidebarRow* row = view.sidebarRow(section);
        if (row->isChecked()) {
            EXPECT_EQ(found, nullptr) << "two rows selected";
            found = row;
        }
    }
    return found;
}

// Selecting `section` shows its page (and only its row as selected).
void expectShowing(const DashboardView& view, DashboardSection section) {
    EXPECT_EQ(view.state.section.get(), section);
    // A failed ASSERT leaves only this helper, not the test that called it. It is here to keep the
    // next line from following a null row.
    ASSERT_NE(checkedRow(view), nullptr);
    EXPECT_EQ(checkedRow(view)->section(), section);
    ASSERT_NE(view.currentPage(), nullptr);
    // The page area holds a scrolled page inside its scroll area and an unscrolled page directly,
    // so the widget expected on top depends on which kind is showing.
    const QWidget* frame =
        view.currentScrollArea() ? static_cast<const QWidget*>(view.currentScrollArea()) : view.currentPage();
    EXPECT_EQ(child<QStackedWidget>(view, "pageArea")->currentWidget(), frame);
}

// What one section should look like. The title is expected on the sidebar row and, where there is
// a subtitle, again among the header's labels.
struct SectionCase {
    DashboardSection section;
    const char* title;
    const char* subtitle;  // nullptr: no header
    bool scrolled;
};

TEST(DashboardView, TheSidebarListsTheTenSectionsAndEachRowShowsItsPageUnderItsHeader) {
    const SectionCase cases[] = {
        {DashboardSection::dashboard, "JoyHarbor", nullptr, true},
        {DashboardSection::controller, "Button Mapping", nullptr, false},
        {DashboardSection::touchpad, "Touchpad", "Tune pointer tracking, scrolling and gestures.", true},
        {DashboardSection::gyro, "Gyro", "Configure motion gestures and test controller tilt.", true},
        {DashboardSection::pointer, "Pointer", "Adjust analogue stick pointer behaviour.", true},
        {DashboardSection::screenCapture, "Screen Capture", "Control clipboard and annotation editor behaviour.", true},
        {DashboardSection::shiftLayer, "Shift Layer", "Configure the Options profile wheel and reasoning control.",
         true},
        {DashboardSection::profiles, "Profiles", "Switch and customise mappings by application.", true},
        {DashboardSection::customize, "Customize with Codex",
         "Ask Codex to change profiles or extend controller behaviour.", true},
        {DashboardSection::setup, "Setup", "Connect, grant permissions and test your controller.", true},
    };
    Window w;
    DashboardView view(w.model, w.services);
    showAt(view);
    expectShowing(view, DashboardSection::dashboard);  // a new window starts at home

    // The rows stand in table order, top to bottom.
    const QWidget* sidebar = child<QWidget>(view, "sidebar");
    // Starts below zero because the comparison is strict: a first row at y = 0 still passes, and
    // each later row must lie lower than the one before it.
    int previousTop = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        SidebarRow* row = view.sidebarRow(c.section);
        EXPECT_EQ(row->text(), c.title);
        EXPECT_GT(row->mapTo(sidebar, QPoint(0, 0)).y(), previousTop);
        previousTop = row->mapTo(sidebar, QPoint(0, 0)).y();
        EXPECT_TRUE(SymbolIcons::codePoint(icon(c.section)).has_value()) << icon(c.section);
    }

    // From the last section back to the first, so every click changes the page.
    for (auto it = std::rbegin(cases); it != std::rend(cases); ++it) {
        const SectionCase& c = *it;
        SCOPED_TRACE(c.title);
        QTest::mouseClick(view.sidebarRow(c.section), Qt::LeftButton);
        expectShowing(view, c.section);
        EXPECT_EQ(view.currentScrollArea() != nullptr, c.scrolled);
        // A section without a header reports an empty support text, so a null subtitle is compared
        // as an empty string and never handed to QString as a pointer.
        EXPECT_EQ(view.sectionSupport(), c.subtitle ? QString(c.subtitle) : QString());
        if (c.subtitle) {
            ASSERT_NE(view.currentHeader(), nullptr);
            EXPECT_TRUE(view.currentHeader()->isVisible());
            // The header is searched by text, so the order and object names of its labels may
            // change without breaking this.
            const auto texts = labelTexts(view.currentHeader());
            EXPECT_NE(std::find(texts.begin(), texts.end(), QString(c.title)), texts.end());
            EXPECT_NE(std::find(texts.begin(), texts.end(), QString(c.subtitle)), texts.end());
        } else {
            EXPECT_EQ(view.currentHeader(), nullptr);
        }
    }
}

// Whatever the table holds: each row has its sidebar row and builds a page with
// something on it, shown in the page area.
TEST(DashboardView, EverySectionRowHasItsSidebarRowAndBuildsAPage) {
    Window w;
    DashboardView view(w.model, w.services);
    showAt(view);
    for (DashboardSection section : dashboardSections()) {
        SCOPED_TRACE(std::string(title(section)));
        ASSERT_NE(view.sidebarRow(section), nullptr);
        EXPECT_EQ(view.sidebarRow(section)->section(), section);
        // The section is set on the state instead of by a click, which covers navigation that does
        // not start at the sidebar. No events are processed before the check, so the row and page
        // must change during the assignment itself.
        view.state.section = section;
        expectShowing(view, section);
        EXPECT_FALSE(view.currentPage()->findChildren<QWidget*>().isEmpty()) << "a blank page";
    }
}

TEST(DashboardView, ButtonMappingFillsThePageAreaUnscrolledAndWithoutHeaderOrPadding) {
    Window w;
    DashboardView view(w.model, w.services);
    showAt(view);
    QTest::mouseClick(view.sidebarRow(DashboardSection::controller), Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
    QWidget* editor = view.currentPage();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->parentWidget(), child<QStackedWidget>(view, "pageArea"));
    // The editor's geometry is in its parent's coordinates and the parent's rect starts at (0, 0),
    // so equality means there is no gap on any side.
    EXPECT_EQ(editor->geometry(), child<QStackedWidget>(view, "pageArea")->rect());
    EXPECT_TRUE(view.findChildren<QScrollArea*>().empty() ||
                !editor->isAncestorOf(view.findChildren<QScrollArea*>().front()));
    EXPECT_EQ(view.currentHeader(), nullptr);

    // A scrolled page sits 32 in from the scroll view's edges.
    QTest::mouseClick(view.sidebarRow(DashboardSection::pointer), Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(view.currentScrollArea(), nullptr);
    // Measured against the scrolled content and not the viewport, so the result does not depend on
    // how far the page is scrolled.
    EXPECT_EQ(view.currentHeader()->mapTo(view.currentScrollArea()->widget(), QPoint(0, 0)), QPoint(32, 32));
}

TEST(DashboardView, TheSidebarTakesAFixedShareOfTheWidthAtEverySize) {
    struct Case {
        int width;
        double sidebar;
    };
    // The share is 324 / 1565, about 0.207: 1320 wide gives 273.28 and 2000 gives 414.06, both
    // within the 0.05 allowed. The first width comes round again at the end, so a sidebar that
    // kept its size from the wider window would be caught.
    const Case cases[] = {{1565, 324.0}, {1320, 273.3}, {2000, 414.1}, {1565, 324.0}};
    Window w;
    DashboardView view(w.model, w.services);
    showAt(view);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        view.resize(c.width, 900);
        QCoreApplication::sendPostedEvents();
        EXPECT_NEAR(DashboardView::sidebarWidth(c.width), c.sidebar, 0.05);
        // The computed width is fractional but a widget's is whole pixels, so 273.3 is laid out as
        // 273 and 414.1 as 414.
        EXPECT_EQ(child<QWidget>(view, "sidebar")->width(), qRound(c.sidebar));
    }
}

TEST(DashboardView, OnAShortScreenTheSidebarPaddingGivesWaySoEveryRowStaysInReach) {
    struct Case {
        int width, height;
        int rowHeight;
    };
    // What the window is held to under openbox's 25-pixel frame: a 1366 × 768 screen,
    // and a 1280 × 720 one with a panel (its rows give the margin below the last one a
    // little); then the shortest the rows may get, with no margin left below.
    const Case cases[] = {{1320, 743, 56}, {1280, 667, 50}, {1280, DashboardView::shortestSidebarHeight, 44}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Window w;
        DashboardView view(w.model, w.services);
        // Qt holds a resize to the widget's minimum size, so the minimum is set to the case's size
        // before showAt() asks for it. The height is checked below, since the other figures mean
        // nothing at a different one.
        view.setMinimumSize(c.width, c.height);
        showAt(view, c.width, c.height);
        const QWidget* logo = child<QWidget>(view, "logo");
        const QWidget* sidebar = child<QWidget>(view, "sidebar");
        EXPECT_EQ(view.height(), c.height);
        for (DashboardSection section : dashboardSections()) EXPECT_EQ(view.sidebarRow(section)->height(), c.rowHeight);
        const QWidget* last = view.sidebarRow(dashboardSections().back());
        // The last row's bottom edge, mapped into the window and taken from the window's height,
        // leaves the margin under the list. At least 16 must remain while rows are taller than 44;
        // at 44 it may shrink to nothing, but a negative value would mean the row is cut off.
        const int below = view.height() - last->mapTo(&view, QPoint(0, last->height())).y();
        EXPECT_GE(below, c.rowHeight > 44 ? 16 : 0);
        const QWidget* first = view.sidebarRow(DashboardSection::dashboard);
        // The first row may touch the logo's bottom edge when space is short, but must not overlap
        // it.
        EXPECT_GE(first->mapTo(&view, QPoint(0, 0)).y(), logo->mapTo(&view, QPoint(0, logo->height())).y());
        EXPECT_GE(logo->mapTo(&view, QPoint(0, 0)).y(), 16);
        // With room to spare the paddings and the rows are whole.
        view.setMinimumSize(0, 0);
        // The same view is enlarged, not a new one built, so this also shows that squeezed rows
        // and paddings grow back.
        view.resize(1565, 1005);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(logo->mapTo(sidebar, QPoint(0, 0)).y(), 72);
        // The 72 above the logo, its height of 40 and a gap of 50 put the first row at 162.
        EXPECT_EQ(first->mapTo(sidebar, QPoint(0, 0)).y(), 72 + 40 + 50);
        EXPECT_EQ(last->height(), 56);
    }
}

// A tutorial card shows the title and symbol of the sidebar row it opens, each card
// opens a row of its own, and no row or card has a blank title or a symbol the icon
// table lacks (it would draw as an empty square).
TEST(DashboardView, EveryTutorialCardNamesItsSidebarRowAndNoNameOrSymbolIsBlank) {
    const auto expectShown = [](std::string_view text, std::string_view symbol) {
        EXPECT_FALSE(text.empty()) << "a blank title";
        EXPECT_TRUE(SymbolIcons::codePoint(symbol).has_value()) << "no such symbol: \"" << symbol << '"';
    };
    for (DashboardSection section : dashboardSections()) {
        SCOPED_TRACE(static_cast<int>(section));
        expectShown(title(section), icon(section));
    }
    std::set<DashboardSection> opened;
    for (QuickTutorialDestination destination : allCases<QuickTutorialDestination>()) {
        SCOPED_TRACE(std::string(caseName(destination)));
        const DashboardSection section = sectionFor(destination);
        // insert() reports false in second when the section is already in the set, so two
        // destinations leading to one row fail here.
        EXPECT_TRUE(opened.insert(section).second) << "two cards open " << title(section);
        EXPECT_EQ(title(destination), title(section));
        EXPECT_EQ(symbolName(destination), icon(section));
        // The title was just found equal to the row's, which the first loop showed is not blank,
        // so the subtitle is passed as the text to check instead.
        expectShown(subtitle(destination), symbolName(destination));
    }
    // The steps are not compared with any row, so only their own titles and symbols are checked.
    for (QuickTutorialStep step : allCases<QuickTutorialStep>()) {
        SCOPED_TRACE(std::string(caseName(step)));
        expectShown(title(step), symbolName(step));
    }
}

TEST(DashboardView, OpenMappingsAndEveryTutorialDestinationSelectTheirRow) {
    struct Case {
        std::optional<QuickTutorialDestination> destination;  // none: openMappings
        DashboardSection section;
    };
    using D = QuickTutorialDestination;
    using S = DashboardSection;
    const Case cases[] = {
        {std::nullopt, S::controller},     {D::touchpad, S::touchpad},     {D::buttonMapping, S::controller},
        {D::pointer, S::pointer},          {D::screenCapture, S::screenCapture}, {D::shiftLayer, S::shiftLayer},
        {D::profiles, S::profiles},        {D::gyro, S::gyro},             {D::customize, S::customize},
    };
    Window w;
    DashboardView view(w.model, w.services);
    showAt(view);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.destination ? caseName(*c.destination) : "openMappings"));
        // Goes back to the dashboard before each case. No case expects that section, so a call
        // that does nothing cannot pass on what the previous case left showing.
        view.state.section = S::dashboard;
        if (c.destination)
            view.openTutorialDestination(*c.destination);
        else
            view.openMappings();
        expectShowing(view, c.section);
    }
}

// One controller state and the toolbar it should give: connected to batteryState are set on the
// model, the rest is read from the labels. A missing level is not the same as zero: when
// connected, 0.0 shows "0%" while no level shows nothing.
struct ToolbarCase {
    const char* name;
    bool connected;
    ControllerTransport transport;
    std::optional<float> level;
    const char* batteryState;
    const char* capsule;
    const char* transportText;
    const char* battery;  // empty: no level shown
    bool charging;
};

TEST(DashboardView, TheToolbarShowsConnectionTransportBatteryAndChargingAsTheServiceSays) {
    using T = ControllerTransport;
    // The percentage is neither plainly rounded nor plainly cut off. 0.999 must stay at 99%, so
    // that 100% means full, yet 0.70f, stored as slightly less than 0.7, must still read 70%.
    // Offline shows a dash whatever the level, and the charging mark needs the exact spelling
    // "Charging".
    const ToolbarCase cases[] = {
        {"offline", false, T::unknown, 0.5f, "Unknown", "Offline", "Wireless / USB", "—", false},
        {"offline keeps the transport", false, T::bluetooth, 0.5f, "Unknown", "Offline", "Bluetooth", "—", false},
        {"USB, empty", true, T::usb, 0.0f, "Discharging", "Connected", "USB", "0%", false},
        {"Bluetooth, 0.70f", true, T::bluetooth, 0.70f, "Discharging", "Connected", "Bluetooth", "70%", false},
        {"just below full", true, T::unknown, 0.999f, "Discharging", "Connected", "Wireless / USB", "99%", false},
        {"full", true, T::usb, 1.0f, "Full", "Connected", "USB", "100%", false},
        {"charging", true, T::usb, 0.5f, "Charging", "Connected", "USB", "50%", true},
        {"other letter case", true, T::usb, 0.5f, "charging", "Connected", "USB", "50%", false},
        // No level reported: no number and no dot before it; the picture stays the one
        // every level shows, not an empty battery.
        {"wired, no level", true, T::usb, std::nullopt, "Charging", "Connected", "USB", "", true},
        {"no battery reported", true, T::unknown, std::nullopt, "Unknown", "Connected", "Wireless / USB", "", false},
        {"offline, no level", false, T::usb, std::nullopt, "Disconnected", "Offline", "USB", "—", false},
    };
    Window w;
    DashboardView view(w.model, w.services);
    showAt(view);
    // Not a Q_OBJECT: found as the label it is.
    const auto* capsule = static_cast<const Capsule*>(view.findChild<QLabel*>("connection"));
    const auto* transport = view.findChild<QLabel*>("transport");
    const auto* battery = view.findChild<QLabel*>("battery");
    const auto* charging = view.findChild<QLabel*>("charging");
    const auto* separator = view.findChild<QLabel*>("separator");
    const auto* symbol = static_cast<const SymbolLabel*>(view.findChild<QLabel*>("batterySymbol"));
    // findChild() gives null for a name it does not find, so a renamed label stops the test here
    // before it is used.
    ASSERT_TRUE(capsule && transport && separator && battery && charging && symbol);
    auto& pad = w.model.controller;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One view serves all the cases, so each sets all four values and nothing carries over
        // from the one before. The labels are read straight afterwards, so they must update as the
        // values are assigned.
        pad.isConnected = c.connected;
        pad.transport = c.transport;
        pad.batteryLevel = c.level;
        pad.batteryState = std::string(c.batteryState);
        EXPECT_EQ(capsule->text(), c.capsule);
        if (c.connected)
            EXPECT_EQ(capsule->fill(), PS5Palette::acid());
        else
            EXPECT_LT(capsule->fill().alphaF(), 0.2);  // a faint grey
        EXPECT_EQ(transport->text(), c.transportText);
        EXPECT_EQ(battery->text(), QString::fromUtf8(c.battery));
        // The dash is text like any other, so offline both the level and the dot before it are
        // shown; only an empty expectation hides them.
        EXPECT_EQ(battery->isVisible(), *c.battery != '\0');
        EXPECT_EQ(separator->isVisible(), *c.battery != '\0');
        EXPECT_EQ(separator->text(), "·");
        EXPECT_EQ(symbol->symbol(), "battery.75percent");
        EXPECT_TRUE(symbol->isVisible());
        EXPECT_EQ(charging->isVisible(), c.charging);
    }
}

// A dismissed sheet can live on as a hidden child of the window, so finding it is not enough: it
// must also be visible.
bool sheetOpen(const DashboardView& view) {
    const QDialog* sheet = tutorialSheet(view);
    return sheet && sheet->isVisible();
}

// Null when there is no sheet yet or it holds no tutorial. The pointer also serves to tell whether
// a reopened sheet is the same one.
QuickTutorialView* sheetContent(const DashboardView& view) {
    return tutorialSheet(view) ? tutorialSheet(view)->findChild<QuickTutorialView*>() : nullptr;
}

TEST(DashboardView, TheTutorialIsOfferedOnShowingAndOfferingStoresNothing) {
    Window w(Tutorial::firstStart);
    DashboardView view(w.model, w.services);
    EXPECT_FALSE(w.model.isStarted());
    EXPECT_EQ(tutorialSheet(view), nullptr);  // nothing until the window shows
    showAt(view);
    EXPECT_TRUE(w.model.isStarted());  // showing starts the model
    // The wait ends as soon as the sheet is open; the guard time is only the upper limit before
    // the test gives up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheetOpen(view); }, jh::test::guardMs(jh::test::eventGuard)));
    EXPECT_TRUE(w.model.tutorial.isPresented.get());
    EXPECT_EQ(tutorialSheet(view)->windowModality(), Qt::WindowModal);
    EXPECT_NE(sheetContent(view), nullptr);
    EXPECT_EQ(w.desk.settings.writes(QuickTutorialStore::offeredKey), 0);  // offering stores nothing

    // Completed before, it is not offered again.
    Window done;
    DashboardView later(done.model, done.services);
    showAt(later);
    // Nothing signals that a sheet will not come, so the event loop simply runs for 20 ms to give
    // an unwanted one the chance to appear.
    QTest::qWait(20);
    EXPECT_FALSE(done.model.tutorial.isPresented.get());
    EXPECT_EQ(tutorialSheet(later), nullptr);
}

TEST(DashboardView, TheUsersDismissalOfTheSheetSkipsTheTutorialAndAQuitDoesNot) {
    // A way of making the sheet go away, and whether it counts as the user's refusal. A refusal
    // marks the tutorial as offered and stores that once; it never marks it completed.
    struct Case {
        const char* name;
        std::function<void(DashboardView&)> dismiss;
        bool skips;
    };
    const Case cases[] = {
        {"Escape", [](DashboardView& v) { QTest::keyClick(tutorialSheet(v), Qt::Key_Escape); }, true},
        {"the sheet's close button", [](DashboardView& v) { tutorialSheet(v)->close(); }, true},
        {"closing the window", [](DashboardView& v) { v.close(); }, true},
        // What Qt's quit does: every window closed, the sheet first.
        {"quitting",
         [](DashboardView& v) {
             // This has to come before the closing. The sheet is then closed just as in the close
             // button case above, and the notice is what makes the difference between a skip and
             // none.
             v.applicationQuitting();
             tutorialSheet(v)->close();
             v.close();
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w(Tutorial::firstStart);
        DashboardView view(w.model, w.services);
        showAt(view);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheetOpen(view); }, jh::test::guardMs(jh::test::eventGuard)));
        const QuickTutorialView* content = sheetContent(view);
        c.dismiss(view);
        EXPECT_FALSE(sheetOpen(view));
        EXPECT_EQ(w.model.tutorial.hasBeenOffered.get(), c.skips);
        EXPECT_FALSE(w.model.tutorial.hasCompleted.get());
        EXPECT_EQ(w.desk.settings.writes(QuickTutorialStore::offeredKey), c.skips ? 1 : 0);
        EXPECT_EQ(w.desk.settings.writes(QuickTutorialStore::completedKey), 0);
        // Closing the window and quitting both leave it hidden, with nothing to open a sheet over,
        // so only Escape and the close button go on to the replay.
        if (!view.isVisible()) continue;
        // Replayed (from Setup), the same sheet opens again over the window.
        w.model.tutorial.currentStep = QuickTutorialStep::welcome;
        // The step is set before this, so the sheet already stands at the welcome step when it
        // opens.
        w.model.tutorial.isPresented = true;
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheetOpen(view); }, jh::test::guardMs(jh::test::eventGuard)));
        EXPECT_EQ(sheetContent(view), content);
    }
}

TEST(DashboardView, ALinkCardCompletesTheTutorialAndOpensItsPageWithoutASkip) {
    Window w(Tutorial::firstStart);
    DashboardView view(w.model, w.services);
    showAt(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheetOpen(view); }, jh::test::guardMs(jh::test::eventGuard)));
    // Jumps straight to the step whose cards are clicked below, without walking through the ones
    // before it.
    w.model.tutorial.currentStep = QuickTutorialStep::advanced;
    int presentedChanges = 0;
    // Attached after the sheet has opened, so its showing is not counted and only changes from
    // here on are.
    const Connection counting = w.model.tutorial.isPresented.observe([&](const bool&) { ++presentedChanges; });
    // The cards are indexed by the destination's enum value, so their order in the view has to
    // match the order of QuickTutorialDestination.
    TutorialLinkCard* gyro = sheetContent(view)->linkCards()[static_cast<std::size_t>(QuickTutorialDestination::gyro)];
    QTest::mouseClick(gyro, Qt::LeftButton);
    EXPECT_FALSE(sheetOpen(view));
    EXPECT_TRUE(w.model.tutorial.hasCompleted.get());
    // complete() hid it once; a skip() on top would have hidden it again and stored offered twice.
    EXPECT_EQ(presentedChanges, 1);
    EXPECT_EQ(w.desk.settings.writes(QuickTutorialStore::offeredKey), 1);
    expectShowing(view, DashboardSection::gyro);
}

TEST(JoyHarborApp, AWindowReopenedAfterClosingOffersNothingAndStartsAfresh) {
    Window w(Tutorial::firstStart);
    JoyHarborApp app(w.model, w.services, [] {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheetOpen(*app.window()); }, jh::test::guardMs(jh::test::eventGuard)));
    QTest::keyClick(tutorialSheet(*app.window()), Qt::Key_Escape);
    ASSERT_TRUE(w.model.tutorial.hasBeenOffered.get());
    // Three values that differ from what a new window starts with, so that finding the defaults
    // after reopening proves the state was not carried over.
    app.window()->state.section = DashboardSection::profiles;
    app.window()->state.selectedInput = ControllerInput::triangle;
    app.window()->state.customizationRequest = std::string("Something else");
    app.window()->close();

    app.openDashboard();
    // Fetched again after openDashboard(), because the window from before the closing is not the
    // one now open.
    DashboardView& reopened = *app.window();
    EXPECT_TRUE(reopened.isVisible());
    int windows = 0;
    // Qt lists hidden top-level widgets too, so a window that was closed but not deleted would
    // raise the count to 2.
    for (QWidget* top : QApplication::topLevelWidgets()) windows += dynamic_cast<DashboardView*>(top) ? 1 : 0;
    EXPECT_EQ(windows, 1);  // the closed one went
    QTest::qWait(50);
    EXPECT_FALSE(w.model.tutorial.isPresented.get());
    EXPECT_FALSE(sheetOpen(reopened));
    expectShowing(reopened, DashboardSection::dashboard);
    EXPECT_EQ(reopened.state.selectedInput.get(), ControllerInput::cross);
    EXPECT_EQ(reopened.state.customizationRequest.get(), kDefaultCustomizationRequest);
    // The one write comes from the Escape above; closing and reopening the window must add none.
    EXPECT_EQ(w.desk.settings.writes(QuickTutorialStore::offeredKey), 1);
}

TEST(DashboardView, TheLogoKeepsItsFrameAndNameAndTheWindowIsLight) {
    Window w;
    DashboardView view(w.model, w.services);
    showAt(view);
    const QWidget* logo = child<QWidget>(view, "logo");
    EXPECT_EQ(logo->size(), QSize(150, 40));
    EXPECT_EQ(logo->accessibleName(), "JoyHarbor");
    // 28 in from the sidebar's left edge and 72 down, the same top padding the short screen test
    // expects once there is room to spare.
    EXPECT_EQ(logo->mapTo(child<QWidget>(view, "sidebar"), QPoint(0, 0)), QPoint(28, 72));
    EXPECT_EQ(view.palette().color(QPalette::Highlight), lightPalette().color(QPalette::Highlight));
    EXPECT_EQ(view.palette().color(QPalette::Base), lightPalette().color(QPalette::Base));
    EXPECT_EQ(view.minimumSize(), DashboardView::minimumContentSize);
    // The preferred size is the one showAt() uses by default, so most tests here see the window as
    // it would like to open.
    EXPECT_EQ(view.sizeHint(), QSize(1565, 1005));
}

}  // namespace
}  // namespace jh::ui
