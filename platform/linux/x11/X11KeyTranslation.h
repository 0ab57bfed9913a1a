#pragma once
// The one table from the automation's keystrokes (macOS virtual key codes of the
// ANSI layout and Quartz modifier flags) to X keysyms and X modifiers. Application
// shortcuts map Command to Control and Option to Alt; system chords (the switcher,
// show desktop, the overview) and the applications that bind other keys have rows
// of their own. Pure: no display needed.

#include "platform/linux/x11/ApplicationAliases.h"

#include <cstdint>
#include <optional>
#include <string>

namespace jh::x11 {

// Quartz modifier flag masks, as the automation passes them.
inline constexpr std::uint64_t kMacShift = 0x20000;
inline constexpr std::uint64_t kMacControl = 0x40000;
inline constexpr std::uint64_t kMacOption = 0x80000;
inline constexpr std::uint64_t kMacCommand = 0x100000;

// X modifiers to hold around a key, as our own bits (mapped to keys by the injector).
enum XModifier : unsigned { kXShift = 1, kXControl = 2, kXAlt = 4, kXSuper = 8 };

struct XKeyChord {
    unsigned modifiers = 0;     // XModifier bits
    unsigned long keysym = 0;   // 0: the keystroke posts nothing (the Function key)

    bool operator==(const XKeyChord&) const = default;
};

// Chords the desktop acts on whatever window has the focus: Control+Alt+T opens a
// terminal, Control+Alt with F1-F12 switches consoles, Control+Alt with BackSpace or
// Delete ends the session. With Shift they are other chords.
bool isDesktopChord(const XKeyChord& chord);

// None for a key code the table does not know, and for a keystroke whose chord is
// the desktop's own: it would act on the desktop instead of the application.
std::optional<XKeyChord> translateKey(std::uint32_t macKeyCode, std::uint64_t macFlags, KeyContext context);
// Why `translateKey` gives none, in words for the user: "Unable to create keyboard
// event" for an unknown code, or what the desktop would do with the chord. Empty
// when the keystroke translates.
std::string untranslatedReason(std::uint32_t macKeyCode, std::uint64_t macFlags, KeyContext context);

// The keysym of a media key number (play/pause 16, next 17, previous 18, sound up 0,
// sound down 1, mute 7); none for any other number.
std::optional<unsigned long> translateMediaKey(std::int32_t key);

}  // namespace jh::x11
