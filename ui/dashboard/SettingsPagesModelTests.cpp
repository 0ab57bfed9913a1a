// The three pages as the window builds them, from the one model: each shows that
// model's own stores, and building and showing them stores nothing.

#include "app/AppModelTestFixture.h"
#include "app/ProfileIconResolver.h"
#include "ui/common/NamedChildTestFixture.h"
#include "ui/common/QtApplicationTestFixture.h"
#include "ui/dashboard/ProfilesPage.h"
#include "ui/dashboard/ScreenCapturePage.h"
#include "ui/dashboard/ShiftLayerPage.h"

#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace jh::ui {
namespace {

using test::child;

// The pages are declared after the model they refer to, so they are destroyed before it.
TEST(SettingsPagesFromTheModel, ShowTheModelsStoresAndStoreNothingByBeingShown) {
    test::Coordinator c;
    AppModel& model = c.build();
    DashboardState state;
    ProfileIconResolver icons(c.workspace);
    const ViewServices services{c.clock, icons, c.log};
    // Taken once the model is built, so only writes caused by constructing, showing or hiding the
    // pages can move it.
    const int writes = c.settings.writeCount();

    ScreenCapturePage capture(model, state, services);
    ShiftLayerPage shiftLayer(model, state, services);
    ProfilesPage profiles(model, state, services);
    for (QWidget* page : {static_cast<QWidget*>(&capture), static_cast<QWidget*>(&shiftLayer),
                          static_cast<QWidget*>(&profiles)}) {
        page->show();
        page->hide();
    }
    EXPECT_EQ(c.settings.writeCount(), writes);

    // All three pages are hidden again by now. Each change is made on the model's own store and
    // read back from a page without showing it, so a page working on a store of its own, or
    // waiting to be shown, would fail here.
    model.screenCapturePreferences.defaultColor = ScreenshotAnnotationColor::green;
    EXPECT_TRUE(capture.swatches()[3]->isMarked());
    // The second argument is the cell's index, so the same 4 picks the cell to look at on the
    // page.
    model.shiftLayer.setProfile(ProfileKind::mail, 4);
    EXPECT_EQ(shiftLayer.cells()[4]->picker()->currentText().toStdString(), "Mail");
    model.profiles.setActiveProfile(ProfileKind::terminal);
    EXPECT_TRUE(profiles.cards()[14]->isMarked());
    EXPECT_EQ(child<QPushButton>(profiles, "resetButton")->text().toStdString(), "Reset Terminal");
}

}  // namespace
}  // namespace jh::ui
