/*
 * Answers screen queries from public fields, which a test may change between calls.
 */
#pragma once
// One scripted primary screen, or none.
#include "platform/Screens.h"

#include <optional>

namespace jh {

class SimScreens : public Screens {
public:
    std::optional<ScreenRect> primaryAvailableArea() const override { return area; }
    std::vector<Screen> screens() const override { return list; }
    std::optional<ScreenPoint> mouseLocation() const override { return mouse; }

    std::optional<ScreenRect> area = ScreenRect{0, 28, 1440, 872};
    // Independent of `area`: this starts empty although `area` starts with a rectangle.
    std::vector<Screen> list;
    std::optional<ScreenPoint> mouse;
};

}  // namespace jh
