/*
 * Tests the settings controls against a real profile store or an in-memory setting, checking both
 * what is shown and how many writes reach the settings. User actions are played by emitting
 * activated, triggering slider actions or clicking, while changes from elsewhere go straight to
 * the store. Write and log counts are compared with a baseline taken after the setup, so the
 * setup's own effects do not count.
 */
#include "ui/dashboard/SettingControls.h"

#include "app/AppModelTestFixture.h"
#include "ui/common/QtApplicationTestFixture.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace jh::ui {
namespace {

using test::Coordinator;

// One control's binding in the editing profile, shown again whenever the list changes.
SettingSource<MappedAction> bindingOf(ProfileStore& store, ControllerInput input) {
    // The editing kind is looked up at each read and write, not captured, so the source follows a
    // change of the edited profile. The store is held by reference and must outlive the picker
    // bound to it.
    return {[&store, input] { return store.profileRef(store.editingKind.get()).action(input); },
            [&store, input](const MappedAction& action) { store.setAction(action, input); },
            [&store](std::function<void()> refresh) {
                return store.profiles.observe([refresh = std::move(refresh)](const auto&) { refresh(); });
            }};
}

// Returns the raw text kept for the input, or an empty string when there is no entry. Reading the
// action instead would hide the difference between "none" and an unknown name, since both are
// shown as no action.
std::string storedBinding(ProfileStore& store, ControllerInput input) {
    const auto& bindings = store.profileRef(store.editingKind.get()).bindings;
    const auto found = bindings.find(std::string(caseName(input)));
    return found == bindings.end() ? std::string() : found->second;
}

// The picker clears all flags of its header rows, so a row that is not enabled is a header.
bool isHeader(const QComboBox& box, int row) {
    return !(box.model()->flags(box.model()->index(row, 0)) & Qt::ItemIsEnabled);
}

// What one section should show; rows counts its actions and leaves out the header.
struct Section {
    const char* header;
    int rows;
    MappedAction first;
};

TEST(ActionPicker, ListsFifteenSectionsInDeclaredOrderWithTheirActions) {
    // The row counts add up to 122 actions, which with the 15 headers makes 137 rows in the box. A
    // new action or category has to be entered here as well.
    const Section expected[] = {
        {"Codex", 19, MappedAction::codexSend},
        {"Claude", 4, MappedAction::claudeNewChat},
        {"Meetings", 7, MappedAction::meetingMute},
        {"Presentations", 8, MappedAction::presentationStart},
        {"Communication", 9, MappedAction::slackJumpConversation},
        {"Files & photos", 4, MappedAction::photosFavorite},
        {"Creative tools", 15, MappedAction::timelinePlayPause},
        {"Terminal", 9, MappedAction::terminalNewTab},
        {"Mouse", 3, MappedAction::mouseLeftClick},
        {"Navigation", 5, MappedAction::back},
        {"Keyboard", 16, MappedAction::returnKey},
        {"Browser", 8, MappedAction::browserAddress},
        {"Media", 6, MappedAction::mediaPlayPause},
        {"Apps", 4, MappedAction::openCodex},
        {"Other", 5, MappedAction::none},
    };
    Coordinator c;
    c.build();
    ActionPicker picker(bindingOf(c.m().profiles, ControllerInput::cross));

    struct Shown {
        std::string header;
        int rows = 0;
        MappedAction first = MappedAction::none;
    };
    // Rebuilds the sections from what the box shows: a header row opens a new entry, and the
    // action rows after it are counted into that entry.
    std::vector<Shown> shown;
    std::vector<MappedAction> order;  // every action row, top to bottom
    for (int row = 0; row < picker.count(); ++row) {
        if (isHeader(picker, row)) {
            shown.push_back({picker.itemText(row).toStdString()});
            continue;
        }
        // Checked before shown.back() is used, which would be undefined on an empty vector.
        ASSERT_FALSE(shown.empty()) << "an action above the first header";
        const auto action = ActionPicker::rows()[static_cast<std::size_t>(row)].action;
        ASSERT_TRUE(action.has_value());
        EXPECT_EQ(picker.itemText(row).toStdString(), label(*action));
        // The count is still 0 at the first action under a header, so only that action is kept as
        // the section's first.
        if (shown.back().rows++ == 0) shown.back().first = *action;
        order.push_back(*action);
    }
    ASSERT_EQ(shown.size(), std::size(expected));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].header, expected[i].header);
        EXPECT_EQ(shown[i].rows, expected[i].rows) << expected[i].header;
        EXPECT_EQ(shown[i].first, expected[i].first) << expected[i].header;
    }
    // Within each section the rows keep the declared order of the actions.
    ASSERT_EQ(order.size(), caseCount<MappedAction>());
    for (std::size_t i = 1; i < order.size(); ++i) {
        // Two neighbours from different categories meet at a section border, where the declared
        // order may jump back, so they are not compared.
        if (category(order[i]) != category(order[i - 1])) continue;
        EXPECT_LT(order[i - 1], order[i]) << label(order[i]);
    }
}

TEST(ActionPicker, ShowsNoneAndUnknownBindingsAsNoActionInOtherAndWritesOnlyWhenChosen) {
    for (const char* stored : {"none", "notAnAction"}) {
        SCOPED_TRACE(stored);
        Coordinator c;
        c.build();
        ProfileStore& store = c.m().profiles;
        auto list = store.profiles.get();
        // Relies on the first profile in the list being the edited one, because storedBinding()
        // reads the edited profile further down.
        list.front().bindings["cross"] = stored;
        store.profiles = list;
        // Taken after the list was replaced, so the counts below cover only the change to circle
        // and the user's choice.
        const int writes = c.settings.writeCount();

        ActionPicker picker(bindingOf(store, ControllerInput::cross));
        EXPECT_EQ(picker.currentText().toStdString(), "No action");
        // Walks up from the current row to the nearest header to learn which section the row
        // belongs to.
        int header = picker.currentIndex();
        while (header >= 0 && !isHeader(picker, header)) --header;
        ASSERT_GE(header, 0);
        EXPECT_EQ(picker.itemText(header).toStdString(), "Other");

        // Refreshes (a change elsewhere in the list) write nothing and keep the text stored.
        store.setAction(MappedAction::copy, ControllerInput::circle);
        // The one extra write is the change to circle. The picker refreshed without storing its
        // own "none" over the unknown name.
        EXPECT_EQ(c.settings.writeCount(), writes + 1);
        EXPECT_EQ(storedBinding(store, ControllerInput::cross), stored);
        EXPECT_EQ(picker.currentText().toStdString(), "No action");

        // The user's choice is written once and shown; a header cannot be chosen.
        Q_EMIT picker.activated(ActionPicker::rowOf(MappedAction::codexSend));
        EXPECT_EQ(c.settings.writeCount(), writes + 2);
        EXPECT_EQ(storedBinding(store, ControllerInput::cross), "codexSend");
        EXPECT_EQ(picker.currentText().toStdString(), "Codex · Send");
        // Row 0 is the first category's header. A user cannot pick it, but the signal can still
        // carry its index, and the picker's write must ignore it.
        Q_EMIT picker.activated(0);
        EXPECT_EQ(c.settings.writeCount(), writes + 2);
        EXPECT_EQ(picker.currentText().toStdString(), "Codex · Send");
    }
}

TEST(LabeledSlider, ReachesEachRangeEndOfEveryNumberFieldExactly) {
    // Counts the fields tried, so that the loop cannot pass by skipping them.
    int numbers = 0;
    forEachProfileSection([&](const auto& section) {
        using Settings = typename std::remove_cvref_t<decltype(section)>::Settings;
        for (const auto& field : section.fields) {
            // The member pointer's type tells which fields hold a double; the others have no
            // slider to try.
            if (!std::holds_alternative<double Settings::*>(field.member)) continue;
            ++numbers;
            SCOPED_TRACE(std::string(field.key));
            MemorySettingsStore settings;
            // Starting at the lowest value makes both moves real changes: up to the highest, then
            // back down, two writes in all.
            StoredSetting<double> value(settings, "test.value", field.range.lowest);
            LabeledSlider row("Speed", sourceOf(value), field.range);
            row.slider()->triggerAction(QAbstractSlider::SliderToMaximum);
            // Compared exactly, not within a tolerance: an end computed with a rounding error
            // would miss the limit.
            EXPECT_EQ(value.get(), field.range.highest);
            row.slider()->triggerAction(QAbstractSlider::SliderToMinimum);
            EXPECT_EQ(value.get(), field.range.lowest);
            EXPECT_EQ(settings.writeCount(), 2);
        }
    });
    // Has to change along with the number of double fields in the profile sections.
    EXPECT_EQ(numbers, 11);

    MemorySettingsStore settings;
    StoredSetting<double> value(settings, "test.value", 1.4);
    LabeledSlider row("Shake force", sourceOf(value), {1.4, 3.6});
    EXPECT_EQ(row.label()->width(), 140);
    EXPECT_EQ(row.valueLabel()->width(), 72);
    // An interior step (as a drag moves it) lands on lo + (hi − lo) × i / N and shows it.
    row.slider()->setSliderPosition(250);
    // A quarter of the way: 2.2 × 250 / 1000 is 0.55, and 1.4 + 0.55 gives 1.95.
    EXPECT_DOUBLE_EQ(value.get(), 1.4 + 2.2 * 250 / 1000);
    EXPECT_EQ(row.valueLabel()->text().toStdString(), "1.95×");
    EXPECT_EQ(settings.writeCount(), 1);
}

// A hand-edited number beyond the range shows as the nearer end in the slider and
// its text alike, and stays stored as it is until the user moves the slider.
TEST(LabeledSlider, AStoredValueBeyondTheRangeShowsClampedAndIsKeptUntilMoved) {
    const struct {
        double stored;
        const char* text;
        bool atMinimum;
    } rows[] = {
        {-1e308, "1.00×", true}, {0.7, "1.00×", true}, {2.61, "2.60×", false}, {1e308, "2.60×", false},
        {std::numeric_limits<double>::lowest(), "1.00×", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        MemorySettingsStore settings;
        StoredSetting<double> value(settings, "test.value", row.stored);
        LabeledSlider slider("Acceleration", sourceOf(value), profileFieldRange(&StickPointerSettings::acceleration));
        EXPECT_EQ(slider.valueLabel()->text().toStdString(), row.text);
        EXPECT_EQ(slider.slider()->value(), row.atMinimum ? slider.slider()->minimum() : slider.slider()->maximum());
        EXPECT_EQ(value.get(), row.stored);
        EXPECT_EQ(settings.writeCount(), 0);
        // Counts as the user's action even where the slider already stands at its maximum and
        // cannot go further, so the stored number is replaced by one inside the range in these
        // rows too.
        slider.slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(settings.writeCount(), 1);
        EXPECT_TRUE(profileFieldRange(&StickPointerSettings::acceleration).contains(value.get()));
    }
    // A caller's text gets the clamped value too.
    MemorySettingsStore settings;
    StoredSetting<double> value(settings, "test.value", -1e308);
    LabeledSlider shake("Shake force", sourceOf(value), profileFieldRange(&GyroSettings::shakeThreshold),
                        [](double v) { return QString::number(v, 'f', 2) + " g"; });
    EXPECT_EQ(shake.valueLabel()->text().toStdString(), "1.40 g");
}

TEST(LabeledSlider, FormatsTheDefaultTextWithAPointWhateverTheLocaleAndTakesTheCallersText) {
    // A default-constructed QLocale copies the current default, which is kept here to be put back
    // later.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    MemorySettingsStore settings;
    StoredSetting<double> value(settings, "test.value", 1.65);
    // Both sliders are built while the German locale is the default, so a text that followed the
    // locale would come out as "1,65×".
    LabeledSlider plain("Speed", sourceOf(value), {0.35, 2.2});
    LabeledSlider whole("Speed", sourceOf(value), {0.35, 2.2},
                        [](double v) { return QString::number(static_cast<int>(v * 100)) + " %"; });
    // Put back before the checks, so the German default does not leak into later tests.
    QLocale::setDefault(before);
    EXPECT_EQ(plain.valueLabel()->text().toStdString(), "1.65×");
    EXPECT_EQ(whole.valueLabel()->text().toStdString(), "165 %");
    EXPECT_EQ(LabeledSlider::defaultValueText(1350).toStdString(), "1350.00×");
    // Rounding to two decimals leaves zero, but the minus sign stays.
    EXPECT_EQ(LabeledSlider::defaultValueText(-0.004).toStdString(), "-0.00×");
    // 1e300 has 301 digits before the point; ".00" adds 3 characters and the "×" one more.
    EXPECT_EQ(LabeledSlider::defaultValueText(1e300).size(), 301 + 3 + 1);
}

// ----- The editing-profile strip --------------------------------------------------

int rowOfKind(const QComboBox& box, ProfileKind kind) { return box.findData(static_cast<int>(kind)); }

// How often the profile was chosen by hand (the strip's one operation).
long manualChoices(const Coordinator& c) {
    // The log keeps growing while a coordinator lives, so compare the result with an earlier
    // count.
    return std::count_if(c.log->entries.begin(), c.log->entries.end(),
                         [](const auto& e) { return e.message.starts_with("Manual profile selected"); });
}

TEST(ProfileStrip, ChoosingAProfileMakesItActiveAndEditedSoTheControllerUsesIt) {
    Coordinator c;
    c.build();
    // The controller has to be connected for the tap at the end to run an action.
    c.connect();
    ProfileStore& store = c.m().profiles;
    ProfileStrip strip(store);
    QComboBox& picker = *strip.picker();
    EXPECT_EQ(picker.width(), 240);
    ASSERT_EQ(picker.count(), static_cast<int>(store.profiles.get().size()));
    for (int row = 0; row < picker.count(); ++row)
        EXPECT_EQ(picker.itemText(row).toStdString(), store.profiles.get()[static_cast<std::size_t>(row)].name);
    EXPECT_EQ(picker.currentText().toStdString(), store.profile(store.editingKind.get()).name);

    // Stands for the user picking the row. The row is found by kind, so the test does not depend
    // on the list's order.
    Q_EMIT picker.activated(rowOfKind(picker, ProfileKind::chrome));
    EXPECT_EQ(store.activeKind.get(), ProfileKind::chrome);
    EXPECT_EQ(store.editingKind.get(), ProfileKind::chrome);
    EXPECT_EQ(picker.currentText().toStdString(), "Web browsers");
    // Shows that the choice reaches the controller and not just the picker: square now runs the
    // action bound to it in the chosen profile.
    c.tap(ControllerInput::square);
    EXPECT_EQ(c.m().lastAction.get(), label(MappedAction::browserNewTab));
}

TEST(ProfileStrip, FollowsTheStoreWithoutWriting) {
    Coordinator c;
    c.build();
    ProfileStore& store = c.m().profiles;
    ProfileStrip strip(store);
    QComboBox& picker = *strip.picker();
    const int writes = c.settings.writeCount();

    // A wheel selection changes the edited profile behind the strip (choosing it
    // by hand once, itself).
    const long choices = manualChoices(c);
    // The wheel call logs one manual choice itself. A second entry would mean that the strip had
    // answered the change by choosing the profile again.
    store.setActiveProfileFromWheel(ProfileKind::slack);
    EXPECT_EQ(picker.currentIndex(), rowOfKind(picker, ProfileKind::slack));
    EXPECT_EQ(manualChoices(c), choices + 1);
    // A replaced list (a rename, one profile fewer) shows as it is; the edited kind
    // missing from it leaves no row current.
    auto list = store.profiles.get();
    // Removes the very profile being edited, so the picker finds no row for the edited kind and
    // goes to -1.
    std::erase_if(list, [](const ControllerProfile& p) { return p.kind == ProfileKind::slack; });
    list.front().name = "Codex at work";
    store.profiles = list;
    EXPECT_EQ(picker.count(), static_cast<int>(list.size()));
    EXPECT_EQ(picker.itemText(0).toStdString(), "Codex at work");
    EXPECT_EQ(picker.currentIndex(), -1);
    EXPECT_EQ(c.settings.writeCount(), writes);
    EXPECT_EQ(manualChoices(c), choices + 1);
    // The strip does not fall back to another profile when the active one is missing from its
    // list.
    EXPECT_EQ(store.activeKind.get(), ProfileKind::slack);
}

TEST(ProfileStrip, ResetRestoresOnlyTheEditedProfile) {
    Coordinator c;
    c.build();
    ProfileStore& store = c.m().profiles;
    // Making a profile active also makes it the edited one, so copy goes into the chrome profile
    // and, after the second switch, paste and the speed go into the codex profile.
    store.setActiveProfile(ProfileKind::chrome);
    store.setAction(MappedAction::copy, ControllerInput::cross);
    store.setActiveProfile(ProfileKind::codex);
    store.setAction(MappedAction::paste, ControllerInput::cross);
    store.update(&StickPointerSettings::speed, 1234);
    // Fills a wheel slot as well, which is kept apart from the profiles and must survive the
    // reset.
    c.m().shiftLayer.setProfile(ProfileKind::xcode, 0);
    // Copied after the changes, so the later comparison shows that this profile kept its edited
    // binding instead of going back to its built-in state.
    const auto chrome = store.profile(ProfileKind::chrome);
    const auto slots = c.m().shiftLayer.profileSlots.get();
    const int slotWrites = c.settings.writes("profileWheelSettings.v1");

    ProfileStrip strip(store);
    strip.resetButton()->click();
    EXPECT_EQ(store.profile(ProfileKind::codex), ControllerProfile::codex());
    EXPECT_EQ(store.profile(ProfileKind::chrome), chrome);
    EXPECT_EQ(c.m().shiftLayer.profileSlots.get(), slots);
    // Equal slots alone would not reveal a rewrite with the same content, so the writes under this
    // key are compared too.
    EXPECT_EQ(c.settings.writes("profileWheelSettings.v1"), slotWrites);
    EXPECT_EQ(strip.picker()->currentText().toStdString(), "Codex");
}

}  // namespace
}  // namespace jh::ui
