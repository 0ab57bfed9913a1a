#pragma once
// The main window's own state, shared by the shell and its pages: the section on
// show, the control selected in the mapping editor and the customization request
// being written. None of it is stored: a new window starts at the home page, with
// Cross selected and the default request.

#include "profiles/InputMappingModels.h"
#include "support/Published.h"

#include <string>
#include <string_view>

namespace jh::ui {

// The sidebar's sections, in its order, no more than `DashboardView::sidebarCapacity`; the
// main window's table gives each its title and page.
enum class DashboardSection { dashboard, controller, touchpad, gyro, pointer, screenCapture, shiftLayer, profiles, customize, setup };

inline constexpr std::string_view kDefaultCustomizationRequest =
    "Make the controller feel better for the app I use most.";

struct DashboardState {
    Published<DashboardSection> section{DashboardSection::dashboard};
    Published<ControllerInput> selectedInput{ControllerInput::cross};
    Published<std::string> customizationRequest{std::string(kDefaultCustomizationRequest)};
};

}  // namespace jh::ui
