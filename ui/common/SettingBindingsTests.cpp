#include "ui/common/SettingBindings.h"

#include "platform/sim/ManualClock.h"
#include "platform/sim/MemoryLogSink.h"
#include "platform/sim/MemorySettingsStore.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimWorkspace.h"
#include "profiles/ProfileStore.h"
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
#include <memory>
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
        event->accept();
    }
};

void sendWheel(QWidget* control) {
    const QPointF at(control->width() / 2.0, control->height() / 2.0);
    QWheelEvent wheel(at, control->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(control, &wheel);
}

// Where a row's value lives: a stored setting, or a field of the editing
// profile written through its store operation. `refuse` makes the next writes
// fail as a refused operation would.
struct Backing {
    ManualClock clock;
    SimMainQueue queue{clock};
    SimWorkspace workspace;
    MemorySettingsStore settings;
    std::unique_ptr<ProfileStore> profiles;
    std::unique_ptr<StoredSetting<bool>> flag;
    std::unique_ptr<StoredSetting<double>> number;
    std::unique_ptr<StoredSetting<ControllerStick>> stick;
    bool refuse = false;
    int writes = 0;  // operations called by the control

    Backing() {
        profiles = std::make_unique<ProfileStore>(settings, workspace, queue, std::make_shared<MemoryLogSink>());
        flag = std::make_unique<StoredSetting<bool>>(settings, "test.flag", false);
        number = std::make_unique<StoredSetting<double>>(settings, "test.number", 900);
        stick = std::make_unique<StoredSetting<ControllerStick>>(settings, "test.stick", ControllerStick::left);
    }
    const ControllerProfile& editing() const { return profiles->profileRef(profiles->editingKind.get()); }
};

enum class Kind { storedSetting, profileField };

SettingSource<bool> flagSource(Backing& b, Kind kind) {
    if (kind == Kind::storedSetting) {
        auto source = sourceOf(*b.flag);
        return {source.read,
                [&b, write = source.write](const bool& v) {
                    ++b.writes;
                    if (!b.refuse) write(v);
                },
                source.watch};
    }
    return sourceOf<bool>([&b] { return b.editing().gyro.enabled; },
                          [&b](bool v) {
                              ++b.writes;
                              if (!b.refuse) b.profiles->update(&GyroSettings::enabled, v);
                          },
                          b.profiles->profiles);
}

SettingSource<double> numberSource(Backing& b, Kind kind) {
    if (kind == Kind::storedSetting) {
        auto source = sourceOf(*b.number);
        return {source.read,
                [&b, write = source.write](const double& v) {
                    ++b.writes;
                    if (!b.refuse) write(v);
                },
                source.watch};
    }
    return sourceOf<double>([&b] { return b.editing().pointer.speed; },
                            [&b](double v) {
                                ++b.writes;
                                // The store refuses a number it cannot keep.
                                return b.profiles->update(&StickPointerSettings::speed, b.refuse ? std::nan("") : v);
                            },
                            b.profiles->profiles);
}

SettingSource<ControllerStick> stickSource(Backing& b, Kind kind) {
    if (kind == Kind::storedSetting) {
        auto source = sourceOf(*b.stick);
        return {source.read,
                [&b, write = source.write](const ControllerStick& v) {
                    ++b.writes;
                    if (!b.refuse) write(v);
                },
                source.watch};
    }
    return sourceOf<ControllerStick>([&b] { return b.editing().pointer.source; },
                                     [&b](ControllerStick v) {
                                         ++b.writes;
                                         if (!b.refuse) b.profiles->update(&StickPointerSettings::source, v);
                                     },
                                     b.profiles->profiles);
}

// One row per control: how to bind it, change the value behind its back, act
// as the user, and read what it shows.
struct ControlCase {
    const char* name;
    std::function<QWidget*(QWidget* page, Backing&, Kind)> make;
    std::function<void(Backing&, Kind, int step)> changeBehind;  // a distinct value per step
    std::function<void(QWidget*)> userChange;                      // empty for a label
    std::function<std::string(QWidget*)> shown;
    std::function<std::string(Backing&, Kind)> stored;
};

std::string stickName(ControllerStick s) { return std::string(caseName(s)); }

const ControlCase controlCases[] = {
    {"label",
     [](QWidget* page, Backing& b, Kind kind) {
         auto* label = new QLabel(page);
         bindLabel<double>(label, numberSource(b, kind), [](const double& v) { return QString::number(v); });
         return static_cast<QWidget*>(label);
     },
     [](Backing& b, Kind kind, int step) {
         if (kind == Kind::storedSetting) *b.number = 100.0 * step;
         else b.profiles->update(&StickPointerSettings::speed, 100.0 * step);
     },
     nullptr, [](QWidget* w) { return static_cast<QLabel*>(w)->text().toStdString(); },
     [](Backing& b, Kind kind) { return QString::number(numberSource(b, kind).read()).toStdString(); }},
    {"check box",
     [](QWidget* page, Backing& b, Kind kind) {
         auto* box = new QCheckBox(page);
         bindCheckBox(box, flagSource(b, kind));
         return static_cast<QWidget*>(box);
     },
     [](Backing& b, Kind kind, int step) {
         if (kind == Kind::storedSetting) *b.flag = step % 2 == 1;
         else b.profiles->update(&GyroSettings::enabled, step % 2 == 1);
     },
     [](QWidget* w) { static_cast<QCheckBox*>(w)->click(); },
     [](QWidget* w) { return std::string(static_cast<QCheckBox*>(w)->isChecked() ? "on" : "off"); },
     [](Backing& b, Kind kind) { return std::string(flagSource(b, kind).read() ? "on" : "off"); }},
    {"slider",
     [](QWidget* page, Backing& b, Kind kind) {
         auto* slider = new QSlider(Qt::Horizontal, page);
         bindSlider(slider, numberSource(b, kind), 0, 2000, 2000);
         return static_cast<QWidget*>(slider);
     },
     [](Backing& b, Kind kind, int step) {
         if (kind == Kind::storedSetting) *b.number = 100.0 * step;
         else b.profiles->update(&StickPointerSettings::speed, 100.0 * step);
     },
     [](QWidget* w) { static_cast<QSlider*>(w)->triggerAction(QAbstractSlider::SliderPageStepAdd); },
     [](QWidget* w) { return std::to_string(static_cast<QSlider*>(w)->value()); },
     [](Backing& b, Kind kind) { return std::to_string(std::lround(numberSource(b, kind).read())); }},
    {"combo box",
     [](QWidget* page, Backing& b, Kind kind) {
         auto* box = new QComboBox(page);
         bindComboBox(box, stickSource(b, kind),
                      [](ControllerStick s) { return QString::fromStdString(stickName(s)); });
         return static_cast<QWidget*>(box);
     },
     [](Backing& b, Kind kind, int step) {
         const auto s = allCases<ControllerStick>()[static_cast<std::size_t>(step) % 3];
         if (kind == Kind::storedSetting) *b.stick = s;
         else b.profiles->update(&StickPointerSettings::source, s);
     },
     [](QWidget* w) {
         auto* box = static_cast<QComboBox*>(w);
         Q_EMIT box->activated((box->currentIndex() + 1) % box->count());
     },
     [](QWidget* w) { return static_cast<QComboBox*>(w)->currentText().toStdString(); },
     [](Backing& b, Kind kind) { return stickName(stickSource(b, kind).read()); }},
};

class SettingBindingsTest : public ::testing::TestWithParam<std::tuple<int, Kind>> {};

TEST_P(SettingBindingsTest, ShowsTheStoreWritesOncePerUserChangeAndSnapsBack) {
    const ControlCase& row = controlCases[std::get<0>(GetParam())];
    const Kind kind = std::get<1>(GetParam());
    Backing b;
    Page page;
    QWidget* control = row.make(&page, b, kind);
    page.show();

    // A change behind the control's back shows, and showing it writes nothing.
    for (int step = 1; step <= 2; ++step) {
        row.changeBehind(b, kind, step);
        EXPECT_EQ(row.shown(control), row.stored(b, kind)) << "step " << step;
    }
    EXPECT_EQ(b.writes, 0);
    if (!row.userChange) return;

    const std::string before = row.stored(b, kind);
    row.userChange(control);
    EXPECT_EQ(b.writes, 1);
    EXPECT_NE(row.stored(b, kind), before);
    EXPECT_EQ(row.shown(control), row.stored(b, kind));

    // A refused write leaves the control showing what is stored.
    b.refuse = true;
    const std::string kept = row.stored(b, kind);
    row.userChange(control);
    EXPECT_EQ(b.writes, 2);
    EXPECT_EQ(row.stored(b, kind), kept);
    EXPECT_EQ(row.shown(control), kept);
    b.refuse = false;

    // The wheel over the unfocused control scrolls the page and writes nothing.
    if (dynamic_cast<QCheckBox*>(control)) return;
    ASSERT_FALSE(control->hasFocus());
    sendWheel(control);
    EXPECT_EQ(b.writes, 2);
    EXPECT_EQ(row.shown(control), kept);
    EXPECT_EQ(page.wheels, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, SettingBindingsTest,
    ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(controlCases))),
                       ::testing::Values(Kind::storedSetting, Kind::profileField)),
    [](const ::testing::TestParamInfo<std::tuple<int, Kind>>& info) {
        std::string name = controlCases[std::get<0>(info.param)].name;
        std::erase(name, ' ');
        return name + (std::get<1>(info.param) == Kind::storedSetting ? "OnAStoredSetting" : "OnAProfileField");
    });

TEST(SettingBindings, AControlDyingBeforeItsSettingLeavesNothingSubscribed) {
    MemorySettingsStore settings;
    StoredSetting<bool> flag(settings, "test.flag", false);
    {
        QCheckBox box;
        bindCheckBox(&box, sourceOf(flag));
        flag = true;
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
    EXPECT_EQ(slider.value(), 200);
    EXPECT_EQ(number.get(), 5000);
    EXPECT_EQ(settings.writeCount(), 0);
}

}  // namespace
}  // namespace jh::ui
