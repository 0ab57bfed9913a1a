#pragma once
// Shared by the settings pages' tests: a profile store over the store fixture's
// ports, with a crafted stored list, and the few looks at a page a test needs.

#include "profiles/ProfileStoreTestFixture.h"
#include "ui/common/NamedChildTestFixture.h"
#include "ui/common/QtApplicationTestFixture.h"
#include "ui/common/QtText.h"
#include "ui/dashboard/SettingControls.h"
#include "ui/dashboard/SettingsPageSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <variant>

namespace jh::ui::pagetest {

class SettingsPageTest : public jh::testing::ProfileStoreFixture {
protected:
    using Edit = std::function<void(ControllerProfile&)>;

    // Stores the built-in list with `edit` applied to the profile of `kind`, opens
    // the store on it with `kind` being edited, and forgets the writes so far.
    ProfileStore& openWith(ProfileKind kind, const Edit& edit = {}) {
        auto list = ControllerProfile::defaults();
        if (edit) edit(*jh::testing::find(list, kind));
        markMigrated();
        storeList(list);
        ProfileStore& opened = makeStore();
        opened.setActiveProfile(kind);
        settings.resetCounters();
        return opened;
    }

    // What is stored for `kind` now.
    ControllerProfile stored(ProfileKind kind) const {
        auto list = storedList();
        return *jh::testing::find(list, kind);
    }

    // Another process writes the list with `edit` applied to `kind`; the store is
    // told to look (as the application's activation does).
    void editElsewhere(ProfileKind kind, const Edit& edit) {
        auto list = storedList();
        edit(*jh::testing::find(list, kind));
        settings.externalSet(ProfileStore::storageKey, SettingValue(SettingData{jh::testing::encodeList(list)}));
        store->reloadExternalChanges();
    }

    int listWrites() const { return settings.writes(ProfileStore::storageKey); }
};

// Shows a page as the shell does, in a scroll area (a page as a window of its own
// would have the offscreen platform warn about its size hints); gives it back
// before the area goes.
struct ScrollHost {
    QScrollArea area;
    explicit ScrollHost(QWidget& page, QSize size = QSize(900, 800)) {
        area.setWidgetResizable(true);
        area.setWidget(&page);
        area.resize(size);
        area.show();
    }
    ~ScrollHost() { area.takeWidget(); }
};

inline std::string textOf(const QLabel* label) { return label->text().toStdString(); }
inline std::string valueText(const LabeledSlider* slider) { return textOf(slider->valueLabel()); }
inline std::string shownAction(const QComboBox* picker) { return picker->currentText().toStdString(); }
// The title a picker shows for `action`.
inline std::string labelOf(MappedAction action) { return std::string(label(action)); }

// What a page names after `gesture`: its "Label", "Picker" or "Suggestion".
template <class T, class Gesture>
T* gesturePart(const QWidget& page, Gesture gesture, const char* part,
               std::source_location where = std::source_location::current()) {
    return test::child<T>(page, qtext(caseName(gesture)) + QLatin1String(part), where);
}

// Every control under `root` that a user could act on is enabled.
inline bool everyControlEnabled(const QWidget* root) {
    for (const auto* control : root->findChildren<QWidget*>())
        if ((qobject_cast<const QAbstractButton*>(control) || qobject_cast<const QComboBox*>(control) ||
             qobject_cast<const QSlider*>(control)) &&
            !control->isEnabled())
            return false;
    return true;
}

// The widgets under `root` that are a `T`, by C++ type (the controls are no Q_OBJECTs).
template <class T>
std::size_t countOf(const QWidget& root) {
    std::size_t count = 0;
    for (QWidget* widget : root.findChildren<QWidget*>())
        if (dynamic_cast<T*>(widget)) ++count;
    return count;
}

// Walks the field table's rows of `Settings`: each field has one control on `page`,
// named after its key and of its kind, and acting on it changes that field of the
// profile being edited. A number's slider spans the row's range, a check box flips
// its flag, a picker offers every case and takes each, and a binding map is one
// action picker per `Gesture`. No control of those kinds is left without a field.
template <typename Settings, typename Gesture = void>
void expectAControlForEveryField(const QWidget& page, const ProfileStore& profiles) {
    const ProfileSection<Settings>& section = profileSection<Settings>();
    const auto edited = [&]() -> const Settings& {
        return profiles.profileRef(profiles.editingKind.get()).*section.member;
    };
    std::size_t numbers = 0, flags = 0, choices = 0, gesturePickers = 0;
    for (const ProfileField<Settings>& field : section.fields) {
        SCOPED_TRACE(std::string(field.key));
        const QString name = qtext(field.key);
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(std::declval<Settings&>().*member)>;
                if constexpr (std::is_same_v<T, double>) {
                    ++numbers;
                    QSlider* slider = test::child<LabeledSlider>(page, name)->slider();
                    slider->triggerAction(QAbstractSlider::SliderToMinimum);
                    EXPECT_DOUBLE_EQ(edited().*member, field.range.lowest);
                    slider->triggerAction(QAbstractSlider::SliderToMaximum);
                    EXPECT_DOUBLE_EQ(edited().*member, field.range.highest);
                } else if constexpr (std::is_same_v<T, bool>) {
                    ++flags;
                    QCheckBox* box = test::child<QCheckBox>(page, name);
                    const bool before = edited().*member;
                    box->click();
                    EXPECT_EQ(edited().*member, !before);
                    box->click();
                    EXPECT_EQ(edited().*member, before);
                } else if constexpr (std::is_same_v<T, BindingMap>) {
                    if constexpr (std::is_void_v<Gesture>) {
                        ADD_FAILURE() << "a binding map on a page without gestures";
                    } else {
                        for (Gesture gesture : allCases<Gesture>()) {
                            SCOPED_TRACE(std::string(caseName(gesture)));
                            ++gesturePickers;
                            auto* picker = test::child<ActionPicker>(page, qtext(caseName(gesture)) + "Picker");
                            for (MappedAction action : {MappedAction::paste, MappedAction::copy}) {
                                Q_EMIT picker->activated(ActionPicker::rowOf(action));
                                EXPECT_EQ(readBinding(edited().*member, caseName(gesture)), action);
                            }
                        }
                    }
                } else {
                    static_assert(TabledEnum<T>, "a new kind of field needs its kind of control here");
                    ++choices;
                    const auto* picker = test::child<SegmentedPicker>(page, name);
                    ASSERT_EQ(picker->count(), caseCount<T>());
                    for (std::size_t i = 0; i < picker->count(); ++i) {
                        picker->segment(i)->click();
                        EXPECT_EQ(edited().*member, allCases<T>()[i]);
                    }
                }
            },
            field.member);
    }
    EXPECT_EQ(countOf<LabeledSlider>(page), numbers) << "a slider that sets no field";
    EXPECT_EQ(countOf<QCheckBox>(page), flags) << "a check box that sets no field";
    EXPECT_EQ(countOf<SegmentedPicker>(page), choices) << "a picker that sets no field";
    EXPECT_EQ(countOf<ActionPicker>(page), gesturePickers) << "an action picker that binds no gesture";
}

}  // namespace jh::ui::pagetest
