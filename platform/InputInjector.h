#pragma once
// Synthetic keyboard, mouse and scroll input for the whole desktop, in the terms
// the actions are written in: macOS virtual key codes of the ANSI layout, the
// Quartz modifier flag masks, media key numbers, and screen points in the global
// display space (origin at the top left of the main display, y growing down).
// A backend translates these to its own system; the logic never sees keysyms.
//
// Every call is made on the main thread. Posting is synchronous. Keys and buttons
// that are down are the backend's to count: `releaseAll()` lets go of everything
// this process still holds, on every stop path and at shutdown.

#include "support/Geometry.h"
#include "support/Status.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace jh {

using KeyCode = std::uint16_t;     // macOS virtual key code, 0...65535
using EventFlags = std::uint64_t;  // modifier flag masks below, or-ed; 0 is none

namespace KeyFlags {
inline constexpr EventFlags none = 0;
inline constexpr EventFlags shift = 0x20000;
inline constexpr EventFlags control = 0x40000;
inline constexpr EventFlags option = 0x80000;
inline constexpr EventFlags command = 0x100000;
}  // namespace KeyFlags

// A key with its modifier flags, as it went down: what goes up again.
struct KeyChord {
    KeyCode code = 0;
    EventFlags flags = 0;
    bool operator==(const KeyChord&) const = default;
};

// The key codes the actions name (ANSI layout).
namespace KeyCodes {
inline constexpr KeyCode a = 0, s = 1, d = 2, f = 3, h = 4, c = 8, v = 9, b = 11, w = 13, r = 15,
                         y = 16, t = 17, o = 31, u = 32, i = 34, l = 37, j = 38, k = 40, n = 45, m = 46,
                         x = 7, z = 6, p = 35, e = 14, four = 21;
inline constexpr KeyCode equal = 24, minus = 27, rightBracket = 30, leftBracket = 33, comma = 43,
                         period = 47, grave = 50;
inline constexpr KeyCode returnKey = 36, tab = 48, space = 49, escape = 53, command = 55, function = 63,
                         f11 = 103, leftArrow = 123, rightArrow = 124, downArrow = 125, upArrow = 126;
}  // namespace KeyCodes

// Media key numbers (the published NX key types).
namespace MediaKeys {
inline constexpr std::int32_t soundUp = 0, soundDown = 1, mute = 7, playPause = 16, next = 17, previous = 18;
}  // namespace MediaKeys

// Points of the global display space.
using ScreenPoint = Point;
// A display's bounds in points of the global display space.
using ScreenRect = Rect;

enum class MouseButton { left, right, center };

class InputInjector {
public:
    // More displays than this are not reported (nobody has that many).
    static constexpr std::size_t maxDisplays = 16;

    virtual ~InputInjector() = default;

    // Whether this process may post synthetic input. Asking never prompts.
    virtual bool isTrusted() const = 0;
    // Asks again, showing the system's permission prompt where there is one, and
    // returns the immediate answer.
    virtual bool requestTrust() = 0;

    // One half of a keystroke. A code the backend cannot express fails with
    // "Unable to create keyboard event" and posts nothing.
    virtual Status postKey(KeyCode code, EventFlags flags, bool keyDown) = 0;
    // A key-down and a key-up with the same flags. Both are made before either is
    // posted, so a failure posts nothing.
    virtual Status postKeystroke(KeyCode code, EventFlags flags) = 0;
    // Types a chunk of text (UTF-16, at most 20 code units, surrogate pairs whole)
    // as one key-down and key-up carrying that text, whatever the keyboard layout.
    virtual Status postText(std::u16string_view chunk) = 0;
    // One half of a media key press.
    virtual Status postMediaKey(std::int32_t key, bool keyDown) = 0;

    // Where the pointer is now; none when it cannot be read.
    virtual std::optional<ScreenPoint> pointerLocation() const = 0;
    // Writes the bounds of the active displays into `into` (at most its size) and
    // returns how many were written; 0 when they cannot be read. Never allocates.
    virtual std::size_t activeDisplays(std::span<ScreenRect> into) const = 0;
    // The main display's bounds; none when even that cannot be read.
    virtual std::optional<ScreenRect> mainDisplayBounds() const = 0;

    // Moves the pointer to `to`; with `draggedButton` the move is a drag of that
    // (held) button. Never allocates.
    virtual Status movePointer(ScreenPoint to, std::optional<MouseButton> draggedButton) = 0;
    virtual Status postMouseButton(MouseButton button, bool down, ScreenPoint at) = 0;
    // One scroll-wheel event in pixels: wheel 1 vertical (positive scrolls up),
    // wheel 2 horizontal (positive scrolls left). Never allocates.
    virtual Status postScroll(std::int32_t wheel1, std::int32_t wheel2) = 0;

    // Lets go of every key and mouse button this process still holds down.
    virtual void releaseAll() = 0;
};

}  // namespace jh
