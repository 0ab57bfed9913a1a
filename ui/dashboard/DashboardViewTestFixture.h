#pragma once
// Shared by the main window's tests: the model on simulated ports, built but not
// started (the window starts it), and the services the window is given. The
// tutorial was completed before unless a test asks for a first start: its sheet
// would hold the window's input.

#include "app/AppModel.h"
#include "app/AppModelTestFixture.h"
#include "app/ProfileIconResolver.h"
#include "app/QuickTutorial.h"
#include "ui/ViewServices.h"
#include "ui/dashboard/DashboardView.h"

#include <QDialog>
#include <gtest/gtest.h>

#include <memory>

namespace jh::ui::windowtest {

enum class Tutorial { completed, firstStart };

struct Window {
    test::Coordinator desk;
    AppModel& model;
    ProfileIconResolver icons{desk.workspace};
    ViewServices services{desk.clock, icons, desk.log};
    explicit Window(Tutorial tutorial = Tutorial::completed) : model(make(desk, tutorial)) {}

private:
    static AppModel& make(test::Coordinator& desk, Tutorial tutorial) {
        if (tutorial == Tutorial::completed) desk.settings.externalSet(QuickTutorialStore::completedKey, true);
        return *(desk.model = std::make_unique<AppModel>(desk.ports()));
    }
};

// The tutorial's sheet, none until the window first offers the tutorial.
inline QDialog* tutorialSheet(const DashboardView& view) {
    auto* sheet = view.findChild<QDialog*>(QStringLiteral("tutorialSheet"), Qt::FindDirectChildrenOnly);
    if (!sheet && view.findChild<QDialog*>(QString(), Qt::FindDirectChildrenOnly))
        ADD_FAILURE() << "the window holds a dialog, but none named \"tutorialSheet\"";
    return sheet;
}

}  // namespace jh::ui::windowtest
