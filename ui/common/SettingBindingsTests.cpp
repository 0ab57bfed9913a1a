/*
 * Runs one parameterised test over a table of controls, whose rows say how to bind a control,
 * change its value from behind, act as the user and read both sides as text. The source each row
 * binds to counts the writes asked for and can drop them, which tells a refresh from a write and a
 * refused write from an accepted one. A page widget behind the control counts the wheel events
 * handed on to it. Two more tests cover a control that dies before its setting and a slider whose
 * value lies outside its range.
 */
#include "ui/common/SettingBindings.h"

#include "platform/sim/MemorySettingsStore.h"
#include "profiles/InputMappingModels.h"
#include "ui/common/QtApplicationTestFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace jh::ui {
namespace {

// Counts the wheel events that reach the page behind a control.
class Page : public QWidget {
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* event) override {
        ++wheels;
        // Accepted as by a page that scrolled, which ends the filter's walk up the ancestors.
        event->accept();
    }
};

void sendWheel(QWidget* control) {
    const QPointF at(control->width() / 2.0, control->height() / 2.0);
    // An angle of -120 is one notch of a common wheel. The event goes straight to the control, so
    // its event filter sees it first.
    QWheelEvent wheel(at, control->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(control, &wheel);
}

// The stored settings behind the rows. `refuse` makes the next writes fail as a
// refused operation would. (A settings page's profile fields are bound through its
// own source, tested with the page base.)
struct Backing {
    // Declared first because the settings below are built on it; it is also destroyed after them.
    MemorySettingsStore settings;
    StoredSetting<bool> flag{settings, "test.flag", false};
    StoredSetting<double> number{settings, "test.number", 900};
    StoredSetting<ControllerStick> stick{settings, "test.stick", ControllerStick::left};
    bool refuse = false;
    int writes = 0;  // operations called by the control
};

template <typename T>
SettingSource<T> counted(Backing& b, StoredSetting<T>& setting) {
    auto source = sourceOf(setting);
    return {source.read,
            [&b, write = source.write](const T& v) {
                // Counted before the refusal is looked at, so a refused attempt counts as well.
                ++b.writes;
                if (!b.refuse) write(v);
            },
            source.watch};
}

// One row per control: how to bind it, change the value behind its back, act
// as the user, and read what it shows.
struct ControlCase {
    const char* name;
    std::function<QWidget*(QWidget* page, Backing&)> make;
    std::function<void(Backing&, int step)> changeBehind;  // a distinct value per step
    std::function<void(QWidget*)> userChange;              // empty for a label
    // Both texts are compared as strings, so a row has to format the shown and the stored value
    // alike.
    std::function<std::string(QWidget*)> shown;
    std::function<std::string(Backing&)> stored;
};

std::string stickName(ControllerStick s) { return std::string(caseName(s)); }

const ControlCase controlCases[] = {
    {"label",
     [](QWidget* page, Backing& b) {
         auto* label = new QLabel(page);
         bindLabel<double>(label, counted(b, b.number), [](const double& v) { return QString::number(v); });
         return static_cast<QWidget*>(label);
     },
     [](Backing& b, int step) { b.number = 100.0 * step; }, nullptr,
     [](QWidget* w) { return static_cast<QLabel*>(w)->text().toStdString(); },
     [](Backing& b) { return QString::number(b.number.get()).toStdString(); }},
    {"check box",
     [](QWidget* page, Backing& b) {
         // The flag starts false, and steps 1 and 2 make it true and then false, so each step is a
         // real change.
         auto* box = new QCheckBox(page);
         bindCheckBox(box, counted(b, b.flag));
         return static_cast<QWidget*>(box);
     },
     [](Backing& b, int step) { b.flag = step % 2 == 1; },
     [](QWidget* w) { static_cast<QCheckBox*>(w)->click(); },
     [](QWidget* w) { return std::string(static_cast<QCheckBox*>(w)->isChecked() ? "on" : "off"); },
     [](Backing& b) { return std::string(b.flag.get() ? "on" : "off"); }},
    {"slider",
     [](QWidget* page, Backing& b) {
         auto* slider = new QSlider(Qt::Horizontal, page);
         // With 2000 positions on 0 to 2000 one position is one unit, so the slider's value reads
         // like the stored number. The page step is 200: after step 2 the user action goes from
         // 200 to 400, and the refused one asks for 600 and falls back to 400.
         bindSlider(slider, counted(b, b.number), 0, 2000, 2000);
         return static_cast<QWidget*>(slider);
     },
     [](Backing& b, int step) { b.number = 100.0 * step; },
     [](QWidget* w) { static_cast<QSlider*>(w)->triggerAction(QAbstractSlider::SliderPageStepAdd); },
     [](QWidget* w) { return std::to_string(static_cast<QSlider*>(w)->value()); },
     [](Backing& b) { return std::to_string(std::lround(b.number.get())); }},
    {"combo box",
     [](QWidget* page, Backing& b) {
         auto* box = new QComboBox(page);
         bindComboBox(box, counted(b, b.stick), [](ControllerStick s) { return QString::fromStdString(stickName(s)); });
         return static_cast<QWidget*>(box);
     },
     [](Backing& b, int step) { b.stick = allCases<ControllerStick>()[static_cast<std::size_t>(step) % 3]; },
     [](QWidget* w) {
         auto* box = static_cast<QComboBox*>(w);
         // Sent by hand, since setting the index from code does not emit activated. The box's own
         // index stays put, so a new item appears only through the binding's refresh. The modulo
         // wraps from the last item to the first.
         Q_EMIT box->activated((box->currentIndex() + 1) % box->count());
     },
     [](QWidget* w) { return static_cast<QComboBox*>(w)->currentText().toStdString(); },
     [](Backing& b) { return stickName(b.stick.get()); }},
};

// The parameter is an index into controlCases.
class SettingBindingsTest : public ::testing::TestWithParam<int> {};

TEST_P(SettingBindingsTest, ShowsTheStoreWritesOncePerUserChangeAndSnapsBack) {
    const ControlCase& row = controlCases[GetParam()];
    // Declared before the page, so the control and its binding are gone before the settings they
    // refer to.
    Backing b;
    Page page;
    QWidget* control = row.make(&page, b);
    page.show();

    // A change behind the control's back shows, and showing it writes nothing.
    for (int step = 1; step <= 2; ++step) {
        // This goes to the setting directly, past the counting source: b.writes would move only if
        // the control wrote back what it was shown.
        row.changeBehind(b, step);
        EXPECT_EQ(row.shown(control), row.stored(b)) << "step " << step;
    }
    EXPECT_EQ(b.writes, 0);
    // The label has no user action, so the rest does not apply to it.
    if (!row.userChange) return;

    const std::string before = row.stored(b);
    row.userChange(control);
    EXPECT_EQ(b.writes, 1);
    // Without this check an action that changed nothing would pass the comparison below.
    EXPECT_NE(row.stored(b), before);
    EXPECT_EQ(row.shown(control), row.stored(b));

    // A refused write leaves the control showing what is stored.
    b.refuse = true;
    const std::string kept = row.stored(b);
    row.userChange(control);
    // The count rises from 1 to 2 although the store keeps its value: the write was tried once and
    // not repeated.
    EXPECT_EQ(b.writes, 2);
    EXPECT_EQ(row.stored(b), kept);
    EXPECT_EQ(row.shown(control), kept);
    b.refuse = false;

    // The wheel over the unfocused control scrolls the page and writes nothing.
    if (dynamic_cast<QCheckBox*>(control)) return;
    // With focus the filter leaves the wheel to the control, and the checks below would not fit.
    ASSERT_FALSE(control->hasFocus());
    sendWheel(control);
    EXPECT_EQ(b.writes, 2);
    EXPECT_EQ(row.shown(control), kept);
    EXPECT_EQ(page.wheels, 1);
}

INSTANTIATE_TEST_SUITE_P(Controls, SettingBindingsTest,
                         ::testing::Range(0, static_cast<int>(std::size(controlCases))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = controlCases[info.param].name;
                             // Test names may not contain spaces: "check box" becomes
                             // "checkboxOnAStoredSetting".
                             std::erase(name, ' ');
                             return name + "OnAStoredSetting";
                         });

TEST(SettingBindings, AControlDyingBeforeItsSettingLeavesNothingSubscribed) {
    MemorySettingsStore settings;
    StoredSetting<bool> flag(settings, "test.flag", false);
    {
        // The inner scope ends the box while the flag and its store live on.
        QCheckBox box;
        bindCheckBox(&box, sourceOf(flag));
        flag = true;
        // Shows that the subscription worked, without which the silence after the box's end would
        // prove nothing.
        EXPECT_TRUE(box.isChecked());
    }
    flag = false;  // would reach a dead box if the binding outlived it
    EXPECT_EQ(settings.getBool("test.flag"), false);
}

TEST(SettingBindings, ASliderShowsAStoredValueOutsideItsRangeAtTheNearerEndAndKeepsIt) {
    MemorySettingsStore settings;
    StoredSetting<double> number(settings, "test.number", 5000);
    QSlider slider(Qt::Horizontal);
    bindSlider(&slider, sourceOf(number), 0, 2000, 200);
    // 5000 is 2.5 times the range, is clamped to its end and lands on the last of the 200
    // positions.
    EXPECT_EQ(slider.value(), 200);
    EXPECT_EQ(number.get(), 5000);
    // Zero covers the set-up of the binding as well as its first refresh.
    EXPECT_EQ(settings.writeCount(), 0);
}

}  // namespace
}  // namespace jh::ui
