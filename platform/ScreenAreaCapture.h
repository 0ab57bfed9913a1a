#pragma once
// The desktop's "select an area and copy it to the clipboard" tool. Once begun,
// the tool follows the pointer: a left-button press starts the rectangle, the
// release ends it and puts the image on the clipboard. The synthetic mouse events
// of the input injector drive it like real ones.

#include "support/Status.h"

namespace jh {

class ScreenAreaCapture {
public:
    virtual ~ScreenAreaCapture() = default;

    // Opens the tool; fails when it cannot be shown.
    virtual Status begin() = 0;
    // Closes the tool without copying anything (Escape does the same). Harmless
    // when it is not open.
    virtual void cancel() = 0;
};

}  // namespace jh
