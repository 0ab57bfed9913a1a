#pragma once
// The floating panel the controller overlays are drawn in. It never takes focus,
// lets every mouse event through, stays above full-screen windows and shows on
// every workspace. Coordinates are points of the global display space (origin
// top left, y down).
#include "app/OverlayModels.h"
#include "platform/InputInjector.h"

#include <functional>
#include <memory>

namespace jh {

class OverlayPanel {
public:
    virtual ~OverlayPanel() = default;
    // Replaces what the panel draws and its size; the origin stays. The content is
    // laid out for `width` × `height` and drawn at `scale`: the panel is
    // width·scale × height·scale.
    virtual void setContent(const OverlayContent& content, double width, double height, double scale) = 0;
    virtual double width() const = 0;
    virtual double height() const = 0;
    virtual void moveTo(ScreenPoint topLeft) = 0;
    virtual bool isVisible() const = 0;
    virtual double alpha() const = 0;
    virtual void setAlpha(double alpha) = 0;
    // Fades to `alpha` over `seconds`; `completion` runs on the main thread when the
    // fade ends, also when a later fade or `setAlpha` replaced it.
    virtual void animateAlpha(double alpha, double seconds, std::function<void()> completion) = 0;
    // Shows the panel above everything without activating the application.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
};

class OverlayPanelFactory {
public:
    virtual ~OverlayPanelFactory() = default;
    // Null when the panel cannot be built (then nothing is drawn).
    virtual std::unique_ptr<OverlayPanel> makeOverlayPanel() = 0;
};

}  // namespace jh
