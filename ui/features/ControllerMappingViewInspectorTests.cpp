// The editor as its host builds it, over a real profile store: selection,
// binding through the list and the menu, reset, and the action filter.

#include "ui/features/ControllerMappingView.h"

#include "ui/common/NamedChildTestFixture.h"
#include "ui/common/QtApplicationTestFixture.h"
#include "ui/features/ControllerMappingViewTestFixture.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jh::ui {
namespace {

using jh::test::child;
using test::EditorFixture;

// Checks the action filter as plain functions, then drives a built editor through its widgets. The
// filter test compares section titles and counts of matches. The editor tests call build first,
// act by clicks, keys or direct store changes, and then read the outcome from labels, list rows,
// the saved profiles and call counters. Tests that count writes clear the counters after their own
// setup, so the numbers belong to the step under test.
std::vector<std::string> titles(const std::vector<ActionCategory>& categories) {
    std::vector<std::string> out;
    for (const auto c : categories) out.emplace_back(label(c));
    return out;
}

TEST(MappingFilter, ListsTheKindsSectionsOrEveryMatchInFixedOrder) {
    using V = std::vector<std::string>;
    // One row of the table: a profile kind, the search text, and the section titles expected in
    // order.
    struct Case {
        ProfileKind kind;
        const char* search;
        V sections;
    };
    // An empty search shows the sections of the kind, while any text looks through the other
    // categories as well. The general kind shows no Terminal or Browser at first, yet "tab" finds
    // both.
    const Case cases[] = {
        {ProfileKind::general, "", {"Mouse", "Navigation", "Keyboard", "Other"}},
        {ProfileKind::codex, "", {"Codex", "Mouse", "Navigation", "Keyboard"}},
        {ProfileKind::xcode, "", {"Codex", "Terminal", "Mouse", "Navigation", "Keyboard"}},
        // The fixed category order, not the kind's.
        {ProfileKind::general, "tab", {"Terminal", "Keyboard", "Browser"}},
        {ProfileKind::general, "codex", {"Codex", "Apps"}},  // matched on the full label
        {ProfileKind::codex, "MEETING", {"Meetings"}},      // case ignored
        {ProfileKind::codex, "Meetings", {}},               // the section title is not searched
        {ProfileKind::codex, "no such action", {}},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since the rows share one expectation.
        SCOPED_TRACE(std::string(caseName(c.kind)) + " / '" + c.search + "'");
        EXPECT_EQ(titles(filteredCategories(c.kind, c.search)), c.sections);
    }
    // An empty search shows every action of a shown section; a search only the matches.
    EXPECT_EQ(filteredActions(ActionCategory::codex, "").size(), 19u);
    // The same 19 as without a search, so the text matches each action of this section.
    EXPECT_EQ(filteredActions(ActionCategory::codex, "codex").size(), 19u);
    EXPECT_EQ(filteredActions(ActionCategory::meeting, "MEETING").size(), 7u);
    // A category can be listed for a single match. Here "Tab" is the one hit in the keyboard
    // section.
    const auto tabs = filteredActions(ActionCategory::keyboard, "tab");
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(actionDisplayName(tabs[0]), "Tab");
    // Both sections have an action displayed as "New tab", and each must find its own.
    for (const auto category : {ActionCategory::browser, ActionCategory::terminal}) {
        const auto found = filteredActions(category, "tab");
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](MappedAction a) { return actionDisplayName(a) == "New tab"; }))
            << label(category);
    }
    // One blank, untrimmed, matches every label holding a blank and nothing else.
    std::size_t withBlank = 0, shown = 0;
    // Each comparison adds 0 or 1, which gives a count taken straight from the labels without the
    // filter.
    for (const auto a : allCases<MappedAction>()) withBlank += label(a).find(' ') != std::string_view::npos;
    // Adds up the matches section by section. A section left out or listed twice would move the
    // total away from the direct count.
    for (const auto c : filteredCategories(ProfileKind::codex, " ")) shown += filteredActions(c, " ").size();
    EXPECT_EQ(shown, withBlank);
    // Some labels have no blank, so the equality above could not be met by simply showing all
    // actions.
    EXPECT_LT(shown, caseCount<MappedAction>());
    EXPECT_EQ(filteredActions(ActionCategory::keyboard, " tab").size(), 0u);  // "Tab" alone has no blank before it
}

// Adds readers and click helpers to the shared fixture. They look up widgets in view, so a test
// must call build before using them.
class MappingEditor : public EditorFixture {
protected:
    ProfileStore& profiles() { return *store; }
    // Finds the binding under the profile kind being edited. An empty string means that no entry
    // exists, which differs from the stored text "none" of a control set to no action.
    std::string stored(ControllerInput input) {
        for (const auto& p : storedList())
            if (p.kind == profiles().editingKind.get()) {
                const auto found = p.bindings.find(std::string(caseName(input)));
                return found == p.bindings.end() ? std::string() : found->second;
            }
        return {};
    }
    std::string menuFace() { return child<ActionMenuButton>(*view, "menuButton")->accessibleName().toStdString(); }
    // Rows without an action are the section headings, so collecting those gives the visible
    // sections in order.
    std::vector<std::string> listedSections() {
        std::vector<std::string> out;
        const auto* model = child<ActionListModel>(*view, "actionListModel");
        for (const auto& row : model->rows())
            if (!row.action) out.emplace_back(label(row.category));
        return out;
    }
    // A missing row ends this helper but not the calling test, which goes on to fail its own
    // checks.
    void clickRow(MappedAction action) {
        const int row = child<ActionListModel>(*view, "actionListModel")->rowOf(action);
        ASSERT_GE(row, 0) << caseName(action);
        QListView* list = child<QListView>(*view, "actionList");
        const QModelIndex index = child<ActionListModel>(*view, "actionListModel")->index(row);
        // The row has to be scrolled into view first, as visualRect is relative to the viewport
        // and the click is sent there.
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }
    // Canvas coordinates, ready for a click on the canvas. The hit shape is used because that is
    // the area that reacts.
    QPoint centreOf(ControllerInput input) { return view->canvas()->hitShape(input).rect.center().toPoint(); }
};

// Starts from the fixture's selection, Cross, and follows two clicks to see that the texts change
// each time.
TEST_F(MappingEditor, AClickOnTheCanvasMovesHeaderResetTextAndMenuFace) {
    build();
    EXPECT_EQ(child<QLabel>(*view, "headerLabel")->text().toStdString(), "Cross");
    EXPECT_EQ(child<QAbstractButton>(*view, "resetButton")->text().toStdString(), "Reset Cross");
    QTest::mouseClick(view->canvas(), Qt::LeftButton, {}, centreOf(ControllerInput::l2));
    EXPECT_EQ(selected.get(), ControllerInput::l2);
    EXPECT_EQ(child<QLabel>(*view, "headerLabel")->text().toStdString(), "L2");
    EXPECT_EQ(child<QAbstractButton>(*view, "resetButton")->text().toStdString(), "Reset L2");
    // Compared with the binding held by the store, so the test does not depend on what L2 is bound
    // to by default.
    EXPECT_EQ(menuFace(), label(profiles().profileRef(ProfileKind::codex).action(ControllerInput::l2)));
    QTest::mouseClick(view->canvas(), Qt::LeftButton, {}, centreOf(ControllerInput::dpadUp));
    EXPECT_EQ(child<QAbstractButton>(*view, "resetButton")->text().toStdString(), "Reset D-pad Up");
    // Selecting writes nothing.
    EXPECT_EQ(settings.writeCount(), 0);
    EXPECT_EQ(setActionCalls, 0);
}

TEST_F(MappingEditor, ARowOrAMenuItemBindsTheSelectedControlOnceAndEverythingFollows) {
    build();
    QTest::mouseClick(view->canvas(), Qt::LeftButton, {}, centreOf(ControllerInput::square));
    // One way of choosing an action. Both ways go through the same checks, so the list and the
    // menu must behave alike.
    struct Way {
        const char* name;
        MappedAction action;
        std::function<void(MappedAction)> choose;
    };
    const Way ways[] = {
        {"list row", MappedAction::mouseRightClick, [this](MappedAction a) { clickRow(a); }},
        {"menu item", MappedAction::meetingRaiseHand,
         [this](MappedAction a) { child<ActionMenuButton>(*view, "menuButton")->item(a)->trigger(); }},
    };
    // Rounded outward to whole pixels, so the grabbed area holds the entire card.
    const QRect summary = MappingGeometry::summaryCard(QSizeF(view->canvas()->size())).toAlignedRect();
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // Taken before the choice for the comparison at the end. The two ways bind different
        // actions, so the second one also has something to change.
        const QImage summaryBefore = view->canvas()->grab(summary).toImage();
        // Cleared in each round, so the expected single call, write and publish belong to this one
        // choice.
        setActionCalls = publishes = 0;
        settings.resetCounters();
        way.choose(way.action);
        EXPECT_EQ(setActionCalls, 1);
        EXPECT_EQ(lastSet, std::make_pair(way.action, ControllerInput::square));
        EXPECT_EQ(settings.writes(ProfileStore::storageKey), 1);
        EXPECT_EQ(publishes, 1);
        // Read from the saved list, which shows that the choice went further than the widgets.
        EXPECT_EQ(stored(ControllerInput::square), caseName(way.action));
        // Canvas, summary, menu and list follow.
        EXPECT_EQ(view->canvas()->helpText(ControllerInput::square).toStdString(),
                  std::string("Square: ") + std::string(label(way.action)));
        EXPECT_EQ(menuFace(), label(way.action));
        EXPECT_EQ(child<ActionListModel>(*view, "actionListModel")->current(), way.action);
        EXPECT_NE(view->canvas()->grab(summary).toImage(), summaryBefore);  // the pill names the new action
    }
}

// Checks the menu's structure first and its check marks after that.
TEST_F(MappingEditor, TheMenuHoldsEveryActionByCategoryAndChecksTheCurrentOne) {
    build();
    const ActionMenuButton* button = child<ActionMenuButton>(*view, "menuButton");
    QMenu* menu = button->menu();
    const auto entries = menu->actions();
    ASSERT_EQ(entries.size(), 15);
    int items = 0;
    for (int i = 0; i < entries.size(); ++i) {
        // The submenus are expected in the order of the enum, so the position gives the category.
        const auto category = allCases<ActionCategory>()[static_cast<std::size_t>(i)];
        QMenu* sub = entries[i]->menu();
        ASSERT_NE(sub, nullptr);
        // Qt reads a single ampersand in menu text as a shortcut mark, so a literal one is written
        // twice.
        EXPECT_EQ(entries[i]->text().toStdString(), category == ActionCategory::files ? "Files && photos" : std::string(label(category)));
        items += static_cast<int>(sub->actions().size());
        // Compares the action objects themselves: the first entry must be the very one that item()
        // hands out, in the order of the filter.
        EXPECT_EQ(sub->actions().front(), button->item(filteredActions(category, "").front()));
    }
    // The sum over all submenus, which would show an action that was dropped or entered twice.
    EXPECT_EQ(items, 122);

    // Changes the store directly, without using the menu, so the mark has to come from the
    // profile.
    profiles().setAction(MappedAction::copy, ControllerInput::cross);
    // Sent by hand in place of opening the menu, so its handlers run without a popup on screen.
    Q_EMIT menu->aboutToShow();
    int checked = 0;
    // Adds one for each checked item. Together with the next check this proves that copy is marked
    // and nothing else is.
    for (const auto a : allCases<MappedAction>()) checked += button->item(a)->isChecked();
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(button->item(MappedAction::copy)->isChecked());
    // An unbound control: "No action" on the face, none checked under Other.
    button->item(MappedAction::none)->trigger();
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(menuFace(), "No action");
    // The unbound state is written out as "none"; a missing entry would read as an empty string.
    EXPECT_EQ(stored(ControllerInput::cross), "none");
    EXPECT_TRUE(button->item(MappedAction::none)->isChecked());
    EXPECT_FALSE(button->item(MappedAction::copy)->isChecked());
}

TEST_F(MappingEditor, ResetPutsBackTheBuiltInBindingOfTheSelectedControlOnly) {
    build();
    // Read before the changes below, as the store would return the changed action afterwards.
    const MappedAction builtIn = profiles().profileRef(ProfileKind::codex).action(ControllerInput::triangle);
    // Two controls are changed so that the reset can be seen to restore one and leave the other.
    profiles().setAction(MappedAction::browserReload, ControllerInput::triangle);
    profiles().setAction(MappedAction::browserFind, ControllerInput::circle);
    // Sets the shared selection without a click. The reset button must follow it all the same.
    selected = ControllerInput::triangle;
    settings.resetCounters();
    QTest::mouseClick(child<QAbstractButton>(*view, "resetButton"), Qt::LeftButton);
    EXPECT_EQ(resetCalls, 1);
    // The two direct changes to the store did not pass through this counter, so it stays at 0
    // unless the reset button itself uses the set callback.
    EXPECT_EQ(setActionCalls, 0);
    EXPECT_EQ(settings.writes(ProfileStore::storageKey), 1);
    EXPECT_EQ(stored(ControllerInput::triangle), caseName(builtIn));
    EXPECT_EQ(stored(ControllerInput::circle), "browserFind");
    EXPECT_EQ(menuFace(), label(builtIn));
}

TEST_F(MappingEditor, TheListMarksTheCurrentActionAndFollowsSearchAndKind) {
    build();
    // Cross is the control selected at the start, so the list has to move its mark to this action.
    profiles().setAction(MappedAction::back, ControllerInput::cross);
    EXPECT_EQ(listedSections(), (std::vector<std::string>{"Codex", "Mouse", "Navigation", "Keyboard"}));
    EXPECT_EQ(child<ActionListModel>(*view, "actionListModel")->current(), MappedAction::back);

    QTest::keyClicks(view->searchField(), "new t");
    EXPECT_EQ(view->searchText(), "new t");
    // Terminal and Browser appear although the codex kind does not list them without a search, and
    // Mouse, Navigation and Keyboard drop out.
    EXPECT_EQ(listedSections(), (std::vector<std::string>{"Codex", "Terminal", "Browser"}));
    // Changing the control keeps the search.
    QTest::mouseClick(view->canvas(), Qt::LeftButton, {}, centreOf(ControllerInput::r1));
    EXPECT_EQ(view->searchText(), "new t");

    // The search is cleared after the switch, since with text in the field the sections would not
    // depend on the kind.
    profiles().setActiveProfile(ProfileKind::general);
    view->searchField()->clear();
    EXPECT_EQ(listedSections(), (std::vector<std::string>{"Mouse", "Navigation", "Keyboard", "Other"}));
    // The general kind includes Other, where the row for no action can be chosen.
    EXPECT_GE(child<ActionListModel>(*view, "actionListModel")->rowOf(MappedAction::none), 0);

    // Leaving the section clears the search.
    QTest::keyClicks(view->searchField(), "zzz");
    // A text without matches leaves no headings either.
    EXPECT_TRUE(listedSections().empty());
    // Hiding and showing the view stands for leaving the section and coming back.
    view->hide();
    view->show();
    EXPECT_EQ(view->searchText(), "");
    // The four sections of the general kind are back, so the list was rebuilt along with the
    // cleared text.
    EXPECT_EQ(listedSections().size(), 4u);
}

TEST_F(MappingEditor, SizesItsColumnsFromItsWidthAndRendersForReview) {
    build(QSize(1241, 900));
    // Lets pending layout events run, as the widths are not settled before that.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->inspector()->width(), 406);
    EXPECT_EQ(view->inspector()->layout()->contentsMargins(), QMargins(28, 18, 28, 44));
    profiles().setAction(MappedAction::codexSend, ControllerInput::dpadUp);
    QTest::mouseClick(view->canvas(), Qt::LeftButton, {}, centreOf(ControllerInput::dpadUp));
    // The images are saved for viewing and compared with nothing, so a changed look does not fail
    // the test.
    test::saveRender(*view, QStringLiteral("mapping-editor-1241x900"));
    QTest::keyClicks(view->searchField(), "tab");
    test::saveRender(*view, QStringLiteral("mapping-editor-search-tab"));

    // Without the picture the editor still draws and selects.
    view->canvas()->setPicture(std::nullopt);
    view->resize(900, 640);
    QCoreApplication::processEvents();
    test::saveRender(*view, QStringLiteral("mapping-editor-no-picture-900x640"));
    // The centre is asked for after the resize, so the click uses the new layout.
    QTest::mouseClick(view->canvas(), Qt::LeftButton, {}, centreOf(ControllerInput::microphone));
    EXPECT_EQ(child<QLabel>(*view, "headerLabel")->text().toStdString(), "Microphone");
}

}  // namespace
}  // namespace jh::ui
