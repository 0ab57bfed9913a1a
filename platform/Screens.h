#pragma once
// The screens as on-screen feedback needs them, in points of the global display
// space (origin top left, y down).
#include "platform/InputInjector.h"

#include <optional>

namespace jh {

class Screens {
public:
    virtual ~Screens() = default;
    // The primary screen without the desktop's panels and docks; none without a screen.
    virtual std::optional<ScreenRect> primaryAvailableArea() const = 0;
};

}  // namespace jh
