#pragma once
// The small floating panel of the status toast: a coloured dot, a title and a
// detail line. It never takes focus, never activates the application, stays above
// full-screen windows and shows on every workspace. Texts are shown literally.
// Coordinates are points of the global display space (origin top left, y down).
#include "platform/InputInjector.h"

#include <functional>
#include <memory>
#include <string_view>

namespace jh {

// Components 0 to 1.
struct PanelColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;
    bool operator==(const PanelColor&) const = default;
};

class ToastPanel {
public:
    virtual ~ToastPanel() = default;
    // The content size in points.
    virtual double width() const = 0;
    virtual double height() const = 0;
    // Replaces the texts and the dot's colour; an empty detail hides its line.
    virtual void setContent(std::string_view title, std::string_view detail, PanelColor dotColor) = 0;
    // Places the panel's top-left corner.
    virtual void moveTo(ScreenPoint topLeft) = 0;
    virtual void setAlpha(double alpha) = 0;
    // Shows the panel above everything without activating the application.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    // Fades to `alpha` over `seconds`; `completion` runs on the main thread when the
    // fade ends, also when a later fade or `setAlpha` replaced it, but never after
    // the panel is gone.
    virtual void animateAlpha(double alpha, double seconds, std::function<void()> completion) = 0;
};

class ToastPanelFactory {
public:
    virtual ~ToastPanelFactory() = default;
    // Builds the toast's panel; null when it cannot be built (then no toast shows).
    virtual std::unique_ptr<ToastPanel> makeToastPanel() = 0;
};

}  // namespace jh
