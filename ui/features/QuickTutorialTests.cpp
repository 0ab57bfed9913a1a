/*
 * These tests drive the tutorial view through its buttons, key presses, mouse clicks and
 * controller taps, then compare what it shows with the tutorial store and what that store wrote to
 * its settings. Most cases share a fixture whose view, store and in-memory settings stand alone;
 * others put the view in a plain dialog, on a whole app model or inside the main window. One table
 * of expected steps serves both the walk by button and the walk by keys. The illustration is
 * checked by its geometry and by reading pixels back from a rendered image. Windows must be active
 * before keys are sent, since the keys go to the widget that has the focus.
 */
#include "ui/features/QuickTutorial.h"

#include "app/AppModelTestFixture.h"
#include "app/ProfileIconResolver.h"
#include "ui/ViewServices.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/dashboard/DashboardViewTestFixture.h"
#include "platform/sim/MemorySettingsStore.h"
#include "ui/common/QtApplicationTestFixture.h"
#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/common/NamedChildTestFixture.h"
#include "ui/dashboard/DesignSupport.h"
#include "testsupport/TestTime.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jh::ui {
namespace {

using Step = QuickTutorialStep;
using test::child;
using windowtest::tutorialSheet;
using Destination = QuickTutorialDestination;

// A view on its own store, shown and active so its keys reach it.
struct TutorialFixture {
    // Declaration order matters: the store works on these settings and the view holds a reference
    // to the store, so the members are destroyed in reverse, with the view first.
    MemorySettingsStore settings;
    QuickTutorialStore store{settings};
    int bluetoothCalls = 0;
    int accessibilityCalls = 0;
    std::vector<std::pair<Destination, bool>> opened;  // with whether the store still said it was shown
    std::unique_ptr<QuickTutorialView> view;

    // `trusted` stands for both halves of the readiness, so a fixture is either fully ready or
    // lacks both. The callbacks capture `this`, so the fixture has to stay where it was built
    // while its view lives.
    explicit TutorialFixture(bool connected = false, bool trusted = false, std::optional<QImage> picture = {}) {
        store.offerIfNeeded();
        view = std::make_unique<QuickTutorialView>(
            store, connected, "DualSense", controllerActionsReadiness(trusted, trusted), std::move(picture), [this] { ++bluetoothCalls; },
            [this] { ++accessibilityCalls; },
            [this](Destination d) { opened.emplace_back(d, store.isPresented.get()); });
    }

    // A failed ASSERT returns from this helper and not from the test that called it, so the test
    // goes on after the failure is recorded.
    void show() {
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), jh::test::guardMs(jh::test::eventGuard)));
    }
    // A key where the focus is, as the user types it.
    void key(Qt::Key which) {
        // Without a focused widget the key goes to the view itself, because keyClick needs a
        // widget to send to.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : view.get();
        QTest::keyClick(target, which);
    }
};

enum class Page { standard, pairing, permission, advanced };

QWidget* page(const QuickTutorialView& view, Page which) {
    switch (which) {
        case Page::standard: return child<QWidget>(view, "standardPage");
        case Page::pairing: return child<QWidget>(view, "pairingPage");
        case Page::permission: return child<QWidget>(view, "permissionPage");
        case Page::advanced: return child<QWidget>(view, "advancedPage");
    }
    // Reached just for a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new page is not handled.
    return nullptr;
}

// What one step has to look like. The cells stay empty for steps that don't use the standard page,
// where expectShows returns before it reads them.
struct StepRow {
    Step step;
    const char* position;
    Page page;
    std::vector<std::pair<int, int>> cardCells;  // the standard page's grid, row by row
    const char* primary;
};

const std::vector<StepRow>& stepTable() {
    // The rows stand in walking order, and the tests rely on it: moving on from row i must land on
    // row i + 1, and Left Arrow must land on row i - 1.
    static const std::vector<StepRow> rows{
        {Step::welcome, "1 of 8", Page::standard, {{0, 0}, {0, 1}}, "Next"},
        {Step::pairController, "2 of 8", Page::pairing, {}, "Next"},
        {Step::permissions, "3 of 8", Page::permission, {}, "Next"},
        {Step::pointer, "4 of 8", Page::standard, {{0, 0}, {0, 1}}, "Next"},
        {Step::voiceAndCapture, "5 of 8", Page::standard, {{0, 0}, {0, 1}}, "Next"},
        {Step::profiles, "6 of 8", Page::standard, {{0, 0}, {0, 1}}, "Next"},
        {Step::advanced, "7 of 8", Page::advanced, {}, "Next"},
        {Step::ready, "8 of 8", Page::standard, {{0, 0}, {0, 1}, {1, 0}}, "Finish"},
    };
    return rows;
}

// Checks the header, footer, page and text heights for each row, and the title, symbol and cards
// for the standard page alone. The view must already have followed the store, as nothing here
// waits for it.
void expectShows(const QuickTutorialView& view, const StepRow& row) {
    // The step's raw value doubles as the zero-based capsule index, one less than the number in
    // the position text: "2 of 8" goes with capsule 1.
    const int index = rawValue(row.step);
    EXPECT_EQ(child<QLabel>(view, "positionLabel")->text(), row.position);
    EXPECT_EQ(child<QPushButton>(view, "primaryButton")->text(), row.primary);
    EXPECT_EQ(child<QPushButton>(view, "backButton")->isEnabled(), row.step != Step::welcome);
    EXPECT_EQ(view.currentPage(), page(view, row.page));

    const TutorialProgress& progress = *child<TutorialProgress>(view, "progress");
    const QColor accent = accentColor(&view);
    QColor faint = SystemColors::secondaryLabel();
    // The alpha is scaled, not replaced, so a secondary colour that is already translucent becomes
    // fainter still.
    faint.setAlphaF(faint.alphaF() * 0.2f);
    // Starting one gap left of zero lets the first capsule pass the same check as the others: -6 +
    // 6 = 0. On the second step the capsules then run 0 to 9, 15 to 45, and the third starts at
    // 51.
    double right = -TutorialProgress::spacing;
    for (int i = 0; i < TutorialProgress::count; ++i) {
        const QRectF capsule = progress.capsuleRect(i);
        EXPECT_DOUBLE_EQ(capsule.width(), i == index ? 30 : 9) << i;
        EXPECT_DOUBLE_EQ(capsule.height(), 7);
        EXPECT_DOUBLE_EQ(capsule.left(), right + TutorialProgress::spacing) << i;
        right = capsule.right();
        EXPECT_EQ(progress.capsuleColor(i), i <= index ? accent : faint) << i;
    }

    // Every text of the page shows in full: none is cut short by the layout, once laid out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The search goes through all descendants, so the labels inside the control cards are measured
    // too.
    for (const QLabel* label : page(view, row.page)->findChildren<QLabel*>()) {
        // Visibility is asked relative to the view, so a label counts by what is hidden between it
        // and the view, whether or not the window itself is on screen. Labels of unused cards drop
        // out here.
        if (!label->isVisibleTo(&view) || label->text().isEmpty()) continue;
        // A wrapping label's height depends on the width the layout gave it, so its size hint
        // would be the wrong measure; a single-line label has just its hint.
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_GE(label->height(), needed) << label->text().toStdString();
    }

    if (row.page != Page::standard) return;
    EXPECT_EQ(child<QLabel>(view, "standardTitle")->text(), QString::fromUtf8(title(row.step)));
    EXPECT_EQ(child<QLabel>(view, "standardSummary")->text(), QString::fromUtf8(summary(row.step)));
    EXPECT_EQ(child<SymbolLabel>(view, "heroSymbol")->symbol(), symbolName(row.step));
    const auto cards = view.shownCards();
    // The count has to match before the loop, which uses the same index for the shown cards, the
    // expected cells and the step's controls.
    ASSERT_EQ(cards.size(), row.cardCells.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(view.cardCell(cards[i]), row.cardCells[i]);
        EXPECT_EQ(cards[i]->controlText().toStdString(), controls(row.step)[i].control);
        EXPECT_EQ(cards[i]->actionText().toStdString(), controls(row.step)[i].action);
    }
}

TEST(QuickTutorialView, TheEightStepsByNextAndByTheirKeys) {
    {
        SCOPED_TRACE("the Next button");
        TutorialFixture f;
        f.show();
        for (const StepRow& row : stepTable()) {
            SCOPED_TRACE(row.position);
            ASSERT_EQ(f.store.currentStep.get(), row.step);
            expectShows(*f.view, row);
            // No click on the last step: its button finishes the tutorial, which has a test of its
            // own.
            if (row.step != Step::ready) child<QPushButton>(*f.view, "primaryButton")->click();
        }
    }
    {
        SCOPED_TRACE("Right Arrow and Return forward, Left Arrow back, focus on a button");
        TutorialFixture f;
        f.show();
        // The focus sits on a button that would skip the tutorial if pressed, so a Return that
        // reached the button instead of the sheet's own keys would show up as a wrong step.
        child<QPushButton>(*f.view, "skipButton")->setFocus();
        const auto& rows = stepTable();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i].position);
            ASSERT_EQ(f.store.currentStep.get(), rows[i].step);
            expectShows(*f.view, rows[i]);
            // The keys alternate to cover both in one walk: Right Arrow leaves rows 0, 2, 4 and 6,
            // Return leaves rows 1, 3 and 5. The last row gets no key, as either one would finish
            // the tutorial.
            if (i + 1 < rows.size()) f.key(i % 2 == 0 ? Qt::Key_Right : Qt::Key_Return);
        }
        // Each pass leaves row i and checks row i - 1. The unsigned index stops at 1, so i - 1
        // stays in range and the count does not wrap below zero.
        for (std::size_t i = rows.size() - 1; i > 0; --i) {
            f.key(Qt::Key_Left);
            SCOPED_TRACE(rows[i - 1].position);
            ASSERT_EQ(f.store.currentStep.get(), rows[i - 1].step);
            expectShows(*f.view, rows[i - 1]);
        }
        // Nothing was stored: quitting here offers the tutorial again, from its first step.
        EXPECT_EQ(f.settings.writeCount(), 0);
        // The walk back ended on the first step, so one move forward is needed; otherwise finding
        // the welcome step at the next launch would say nothing about a tutorial left midway.
        f.store.next();
        f.view.reset();
        // A second store on the same settings plays the part of a new launch: it knows what was
        // written and nothing of the first store's current step.
        QuickTutorialStore nextLaunch(f.settings);
        nextLaunch.offerIfNeeded();
        EXPECT_TRUE(nextLaunch.isPresented.get());
        EXPECT_EQ(nextLaunch.currentStep.get(), Step::welcome);
    }
}

TEST(QuickTutorialView, BackAndLeftArrowDoNothingOnTheFirstStep) {
    TutorialFixture f;
    f.show();
    int changes = 0;
    auto watch = f.store.currentStep.observe([&](const Step&) { ++changes; });
    EXPECT_FALSE(child<QPushButton>(*f.view, "backButton")->isEnabled());
    // Qt ignores click() on a disabled button, so the Left Arrow below is the route that could
    // still try to move the step.
    child<QPushButton>(*f.view, "backButton")->click();
    f.key(Qt::Key_Left);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(child<QLabel>(*f.view, "positionLabel")->text(), "1 of 8");
}

TEST(QuickTutorialView, FinishRightArrowAndReturnOnTheLastStepCompleteIt) {
    for (const char* way : {"Finish", "Right Arrow", "Return"}) {
        SCOPED_TRACE(way);
        TutorialFixture f;
        // Set before the view is shown, which spares the walk; the view has to pick up a step it
        // did not lead to itself.
        f.store.currentStep = Step::ready;
        f.show();
        if (std::string(way) == "Finish")
            child<QPushButton>(*f.view, "primaryButton")->click();
        else
            f.key(std::string(way) == "Return" ? Qt::Key_Return : Qt::Key_Right);
        EXPECT_FALSE(f.store.isPresented.get());
        EXPECT_EQ(f.settings.getBool(QuickTutorialStore::completedKey), true);
        // Completing marks the tutorial as offered too, whereas skipping leaves the completed key
        // unwritten, as the sheet test below checks.
        EXPECT_EQ(f.settings.getBool(QuickTutorialStore::offeredKey), true);
        QuickTutorialStore nextLaunch(f.settings);
        nextLaunch.offerIfNeeded();
        EXPECT_FALSE(nextLaunch.isPresented.get());

        // Replayed from Setup, as the main window does it.
        f.store.currentStep = Step::welcome;
        // The step goes back first, so whatever reacts to the presentation already finds the first
        // step. The same view that just finished must show "Next" again and disable Back.
        f.store.isPresented = true;
        EXPECT_EQ(child<QLabel>(*f.view, "positionLabel")->text(), "1 of 8");
        EXPECT_EQ(child<QPushButton>(*f.view, "primaryButton")->text(), "Next");
        EXPECT_FALSE(child<QPushButton>(*f.view, "backButton")->isEnabled());
    }
}

// The sheet as the main window makes it: a window-modal dialog whose own Escape
// rejects, a rejection skipping while the store still shows the tutorial, and the
// store's closing hiding it.
TEST(QuickTutorialView, EscapeAndSkipStoreOnlyOfferedOnceThroughTheSheet) {
    for (const char* way : {"Escape", "Skip tutorial"}) {
        SCOPED_TRACE(way);
        // The settings and store are declared before the dialog, which owns the view, so they
        // outlive the view's reference to the store. The observers come after the dialog they hide
        // and are gone before it.
        MemorySettingsStore settings;
        QuickTutorialStore store(settings);
        store.currentStep = Step::pointer;
        store.isPresented = true;
        QDialog sheet;
        int skips = 0;
        QObject::connect(&sheet, &QDialog::rejected, [&] {
            if (store.isPresented.get()) store.skip();
        });
        // hide() does not emit rejected, so closing through the store cannot come back as a second
        // skip through the handler above.
        auto closing = store.isPresented.observe([&](const bool& shown) {
            if (!shown) sheet.hide();
        });
        auto counting = store.hasBeenOffered.observe([&](const bool&) { ++skips; });
        auto* layout = new QVBoxLayout(&sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        // The three callbacks are left empty because the test presses none of the buttons or cards
        // that would use them.
        auto* view = new QuickTutorialView(store, false, "", controllerActionsReadiness(true, true), std::nullopt, {}, {}, {}, &sheet);
        layout->addWidget(view);
        QSignalSpy rejected(&sheet, &QDialog::rejected);
        sheet.show();
        sheet.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet, jh::test::guardMs(jh::test::eventGuard)));
        child<QPushButton>(*view, "primaryButton")->setFocus();

        if (std::string(way) == "Escape")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            child<QPushButton>(*view, "skipButton")->click();
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(rejected.count(), 0);  // the view's skip, not the sheet's
        EXPECT_EQ(skips, 1);
        // Skipping costs exactly one write, the offered key; the current step stays where it was
        // and is not stored.
        EXPECT_EQ(settings.writeCount(), 1);
        EXPECT_EQ(settings.getBool(QuickTutorialStore::offeredKey), true);
        EXPECT_FALSE(settings.contains(QuickTutorialStore::completedKey));
        EXPECT_EQ(store.currentStep.get(), Step::pointer);
    }
}

// Each destination gets a fresh fixture, because one click completes the tutorial. The callback
// records whether the store was still presenting when it ran, which is how the order of completing
// and opening is seen.
TEST(QuickTutorialView, ALinkCardCompletesTheTutorialThenOpensItsPage) {
    TutorialFixture probe;
    // Checked up front because the loop indexes the cards by the position of their destination.
    ASSERT_EQ(probe.view->linkCards().size(), allCases<Destination>().size());
    for (std::size_t i = 0; i < allCases<Destination>().size(); ++i) {
        const Destination destination = allCases<Destination>()[i];
        SCOPED_TRACE(caseName(destination));
        TutorialFixture f;
        f.store.currentStep = Step::advanced;  // the ready step never reached
        f.show();
        TutorialLinkCard* card = f.view->linkCards()[i];
        EXPECT_EQ(card->destination(), destination);
        EXPECT_EQ(card->accessibleName().toStdString(), title(destination));
        EXPECT_GE(card->height(), 105);
        // A real mouse press and release at the card's centre, so the card must be shown, laid out
        // and not covered by anything.
        QTest::mouseClick(card, Qt::LeftButton);
        ASSERT_EQ(f.opened.size(), 1u);
        EXPECT_EQ(f.opened[0].first, destination);
        EXPECT_FALSE(f.opened[0].second);  // completed first: the sheet is closing
        EXPECT_EQ(f.settings.getBool(QuickTutorialStore::completedKey), true);
        EXPECT_EQ(f.settings.getBool(QuickTutorialStore::offeredKey), true);
    }
    // Four columns, two rows, in case order.
    TutorialFixture f;
    f.store.currentStep = Step::advanced;
    f.show();
    const auto& cards = f.view->linkCards();
    for (std::size_t i = 1; i < cards.size(); ++i) {
        const QPoint at = cards[i]->mapTo(f.view.get(), QPoint());
        const QPoint before = cards[i - 1]->mapTo(f.view.get(), QPoint());
        // Cards 1 to 3 must lie right of their predecessor at the same height, and card 4 must lie
        // below card 3. Positions are mapped to the view so that they compare whatever the cards'
        // parents are.
        if (i % 4 == 0)
            EXPECT_GT(at.y(), before.y());
        else
            EXPECT_TRUE(at.y() == before.y() && at.x() > before.x()) << i;
    }
}

TEST(QuickTutorialView, PairingAndPermissionStepsFollowTheirStatus) {
    TutorialFixture f;
    f.store.currentStep = Step::pairController;
    f.show();
    // The widgets are looked up once and the pointers kept, which holds as long as the view shows
    // and hides them on a status change instead of building them anew. Those of the permission
    // page are found here while that page is not on show.
    QPushButton* bluetooth = child<QPushButton>(*f.view, "bluetoothButton");
    const SymbolTextLabel* connected = child<SymbolTextLabel>(*f.view, "connectedLabel");
    QPushButton* grant = child<QPushButton>(*f.view, "accessibilityButton");
    const QLabel* hint = child<QLabel>(*f.view, "accessibilityHint");
    const SymbolTextLabel* trusted = child<SymbolTextLabel>(*f.view, "trustedLabel");
    const SymbolTextLabel* lock = child<SymbolTextLabel>(*f.view, "lockLabel");
    EXPECT_TRUE(bluetooth->isVisible());
    EXPECT_TRUE(isProminent(bluetooth));
    EXPECT_FALSE(connected->isVisible());
    bluetooth->click();
    EXPECT_EQ(f.bluetoothCalls, 1);
    f.view->setController(true, "DualSense");
    EXPECT_FALSE(bluetooth->isVisible());
    ASSERT_TRUE(connected->isVisible());
    EXPECT_EQ(connected->text(), "Connected: DualSense");
    EXPECT_EQ(connected->symbol(), "checkmark.circle.fill");
    EXPECT_EQ(connected->textLabel()->palette().color(QPalette::WindowText), SystemColors::green());
    // An outside name is plain text.
    f.view->setController(true, "<b>Pad</b> & Co");
    // As rich text the tags in the name would be interpreted and disappear from view; text() alone
    // would not reveal that, hence the check of the format.
    EXPECT_EQ(connected->textLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(connected->text(), "Connected: <b>Pad</b> & Co");

    f.store.next();
    ASSERT_EQ(f.view->currentPage(), child<QWidget>(*f.view, "permissionPage"));
    // Each missing part says what it is, with the one button that can help.
    struct Missing {
        bool syntheticInput, desktopAccessibility;
        const char* button;
        const char* hint;
    };
    // The first row lacks synthetic input and offers to check again; the second lacks the desktop
    // switch and offers to turn it on. Just the start of each hint is compared, so the advice
    // after it can be reworded.
    for (const Missing& m :
         {Missing{false, true, "Check again", "This X server takes no synthetic input"},
          Missing{true, false, "Turn On Desktop Accessibility", "The desktop's accessibility switch is off"}}) {
        SCOPED_TRACE(m.button);
        f.view->setControllerActions(controllerActionsReadiness(m.syntheticInput, m.desktopAccessibility));
        EXPECT_TRUE(grant->isVisible());
        EXPECT_EQ(grant->text(), m.button);
        EXPECT_TRUE(hint->text().startsWith(m.hint)) << hint->text().toStdString();
        EXPECT_TRUE(hint->isVisible());
        EXPECT_FALSE(trusted->isVisible());
    }
    // The lock label does not depend on the readiness: it is visible here with a part lacking and
    // again below with both present.
    EXPECT_TRUE(lock->isVisible());
    grant->click();
    EXPECT_EQ(f.accessibilityCalls, 1);
    f.view->setControllerActions(controllerActionsReadiness(true, true));
    EXPECT_FALSE(grant->isVisible());
    EXPECT_FALSE(hint->isVisible());
    EXPECT_TRUE(trusted->isVisible());
    EXPECT_EQ(trusted->text(), "Controller actions are ready");
    EXPECT_TRUE(lock->isVisible());
}

TEST(QuickTutorialView, ALongDetailWrapsAndTheCardGrowsTaller) {
    // A grid column's width on the standard page.
    QWidget column;
    // The fixed width, together with the zero margins, gives the card exactly 334, so a longer
    // text can only make it taller.
    column.setFixedWidth(334);
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new TutorialControlCard(&column);
    layout->addWidget(card);
    // The stretch takes up spare height; without it the card would fill the column and its height
    // would say nothing about its content.
    layout->addStretch(1);
    card->setControl({"L2", "Dictate anywhere", "Short."});
    column.show();
    // Lays out at once, so the height can be read without waiting for the event loop.
    layout->activate();
    EXPECT_EQ(card->height(), 88);
    card->setControl({"L2", "Dictate anywhere",
                      "A detail with a good many more words than one line of this card can hold, so that it has to "
                      "wrap onto several lines inside its column and push the bottom of the card down."});
    // New text announces its changed size through posted layout requests; they are delivered first
    // so that the activation works with the new heights.
    QCoreApplication::sendPostedEvents();
    layout->activate();
    EXPECT_GT(card->height(), 88);
    EXPECT_EQ(card->width(), 334);
}

// Where the picture would be, and what is drawn there.
QImage render(QWidget& widget) {
    // A new QImage holds uninitialised memory, so it is filled before painting. It has one pixel
    // per widget unit, which lets widget coordinates be used directly as pixel positions.
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

// Compares the sum of the three channel differences and ignores alpha. Differences of 10, 20 and
// 10 add up to 40 and still pass at the default tolerance; one more unit fails.
bool near(QColor a, QColor b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(DualSensePairingIllustration, WithoutAPictureAPlaceholderAndBothRingsAtTheirFractions) {
    DualSensePairingIllustration illustration(std::nullopt);
    // A fixed light palette keeps the darkness threshold for the glyph below independent of the
    // desktop's theme.
    illustration.setPalette(lightPalette());
    illustration.resize(DualSensePairingIllustration::pageSize);
    EXPECT_FALSE(illustration.hasImage());

    // One element to accessibility, with no children.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&illustration);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name).toStdString(), DualSensePairingIllustration::accessibleLabel);
    EXPECT_EQ(element->childCount(), 0);

    const QImage image = render(illustration);
    const QColor accent = accentColor(&illustration);
    struct Expected {
        const char* label;
        QPointF centre;
        double diameter;
    };
    // The fractions are worked out for the 500 by 333 page: CREATE is centred at (167.5, 68.265)
    // and PS at (230, 161.505).
    for (const Expected& row : {Expected{"CREATE", {0.335 * 500, 0.205 * 333}, 42},
                                Expected{"PS", {0.46 * 500, 0.485 * 333}, 50}}) {
        SCOPED_TRACE(row.label);
        const auto& marker = std::string(row.label) == "PS" ? DualSensePairingIllustration::markers[1]
                                                            : DualSensePairingIllustration::markers[0];
        const QRectF stack = illustration.markerRect(marker);
        EXPECT_NEAR(stack.center().x(), row.centre.x(), 1e-9);
        EXPECT_NEAR(stack.center().y(), row.centre.y(), 1e-9);
        const QRectF ring = illustration.ringRect(marker);
        EXPECT_DOUBLE_EQ(ring.width(), row.diameter);
        EXPECT_DOUBLE_EQ(ring.height(), row.diameter);
        // The ring shares just the horizontal centre with its stack. Vertically the whole stack is
        // centred on the fraction, and the ring is its upper part.
        EXPECT_NEAR(ring.center().x(), row.centre.x(), 1e-9);
        EXPECT_LT(ring.bottom(), stack.bottom());  // the label sits under the ring
        // The ring's stroke is drawn where the geometry says.
        const QPoint top(qRound(ring.center().x()), qRound(ring.top()));
        const QPoint left(qRound(ring.left()), qRound(ring.center().y()));
        EXPECT_TRUE(near(image.pixelColor(top), accent)) << image.pixelColor(top).name().toStdString();
        EXPECT_TRUE(near(image.pixelColor(left), accent)) << image.pixelColor(left).name().toStdString();
    }

    // The placeholder glyph: ink in the secondary colour somewhere in its square,
    // centred on the drawing.
    const QRectF glyph = illustration.pictureRect();
    EXPECT_EQ(glyph.size(), QSizeF(150, 150));
    EXPECT_EQ(glyph.center(), QRectF(illustration.rect()).center());
    // Every second pixel each way gives 75 by 75 samples of the 150-unit square. The PS ring lies
    // inside that square, so pixels near the accent colour are left out, with a wide tolerance for
    // its blended edges; otherwise the ring could pass for the glyph.
    int ink = 0;
    for (int y = int(glyph.top()); y < int(glyph.bottom()); y += 2)
        for (int x = int(glyph.left()); x < int(glyph.right()); x += 2)
            ink += qGray(image.pixel(x, y)) < 170 && !near(image.pixelColor(x, y), accent, 120) ? 1 : 0;
    EXPECT_GT(ink, 100);
}

TEST(DualSensePairingIllustration, APictureFitsInsideWithTheRingsWhereTheyWere) {
    QImage picture(400, 200, QImage::Format_ARGB32);
    picture.fill(Qt::darkGray);
    DualSensePairingIllustration with(picture);
    DualSensePairingIllustration without(std::nullopt);
    for (auto* w : {&with, &without}) w->resize(DualSensePairingIllustration::pageSize);
    EXPECT_TRUE(with.hasImage());
    // Inset by 8, proportions kept, centred.
    EXPECT_EQ(with.pictureRect(), QRectF(8, 8 + (317 - 242) / 2.0, 484, 242));
    for (const auto& marker : DualSensePairingIllustration::markers)
        EXPECT_EQ(with.ringRect(marker), without.ringRect(marker)) << marker.label;
    // A picture that could not be read counts as none.
    EXPECT_FALSE(DualSensePairingIllustration(QImage()).hasImage());
}

// On the coordinator: the sheet follows the pad as it follows the keys.
TEST(QuickTutorialView, TheControllerDrivesTheSheetAndOtherPressesAreSwallowed) {
    test::Coordinator c;
    AppModel& m = c.build();
    c.useProfile(ProfileKind::claude);
    // The binding makes swallowing visible: a press of Square that got past the tutorial would
    // inject a copy.
    c.bind(ControllerInput::square, MappedAction::copy);
    m.tutorial.offerIfNeeded();
    std::vector<Destination> opened;
    // Without a parent the view belongs to the unique_ptr, which is declared after the coordinator
    // and so is destroyed before the model it follows.
    std::unique_ptr<QuickTutorialView> view(makeQuickTutorialView(m, [&](Destination d) { opened.push_back(d); }, nullptr));
    view->show();
    EXPECT_EQ(child<QLabel>(*view, "positionLabel")->text(), "1 of 8");

    c.tap(ControllerInput::dpadRight);
    EXPECT_EQ(child<QLabel>(*view, "positionLabel")->text(), "2 of 8");
    EXPECT_EQ(view->currentPage(), child<QWidget>(*view, "pairingPage"));
    EXPECT_EQ(child<TutorialProgress>(*view, "progress")->capsuleRect(1).width(), 30);

    c.tap(ControllerInput::square);
    EXPECT_EQ(child<QLabel>(*view, "positionLabel")->text(), "2 of 8");
    EXPECT_TRUE(c.injected().empty());

    // The statuses follow the model while the sheet is open.
    EXPECT_TRUE(child<QPushButton>(*view, "bluetoothButton")->isVisible());
    c.connect();
    EXPECT_FALSE(child<QPushButton>(*view, "bluetoothButton")->isVisible());
    EXPECT_EQ(child<SymbolTextLabel>(*view, "connectedLabel")->text(),
              QStringLiteral("Connected: ") + QString::fromStdString(m.controller.controllerName.get()));
    // The desktop switch is turned on first, so that the trust flag alone decides the next two
    // checks.
    m.desktopAccessibilityOn = true;
    m.automation.accessibilityTrusted = false;
    // The pairing page is on show, so isVisible() would be false for this button whatever its
    // state; isHidden() reads the button's own flag.
    EXPECT_FALSE(child<QPushButton>(*view, "accessibilityButton")->isHidden());
    m.automation.accessibilityTrusted = true;
    EXPECT_TRUE(child<QPushButton>(*view, "accessibilityButton")->isHidden());
    // The desktop's switch counts as much as XTest, as on Setup.
    m.desktopAccessibilityOn = false;
    EXPECT_FALSE(child<QPushButton>(*view, "accessibilityButton")->isHidden());
    m.desktopAccessibilityOn = true;

    c.tap(ControllerInput::l1);
    EXPECT_EQ(child<QLabel>(*view, "positionLabel")->text(), "1 of 8");
    c.tap(ControllerInput::circle);
    EXPECT_FALSE(m.tutorial.isPresented.get());
    EXPECT_EQ(c.settings.getBool(QuickTutorialStore::offeredKey), true);
    EXPECT_TRUE(opened.empty());
    // Closed, the same press reaches its binding again.
    c.tap(ControllerInput::square);
    EXPECT_FALSE(c.injected().empty());
}

// In the main window's own sheet: Escape, wherever the focus is, skips once, and a
// link card closes the sheet on its page without a skip on top.
TEST(QuickTutorialView, TheMainWindowsSheetHoldsIt) {
    for (const char* way : {"Escape", "a link card"}) {
        SCOPED_TRACE(way);
        test::Coordinator c;
        AppModel& m = *(c.model = std::make_unique<AppModel>(c.ports()));
        ProfileIconResolver icons{c.workspace};
        // The services are built on the icon resolver, and the window uses both, so the window is
        // declared last and destroyed first.
        const ViewServices services{c.clock, icons, c.log};
        DashboardView window(m, services);
        window.resize(1565, 1005);
        window.show();
        // The window brings up the sheet by itself. The lookup is repeated on each poll because
        // the dialog may not exist yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tutorialSheet(window) && tutorialSheet(window)->isVisible(); },
                                    jh::test::guardMs(jh::test::eventGuard)));
        QDialog* sheet = tutorialSheet(window);
        auto* content = sheet->findChild<QuickTutorialView*>();
        ASSERT_NE(content, nullptr);
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet, jh::test::guardMs(jh::test::eventGuard)));
        QSignalSpy rejected(sheet, &QDialog::rejected);

        if (std::string(way) == "Escape") {
            child<QPushButton>(*content, "primaryButton")->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            EXPECT_EQ(c.settings.writes(QuickTutorialStore::completedKey), 0);
        } else {
            m.tutorial.currentStep = Step::advanced;
            // The enumerator's value serves as the card's index, which assumes the values run from
            // zero in card order; the assertion below confirms it before the click.
            TutorialLinkCard* pointer = content->linkCards()[static_cast<std::size_t>(Destination::pointer)];
            ASSERT_EQ(pointer->destination(), Destination::pointer);
            QTest::mouseClick(pointer, Qt::LeftButton);
            EXPECT_EQ(window.state.section.get(), DashboardSection::pointer);
            EXPECT_EQ(c.settings.writes(QuickTutorialStore::completedKey), 1);
        }
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(rejected.count(), 0);
        EXPECT_FALSE(m.tutorial.isPresented.get());
        // Holds for both ways: one write means that neither the Escape nor the card's completion
        // was followed by a second skip as the sheet closed.
        EXPECT_EQ(c.settings.writes(QuickTutorialStore::offeredKey), 1);
    }
}

// Renders four steps for a person to look at, beside the test binary.
TEST(QuickTutorialView, RendersFourStepsToLookAt) {
    // The images go next to the test binary, whatever the working directory is, and a later run
    // overwrites them under the same names.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/test-renders");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (Step step : {Step::pairController, Step::permissions, Step::advanced, Step::ready}) {
        TutorialFixture f(false, false, ProjectRasterImage::load(ProjectRasterImage::controllerName));
        f.store.currentStep = step;
        f.show();
        const QImage image = render(*f.view);
        // The fixture does not resize the view, so this shows that the view takes the full sheet
        // size by itself when shown.
        EXPECT_EQ(image.size(), QuickTutorialView::sheetSize);
        EXPECT_EQ(image.pixelColor(4, 4), SystemColors::windowBackground());  // the sheet's material
        EXPECT_TRUE(image.save(folder + QStringLiteral("/tutorial-") + QString::fromUtf8(caseName(step)) +
                               QStringLiteral(".png")));
    }
}

}  // namespace
}  // namespace jh::ui
