/*
 * Drives a real page against a profile store and checks three things: what the controls show, what
 * the store holds and how many writes were made. Each test opens the store with a chosen profile,
 * takes any snapshot it needs, and only then builds the page, so a write made during construction
 * would be caught too. Controls are found by object name, which ties these tests to the names the
 * page assigns.
 */
#include "ui/dashboard/TouchpadPage.h"

#include "ui/dashboard/SettingsPageTestFixture.h"

#include <QLayout>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jh::ui {
namespace {

using pagetest::gesturePart;
using pagetest::labelOf;
using pagetest::shownAction;
using pagetest::textOf;
using pagetest::valueText;
using test::child;

class TouchpadPageTest : public pagetest::SettingsPageTest {};

TEST_F(TouchpadPageTest, EveryFieldOfTheSectionHasItsControl) {
    ProfileStore& profiles = openWith(ProfileKind::finder);
    TouchpadPage page(profiles);
    const pagetest::ScrollHost host(page);
    pagetest::expectAControlForEveryField<TouchpadSettings, TouchGesture>(page, profiles);
}

TEST_F(TouchpadPageTest, ShowsTheEditingProfileInEveryStateAndStoresNothingDoingSo) {
    // A value beyond a slider's range shows at the slider's end, and stays stored as it is.
    struct State {
        const char* name;
        Edit edit;
        TouchpadMotionMode mode;
        bool pointerShown;
        std::string pointerText;
        // Slider positions run from 0 to 1000 across the range 0.35 to 2.2. The built-in 1.00
        // gives (1.00 - 0.35) / (2.2 - 0.35) = 0.351, hence position 351.
        int pointerPosition;
        bool twoFingers;
        std::string scrollText;
        int scrollPosition;
        TouchGesture probe;
        std::string probeShows;
    } states[] = {
        {"built-in", {}, TouchpadMotionMode::scroll, false, "1.00×", 351, true, "1.00×", 351,
         TouchGesture::oneFingerTap, labelOf(MappedAction::mouseLeftClick)},
        {"pointer at the range's ends, a gesture key missing",
         [](ControllerProfile& p) {
             p.touchpad.oneFingerMode = TouchpadMotionMode::pointer;
             // These two values sit exactly on the ends of the range, so the sliders must stand at
             // 0 and 1000 with the text unaltered.
             p.touchpad.pointerSensitivity = 0.35;
             p.touchpad.scrollSensitivity = 2.2;
             p.touchpad.twoFingerScroll = false;
             // A gesture with no entry in the map must read as "No action" and must not gain an
             // entry by being shown.
             p.touchpad.gestureBindings.erase("twoFingerSwipeUp");
         },
         TouchpadMotionMode::pointer, true, "0.35×", 0, false, "2.20×", 1000, TouchGesture::twoFingerSwipeUp,
         "No action"},
        {"pointer below the range",
         [](ControllerProfile& p) {
             p.touchpad.oneFingerMode = TouchpadMotionMode::pointer;
             // Both values lie below 0.35, so text and position stop at the lower end. The
             // comparison with the snapshot below proves that the shown 0.35 isn't written back.
             p.touchpad.pointerSensitivity = 0.29;
             p.touchpad.scrollSensitivity = 0.05;
         },
         TouchpadMotionMode::pointer, true, "0.35×", 0, true, "0.35×", 0, TouchGesture::twoFingerTap,
         labelOf(MappedAction::mouseRightClick)},
        {"gestures only, above the range, an unknown binding",
         [](ControllerProfile& p) {
             p.touchpad.oneFingerMode = TouchpadMotionMode::gesturesOnly;
             p.touchpad.pointerSensitivity = 2.6;
             // A number this large can't be converted to an int, so position 1000 is reached only
             // if the value is limited before the conversion.
             p.touchpad.scrollSensitivity = 1e300;
             // This text matches no known action. The picker shows "No action", yet the text
             // itself has to survive in the stored profile.
             p.touchpad.gestureBindings["oneFingerSwipeLeft"] = "laterGesture";
         },
         TouchpadMotionMode::gesturesOnly, false, "2.20×", 1000, true, "2.20×", 1000, TouchGesture::oneFingerSwipeLeft,
         "No action"},
    };
    for (const State& s : states) {
        SCOPED_TRACE(s.name);
        ProfileStore& profiles = openWith(ProfileKind::chrome, s.edit);
        // Taken before the page exists, so the final comparison also covers its construction.
        const ControllerProfile before = stored(ProfileKind::chrome);
        TouchpadPage page(profiles);
        const pagetest::ScrollHost host(page);

        // The picker's index must equal the mode's numeric value: scroll 0, pointer 1,
        // gesturesOnly 2.
        EXPECT_EQ(child<SegmentedPicker>(page, "oneFingerMode")->checkedIndex(), static_cast<std::size_t>(s.mode));
        // isHidden() tells whether the slider itself was hidden. isVisible() would also depend on
        // its parents being on screen.
        EXPECT_EQ(!child<LabeledSlider>(page, "pointerSensitivity")->isHidden(), s.pointerShown);
        EXPECT_EQ(valueText(child<LabeledSlider>(page, "pointerSensitivity")), s.pointerText);
        EXPECT_EQ(child<LabeledSlider>(page, "pointerSensitivity")->slider()->value(), s.pointerPosition);
        EXPECT_EQ(child<QCheckBox>(page, "twoFingerScroll")->isChecked(), s.twoFingers);
        // Only the start of the text is compared here, unlike the exact match for the pointer
        // slider, so the label may carry more after the number.
        EXPECT_TRUE(valueText(page.scrollSensitivity()).starts_with(s.scrollText));
        EXPECT_EQ(page.scrollSensitivity()->slider()->value(), s.scrollPosition);
        EXPECT_EQ(shownAction(gesturePart<ActionPicker>(page, s.probe, "Picker")), s.probeShows);
        EXPECT_TRUE(pagetest::everyControlEnabled(&page));

        // Refreshing, hiding and showing again, another editing kind and back: nothing stored.
        page.refresh();
        page.hide();
        page.show();
        // Going to another profile and back makes the page load two sets of values. Setting
        // controls from code must not run their setters, or one profile's values could be stored
        // in another.
        profiles.editingKind = ProfileKind::codex;
        profiles.editingKind = ProfileKind::chrome;
        EXPECT_EQ(settings.writeCount(), 0);
        EXPECT_EQ(stored(ProfileKind::chrome), before);  // the unknown text stays stored
    }
}

TEST_F(TouchpadPageTest, ListsTheTwelveGesturesRowByRow) {
    TouchpadPage page(openWith(ProfileKind::codex));
    // Listed in enumerator order, since the loop below uses the gesture's value as the index.
    const char* expected[] = {"One-finger tap",         "Two-finger tap",         "One-finger hold",
                              "Two-finger hold",        "One-finger swipe left",  "One-finger swipe right",
                              "One-finger swipe up",    "One-finger swipe down",  "Two-finger swipe left",
                              "Two-finger swipe right", "Two-finger swipe up",    "Two-finger swipe down"};
    const pagetest::ScrollHost host(page, QSize(900, 1200));
    for (const TouchGesture gesture : allCases<TouchGesture>()) {
        const auto i = static_cast<std::size_t>(gesture);
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(textOf(gesturePart<QLabel>(page, gesture, "Label")), expected[i]);
        EXPECT_EQ(gesturePart<ActionPicker>(page, gesture, "Picker")->width(), 205);
        // Two to a row, the first on the left.
        const auto pickerAt = [&page](TouchGesture g) {
            // Pickers sit inside a group box, so their own positions are relative to it. Mapping
            // to the page gives coordinates that can be compared.
            return gesturePart<ActionPicker>(page, g, "Picker")->mapTo(&page, QPoint());
        };
        const QPoint at = pickerAt(gesture);
        // i - i % 2 is the left cell of the same row: for i = 5 it is 4, and for i = 4 it is 4
        // itself.
        const QPoint first = pickerAt(allCases<TouchGesture>()[i - i % 2]);
        EXPECT_EQ(at.y(), first.y());
        if (i % 2) {
            EXPECT_GT(at.x(), first.x());
        }
        // The cell directly above is two places earlier; the first row has none.
        if (i >= 2) {
            EXPECT_GT(at.y(), pickerAt(allCases<TouchGesture>()[i - 2]).y());
        }
    }
}

TEST_F(TouchpadPageTest, StoresEachUserChangeOnceWithItsKeyAndValue) {
    struct Change {
        const char* name;
        std::function<void(TouchpadPage&)> act;
        // Left empty when the action should change nothing.
        Edit expected;  // applied to the profile as it was
        int writes;
    } changes[] = {
        {"one finger moves the pointer",
         [](TouchpadPage& p) { child<SegmentedPicker>(p, "oneFingerMode")->segment(1)->click(); },
         [](ControllerProfile& p) { p.touchpad.oneFingerMode = TouchpadMotionMode::pointer; }, 1},
        {"the mode already chosen",
         [](TouchpadPage& p) { child<SegmentedPicker>(p, "oneFingerMode")->segment(0)->click(); }, {}, 0},
        {"two fingers stop scrolling", [](TouchpadPage& p) { child<QCheckBox>(p, "twoFingerScroll")->click(); },
         [](ControllerProfile& p) { p.touchpad.twoFingerScroll = false; }, 1},
        {"scroll sensitivity to its maximum",
         [](TouchpadPage& p) { p.scrollSensitivity()->slider()->triggerAction(QAbstractSlider::SliderToMaximum); },
         [](ControllerProfile& p) { p.touchpad.scrollSensitivity = 2.2; }, 1},
        {"a gesture's action",
         [](TouchpadPage& p) {
             // Emitting the signal stands in for the user's choice without opening a popup. The
             // row is looked up from the action, so the test doesn't depend on the order of the
             // list.
             Q_EMIT gesturePart<ActionPicker>(p, TouchGesture::oneFingerSwipeDown, "Picker")
                 ->activated(ActionPicker::rowOf(MappedAction::codexSend));
         },
         [](ControllerProfile& p) { p.touchpad.gestureBindings["oneFingerSwipeDown"] = "codexSend"; }, 1},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        // The store is opened anew for each change, so every case starts from the same profile and
        // its write count stands alone.
        ProfileStore& profiles = openWith(ProfileKind::slack);
        ControllerProfile expected = stored(ProfileKind::slack);
        const ControllerProfile codex = stored(ProfileKind::codex);
        // Calling an empty std::function throws, so the case without an expected edit is skipped
        // and the profile is compared as it was.
        if (c.expected) c.expected(expected);
        TouchpadPage page(profiles);
        const pagetest::ScrollHost host(page);

        c.act(page);

        // The list's writes and the total must agree, so a change may store the profile list and
        // nothing besides.
        EXPECT_EQ(listWrites(), c.writes);
        EXPECT_EQ(settings.writeCount(), c.writes);
        EXPECT_EQ(stored(ProfileKind::slack), expected);
        // Another profile is compared as well, to catch an edit that lands on the wrong kind.
        EXPECT_EQ(stored(ProfileKind::codex), codex);
    }
}

TEST_F(TouchpadPageTest, PointerSensitivityComesAndGoesWithItsValueKept) {
    ProfileStore& profiles = openWith(ProfileKind::codex, [](ControllerProfile& p) { p.touchpad.pointerSensitivity = 1.4; });
    TouchpadPage page(profiles);
    const pagetest::ScrollHost host(page);
    const LabeledSlider* sensitivity = child<LabeledSlider>(page, "pointerSensitivity");
    SegmentedPicker* mode = child<SegmentedPicker>(page, "oneFingerMode");
    EXPECT_TRUE(sensitivity->isHidden());

    mode->segment(1)->click();  // Pointer
    ASSERT_FALSE(sensitivity->isHidden());
    EXPECT_EQ(valueText(sensitivity), "1.40×");
    // Between the picker and the toggle.
    const QLayout* column = sensitivity->parentWidget()->layout();
    // The slider keeps its place in the layout while hidden, so it returns between the same
    // neighbours and not at the end.
    EXPECT_EQ(column->indexOf(sensitivity), column->indexOf(mode) + 1);
    EXPECT_EQ(column->indexOf(child<QCheckBox>(page, "twoFingerScroll")), column->indexOf(sensitivity) + 1);

    mode->segment(2)->click();  // Gestures
    EXPECT_TRUE(sensitivity->isHidden());
    // Exact equality is meant. 1.4 falls between two slider positions (about 567.6 of 1000), so a
    // value read back from the slider would come out near 1.399 or 1.401.
    EXPECT_EQ(stored(ProfileKind::codex).touchpad.pointerSensitivity, 1.4);
    mode->segment(1)->click();
    EXPECT_FALSE(sensitivity->isHidden());
    EXPECT_EQ(valueText(sensitivity), "1.40×");
    // One write for each of the three mode clicks; hiding and showing the slider adds none.
    EXPECT_EQ(listWrites(), 3);
}

TEST_F(TouchpadPageTest, FollowsChangesMadeElsewhere) {
    ProfileStore& profiles = openWith(ProfileKind::codex, [](ControllerProfile& p) {
        p.touchpad.scrollSensitivity = 0.5;
    });
    TouchpadPage page(profiles);
    pagetest::ScrollHost host(page);
    ASSERT_EQ(valueText(page.scrollSensitivity()), "0.50×");

    // Another process's list, picked up by the store.
    editElsewhere(ProfileKind::codex, [](ControllerProfile& p) {
        p.touchpad.scrollSensitivity = 1.75;
        p.touchpad.oneFingerMode = TouchpadMotionMode::pointer;
    });
    EXPECT_EQ(valueText(page.scrollSensitivity()), "1.75×");
    EXPECT_FALSE(child<LabeledSlider>(page, "pointerSensitivity")->isHidden());

    // The editing kind moved (the strip, the Profiles page, the wheel).
    profiles.setActiveProfile(ProfileKind::slack);
    EXPECT_EQ(valueText(page.scrollSensitivity()), "1.00×");
    EXPECT_TRUE(child<LabeledSlider>(page, "pointerSensitivity")->isHidden());

    // An import into the edited kind, made while another section shows, shows on return.
    host.area.hide();  // the shell shows another section
    ControllerProfile imported = profiles.profile(ProfileKind::slack);
    // Markup characters in the name have to reach the strip's picker literally, neither escaped
    // nor stripped.
    imported.name = "<b>Team</b> & chat";
    imported.touchpad.twoFingerScroll = false;
    imported.touchpad.gestureBindings["oneFingerTap"] = "paste";
    ASSERT_TRUE(profiles.importProfile(imported, ProfileKind::slack, true, false));
    host.area.show();
    EXPECT_FALSE(child<QCheckBox>(page, "twoFingerScroll")->isChecked());
    EXPECT_EQ(shownAction(gesturePart<ActionPicker>(page, TouchGesture::oneFingerTap, "Picker")),
              labelOf(MappedAction::paste));
    EXPECT_EQ(child<ProfileStrip>(page, "strip")->picker()->currentText().toStdString(), "<b>Team</b> & chat");
    // The change picked up from elsewhere and the profile switch before it must not have written
    // the list themselves.
    EXPECT_EQ(settings.writes(ProfileStore::storageKey), 1);  // the import's own
}

TEST_F(TouchpadPageTest, ARefusedWriteSnapsBackToTheShownValue) {
    ProfileStore& profiles = openWith(ProfileKind::codex);
    // No stored profile of the editing kind: the page shows the fallback and the
    // store refuses every edit.
    auto list = profiles.profiles.get();
    // The list is a copy, so the removal takes effect only when it is assigned back. The editing
    // kind is moved to the missing profile after that.
    std::erase_if(list, [](const ControllerProfile& p) { return p.kind == ProfileKind::mail; });
    profiles.profiles = list;
    profiles.editingKind = ProfileKind::mail;
    TouchpadPage page(profiles);
    const pagetest::ScrollHost host(page);
    // Remembered before the edits, because the slider really moves to its maximum below and has to
    // come back.
    const int position = page.scrollSensitivity()->slider()->value();

    // One edit for each kind of control: segments, check box, slider and action picker. Each has
    // its own way of returning to the shown value.
    child<SegmentedPicker>(page, "oneFingerMode")->segment(1)->click();
    child<QCheckBox>(page, "twoFingerScroll")->click();
    page.scrollSensitivity()->slider()->triggerAction(QAbstractSlider::SliderToMaximum);
    Q_EMIT gesturePart<ActionPicker>(page, TouchGesture::oneFingerTap, "Picker")
        ->activated(ActionPicker::rowOf(MappedAction::paste));

    EXPECT_EQ(settings.writeCount(), 0);
    EXPECT_EQ(child<SegmentedPicker>(page, "oneFingerMode")->checkedIndex(), 0u);
    // The refused pointer mode must not reveal the slider, since visibility follows the shown
    // profile and not the click.
    EXPECT_TRUE(child<LabeledSlider>(page, "pointerSensitivity")->isHidden());
    EXPECT_TRUE(child<QCheckBox>(page, "twoFingerScroll")->isChecked());
    EXPECT_EQ(page.scrollSensitivity()->slider()->value(), position);
    EXPECT_EQ(valueText(page.scrollSensitivity()), "1.00×");
    EXPECT_EQ(shownAction(gesturePart<ActionPicker>(page, TouchGesture::oneFingerTap, "Picker")),
              labelOf(MappedAction::mouseLeftClick));
}

}  // namespace
}  // namespace jh::ui
