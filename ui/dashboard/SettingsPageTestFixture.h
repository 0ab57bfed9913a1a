#pragma once
// Shared by the settings pages' tests: a profile store over the store fixture's
// ports, with a crafted stored list, and the few looks at a page a test needs.

#include "profiles/ProfileStoreTestFixture.h"
#include "ui/common/NamedChildTestFixture.h"
#include "ui/common/QtApplicationTestFixture.h"
#include "ui/common/QtText.h"
#include "ui/dashboard/SettingControls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QWidget>

#include <functional>
#include <string>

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

}  // namespace jh::ui::pagetest
