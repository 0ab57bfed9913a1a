/*
 * Tests the Gyro page against a real model over test settings, and the meters' arithmetic on its
 * own. Most page tests call open(), which seeds the settings, builds the model, puts the page in a
 * scroll host and then clears the write counters. They then work the controls or change the model,
 * and compare what the page shows with what stored() reads back from the settings. Write counts
 * matter as much as values: showing a profile must store nothing, and a user's change must store
 * once.
 */
#include "ui/dashboard/GyroPage.h"
#include "ui/common/LabelsButtonsBlocks.h"

#include "app/AppModelTestFixture.h"
#include "app/ProfileIconResolver.h"
#include "profiles/ProfileJson.h"
#include "ui/ViewServices.h"
#include "ui/dashboard/CustomizeSetupTestFixture.h"
#include "ui/dashboard/DashboardState.h"
#include "ui/dashboard/DesignSupport.h"
#include "ui/dashboard/PointerPage.h"
#include "ui/dashboard/SettingsPageTestFixture.h"
#include "ui/dashboard/TouchpadPage.h"
#include "ui/features/GyroTelemetryMeters.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>

namespace jh::ui {
namespace {

using pagetest::gesturePart;
using pagetest::labelOf;
using pagetest::shownAction;
using pagetest::textOf;
using pagetest::valueText;
using test::child;

// The coordinator with a Gyro page on it, shown in a scroll area as the shell shows it.
class GyroPageTest : public ::testing::Test {
protected:
    using Edit = std::function<void(ControllerProfile&)>;

    // Opens the model on the built-in list with `edit` applied to `kind`, which is being edited.
    void open(ProfileKind kind, const Edit& edit = {}) {
        // The order matters. Settings are seeded before build() so that the model starts from
        // them, and the profile is chosen before the page is made because the page's constructor
        // reads editingKind. With no edit, nothing is seeded and the model starts from what the
        // coordinator holds.
        if (edit) {
            auto list = ControllerProfile::defaults();
            for (auto& profile : list)
                if (profile.kind == kind) edit(profile);
            c.settings.externalSet(ProfileStore::storageKey, SettingValue(SettingData{jh::testing::encodeList(list)}));
            for (auto key : {ProfileStore::mouseRefinementKey, ProfileStore::interactionLayersKey,
                             ProfileStore::expandedProfileCatalogKey, ProfileStore::stickClickCopyPasteKey,
                             ProfileStore::universalL2DictationKey, ProfileStore::universalR2CaptureKey})
                c.settings.externalSet(key, SettingValue(true));
        }
        c.build();
        c.useProfile(kind);
        icons = std::make_unique<ProfileIconResolver>(c.workspace);
        services = std::make_unique<ViewServices>(ViewServices{c.clock, *icons, c.log});
        page = std::make_unique<GyroPage>(c.m(), state, *services);
        host = std::make_unique<pagetest::ScrollHost>(*page);
        // Comes last so that writes made while setting up don't count against the test.
        c.settings.resetCounters();
    }

    // The host was built around the page, so it goes first. Both go before the members they refer
    // to.
    void TearDown() override {
        host.reset();
        page.reset();
    }

    // Parses the stored list instead of asking the model, so a change that never reached the
    // settings shows up as a difference. The key must already hold data. A kind that isn't in the
    // list gives default settings.
    GyroSettings stored(ProfileKind kind) const {
        const auto data = c.settings.getData(ProfileStore::storageKey);
        for (const auto& profile : controllerProfilesFromJson(jsonParse(*data)))
            if (profile.kind == kind) return profile.gyro;
        return {};
    }

    std::map<GyroGesture, std::string> shownActions() const {
        std::map<GyroGesture, std::string> shown;
        for (GyroGesture g : allCases<GyroGesture>())
            shown[g] = shownAction(gesturePart<ActionPicker>(*page, g, "Picker"));
        return shown;
    }

    // The expected pickers for the default state: "No action" for each gesture, then shake
    // overwritten with its delete action. Compared as a whole map, so one stray binding fails the
    // test.
    static std::map<GyroGesture, std::string> shakeOnlyShown() {
        std::map<GyroGesture, std::string> shown;
        for (GyroGesture g : allCases<GyroGesture>()) shown[g] = "No action";
        shown[GyroGesture::shake] = labelOf(MappedAction::deleteTextWithConfirmation);
        return shown;
    }

    // Declared first and so destroyed last, after the page and the services that refer to it.
    jh::test::Coordinator c;
    DashboardState state;
    std::unique_ptr<ProfileIconResolver> icons;
    std::unique_ptr<ViewServices> services;
    std::unique_ptr<GyroPage> page;
    std::unique_ptr<pagetest::ScrollHost> host;
};

// One starting profile and what the page should show for it. tiltPosition is the slider's own
// integer, from 0 to 1000 across the field's range, and probe picks the one gesture whose picker
// is checked.
struct GyroState {
    const char* name;
    std::function<void(ControllerProfile&)> edit;
    bool enabled;
    std::string shake, tilt, twist;
    int tiltPosition;
    GyroGesture probe;
    std::string probeShows;
};

// The tilt threshold is stored as a sine and shown in degrees. In the first row position 535 is
// 0.45 + 0.535 × 0.43, about 0.68, whose arcsine is just under 43° and reads as 42°.
const GyroState gyroStates[] = {
    {"built-in", {}, true, "2.25 g", "42°", "3.4 rad/s", 535, GyroGesture::shake,
     std::string(label(MappedAction::deleteTextWithConfirmation))},
    {"off, at the ranges' ends",
     [](ControllerProfile& p) {
         p.gyro.enabled = false;
         p.gyro.shakeThreshold = 3.6;
         // The top of the range, hence position 1000. Its arcsine is about 61.6°, shown as 61°.
         p.gyro.tiltThreshold = 0.88;
         p.gyro.rotationThreshold = 6.0;
     },
     false, "3.60 g", "61°", "6.0 rad/s", 1000, GyroGesture::tiltLeft, "No action"},
    {"a tilt stored as a sine, an unknown binding",
     [](ControllerProfile& p) {
         // sin 40° is about 0.6428, and (0.6428 - 0.45) / (0.88 - 0.45) is about 0.448, so the
         // slider stands at 448.
         p.gyro.tiltThreshold = std::sin(40 * std::numbers::pi / 180);
         // The binding is a plain string, so it can name an action that the enum lacks. The picker
         // then shows "No action".
         p.gyro.gestureBindings["tiltUp"] = "laterGesture";
     },
     true, "2.25 g", "40°", "3.4 rad/s", 448, GyroGesture::tiltUp, "No action"},
    {"hand-edited values past the ranges",
     [](ControllerProfile& p) {
         // Values outside a range are shown at its nearer end: -2 appears as 0.45, which is 26° at
         // position 0, a shake of 0.5 as 1.40 g and a twist of 12.25 as 6.0 rad/s. The test below
         // checks that the stored values stay as they were.
         p.gyro.tiltThreshold = -2;
         p.gyro.shakeThreshold = 0.5;
         p.gyro.rotationThreshold = 12.25;
     },
     true, "1.40 g", "26°", "6.0 rad/s", 0, GyroGesture::twistClockwise, "No action"},
};

class GyroPageStates : public GyroPageTest, public ::testing::WithParamInterface<GyroState> {};

TEST_P(GyroPageStates, ShowTheEditingProfileAndStoreNothingDoingSo) {
    const GyroState& s = GetParam();
    open(ProfileKind::figma, s.edit);
    const GyroSettings before = stored(ProfileKind::figma);

    EXPECT_EQ(child<QCheckBox>(*page, "enabled")->isChecked(), s.enabled);
    EXPECT_EQ(valueText(page->shakeForce()), s.shake);
    EXPECT_EQ(valueText(child<LabeledSlider>(*page, "tiltThreshold")), s.tilt);
    EXPECT_EQ(valueText(child<LabeledSlider>(*page, "rotationThreshold")), s.twist);
    EXPECT_EQ(child<LabeledSlider>(*page, "tiltThreshold")->slider()->value(), s.tiltPosition);
    EXPECT_EQ(shownAction(gesturePart<ActionPicker>(*page, s.probe, "Picker")), s.probeShows);
    EXPECT_TRUE(pagetest::everyControlEnabled(page.get()));
    // With no controller.
    EXPECT_EQ(child<SymbolTextLabel>(*page, "status")->text().toStdString(), "This controller is not reporting motion");

    // Each of these steps can move the controls without the user touching them. If a programmatic
    // change were taken for an edit, a clamped or rounded value would be written over the stored
    // one.
    page->refresh();
    page->hide();
    page->show();
    // Going to another profile and back makes the controls take on different values twice.
    c.m().profiles.editingKind = ProfileKind::codex;
    c.m().profiles.editingKind = ProfileKind::figma;
    EXPECT_EQ(c.settings.writeCount(), 0);
    EXPECT_EQ(stored(ProfileKind::figma), before);
}

// Test names allow only letters, digits and underscores, so the cases are named by index; the
// rows' own names contain spaces and commas.
INSTANTIATE_TEST_SUITE_P(States, GyroPageStates, ::testing::ValuesIn(gyroStates),
                         [](const auto& info) { return "state" + std::to_string(info.index); });

TEST_F(GyroPageTest, EveryFieldOfTheSectionHasItsControl) {
    open(ProfileKind::figma);
    pagetest::expectAControlForEveryField<GyroSettings, GyroGesture>(*page, c.m().profiles);
}

// The texts are spelled out instead of taken from label(), so a change of wording is noticed here.
TEST_F(GyroPageTest, ListsTheSevenGesturesWithTheirSuggestions) {
    open(ProfileKind::codex);
    struct Row {
        GyroGesture gesture;
        const char* label;
        const char* suggestion;
    } rows[] = {
        {GyroGesture::shake, "Hard shake", "Suggested: Text · Delete with confirmation"},
        {GyroGesture::tiltLeft, "Hold tilt left", "Suggested: Navigate back"},
        {GyroGesture::tiltRight, "Hold tilt right", "Suggested: Navigate forward"},
        {GyroGesture::tiltUp, "Hold tilt up", "Suggested: Window overview"},
        {GyroGesture::tiltDown, "Hold tilt down", "Suggested: Show desktop"},
        {GyroGesture::twistCounterclockwise, "Twist counter-clockwise", "Suggested: Browser · Previous tab"},
        {GyroGesture::twistClockwise, "Twist clockwise", "Suggested: Browser · Next tab"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(textOf(gesturePart<QLabel>(*page, row.gesture, "Label")), row.label);
        EXPECT_EQ(textOf(gesturePart<QLabel>(*page, row.gesture, "Suggestion")), row.suggestion);
    }
    // The suggestions are only text until applied: the pickers still show the shake-only default.
    EXPECT_EQ(shownActions(), shakeOnlyShown());
}

TEST_F(GyroPageTest, StatusLineFollowsTheControllerLive) {
    open(ProfileKind::codex);
    // The same label is kept through connecting and disconnecting, so the page has to update it in
    // place.
    const SymbolTextLabel* status = child<SymbolTextLabel>(*page, "status");
    EXPECT_EQ(status->symbol(), "exclamationmark.triangle");
    EXPECT_EQ(status->textLabel()->palette().color(QPalette::WindowText), SystemColors::orange());

    // Nothing calls refresh() after this, so the new text has to arrive through the page's
    // observer of motionAvailable.
    c.connect();  // a DualSense that reports motion
    EXPECT_EQ(status->text().toStdString(), "Motion sensors connected");
    EXPECT_EQ(status->symbol(), "checkmark.circle.fill");
    EXPECT_EQ(status->textLabel()->palette().color(QPalette::WindowText), SystemColors::green());

    c.disconnect();
    EXPECT_EQ(status->text().toStdString(), "This controller is not reporting motion");
    EXPECT_EQ(c.settings.writes(ProfileStore::storageKey), 0);
}

// The changes run one after another on the same page and add up: gestures stay off after the
// first. Each expectation therefore starts from what is stored just before the change, and
// comparing whole settings also catches a control that alters a neighbouring field.
TEST_F(GyroPageTest, StoresEachUserChangeOnceWithItsKeyAndValue) {
    using Slider = QAbstractSlider::SliderAction;
    struct Change {
        const char* name;
        std::function<void(GyroPage&)> act;
        std::function<void(GyroSettings&)> expected;
    } changes[] = {
        {"gestures off", [](GyroPage& p) { child<QCheckBox>(p, "enabled")->click(); },
         [](GyroSettings& g) { g.enabled = false; }},
        {"shake force at its highest",
         [](GyroPage& p) { p.shakeForce()->slider()->triggerAction(Slider::SliderToMaximum); },
         [](GyroSettings& g) { g.shakeThreshold = 3.6; }},
        {"tilt at its lowest",
         [](GyroPage& p) {
             // triggerAction() takes the path of a user's key or click and emits actionTriggered,
             // which a plain setValue() does not.
             child<LabeledSlider>(p, "tiltThreshold")->slider()->triggerAction(Slider::SliderToMinimum);
         },
         [](GyroSettings& g) { g.tiltThreshold = 0.45; }},
        {"twist speed at its highest",
         [](GyroPage& p) {
             child<LabeledSlider>(p, "rotationThreshold")->slider()->triggerAction(Slider::SliderToMaximum);
         },
         [](GyroSettings& g) { g.rotationThreshold = 6.0; }},
        {"a gesture's action",
         [](GyroPage& p) {
             // The signal is emitted by hand in place of a user's pick, with the row that rowOf()
             // gives for the action.
             Q_EMIT gesturePart<ActionPicker>(p, GyroGesture::tiltDown, "Picker")
                 ->activated(ActionPicker::rowOf(MappedAction::mediaNext));
         },
         [](GyroSettings& g) { g.gestureBindings["tiltDown"] = "mediaNext"; }},
    };
    open(ProfileKind::spotify);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        GyroSettings expected = stored(ProfileKind::spotify);
        change.expected(expected);
        c.settings.resetCounters();

        change.act(*page);

        // One write to the profile list and one write overall, so no other key was touched.
        EXPECT_EQ(c.settings.writes(ProfileStore::storageKey), 1);
        EXPECT_EQ(c.settings.writeCount(), 1);
        EXPECT_EQ(stored(ProfileKind::spotify), expected);
    }
}

TEST_F(GyroPageTest, AppliesTheSuggestedSetLeavingTheToggleAndResetsToShakeOnly) {
    // The start differs from both outcomes: switch off, shake at 3.0 and a tiltUp binding that
    // isn't the suggested one. What each button keeps and what it replaces can then be told apart.
    open(ProfileKind::codex, [](ControllerProfile& p) {
        p.gyro.enabled = false;
        p.gyro.shakeThreshold = 3.0;
        p.gyro.gestureBindings["tiltUp"] = "copy";
    });

    child<QPushButton>(*page, "applySuggested")->click();
    // Seven actions are set, yet the list is written once.
    EXPECT_EQ(c.settings.writes(ProfileStore::storageKey), 1);
    EXPECT_FALSE(child<QCheckBox>(*page, "enabled")->isChecked());
    EXPECT_EQ(valueText(page->shakeForce()), "3.00 g");
    for (const MotionGestureRow& row : motionGestureRows()) {
        SCOPED_TRACE(caseName(row.gesture));
        EXPECT_EQ(shownAction(gesturePart<ActionPicker>(*page, row.gesture, "Picker")), labelOf(row.suggested));
        EXPECT_EQ(stored(ProfileKind::codex).action(row.gesture), row.suggested);
    }
    EXPECT_FALSE(stored(ProfileKind::codex).enabled);

    child<QPushButton>(*page, "resetToShakeOnly")->click();
    // The counter still holds the write from the suggested set, so 2 means one more.
    EXPECT_EQ(c.settings.writes(ProfileStore::storageKey), 2);
    // Reset covers the whole gyro settings, not just the bindings: the switch comes back on and
    // the shake threshold goes from 3.0 to 2.25.
    EXPECT_EQ(stored(ProfileKind::codex), GyroSettings::shakeOnly());
    EXPECT_TRUE(child<QCheckBox>(*page, "enabled")->isChecked());
    EXPECT_EQ(valueText(page->shakeForce()), "2.25 g");
    EXPECT_EQ(valueText(child<LabeledSlider>(*page, "tiltThreshold")), "42°");
    EXPECT_EQ(shownActions(), shakeOnlyShown());
}

// Covers two routes by which the page gets new values: another active profile while it is visible,
// and a list replaced in the settings while it is hidden.
TEST_F(GyroPageTest, FollowsChangesMadeElsewhere) {
    open(ProfileKind::codex, [](ControllerProfile& p) { p.gyro.gestureBindings["tiltLeft"] = "back"; });
    ASSERT_EQ(shownAction(gesturePart<ActionPicker>(*page, GyroGesture::tiltLeft, "Picker")),
              labelOf(MappedAction::back));

    // Changing the active profile also changes the one being edited, so the page moves to mail,
    // which has no tiltLeft binding.
    c.m().profiles.setActiveProfile(ProfileKind::mail);
    EXPECT_EQ(shownAction(gesturePart<ActionPicker>(*page, GyroGesture::tiltLeft, "Picker")), "No action");

    c.m().profiles.setActiveProfile(ProfileKind::codex);
    page->hide();
    // A fresh default list drops the tiltLeft binding from the start of the test. Its first
    // profile has to be the one on the page, codex, for the 5.5 to appear there.
    auto list = ControllerProfile::defaults();
    list.front().gyro.rotationThreshold = 5.5;
    c.settings.externalSet(ProfileStore::storageKey, SettingValue(SettingData{jh::testing::encodeList(list)}));
    // Writing to the settings from outside doesn't reach the store's profiles until this call
    // reads them again. The page is hidden at that point and must have caught up once shown.
    c.m().profiles.reloadExternalChanges();
    page->show();
    EXPECT_EQ(valueText(child<LabeledSlider>(*page, "rotationThreshold")), "5.5 rad/s");
    EXPECT_EQ(shownAction(gesturePart<ActionPicker>(*page, GyroGesture::tiltLeft, "Picker")), "No action");
}

TEST_F(GyroPageTest, HostsTheMotionPlaygroundOnceGiven) {
    open(ProfileKind::codex);
    // isHidden() tells whether the box itself was hidden, whatever its parents' state, so the
    // check doesn't depend on the window being shown.
    EXPECT_TRUE(child<GroupBox>(*page, "playgroundBox")->isHidden());
    auto* panel = new QWidget;
    page->setMotionPlayground(panel);
    EXPECT_FALSE(child<GroupBox>(*page, "playgroundBox")->isHidden());
    EXPECT_TRUE(child<GroupBox>(*page, "playgroundBox")->isAncestorOf(panel));
    EXPECT_EQ(textOf(child<GroupBox>(*page, "playgroundBox")->title()), "Motion playground");

    // Replaced, the earlier panel goes.
    QPointer<QWidget> first = panel;
    page->setMotionPlayground(new QWidget);
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(child<GroupBox>(*page, "playgroundBox")->isHidden());
}

TEST(SettingsPages, ShowInAScrolledWindowWithoutAQtWarningAndStoreNothing) {
    jh::test::Coordinator c;
    c.build();
    c.connect();
    ProfileIconResolver icons(c.workspace);
    const ViewServices services{c.clock, icons, c.log};
    DashboardState state;
    // Unlike in open(), the counters are cleared before the pages are made, so the final zero
    // covers their construction as well as their showing.
    c.settings.resetCounters();
    TouchpadPage touchpad(c.m(), state, services);
    PointerPage pointer(c.m(), state, services);
    GyroPage gyro(c.m(), state, services);
    for (QWidget* page : {static_cast<QWidget*>(&touchpad), static_cast<QWidget*>(&pointer), static_cast<QWidget*>(&gyro)}) {
        SCOPED_TRACE(page->metaObject()->className());
        EXPECT_EQ(jh::test::qtWarningsShowing(*page), std::vector<QString>{});
    }
    EXPECT_EQ(c.settings.writeCount(), 0);
}

// ----- The meters -----------------------------------------------------------------

TEST(GyroTelemetryMeters, ReadTiltAndShakeAndSizeTheirBars) {
    // The shake value is the length of the acceleration divided by 3.6 and capped at 1. For 1.08
    // and 1.44 the length is 1.8, which gives 0.50 and a 100 wide bar; 4 gives 1.11 and is capped.
    // A tilt's text keeps its value beyond one, as +1.40, while its bar stops at the full 200.
    struct Case {
        const char* name;
        double ax, ay, gx, gy;
        std::string tiltX, tiltY, shake;
        double tiltXWidth, shakeWidth;  // of a 200-wide track
    } cases[] = {
        {"at rest", 0, 0, 0, 0, "+0.00", "+0.00", "+0.00", 0, 0},
        {"tilted", 0, 0, -0.35, 0.12, "-0.35", "+0.12", "+0.00", 70, 0},
        {"a 4 g shake fills the bar", 4, 0, 0, 0, "+0.00", "+0.00", "+1.00", 0, 200},
        {"a shake in the plane", 1.8, -1.8 * std::sqrt(3.0), 0, 0, "+0.00", "+0.00", "+1.00", 0, 200},
        {"half a shake", 1.08, 1.44, 0, 0, "+0.00", "+0.00", "+0.50", 0, 100},
        {"tilt beyond one caps the bar", 0, 0, 1.4, -1, "+1.40", "-1.00", "+0.00", 200, 0},
    };
    // Starts at 10 instead of 0, so a bar placed without the track's own offset fails. Its centre
    // is at 110, and a tilt of -0.35 covers 0.35 × 200 = 70, from 75 to 145.
    const QRectF track(10, 20, 200, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from the resting sample leaves the fields that a case doesn't name at their
        // rest values.
        ControllerMotionSample sample = ControllerMotionSample::resting();
        sample.accelerationX = c.ax;
        sample.accelerationY = c.ay;
        sample.gravityX = c.gx;
        sample.gravityY = c.gy;
        const auto meters = GyroTelemetryMeters::readings(sample);
        EXPECT_EQ(meters[0].label.toStdString(), "Tilt X");
        EXPECT_EQ(meters[1].label.toStdString(), "Tilt Y");
        EXPECT_EQ(meters[2].label.toStdString(), "Shake");
        EXPECT_EQ(signedValueText(meters[0].value).toStdString(), c.tiltX);
        EXPECT_EQ(signedValueText(meters[1].value).toStdString(), c.tiltY);
        EXPECT_EQ(signedValueText(meters[2].value).toStdString(), c.shake);

        // The tilt bar is centred on its track; the shake bar starts at the leading edge.
        const QRectF tilt = GyroTelemetryMeters::barRect(track, meters[0].value, meters[0].signedValue);
        EXPECT_NEAR(tilt.width(), c.tiltXWidth, 1e-9);
        EXPECT_NEAR(tilt.center().x(), track.center().x(), 1e-9);
        const QRectF shake = GyroTelemetryMeters::barRect(track, meters[2].value, meters[2].signedValue);
        EXPECT_NEAR(shake.width(), c.shakeWidth, 1e-9);
        EXPECT_EQ(shake.left(), track.left());
        EXPECT_EQ(shake.height(), track.height());
    }
    // NaN fails every comparison, so an ordinary clamp would let it through to the width. The bar
    // has to come out empty.
    EXPECT_EQ(GyroTelemetryMeters::barRect(track, std::nan(""), true).width(), 0);
}

// Counts the paint events each widget under a root receives.
class PaintCounter : public QObject {
public:
    // Watches the widgets that exist now; children added later aren't counted. Qt drops the
    // filters when the counter is destroyed.
    explicit PaintCounter(QWidget* root) {
        root->installEventFilter(this);
        for (QWidget* w : root->findChildren<QWidget*>()) w->installEventFilter(this);
    }
    // Holds only the widgets that have painted, so a widget without an entry had no paint event.
    std::map<QObject*, int> counts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++counts[watched];
        // False passes the event on, so the widgets still paint as usual.
        return false;
    }
};

// In Qt, updating a child that isn't opaque also repaints what lies beneath it. At the rate motion
// samples arrive that would redraw the page constantly, so the meters must repaint alone.
TEST_F(GyroPageTest, ASampleRepaintsTheMetersAlone) {
    open(ProfileKind::codex);
    // Widgets scrolled out of view get no paint events, so the area is made large before anything
    // is counted.
    host->area.resize(1000, 1400);
    // Lets the paints caused by showing and resizing finish before the counter is installed, or
    // they would be blamed on the sample.
    QCoreApplication::processEvents();
    PaintCounter counter(page.get());

    ControllerMotionSample sample = ControllerMotionSample::resting();
    sample.gravityX = -0.35;
    c.m().gyroTelemetry.sample = sample;
    // Qt delivers a requested repaint through the event loop, so the counts are only meaningful
    // after this.
    QCoreApplication::processEvents();

    // At least one, since the number of paint events for one change is up to Qt. The lookup adds a
    // zero entry if the meters never painted, which then fails here.
    EXPECT_GE(counter.counts[page->meters()], 1);
    for (const auto& [widget, count] : counter.counts)
        if (widget != page->meters()) ADD_FAILURE() << widget->metaObject()->className() << " repainted " << count;
}

}  // namespace
}  // namespace jh::ui
