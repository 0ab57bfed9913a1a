#pragma once
// Shared by the main window's tests: the model on simulated ports, built but not
// started (the window starts it), and the services the window is given.

#include "app/AppModel.h"
#include "app/AppModelTestFixture.h"
#include "app/ProfileIconResolver.h"
#include "ui/ViewServices.h"

#include <memory>

namespace jh::ui::windowtest {

struct Window {
    test::Coordinator desk;
    AppModel& model;
    ProfileIconResolver icons{desk.workspace};
    ViewServices services{desk.clock, icons, desk.log};
    Window() : model(*(desk.model = std::make_unique<AppModel>(desk.ports()))) {}
};

}  // namespace jh::ui::windowtest
