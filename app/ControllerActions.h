#pragma once
// Whether the controller's actions can reach the desktop, and what every screen
// says about it: the pointer and keys go through the X server's XTest extension,
// presses of other applications' buttons through the desktop's accessibility
// switch. One rule, so Setup and the tutorial never tell two stories.

#include <string_view>

namespace jh {

struct ControllerActionsReadiness {
    bool ready = false;
    std::string_view problem;  // what is missing, as a sentence; empty when ready
    std::string_view button;   // what the one button does about it; empty when ready
};

// What the pointer, keys and presses go through, as a sentence.
inline constexpr std::string_view kControllerActionsExplanation =
    "JoyHarbor moves the pointer and sends keyboard shortcuts through the X server's XTest extension, and presses "
    "buttons in other apps through the desktop's accessibility switch.";

constexpr ControllerActionsReadiness controllerActionsReadiness(bool syntheticInput, bool desktopAccessibility) {
    if (!syntheticInput)
        return {false,
                "This X server takes no synthetic input (XTest is missing or refused), so the controller cannot move "
                "the pointer or press keys here.",
                "Check again"};
    if (!desktopAccessibility)
        return {false,
                "The desktop's accessibility switch is off, so the controller cannot press buttons in other apps.",
                "Turn On Desktop Accessibility"};
    return {true, {}, {}};
}

}  // namespace jh
