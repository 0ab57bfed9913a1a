/*
 * Checks the wheel's geometry as a plain function, then the page against real stores over settings
 * that count their writes. makePage() wires the stores to a page, and the helpers read the result
 * from two sides: what the pickers show and what the settings hold. Most checks turn on the write
 * count, so each test resets the counters after its setup and before the step it measures. No test
 * calls refresh() to see a store change, because the page must follow through its observers.
 */
#include "ui/dashboard/ShiftLayerPage.h"

#include "app/ProfileIconResolver.h"
#include "profiles/ExpandedProfileCatalog.h"
#include "profiles/ProfileStoreTestFixture.h"
#include "testsupport/TestTime.h"
#include "ui/common/ProfileLogoView.h"
#include "ui/common/ElidedText.h"
#include "ui/common/NamedChildTestFixture.h"
#include "ui/common/QtApplicationTestFixture.h"
#include "ui/dashboard/ProfilesPage.h"
#include "ui/dashboard/SettingControls.h"
#include "ui/overlays/ProfileWheelOverlay.h"

#include <QImage>
#include <QPainter>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace jh::ui {
namespace {

using K = ProfileKind;
using test::child;

// The name a card or cell shows, in its label named for it (whole, though the label
// may show it shortened).
std::string nameOf(const QWidget& holder) {
    return child<ElidedLabel>(holder, "nameLabel")->fullText().toStdString();
}

// One view size with the expected results. The four points are the logo centres at positions 0, 2,
// 4 and 6, which lie on the axes, so they can be written without sines.
struct GeometryCase {
    double w, h;
    QRectF disc;
    QRectF hub;
    double radius;
    QPointF top, right, bottom, left;
};

TEST(WheelPreviewGeometry, FollowsTheViewsOwnSize) {
    const GeometryCase cases[] = {
        // The page's 178-point frame: a 166 disc, logos 64.08 out, a 56.96 hub.
        {178, 178, {6, 6, 166, 166}, {89 - 28.48, 89 - 28.48, 56.96, 56.96}, 64.08,
         {89, 89 - 64.08}, {89 + 64.08, 89}, {89, 89 + 64.08}, {89 - 64.08, 89}},
        // Wider than high: the disc and the logos' circle take the shorter side, the hub each side.
        {300, 200, {56, 6, 188, 188}, {150 - 48, 100 - 32, 96, 64}, 72, {150, 28}, {222, 100}, {150, 172}, {78, 100}},
        // Too small for the margin: nothing negative.
        {8, 8, {4, 4, 0, 0}, {4 - 1.28, 4 - 1.28, 2.56, 2.56}, 2.88, {4, 1.12}, {6.88, 4}, {4, 6.88}, {1.12, 4}},
    };
    // The expected values are decimal products such as 0.36 * 178, which binary floating point
    // does not hold exactly, hence the small tolerance.
    auto near = [](QPointF a, QPointF b) { return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9; };
    // Compares the corner and then the size, with the width and height packed into a point so the
    // same tolerance serves both.
    auto nearRect = [&](QRectF a, QRectF b) {
        return near(a.topLeft(), b.topLeft()) && near(QPointF(a.width(), a.height()), QPointF(b.width(), b.height()));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const auto g = wheelPreviewGeometry(QSizeF(c.w, c.h));
        EXPECT_TRUE(nearRect(g.disc, c.disc)) << g.disc.x() << " " << g.disc.y() << " " << g.disc.width();
        EXPECT_TRUE(nearRect(g.hub, c.hub)) << g.hub.width() << " " << g.hub.height();
        EXPECT_NEAR(g.logoRadius, c.radius, 1e-9);
        EXPECT_TRUE(near(g.logoCentre(0), c.top));
        EXPECT_TRUE(near(g.logoCentre(2), c.right));
        EXPECT_TRUE(near(g.logoCentre(4), c.bottom));
        EXPECT_TRUE(near(g.logoCentre(6), c.left));
    }
}

class ShiftLayerPageTest : public jh::testing::ProfileStoreFixture {
protected:
    // The order matters: the page takes references to both stores and a pointer to the icon
    // resolver, so these must exist first. A second call replaces them under an existing page, so
    // that page has to be destroyed beforehand.
    ShiftLayerPage& makePage() {
        makeStore();
        wheel = std::make_unique<ShiftLayerStore>(settings);
        icons = std::make_unique<ProfileIconResolver>(workspace);
        page = std::make_unique<ShiftLayerPage>(*store, *wheel, icons.get());
        return *page;
    }
    // The slots as the cells show them: each cell's profile kind, read from its picker.
    std::vector<K> shownKinds() const {
        // A picker with no current row returns invalid data, which toInt() reads as 0. The result
        // therefore means something only while each slot's kind has a row in the list.
        std::vector<K> kinds;
        for (auto* cell : page->cells()) kinds.push_back(static_cast<K>(cell->picker()->currentData().toInt()));
        return kinds;
    }
    // Decodes the bytes in the settings instead of asking the store, so it proves what was saved.
    // The key must already hold data, as the result is dereferenced unchecked.
    std::vector<K> storedKinds() const {
        std::vector<K> kinds;
        for (const auto& slot : ShiftLayerStore::decode(*settings.getData(ShiftLayerStore::storageKey)))
            kinds.push_back(slot.profileKind);
        return kinds;
    }
    void choose(int position, K kind) {
        QComboBox* picker = page->cells()[static_cast<std::size_t>(position)]->picker();
        const int index = picker->findData(static_cast<int>(kind));
        // A kind without a row gives -1 and ends this helper here, before any signal is sent.
        ASSERT_GE(index, 0);
        picker->setCurrentIndex(index);  // as the list does before it reports the choice
        // setCurrentIndex() does not emit activated, so the signal is sent by hand to reach the
        // page's handler as a user's choice would.
        Q_EMIT picker->activated(index);
    }

    // Shown and refreshed in the state it is in: nothing written, nothing changed.
    void expectRefreshWritesNothing() {
        // The count is compared with its value at entry, not with zero, so this can follow steps
        // that did write.
        const int writes = settings.writeCount();
        const auto shown = shownKinds();
        page->show();
        page->refresh();
        page->hide();
        EXPECT_EQ(settings.writeCount(), writes);
        EXPECT_EQ(shownKinds(), shown);
    }

    // Members are destroyed in reverse order, so the page goes first, before the resolver and the
    // wheel store it refers to. Keep it declared last.
    std::unique_ptr<ShiftLayerStore> wheel;
    std::unique_ptr<ProfileIconResolver> icons;
    std::unique_ptr<ShiftLayerPage> page;
};

// The default wheel, where the index is the position: codex at 0 is the top and finder at 5 the
// lower left.
const std::vector<K> kPopular{K::codex, K::chrome, K::claude, K::spotify, K::general, K::finder, K::terminal, K::slack};

TEST_F(ShiftLayerPageTest, CellsReadTheSlotsInOrderWithNumbersPositionsAndPickers) {
    makePage();
    // Whatever building the stores and the page wrote is dropped here, so the zero expected at the
    // end covers just showing and refreshing.
    settings.resetCounters();
    const char* positions[] = {"Top", "Upper right", "Right", "Lower right", "Bottom", "Lower left", "Left",
                               "Upper left"};
    // The kinds are checked first and end the test on a mismatch, since the loop below relies on
    // this order.
    ASSERT_EQ(shownKinds(), kPopular);
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(positions[i]);
        const WheelSlotCell& cell = *page->cells()[i];
        EXPECT_EQ(child<QLabel>(cell, "numberLabel")->text().toStdString(), std::to_string(i + 1));
        EXPECT_EQ(nameOf(cell), builtInProfile(kPopular[i]).name);
        EXPECT_EQ(child<QLabel>(cell, "positionLabel")->text().toStdString(), positions[i]);
        EXPECT_EQ(cell.picker()->accessibleName().toStdString(), std::string("Profile for ") + positions[i]);
        EXPECT_EQ(child<ProfileLogoView>(cell, "profileLogo")->profile().kind, kPopular[i]);
        ASSERT_EQ(cell.picker()->count(), 16);
        // Rows follow the profile list and not the wheel: the general profile is row 2 in each
        // picker but sits at position 4 on the wheel.
        EXPECT_EQ(cell.picker()->itemText(2).toStdString(), "General desktop");
    }
    EXPECT_EQ(page->preview()->size(), QSize(178, 178));
    EXPECT_EQ(page->preview()->accessibleName().toStdString(), "Eight-slot profile wheel preview");
    page->show();
    page->refresh();
    EXPECT_EQ(settings.writeCount(), 0) << "showing and refreshing write nothing";
}

TEST_F(ShiftLayerPageTest, ChoosingSwapsWithTheSlotThatHadTheKindAndTheSameKindStoresNothing) {
    makePage();
    settings.resetCounters();
    choose(0, K::finder);  // finder sits at position 5
    // The swap changes two slots but costs one write, because the whole wheel is stored under a
    // single key.
    EXPECT_EQ(settings.writeCount(), 1);
    EXPECT_EQ(settings.writes(ShiftLayerStore::storageKey), 1);
    std::vector<K> swapped = kPopular;
    // Position 0 now holds finder and position 5 codex, and the other six stay as they were. This
    // vector is carried on as the expected state for the steps below.
    std::swap(swapped[0], swapped[5]);
    EXPECT_EQ(storedKinds(), swapped);
    EXPECT_EQ(shownKinds(), swapped);
    EXPECT_EQ(nameOf(*page->cells()[0]), "Finder");
    EXPECT_EQ(nameOf(*page->cells()[5]), "Codex");
    EXPECT_EQ(child<ProfileLogoView>(*page->cells()[5], "profileLogo")->profile().kind, K::codex);
    expectRefreshWritesNothing();

    settings.resetCounters();
    // Position 3 holds spotify already, untouched by the swap, so the choice changes nothing and
    // must not be saved.
    choose(3, K::spotify);
    EXPECT_EQ(settings.writeCount(), 0);
    EXPECT_EQ(shownKinds(), swapped);

    // A kind on no slot replaces the slot's kind; still eight distinct.
    choose(7, K::mail);
    swapped[7] = K::mail;
    EXPECT_EQ(storedKinds(), swapped);
    // The counter was last reset before the choice of spotify, so a total of 1 also confirms that
    // it added nothing.
    EXPECT_EQ(settings.writeCount(), 1);
    expectRefreshWritesNothing();

    settings.resetCounters();
    // The reset starts from a wheel that differs in three places, positions 0, 5 and 7, so
    // restoring the defaults is a real change and is written once.
    child<QPushButton>(*page, "resetButton")->click();
    EXPECT_EQ(settings.writes(ShiftLayerStore::storageKey), 1);
    EXPECT_EQ(storedKinds(), kPopular);
    EXPECT_EQ(shownKinds(), kPopular);
    const char* names[] = {"Codex", "Web browsers", "Claude", "Music & media", "General desktop", "Finder", "Terminal",
                           "Slack"};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(nameOf(*page->cells()[i]), names[i]);
    expectRefreshWritesNothing();
}

TEST_F(ShiftLayerPageTest, ARenameRefillsEveryPickerLiterallyWithNothingStoredByThePage) {
    makePage();
    ControllerProfile shared = builtInProfile(K::chrome);
    // The name holds tags and an ampersand, which a rich text label or a mnemonic would swallow.
    // It has to appear character for character.
    shared.name = "<b>A</b> & B";
    settings.resetCounters();
    ASSERT_TRUE(store->importProfile(shared, K::chrome, true, false));
    EXPECT_EQ(settings.writeCount(), 1) << "the import's own store, and nothing from the refilled pickers";
    EXPECT_EQ(settings.writes(ShiftLayerStore::storageKey), 0);
    EXPECT_EQ(shownKinds(), kPopular) << "no picker chose its first row";

    // Chrome is at position 1 on the default wheel, so this cell shows the renamed profile itself.
    const WheelSlotCell& chrome = *page->cells()[1];
    EXPECT_EQ(nameOf(chrome), "<b>A</b> & B");
    EXPECT_EQ(child<QLabel>(chrome, "nameLabel")->textFormat(), Qt::PlainText);
    // The other cells hold different profiles but still list this one, so each of the eight
    // pickers must have been refilled.
    for (auto* cell : page->cells()) {
        const int row = cell->picker()->findData(static_cast<int>(K::chrome));
        EXPECT_EQ(cell->picker()->itemText(row).toStdString(), "<b>A</b> & B");
    }
    EXPECT_EQ(chrome.picker()->currentText().toStdString(), "<b>A</b> & B");
    expectRefreshWritesNothing();
}

TEST_F(ShiftLayerPageTest, ASlotWhoseKindTheListLacksShowsThatKindNotTheCodexFallback) {
    makePage();
    auto list = store->profiles.get();
    std::erase_if(list, [](const ControllerProfile& p) { return p.kind == K::spotify; });
    settings.resetCounters();
    // Assigning to the observed value notifies the page at once, so the cells can be read on the
    // next lines without a refresh.
    store->profiles = list;  // published as a view may; not stored
    const WheelSlotCell& cell = *page->cells()[3];
    EXPECT_EQ(nameOf(cell), "Music & media");
    EXPECT_EQ(child<ProfileLogoView>(cell, "profileLogo")->profile().kind, K::spotify);
    // One of the sixteen profiles was removed, and the missing kind gets no row of its own even
    // though its slot still shows it.
    EXPECT_EQ(cell.picker()->count(), 15);
    EXPECT_EQ(cell.picker()->currentIndex(), -1) << "no row stands for it";
    EXPECT_EQ(nameOf(*page->cells()[0]), "Codex");
    EXPECT_EQ(settings.writeCount(), 0);
}

TEST_F(ShiftLayerPageTest, SlotsAnotherProcessWroteShowAfterTheReload) {
    makePage();
    // Figma takes claude's place at position 2 and logic takes general's at 4. Neither is on the
    // default wheel, so the eight kinds stay distinct.
    std::vector<ProfileWheelSlot> other = ProfileWheelSlot::defaults();
    other[2].profileKind = K::figma;
    other[4].profileKind = K::logic;
    // This changes the settings behind the store's back. The store still holds the old slots until
    // it is told to reload.
    settings.externalSet(ShiftLayerStore::storageKey, SettingValue(SettingData{ShiftLayerStore::encode(other)}));
    settings.resetCounters();
    // The reload publishes the new slots, and the page's observer carries them into the cells.
    // Reading must not write back, which the count at the end confirms.
    wheel->reloadExternalChanges();
    std::vector<K> expected = kPopular;
    expected[2] = K::figma;
    expected[4] = K::logic;
    EXPECT_EQ(shownKinds(), expected);
    EXPECT_EQ(nameOf(*page->cells()[4]), "Logic Pro");
    EXPECT_EQ(settings.writeCount(), 0);
}


// A name of 4 MiB of combining marks, one cluster, costs every place that shows it
// a line's room: as the store keeps it (by the name rule) and as a list published
// past the store holds it. The pages, the editing strip and the wheel are each
// made, shown and painted within the suite's guard.
TEST_F(ShiftLayerPageTest, AFourMebibyteNameOfMarksCostsEachPageAndTheWheelALine) {
    // The letter is followed by 2,097,152 marks of two bytes each, which makes 4,194,304 bytes
    // plus one.
    std::string marks = "a";
    for (int i = 0; i < (1 << 21); ++i) marks += "\xCC\x81";
    for (const bool pastTheStore : {false, true}) {
        SCOPED_TRACE(pastTheStore ? "published past the store" : "stored");
        // Each pass begins with empty settings, so the list stored by the pass before cannot leak
        // in.
        settings = {};
        markMigrated();
        auto list = ControllerProfile::defaults();
        std::vector<int> heights;
        // The plain list runs first and gives the heights that the long name is then measured
        // against.
        for (const bool huge : {false, true}) {
            auto named = list;
            if (huge)
                for (auto& profile : named)
                    if (profile.kind == K::chrome) profile.name = marks;
            // The clock starts before the list is stored, so the guard covers storing, building,
            // showing and painting together.
            const auto started = std::chrono::steady_clock::now();
            // In the second pass the store gets the plain list, and the long name is published on
            // the observed value afterwards. That way it does not go through the store's saving
            // and loading.
            storeList(pastTheStore ? list : named);
            // The old page refers to the stores that makePage() is about to replace, so it has to
            // go first.
            page.reset();
            makePage();
            if (pastTheStore) store->profiles.set(named);
            ProfilesPage profilesPage(*store);
            ProfileStrip strip(*store);
            for (QWidget* shown : {static_cast<QWidget*>(page.get()), static_cast<QWidget*>(&profilesPage),
                                   static_cast<QWidget*>(&strip)}) {
                shown->show();
                heights.push_back(shown->sizeHint().height());
                shown->hide();
            }
            const WheelSlotCell& chrome = *page->cells()[1];
            const auto* label = child<ElidedLabel>(chrome, "nameLabel");
            // The text given to layout stays bounded in all four runs, however long the name is.
            // Layout time depends on this, not on the length of the stored name.
            EXPECT_LE(label->laidOut().size(), 2 * 1024);
            // Only here does the label receive the full name. It must then show a shortened form
            // while its tooltip keeps the whole length, 2,097,153 UTF-16 units.
            if (huge && pastTheStore) {
                EXPECT_TRUE(label->elides());
                EXPECT_EQ(label->toolTip().size(), QString::fromStdString(marks).size());
            }

            ProfileWheelOverlayModel overlay;
            overlay.entries = profileWheelEntries(store->profiles.get(), wheel->profileSlots.get());
            // The active kind is the profile with the long name, so the wheel is painted with that
            // entry as the active one.
            overlay.activeKind = K::chrome;
            QImage image(760, 760, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            ProfileWheelPainter(nullptr).paint(painter, QRectF(0, 0, 760, 760), overlay, {});
            painter.end();
            EXPECT_LT(std::chrono::steady_clock::now() - started, jh::test::scaled(jh::test::eventGuard));
        }
        // The same heights as with the built-in name: one line of it, whatever it holds.
        ASSERT_EQ(heights.size(), 6u);
        // Entries 0 to 2 are the page, the profiles page and the strip with the plain name, and 3
        // to 5 are the same three with the long one. Index 4 is thus compared with index 1, both
        // the profiles page.
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(heights[i + 3], heights[i]) << i;
    }
}

}  // namespace
}  // namespace jh::ui
