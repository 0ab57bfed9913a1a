#pragma once
// The screens as on-screen feedback needs them, in points of the global display
// space (origin top left, y down).
#include "platform/InputInjector.h"

#include <optional>
#include <vector>

namespace jh {

class Screens {
public:
    virtual ~Screens() = default;
    // The primary screen without the desktop's panels and docks; none without a screen.
    virtual std::optional<ScreenRect> primaryAvailableArea() const = 0;

    // One screen: its whole frame and the part without the desktop's panels.
    struct Screen {
        ScreenRect frame;
        ScreenRect availableArea;
    };
    // Every screen, in the system's order. A backend that cannot list them gives
    // none; the overlays then use the primary screen.
    virtual std::vector<Screen> screens() const { return {}; }
    // The mouse pointer; none when the backend cannot read it.
    virtual std::optional<ScreenPoint> mouseLocation() const { return std::nullopt; }
};

}  // namespace jh
