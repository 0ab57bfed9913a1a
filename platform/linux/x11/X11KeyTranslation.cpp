/*
 * Turns macOS key codes and modifier flags into X11 chords, adjusting them to the context the
 * keystroke is meant for. A table gives the keysym, special chords are tried in order, and
 * whatever remains gets a plain modifier mapping. translateKey then withholds chords that the
 * desktop or X server would act on itself, and untranslatedReason repeats the same lookup to
 * explain an empty result, so both need the same arguments. Media keys use a separate numbering
 * and bypass all of this.
 */
#include "platform/linux/x11/X11KeyTranslation.h"

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/XF86keysym.h>
#include <X11/keysymdef.h>

#include <array>

namespace jh::x11 {
namespace {

// macOS virtual key codes (ANSI layout) to the keysym of the same key.
constexpr std::array<unsigned long, 128> kKeysyms = [] {
    // Entries start at 0, and a code left at 0 counts as having no key, so chordFor rejects it.
    std::array<unsigned long, 128> t{};
    const char* letters = "asdfhgzxcv";  // codes 0-9
    // Latin-1 keysyms equal their character codes, so the letter itself can be stored. Letters
    // stay lowercase; Shift travels in the chord's modifiers.
    for (int i = 0; i < 10; ++i) t[i] = static_cast<unsigned char>(letters[i]);
    t[11] = XK_b; t[12] = XK_q; t[13] = XK_w; t[14] = XK_e; t[15] = XK_r; t[16] = XK_y; t[17] = XK_t;
    // The codes do not follow digit order: 22 is the 6 and 23 is the 5.
    t[18] = XK_1; t[19] = XK_2; t[20] = XK_3; t[21] = XK_4; t[22] = XK_6; t[23] = XK_5; t[24] = XK_equal;
    t[25] = XK_9; t[26] = XK_7; t[27] = XK_minus; t[28] = XK_8; t[29] = XK_0; t[30] = XK_bracketright;
    t[31] = XK_o; t[32] = XK_u; t[33] = XK_bracketleft; t[34] = XK_i; t[35] = XK_p; t[36] = XK_Return;
    t[37] = XK_l; t[38] = XK_j; t[39] = XK_apostrophe; t[40] = XK_k; t[41] = XK_semicolon;
    t[42] = XK_backslash; t[43] = XK_comma; t[44] = XK_slash; t[45] = XK_n; t[46] = XK_m; t[47] = XK_period;
    t[48] = XK_Tab; t[49] = XK_space; t[50] = XK_grave; t[51] = XK_BackSpace; t[53] = XK_Escape;
    t[54] = XK_Alt_R; t[55] = XK_Alt_L;  // Command alone is the switcher's Alt
    t[56] = XK_Shift_L; t[57] = XK_Caps_Lock; t[58] = XK_Alt_L; t[59] = XK_Control_L; t[60] = XK_Shift_R;
    t[61] = XK_Alt_R; t[62] = XK_Control_R;
    t[65] = XK_KP_Decimal; t[67] = XK_KP_Multiply; t[69] = XK_KP_Add; t[71] = XK_Clear; t[75] = XK_KP_Divide;
    t[76] = XK_KP_Enter; t[78] = XK_KP_Subtract; t[81] = XK_KP_Equal;
    t[82] = XK_KP_0; t[83] = XK_KP_1; t[84] = XK_KP_2; t[85] = XK_KP_3; t[86] = XK_KP_4; t[87] = XK_KP_5;
    // The keypad digits skip code 90, so 8 and 9 sit at 91 and 92.
    t[88] = XK_KP_6; t[89] = XK_KP_7; t[91] = XK_KP_8; t[92] = XK_KP_9;
    t[96] = XK_F5; t[97] = XK_F6; t[98] = XK_F7; t[99] = XK_F3; t[100] = XK_F8; t[101] = XK_F9;
    t[103] = XK_F11; t[105] = XK_F13; t[107] = XK_F14; t[109] = XK_F10; t[111] = XK_F12; t[113] = XK_F15;
    t[114] = XK_Insert; t[115] = XK_Home; t[116] = XK_Page_Up; t[117] = XK_Delete; t[118] = XK_F4;
    t[119] = XK_End; t[120] = XK_F2; t[121] = XK_Page_Down; t[122] = XK_F1;
    t[123] = XK_Left; t[124] = XK_Right; t[125] = XK_Down; t[126] = XK_Up;
    return t;
}();

constexpr std::uint32_t kCommandKey = 55, kRightCommandKey = 54, kFunctionKey = 63, kF11 = 103;
constexpr std::uint32_t kTab = 48, kEscape = 53, kSpace = 49, kPeriod = 47, kL = 37;
constexpr std::uint32_t kLeftBracket = 33, kRightBracket = 30;
constexpr std::uint32_t kLeft = 123, kRight = 124, kDown = 125, kUp = 126;
// The flags that take part in matching; chordFor masks off all other bits so they cannot defeat
// its exact comparisons.
constexpr std::uint64_t kModifierFlags = kMacShift | kMacControl | kMacOption | kMacCommand;

// Maps Shift, Control and Option directly, while Command depends on Control and the context.
// Command+C becomes Control+C, but Control+Shift+C in a terminal; Control+Command+F becomes
// Control+Alt+F in either.
unsigned ordinaryModifiers(std::uint64_t flags, KeyContext context) {
    unsigned m = 0;
    if (flags & kMacShift) m |= kXShift;
    if (flags & kMacControl) m |= kXControl;
    if (flags & kMacOption) m |= kXAlt;
    if (flags & kMacCommand) {
        // With Control already taken, Command becomes Alt (Control+Command: Control+Alt).
        if (flags & kMacControl) {
            m |= kXAlt;
        } else {
            m |= kXControl;
            // Terminals keep Control+letter for the shell; their shortcuts add Shift.
            if (context == KeyContext::terminal) m |= kXShift;
        }
    }
    return m;
}

// The chord of a keystroke, the desktop's own chords included.
std::optional<XKeyChord> chordFor(std::uint32_t code, std::uint64_t flags, KeyContext context) {
    // Guards the table access below, which covers codes 0 to 127.
    if (code >= kKeysyms.size()) return std::nullopt;
    // Must come before the zero check, because code 63 has no table entry and would otherwise be
    // reported as a failure.
    if (code == kFunctionKey) return XKeyChord{};  // no X counterpart: posts nothing
    const unsigned long keysym = kKeysyms[code];
    if (keysym == 0) return std::nullopt;
    // The comparisons below use == on the whole set, so an additional modifier skips a special
    // chord and falls through to a later rule or the plain mapping.
    const std::uint64_t mods = flags & kModifierFlags;

    // The Command key itself is the switcher's Alt, whatever flags it carries.
    if (code == kCommandKey || code == kRightCommandKey) return XKeyChord{0, keysym};

    // The application switcher, never with Control (Control+Alt+Escape kills a window on KDE).
    if (code == kTab && mods == kMacCommand) return XKeyChord{kXAlt, XK_Tab};
    if (code == kTab && mods == (kMacShift | kMacCommand)) return XKeyChord{kXShift | kXAlt, XK_Tab};
    if (code == kEscape && mods == kMacCommand) return XKeyChord{kXAlt, XK_Escape};
    // The overview is a Super tap; show desktop is Super+D.
    if (code == kUp && mods == kMacControl) return XKeyChord{0, XK_Super_L};
    // F11 with any modifier held is not caught here and keeps its own keysym.
    if (code == kF11 && mods == 0) return XKeyChord{kXSuper, XK_d};

    // Back and forward.
    if (code == kLeftBracket && mods == kMacCommand) return XKeyChord{kXAlt, XK_Left};
    if (code == kRightBracket && mods == kMacCommand) return XKeyChord{kXAlt, XK_Right};
    // Tab switching; Control+Alt+arrows would switch workspaces instead.
    if ((code == kLeft || code == kRight || code == kUp || code == kDown) && mods == (kMacOption | kMacCommand)) {
        // Left and Up both go to the previous tab, Right and Down to the next, so
        // Option+Command+Left becomes Control+Page_Up.
        return XKeyChord{kXControl, static_cast<unsigned long>((code == kLeft || code == kUp) ? XK_Page_Up : XK_Page_Down)};
    }

    if (context == KeyContext::terminal && mods == kMacCommand) {
        // Without this case the terminal rule would add Shift and send Control+Shift+period, which
        // is not the interrupt.
        if (code == kPeriod) return XKeyChord{kXControl, XK_c};  // interrupt
        if (code == kL) return XKeyChord{kXControl, XK_l};       // clear
    }
    if (context == KeyContext::zoom) {
        // Codes 0, 9, 4 and 1 are A, V, H and S, and 32 below is U. Shift is dropped along with
        // Command, so Shift+Command+A becomes Alt+A.
        const bool shiftCommandLetter = mods == (kMacShift | kMacCommand) && (code == 0 || code == 9 || code == 4 || code == 1);
        if (shiftCommandLetter || (mods == kMacCommand && code == 32)) return XKeyChord{kXAlt, keysym};
    }
    // Alt+Space opens the window menu; Teams' push to talk works with Control+Space.
    if (context == KeyContext::teams && code == kSpace && mods == kMacOption) return XKeyChord{kXControl, XK_space};

    return XKeyChord{ordinaryModifiers(mods, context), keysym};
}

}  // namespace

// True for chords holding Control and Alt without Shift on T, F1 to F12, BackSpace or Delete.
// Adding Shift makes the comparison fail, so Control+Alt+Shift+T passes as an ordinary chord.
bool isDesktopChord(const XKeyChord& chord) {
    // The server's console switch and session kill ignore Super, so it does not count.
    if ((chord.modifiers & (kXControl | kXAlt | kXShift)) != (kXControl | kXAlt)) return false;
    const unsigned long k = chord.keysym;
    return k == XK_t || k == XK_T || (k >= XK_F1 && k <= XK_F12) || k == XK_BackSpace || k == XK_Delete;
}

std::optional<XKeyChord> translateKey(std::uint32_t code, std::uint64_t flags, KeyContext context) {
    auto chord = chordFor(code, flags, context);
    // The check runs on the finished chord, so it catches different routes to it:
    // Control+Option+F4 and Control+Command+F4 both end as Control+Alt+F4 and are withheld.
    if (chord && isDesktopChord(*chord)) return std::nullopt;
    return chord;
}

// Returns an empty string exactly when translateKey would return a chord, including the empty
// chord of the function key.
std::string untranslatedReason(std::uint32_t code, std::uint64_t flags, KeyContext context) {
    const auto chord = chordFor(code, flags, context);
    if (!chord) return "Unable to create keyboard event";
    if (!isDesktopChord(*chord)) return {};
    const unsigned long k = chord->keysym;
    if (k >= XK_F1 && k <= XK_F12) {
        // The F keysyms are consecutive, so the offset from F1 plus one is the key's number: F4
        // gives 3 + 1 = 4.
        return "Not sent: Control+Alt+F" + std::to_string(k - XK_F1 + 1) + " switches to another console";
    }
    if (k == XK_BackSpace) return "Not sent: Control+Alt+BackSpace ends the session";
    if (k == XK_Delete) return "Not sent: Control+Alt+Delete ends the session on many desktops";
    // T is the only key of isDesktopChord left at this point; a key added there needs its own
    // message above.
    return "Not sent: Control+Alt+T opens a terminal on many desktops";
}

// These numbers are unrelated to the table's key codes: 0 raises the volume here but is the letter
// A there. Since 0 is a valid key, an unknown one is reported as nullopt.
std::optional<unsigned long> translateMediaKey(std::int32_t key) {
    switch (key) {
    case 16: return XF86XK_AudioPlay;
    case 17: return XF86XK_AudioNext;
    case 18: return XF86XK_AudioPrev;
    case 0: return XF86XK_AudioRaiseVolume;
    case 1: return XF86XK_AudioLowerVolume;
    case 7: return XF86XK_AudioMute;
    default: return std::nullopt;
    }
}

}  // namespace jh::x11
