/*
 * Exercises the profile summary as a plain function, then a real ProfilesPage standing directly on
 * a fixture-made store. The page tests call makePage first, act by assigning the store's
 * observable values or clicking the page's own buttons, and read the outcome from child widgets
 * found by object name. The settings' write counter is cleared after the setup, so its later value
 * tells how many writes the steps under test caused, often none.
 */
#include "ui/dashboard/ProfilesPage.h"

#include "profiles/ExpandedProfileCatalog.h"
#include "profiles/ProfileStoreTestFixture.h"
#include "ui/common/ElidedText.h"
#include "ui/common/NamedChildTestFixture.h"
#include "ui/common/QtApplicationTestFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace jh::ui {
namespace {

using test::child;

// The name a card or cell shows, in its label named for it (whole, though the label
// may show it shortened).
std::string nameOf(const QWidget& holder) {
    return child<ElidedLabel>(holder, "nameLabel")->fullText().toStdString();
}

TEST(ProfileSummary, IsChosenByTheKindAloneForEverySixteen) {
    const std::pair<ProfileKind, const char*> table[] = {
        {ProfileKind::codex, "Tasks, review, approvals and dictation"},
        {ProfileKind::general, "Pointer, windows and system navigation"},
        {ProfileKind::chrome, "Tabs, navigation, find and address bar"},
        {ProfileKind::spotify, "Playback, tracks and volume"},
        {ProfileKind::claude, "Chat, navigation, dictation and screenshots"},
        {ProfileKind::xcode, "Pointer, navigation and Codex shortcuts"},
        {ProfileKind::finder, "Files, Quick Look, tabs, copy and paste"},
        {ProfileKind::meetings, "Push to talk, camera, chat, sharing and hand raise"},
        {ProfileKind::presentations, "Start, advance, notes, pointer and blank screen"},
        {ProfileKind::slack, "Conversations, unread messages, threads and huddles"},
        {ProfileKind::mail, "Archive, reply, read state and dictation"},
        {ProfileKind::photos, "Browse, favourite, edit, rotate and zoom"},
        {ProfileKind::figma, "Canvas pointer, tools, undo, redo and zoom"},
        {ProfileKind::videoEditing, "J-K-L playback, marks and edit navigation"},
        {ProfileKind::logic, "Playback, record, transport and volume"},
        {ProfileKind::terminal, "Tabs, history, cursor movement, copy and paste"},
    };
    // Ties the table to the enum: a kind added without a row here stops the test before the loop,
    // instead of going unchecked.
    ASSERT_EQ(std::size(table), caseCount<ProfileKind>());
    for (const auto& [kind, summary] : table) {
        SCOPED_TRACE(std::string(caseName(kind)));
        ControllerProfile profile = builtInProfile(kind);
        EXPECT_EQ(profileSummary(profile), summary);
        // Another profile's name and bindings under this kind change nothing.
        const ControllerProfile& other = builtInProfile(kind == ProfileKind::codex ? ProfileKind::mail : ProfileKind::codex);
        // The donor is codex, or mail when codex itself is under test, so the borrowed name and
        // bindings belong to a different kind. In the slack row, for instance, the profile carries
        // codex's name and must still give slack's summary.
        profile.name = other.name;
        profile.bindings = other.bindings;
        EXPECT_EQ(profileSummary(profile), summary);
    }
}

// The page holds a reference to the store. As a member of this derived fixture it is destroyed
// before the base fixture's members, so it does not outlive the store it refers to.
class ProfilesPageTest : public jh::testing::ProfileStoreFixture {
protected:
    // Comes first in a test: the store has to exist before the page can be built on it, and the
    // helpers below dereference the page.
    ProfilesPage& makePage() {
        makeStore();
        page = std::make_unique<ProfilesPage>(*store);
        return *page;
    }
    // Returns positions rather than a yes or no, so one comparison with a single-element vector
    // proves both that the right card is marked and that no other is.
    std::vector<int> markedCards() const {
        std::vector<int> marked;
        for (std::size_t i = 0; i < page->cards().size(); ++i)
            if (page->cards()[i]->isMarked()) marked.push_back(static_cast<int>(i));
        return marked;
    }
    // Searches hidden cards too, and gives -1 when no card has the kind.
    int cardOf(ProfileKind kind) const {
        for (std::size_t i = 0; i < page->cards().size(); ++i)
            if (page->cards()[i]->kind() == kind) return static_cast<int>(i);
        return -1;
    }
    // The kind must have a card, since -1 turned into an unsigned index would lie far outside the
    // vector.
    ProfileCard& card(ProfileKind kind) const { return *page->cards()[static_cast<std::size_t>(cardOf(kind))]; }
    // This is the raw button text, in which a literal ampersand is doubled because Qt reads a
    // single one as a shortcut marker.
    std::string resetTitle() const { return child<QPushButton>(*page, "resetButton")->text().toStdString(); }

    std::unique_ptr<ProfilesPage> page;
};

TEST_F(ProfilesPageTest, SixteenCardsInListOrderWithOneMarkFollowingTheActiveKind) {
    makePage();
    settings.resetCounters();
    const auto& list = store->profiles.get();
    // An assertion, not an expectation, because the loop below indexes the cards by position in
    // the list.
    ASSERT_EQ(page->cards().size(), 16u);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ProfileCard& shown = *page->cards()[i];
        EXPECT_EQ(shown.kind(), list[i].kind);
        EXPECT_EQ(nameOf(shown), list[i].name);
        EXPECT_EQ(child<QLabel>(shown, "summaryLabel")->text().toStdString(), profileSummary(list[i]));
        // The page has not been shown yet, so isVisible would be false for any card; isHidden
        // reports the card's own flag and works before that.
        EXPECT_FALSE(shown.isHidden());
    }
    EXPECT_EQ(nameOf(*page->cards()[2]), "General desktop");

    struct State {
        ProfileKind active;
        ProfileKind editing;
        const char* resetTitle;
    };
    // The active and edited kinds vary independently, so a page that took its reset title from the
    // active kind would fail in the slack and general rows.
    const State states[] = {
        {ProfileKind::codex, ProfileKind::codex, "Reset Codex"},
        {ProfileKind::slack, ProfileKind::codex, "Reset Codex"},  // automatic switching moves only the mark
        {ProfileKind::general, ProfileKind::photos, "Reset Photos"},
        {ProfileKind::xcode, ProfileKind::xcode, "Reset Xcode && editors"},  // shown as one "&"
    };
    for (const auto& s : states) {
        SCOPED_TRACE(std::string(caseName(s.active)) + "/" + std::string(caseName(s.editing)));
        store->editingKind = s.editing;
        store->activeKind = s.active;
        // These checks run before the explicit refresh below, so they show that assigning the
        // store's values is enough to update the page.
        EXPECT_EQ(markedCards(), std::vector<int>{cardOf(s.active)});
        EXPECT_FALSE(child<QLabel>(card(s.active), "checkMark")->isHidden());
        EXPECT_EQ(resetTitle(), s.resetTitle);
        // Showing and refreshing add nothing to check in this round; they are there for the write
        // count after the loop.
        page->show();
        page->refresh();
        page->hide();
    }
    EXPECT_EQ(settings.writeCount(), 0) << "refreshes write nothing";
}

TEST_F(ProfilesPageTest, ClickingACardMakesItActiveAndEditedAndAutomaticSwitchingMovesOnlyTheMark) {
    makePage();
    // The two kinds start apart, so clicking the card that is already marked has an effect that
    // can be seen: the edited kind goes from mail to codex.
    store->activeKind = ProfileKind::codex;
    store->editingKind = ProfileKind::mail;
    settings.resetCounters();
    ASSERT_TRUE(card(ProfileKind::codex).isMarked());

    // The active card still takes the editing kind.
    card(ProfileKind::codex).click();
    EXPECT_EQ(store->editingKind.get(), ProfileKind::codex);
    EXPECT_EQ(resetTitle(), "Reset Codex");
    EXPECT_EQ(markedCards(), std::vector<int>{cardOf(ProfileKind::codex)});

    card(ProfileKind::finder).click();
    EXPECT_EQ(store->activeKind.get(), ProfileKind::finder);
    EXPECT_EQ(store->editingKind.get(), ProfileKind::finder);
    EXPECT_EQ(markedCards(), std::vector<int>{cardOf(ProfileKind::finder)});
    EXPECT_EQ(resetTitle(), "Reset Finder");

    // Another application in front, after the manual choice has run out.
    queue.advance(ProfileStore::contextInterval + 0.1);
    // The activation is followed by runPending so that queued work gets its turn before the mark
    // is read.
    workspace.activate("com.tinyspeck.slackmacgap");
    queue.runPending();
    EXPECT_EQ(markedCards(), std::vector<int>{cardOf(ProfileKind::slack)});
    // The edited kind stays at finder while the mark moves to slack, so a switch of application
    // does not change which profile the reset button would affect.
    EXPECT_EQ(resetTitle(), "Reset Finder");
    EXPECT_EQ(settings.writeCount(), 0) << "choosing a profile stores nothing";
}

TEST_F(ProfilesPageTest, TheSwitchingToggleAndTheResetEachStoreOnce) {
    makePage();
    settings.resetCounters();
    EXPECT_TRUE(child<QCheckBox>(*page, "autoSwitchToggle")->isChecked());
    child<QCheckBox>(*page, "autoSwitchToggle")->click();
    EXPECT_EQ(settings.writeCount(), 1);
    EXPECT_EQ(settings.getBool(ProfileStore::autoSwitchKey), false);
    EXPECT_FALSE(child<QCheckBox>(*page, "autoSwitchToggle")->isChecked());

    store->setActiveProfile(ProfileKind::general);
    // Clears one binding so that the reset has something to restore. The counter is cleared again
    // afterwards, so whatever this setup stored is not taken for the reset's single write.
    store->setAction(MappedAction::none, ControllerInput::cross);
    settings.resetCounters();
    child<QPushButton>(*page, "resetButton")->click();
    EXPECT_EQ(settings.writeCount(), 1);
    // Read from the stored list, not from the store's live value, to show that the restored
    // binding was really written. Index 2 is the general profile.
    EXPECT_EQ(storedList()[2].bindings.at("cross"), "mouseLeftClick");
    EXPECT_EQ(resetTitle(), "Reset General desktop");
}

TEST_F(ProfilesPageTest, NamesFromAnImportOrAnotherProcessShowLiterallyAndResetBringsTheBuiltInNameBack) {
    makePage();
    store->editingKind = ProfileKind::chrome;
    ControllerProfile shared = builtInProfile(ProfileKind::chrome);
    // The name holds two hazards at once: tags that a label could render as rich text, and an
    // ampersand that a button would take as a shortcut marker.
    shared.name = "<b>A</b> & B";
    settings.resetCounters();
    ASSERT_TRUE(store->importProfile(shared, ProfileKind::chrome, true, false));
    // The same reference is read again after the reset below, which works because the page
    // refreshes its cards instead of replacing them.
    const ProfileCard& chrome = card(ProfileKind::chrome);
    EXPECT_EQ(nameOf(chrome), "<b>A</b> & B");
    EXPECT_EQ(child<QLabel>(chrome, "nameLabel")->textFormat(), Qt::PlainText);
    EXPECT_EQ(child<QLabel>(chrome, "summaryLabel")->text().toStdString(), "Tabs, navigation, find and address bar");
    EXPECT_EQ(resetTitle(), "Reset <b>A</b> && B");

    child<QPushButton>(*page, "resetButton")->click();
    EXPECT_EQ(nameOf(chrome), "Web browsers");
    EXPECT_EQ(resetTitle(), "Reset Web browsers");

    // Another process renames the general profile; its name is kept as stored.
    auto list = storedList();
    jh::testing::find(list, ProfileKind::general)->name = "General macOS";
    // Changes the storage without going through the store, then clears the counter, so the
    // expected zero covers just the reload.
    storeList(list);
    settings.resetCounters();
    store->reloadExternalChanges();
    EXPECT_EQ(nameOf(card(ProfileKind::general)), "General macOS");
    EXPECT_EQ(settings.writeCount(), 0);
}

TEST_F(ProfilesPageTest, WithoutAStoredProfileOfTheEditingKindTheResetNamesThatKindAndIsDisabled) {
    makePage();
    store->editingKind = ProfileKind::mail;
    auto list = store->profiles.get();
    std::erase_if(list, [](const ControllerProfile& p) { return p.kind == ProfileKind::mail; });
    settings.resetCounters();
    store->profiles = list;  // published as a view may; not stored
    // With no mail profile in the list there is no profile name to show, so the title falls back
    // to the kind's own name.
    EXPECT_EQ(resetTitle(), "Reset Mail");
    EXPECT_FALSE(child<QPushButton>(*page, "resetButton")->isEnabled());
    // The fifteen remaining profiles fill cards 0 to 14, and the spare last card is hidden rather
    // than removed.
    EXPECT_TRUE(page->cards()[15]->isHidden()) << "fifteen profiles, fifteen cards";
    EXPECT_FALSE(page->cards()[14]->isHidden());

    // Choosing a kind that is still in the list enables the button again, with no change to the
    // list itself.
    store->editingKind = ProfileKind::codex;
    EXPECT_EQ(resetTitle(), "Reset Codex");
    EXPECT_TRUE(child<QPushButton>(*page, "resetButton")->isEnabled());
    EXPECT_EQ(settings.writeCount(), 0);
}

TEST_F(ProfilesPageTest, TheSharingCardSitsBetweenSwitchingAndTheCardsOnceGiven) {
    makePage();
    EXPECT_EQ(page->sharingCard(), nullptr);
    // Made without a parent and never deleted here, because the page takes ownership.
    auto* sharing = new QWidget;
    page->setSharingCard(sharing);
    EXPECT_EQ(page->sharingCard(), sharing);
    page->resize(900, 1600);
    page->show();
    EXPECT_TRUE(sharing->isVisible());
    // Positions are compared in page coordinates, since a widget's own position is relative to its
    // direct parent. They are read after the page is sized and shown, when the layout has placed
    // the widgets.
    const int top = sharing->mapTo(page.get(), QPoint(0, 0)).y();
    EXPECT_GT(top, child<QCheckBox>(*page, "autoSwitchToggle")->mapTo(page.get(), QPoint(0, 0)).y());
    EXPECT_LT(top, page->cards().front()->mapTo(page.get(), QPoint(0, 0)).y());
}

}  // namespace
}  // namespace jh::ui
