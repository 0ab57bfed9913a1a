/*
 * Answers what is held by scanning the entries afresh on each call, so there is no separate count
 * to keep in step.
 */
#include "app/PressRouter.h"

#include <algorithm>

namespace jh {

bool PressRouter::holdsButton(MouseButton button) const {
    return std::any_of(entries_.begin(), entries_.end(), [button](const PressEntry& e) {
        return e.hold == PressHold::mouseButton && e.button == button;
    });
}

bool PressRouter::holdsLayer(PressOwner owner) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [owner](const PressEntry& e) { return e.owner == owner && e.hold == PressHold::layer; });
}

// Entries that convert to false do not count, so the container itself may still have elements.
bool PressRouter::empty() const {
    return std::none_of(entries_.begin(), entries_.end(), [](const PressEntry& e) { return static_cast<bool>(e); });
}

}  // namespace jh
