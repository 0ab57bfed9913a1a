/*
 * Runs the pointer page against the fixture's profile store and checks what the controls show and
 * what reaches the settings. One table of states covers display without writing, one table of
 * changes covers user actions and the number of writes they cause, and the remaining tests cover
 * control coverage, a huge stored value, changes from elsewhere and a refused write. The order is
 * the same throughout: open the store, build the page on it, put the page in a scroll host, then
 * use the controls.
 */
#include "ui/dashboard/PointerPage.h"

#include "ui/dashboard/SettingsPageTestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jh::ui {
namespace {

using pagetest::textOf;
using test::child;
using pagetest::valueText;

// Also expected when both sticks are off: the note compares the two choices and does not ask
// whether either is in use.
const std::string sameSticks = "Choose different sticks for pointer and scrolling. Pointer takes priority.";
const std::string apartSticks = "Push vertically or horizontally to scroll in that direction.";

class PointerPageTest : public pagetest::SettingsPageTest {
protected:
    // The sliders of the section's number fields, in the table's order (top to bottom).
    static std::vector<const LabeledSlider*> sliders(const PointerPage& page) {
        std::vector<const LabeledSlider*> out;
        // The list is taken from the field table. The stick choices are not doubles and are
        // skipped, which leaves six sliders: speed, acceleration and dead zone for the pointer,
        // then the same three for scrolling.
        for (const auto& field : profileSection<StickPointerSettings>().fields)
            if (std::holds_alternative<double StickPointerSettings::*>(field.member))
                out.push_back(child<LabeledSlider>(page, qtext(field.key)));
        return out;
    }
    static std::vector<std::string> texts(const PointerPage& page) {
        std::vector<std::string> out;
        for (const LabeledSlider* slider : sliders(page)) out.push_back(valueText(slider));
        return out;
    }
    static std::vector<int> positions(const PointerPage& page) {
        std::vector<int> out;
        for (const LabeledSlider* slider : sliders(page)) out.push_back(slider->slider()->value());
        return out;
    }
};

TEST_F(PointerPageTest, EveryFieldOfTheSectionHasItsControl) {
    ProfileStore& profiles = openWith(ProfileKind::finder);
    PointerPage page(profiles);
    const pagetest::ScrollHost host(page);
    pagetest::expectAControlForEveryField<StickPointerSettings>(page, profiles);
}

TEST_F(PointerPageTest, ShowsTheEditingProfileInEveryStateAndStoresNothingDoingSo) {
    struct State {
        const char* name;
        ProfileKind kind;
        Edit edit;
        ControllerStick pointer, scroll;
        std::vector<std::string> texts;
        std::vector<int> positions;  // of 1000
        const std::string& note;
    } states[] = {
        {"built-in Codex", ProfileKind::codex, {}, ControllerStick::left, ControllerStick::right,
         {"820 px/s", "1.70×", "17%", "1050 px/s", "1.35×", "18%"}, {400, 437, 400, 500, 219, 433}, apartSticks},
        {"both sticks off, values a hair below whole ones", ProfileKind::chrome,
         [](ControllerProfile& p) {
             p.pointer.source = ControllerStick::off;
             p.pointer.scrollSource = ControllerStick::off;
             // Speed text drops the fraction, so 899.99 reads 899 px/s and not 900. The slider
             // still uses the full value: 599.99 / 1300 rounds to 462 of 1000.
             p.pointer.speed = 899.99;
             // 0.29 times 100 is slightly under 29 in binary floating point, yet the text has to
             // say 29%. The position is 0.24 / 0.30, or 800.
             p.pointer.deadZone = 0.29;
             p.pointer.acceleration = 2.6;
             p.pointer.scrollDeadZone = 0.05;
         },
         ControllerStick::off, ControllerStick::off, {"899 px/s", "2.60×", "29%", "1050 px/s", "1.35×", "5%"},
         {462, 1000, 800, 500, 219, 0}, sameSticks},
        {"one stick for both, values past the ranges", ProfileKind::slack,
         [](ControllerProfile& p) {
             p.pointer.source = ControllerStick::left;
             p.pointer.scrollSource = ControllerStick::left;
             // Speed ends at 1600 and scroll speed at 1800, so the same stored 1800 reads 1600
             // px/s on the first slider and 1800 px/s on the second, both at position 1000.
             p.pointer.speed = 1800;
             p.pointer.scrollSpeed = 1800;
             p.pointer.deadZone = 0.35;
             p.pointer.scrollDeadZone = 0.9;
             // Below the lowest value, 1.0, so it reads 1.00× at position 0 while the stored 0.5
             // stays as it is.
             p.pointer.scrollAcceleration = 0.5;
         },
         ControllerStick::left, ControllerStick::left, {"1600 px/s", "1.65×", "35%", "1800 px/s", "1.00×", "35%"},
         {1000, 406, 1000, 1000, 0, 1000}, sameSticks},
    };
    for (const State& s : states) {
        SCOPED_TRACE(s.name);
        ProfileStore& profiles = openWith(s.kind, s.edit);
        const ControllerProfile before = stored(s.kind);
        PointerPage page(profiles);
        const pagetest::ScrollHost host(page);

        // Segments follow the enum's order, so the stick's number is its segment index: off 0,
        // left 1, right 2.
        EXPECT_EQ(child<SegmentedPicker>(page, "source")->checkedIndex(), static_cast<std::size_t>(s.pointer));
        EXPECT_EQ(child<SegmentedPicker>(page, "scrollSource")->checkedIndex(), static_cast<std::size_t>(s.scroll));
        EXPECT_EQ(texts(page), s.texts);
        EXPECT_EQ(positions(page), s.positions);
        EXPECT_EQ(textOf(child<QLabel>(page, "note")), s.note);
        EXPECT_TRUE(pagetest::everyControlEnabled(&page));

        // These steps give the page reasons to load its values again, with another profile in
        // between. A control that took such a load for a user change would write here, and could
        // replace a stored 1800 with the limited 1600.
        page.refresh();
        page.hide();
        page.show();
        profiles.editingKind = ProfileKind::terminal;
        profiles.editingKind = s.kind;
        EXPECT_EQ(settings.writeCount(), 0);
        EXPECT_EQ(stored(s.kind), before);
    }
}

TEST_F(PointerPageTest, ShowsAHugeStoredSpeedAtTheSlidersEnd) {
    PointerPage page(openWith(ProfileKind::codex, [](ControllerProfile& p) { p.pointer.scrollSpeed = 1e300; }));
    const pagetest::ScrollHost host(page);
    const NumberRange range = profileFieldRange(&StickPointerSettings::scrollSpeed);
    // The expected text is built from the range, here 1800 px/s. The value has to be limited
    // before it becomes an int for the position, as 1e300 does not fit in one.
    EXPECT_EQ(valueText(child<LabeledSlider>(page, "scrollSpeed")),
              QString::number(range.highest, 'f', 0).toStdString() + " px/s");
    EXPECT_EQ(child<LabeledSlider>(page, "scrollSpeed")->slider()->value(), 1000);
    EXPECT_EQ(settings.writeCount(), 0);
}

TEST_F(PointerPageTest, StoresEachUserChangeOnceWithItsKeyAndValue) {
    using Slider = QAbstractSlider::SliderAction;
    auto slide = [](const char* slider, Slider action) {
        // triggerAction moves the slider as a user's key or click would, so the change takes the
        // path for user input. The lambda copies its two arguments because it runs after slide has
        // returned.
        return [slider, action](PointerPage& p) { child<LabeledSlider>(p, slider)->slider()->triggerAction(action); };
    };
    struct Change {
        const char* name;
        std::function<void(PointerPage&)> act;
        Edit expected;
        const std::string& note;
        int writes;
    } changes[] = {
        {"pointer stick off",
         [](PointerPage& p) { child<SegmentedPicker>(p, "source")->segment(0)->click(); },
         [](ControllerProfile& p) { p.pointer.source = ControllerStick::off; }, apartSticks, 1},
        {"scroll on the pointer's stick",
         [](PointerPage& p) { child<SegmentedPicker>(p, "scrollSource")->segment(1)->click(); },
         [](ControllerProfile& p) { p.pointer.scrollSource = ControllerStick::left; }, sameSticks, 1},
        {"the scroll stick already chosen",
         [](PointerPage& p) { child<SegmentedPicker>(p, "scrollSource")->segment(2)->click(); }, {}, apartSticks, 0},
        {"speed stops at 1600", slide("speed", Slider::SliderToMaximum),
         [](ControllerProfile& p) { p.pointer.speed = 1600; }, apartSticks, 1},
        {"scroll speed reaches 1800", slide("scrollSpeed", Slider::SliderToMaximum),
         [](ControllerProfile& p) { p.pointer.scrollSpeed = 1800; }, apartSticks, 1},
        {"acceleration at its lowest", slide("acceleration", Slider::SliderToMinimum),
         [](ControllerProfile& p) { p.pointer.acceleration = 1.0; }, apartSticks, 1},
        {"dead zone at its lowest", slide("deadZone", Slider::SliderToMinimum),
         [](ControllerProfile& p) { p.pointer.deadZone = 0.05; }, apartSticks, 1},
        {"scroll acceleration at its highest", slide("scrollAcceleration", Slider::SliderToMaximum),
         [](ControllerProfile& p) { p.pointer.scrollAcceleration = 2.6; }, apartSticks, 1},
        {"scroll dead zone at its highest", slide("scrollDeadZone", Slider::SliderToMaximum),
         [](ControllerProfile& p) { p.pointer.scrollDeadZone = 0.35; }, apartSticks, 1},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        // The store is opened anew for each case, so write counts start from zero and no change
        // carries over from the case before.
        ProfileStore& profiles = openWith(ProfileKind::finder);
        ControllerProfile expected = stored(ProfileKind::finder);
        const ControllerProfile codex = stored(ProfileKind::codex);
        // An empty edit stands for a click that changes nothing: choosing the right stick for
        // scrolling when it is already chosen must cause no write.
        if (c.expected) c.expected(expected);
        PointerPage page(profiles);
        const pagetest::ScrollHost host(page);

        c.act(page);

        EXPECT_EQ(listWrites(), c.writes);
        EXPECT_EQ(settings.writeCount(), c.writes);
        EXPECT_EQ(stored(ProfileKind::finder), expected);
        EXPECT_EQ(stored(ProfileKind::codex), codex);
        EXPECT_EQ(textOf(child<QLabel>(page, "note")), c.note);
    }
}

TEST_F(PointerPageTest, FollowsChangesMadeElsewhere) {
    ProfileStore& profiles = openWith(ProfileKind::codex);
    PointerPage page(profiles);
    const pagetest::ScrollHost host(page);
    ASSERT_EQ(valueText(child<LabeledSlider>(page, "speed")), "820 px/s");

    editElsewhere(ProfileKind::codex, [](ControllerProfile& p) {
        // The half is dropped, so this reads 1234 px/s.
        p.pointer.speed = 1234.5;
        p.pointer.scrollSource = ControllerStick::left;
    });
    EXPECT_EQ(valueText(child<LabeledSlider>(page, "speed")), "1234 px/s");
    EXPECT_EQ(child<SegmentedPicker>(page, "scrollSource")->checkedIndex(), 1u);
    EXPECT_EQ(textOf(child<QLabel>(page, "note")), sameSticks);

    // Making another profile active moves the page to it as well, without a settings write being
    // counted.
    profiles.setActiveProfile(ProfileKind::chrome);
    EXPECT_EQ(valueText(child<LabeledSlider>(page, "speed")), "900 px/s");
    EXPECT_EQ(textOf(child<QLabel>(page, "note")), apartSticks);
    EXPECT_EQ(settings.writeCount(), 0);
}

TEST_F(PointerPageTest, ARefusedWriteSnapsBackToTheShownValue) {
    ProfileStore& profiles = openWith(ProfileKind::codex);
    auto list = profiles.profiles.get();
    // With its entry gone, the Photos profile has nowhere to store an edit, so updates are refused
    // and the page shows the fallback's values.
    std::erase_if(list, [](const ControllerProfile& p) { return p.kind == ProfileKind::photos; });
    profiles.profiles = list;
    profiles.editingKind = ProfileKind::photos;
    PointerPage page(profiles);
    const pagetest::ScrollHost host(page);
    const auto before = positions(page);

    // Right differs from the shown left stick and the maximum differs from 820, so both actions
    // really attempt a change. The controls then have to return to the old values even though
    // nothing was stored.
    child<SegmentedPicker>(page, "source")->segment(2)->click();
    child<LabeledSlider>(page, "speed")->slider()->triggerAction(QAbstractSlider::SliderToMaximum);

    EXPECT_EQ(settings.writeCount(), 0);
    EXPECT_EQ(child<SegmentedPicker>(page, "source")->checkedIndex(), 1u);  // the fallback's left stick
    EXPECT_EQ(positions(page), before);
    EXPECT_EQ(valueText(child<LabeledSlider>(page, "speed")), "820 px/s");
}

}  // namespace
}  // namespace jh::ui
