/*
 * Turns each translated keystroke into readable text, such as "Control+Shift+t", and compares it
 * with tables of expected strings for four application contexts. A keystroke that gives no chord
 * is shown by its refusal sentence instead, so one column can hold either outcome. Besides the
 * tables, a sweep over key codes and modifier combinations checks a rule that must hold for
 * keystrokes no row lists. Key names come from Xlib's built-in keysym names, so the tests open no
 * display.
 */
#include "platform/linux/x11/X11KeyTranslation.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros such as None and Bool.
#include <X11/Xlib.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace jh::x11 {
namespace {

// The four masks are adjacent bits, from 0x20000 to 0x100000. The sweep further down relies on
// this when it steps through the combinations by adding `S`.
constexpr std::uint64_t S = kMacShift, C = kMacControl, O = kMacOption, M = kMacCommand;

// The chord's name, or why there is none.
std::string text(std::uint32_t code, std::uint64_t flags, KeyContext context) {
    const auto chord = translateKey(code, flags, context);
    // Asked with the same three arguments, so a refusal is compared in the column of the context
    // that caused it.
    if (!chord) return untranslatedReason(code, flags, context);
    // Checks the other half of the contract on every call: a keystroke that translates has no
    // reason. It is an EXPECT, so the text is still built and compared after a failure here.
    EXPECT_EQ(untranslatedReason(code, flags, context), "");
    // Must come before the modifiers are read: a chord without a keysym gives "nothing" whatever
    // bits it holds.
    if (chord->keysym == 0) return "nothing";
    std::string out;
    // The order is fixed as Control, Shift, Alt, Super, and expected strings must follow it.
    // Option+Shift+UpArrow holds Shift (1) and Alt (4), so it reads "Shift+Alt+Up", never
    // "Alt+Shift+Up".
    if (chord->modifiers & kXControl) out += "Control+";
    if (chord->modifiers & kXShift) out += "Shift+";
    if (chord->modifiers & kXAlt) out += "Alt+";
    if (chord->modifiers & kXSuper) out += "Super+";
    // Xlib owns the returned string, so it is not freed. It is null for a keysym without a name;
    // the "?" below keeps a null pointer out of the string concatenation and makes the row fail
    // visibly.
    const char* name = XKeysymToString(chord->keysym);
    return out + (name ? name : "?");
}

// One keystroke and its expected text per context. `ordinary` must be set in every row, because
// the other columns fall back to it and it is compared without a null check.
struct Row {
    const char* what;
    std::uint32_t code;
    std::uint64_t flags;
    const char* ordinary;
    const char* terminal = nullptr;  // null: as ordinary
    const char* zoom = nullptr;
    const char* teams = nullptr;
};

// Every keystroke the automation posts, in each context.
const Row kRows[] = {
    {"Return", 36, 0, "Return"},
    {"Escape", 53, 0, "Escape"},
    {"Tab", 48, 0, "Tab"},
    {"Space", 49, 0, "space"},
    {"Option+Space (Teams push to talk)", 49, O, "Alt+space", nullptr, nullptr, "Control+space"},
    {"Option+Command+B", 11, O | M, "Control+Alt+b", "Control+Shift+Alt+b"},
    {"Command+N", 45, M, "Control+n", "Control+Shift+n"},
    {"Shift+Command+P", 35, S | M, "Control+Shift+p"},
    {"Shift+Command+[", 33, S | M, "Control+Shift+bracketleft"},
    {"Shift+Command+]", 30, S | M, "Control+Shift+bracketright"},
    {"Command+[", 33, M, "Alt+Left"},
    {"Command+]", 30, M, "Alt+Right"},
    {"Command+B", 11, M, "Control+b", "Control+Shift+b"},
    {"Option+Command+N", 45, O | M, "Control+Alt+n", "Control+Shift+Alt+n"},
    {"Control+Grave", 50, C, "Control+grave"},
    {"Shift+Command+A", 0, S | M, "Control+Shift+a", nullptr, "Alt+a"},
    {"Shift+Command+V", 9, S | M, "Control+Shift+v", nullptr, "Alt+v"},
    {"Shift+Command+H", 4, S | M, "Control+Shift+h", nullptr, "Alt+h"},
    {"Command+U", 32, M, "Control+u", "Control+Shift+u", "Alt+u"},
    {"Shift+Command+S", 1, S | M, "Control+Shift+s", nullptr, "Alt+s"},
    {"Option+Y", 16, O, "Alt+y"},
    {"Shift+Command+M", 46, S | M, "Control+Shift+m"},
    {"Shift+Command+O", 31, S | M, "Control+Shift+o"},
    {"Shift+Command+E", 14, S | M, "Control+Shift+e"},
    {"Control+Shift+K", 40, C | S, "Control+Shift+k"},
    {"Command+D", 2, M, "Control+d", "Control+Shift+d"},
    {"Command+E", 14, M, "Control+e", "Control+Shift+e"},
    {"Control+Command+C", 8, C | M, "Control+Alt+c"},
    {"Control+Command+P", 35, C | M, "Control+Alt+p"},
    {"Control+Command+T (the desktop's terminal)", 17, C | M, "Not sent: Control+Alt+T opens a terminal on many desktops"},
    {"Control+Command+H", 4, C | M, "Control+Alt+h"},
    {"Option+Command+P", 35, O | M, "Control+Alt+p", "Control+Shift+Alt+p"},
    {"Shift+Command+Return", 36, S | M, "Control+Shift+Return"},
    {"RightArrow", 124, 0, "Right"},
    {"LeftArrow", 123, 0, "Left"},
    {"UpArrow", 126, 0, "Up"},
    {"DownArrow", 125, 0, "Down"},
    {"B", 11, 0, "b"},
    {"C", 8, 0, "c"},
    {"U", 32, 0, "u"},
    {"D", 2, 0, "d"},
    {"F", 3, 0, "f"},
    {"H", 4, 0, "h"},
    {"J", 38, 0, "j"},
    {"K", 40, 0, "k"},
    {"L", 37, 0, "l"},
    {"I", 34, 0, "i"},
    {"O", 31, 0, "o"},
    {"R", 15, 0, "r"},
    {"Comma", 43, 0, "comma"},
    {"Period", 47, 0, "period"},
    {"Shift+D", 2, S, "Shift+d"},
    {"Command+K", 40, M, "Control+k", "Control+Shift+k"},
    {"Option+Shift+UpArrow", 126, O | S, "Shift+Alt+Up"},
    {"Option+Shift+DownArrow", 125, O | S, "Shift+Alt+Down"},
    {"Shift+Command+T", 17, S | M, "Control+Shift+t"},
    {"Control+Command+A", 0, C | M, "Control+Alt+a"},
    {"Command+R", 15, M, "Control+r", "Control+Shift+r"},
    {"Shift+Command+U", 32, S | M, "Control+Shift+u"},
    {"Command+I", 34, M, "Control+i", "Control+Shift+i"},
    {"Command+T", 17, M, "Control+t", "Control+Shift+t"},
    {"Command+W", 13, M, "Control+w", "Control+Shift+w"},
    {"Control+Tab", 48, C, "Control+Tab"},
    {"Control+Shift+Tab", 48, C | S, "Control+Shift+Tab"},
    {"Command+L", 37, M, "Control+l", "Control+l"},
    {"Command+Period", 47, M, "Control+period", "Control+c"},
    {"Control+R", 15, C, "Control+r"},
    {"Shift+Command+D", 2, S | M, "Control+Shift+d"},
    {"Control+UpArrow (overview)", 126, C, "Super_L"},
    {"F11 (show desktop)", 103, 0, "Super+d"},
    {"Command+Tab", 48, M, "Alt+Tab"},
    {"Shift+Command+Tab", 48, S | M, "Shift+Alt+Tab"},
    {"Command+Escape", 53, M, "Alt+Escape"},
    {"Command key held for the switcher", 55, M, "Alt_L"},
    {"Command key released", 55, 0, "Alt_L"},
    {"Function", 63, 0, "nothing"},
    {"Command+C", 8, M, "Control+c", "Control+Shift+c"},
    {"Command+V", 9, M, "Control+v", "Control+Shift+v"},
    {"Command+X", 7, M, "Control+x", "Control+Shift+x"},
    {"Command+A", 0, M, "Control+a", "Control+Shift+a"},
    {"Command+Z", 6, M, "Control+z", "Control+Shift+z"},
    {"Shift+Command+Z", 6, S | M, "Control+Shift+z"},
    {"Command+Equal", 24, M, "Control+equal", "Control+Shift+equal"},
    {"Command+Minus", 27, M, "Control+minus", "Control+Shift+minus"},
    {"Command+F", 3, M, "Control+f", "Control+Shift+f"},
    {"Option+Command+RightArrow", 124, O | M, "Control+Next"},
    {"Option+Command+LeftArrow", 123, O | M, "Control+Prior"},
    {"Control+Shift+D (dictation)", 2, C | S, "Control+Shift+d"},
    {"Control+Shift+Command+4", 21, C | S | M, "Control+Shift+Alt+4"},
};

// Each row is checked four times. Command+N, for example, expects "Control+Shift+n" in a terminal,
// while its null Zoom and Teams columns fall back to "Control+n".
TEST(X11KeyTranslation, EveryAutomationChordInEveryContext) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(text(row.code, row.flags, KeyContext::ordinary), row.ordinary);
        EXPECT_EQ(text(row.code, row.flags, KeyContext::terminal), row.terminal ? row.terminal : row.ordinary);
        EXPECT_EQ(text(row.code, row.flags, KeyContext::zoom), row.zoom ? row.zoom : row.ordinary);
        EXPECT_EQ(text(row.code, row.flags, KeyContext::teams), row.teams ? row.teams : row.ordinary);
    }
}

// Command+C becomes Control+c, but Command with Tab or Escape has to become Alt, since that is
// what the switcher rows expect. Shift+Command+Tab gives Shift and Alt, 1 | 4 = 5, and 5 & 2 is 0,
// so the check passes.
TEST(X11KeyTranslation, SwitcherChordsNeverCarryControl) {
    for (std::uint64_t extra : {std::uint64_t{0}, S}) {
        for (std::uint32_t code : {48u, 53u}) {
            for (auto context : {KeyContext::ordinary, KeyContext::terminal, KeyContext::zoom, KeyContext::teams}) {
                const auto chord = translateKey(code, M | extra, context);
                if (code == 53 && extra) continue;  // Shift+Command+Escape is no switcher chord
                // ASSERT rather than EXPECT, because the next line dereferences the chord.
                ASSERT_TRUE(chord);
                EXPECT_EQ(chord->modifiers & kXControl, 0u) << code;
            }
        }
    }
}

// The codes lie both inside and beyond the seven-bit range, so a lookup has to check its bounds
// rather than mask the code: 128 cut to seven bits would be 0, the A key.
TEST(X11KeyTranslation, UnknownCodesAndStrayFlags) {
    // Codes the keyboard does not have: the caller reports "Unable to create keyboard event".
    for (std::uint32_t code : {52u, 64u, 66u, 127u, 128u, 1000u, 65535u}) {
        EXPECT_EQ(translateKey(code, 0, KeyContext::ordinary), std::nullopt) << code;
        // This sentence lacks the "Not sent: " prefix, which is how the sweep below tells an
        // unknown code from a refused chord.
        EXPECT_EQ(untranslatedReason(code, 0, KeyContext::ordinary), "Unable to create keyboard event") << code;
    }
    // Flags that are not modifiers (caps lock, numeric pad, function) change nothing.
    EXPECT_EQ(text(8, M | 0x10000 | 0x200000 | 0x800000, KeyContext::ordinary), "Control+c");
}

TEST(X11KeyTranslation, ChordsTheDesktopKeepsAreRefusedWithTheirReason) {
    const char* terminalKey = "Not sent: Control+Alt+T opens a terminal on many desktops";
    const Row rows[] = {
        {"Control+Command+T", 17, C | M, terminalKey},
        // Option+Command is Control+Alt too, except where terminals add Shift.
        {"Option+Command+T", 17, O | M, terminalKey, "Control+Shift+Alt+t"},
        {"Control+Option+T", 17, C | O, terminalKey},
        {"Control+Command+F1", 122, C | M, "Not sent: Control+Alt+F1 switches to another console"},
        {"Option+Command+F12", 111, O | M, "Not sent: Control+Alt+F12 switches to another console",
         "Control+Shift+Alt+F12"},
        {"Control+Option+F5", 96, C | O, "Not sent: Control+Alt+F5 switches to another console"},
        {"Control+Command+Delete", 51, C | M, "Not sent: Control+Alt+BackSpace ends the session"},
        {"Control+Command+forward delete", 117, C | M, "Not sent: Control+Alt+Delete ends the session on many desktops"},
        // Near misses are ordinary chords.
        {"Shift+Control+Command+T", 17, S | C | M, "Control+Shift+Alt+t"},
        {"Control+Command+F13", 105, C | M, "Control+Alt+F13"},
        {"Control+Command+Y", 16, C | M, "Control+Alt+y"},
        {"Control+T", 17, C, "Control+t"},
        {"F11 (show desktop)", 103, 0, "Super+d"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (auto context : {KeyContext::ordinary, KeyContext::terminal, KeyContext::zoom, KeyContext::teams}) {
            // The `&&` binds tighter than `?:`, so the terminal column counts only in the terminal
            // context and only when set. Option+Command+T expects "Control+Shift+Alt+t" there and
            // the refusal in the other three. The Zoom and Teams columns of these rows are not
            // read.
            const char* expected = context == KeyContext::terminal && row.terminal ? row.terminal : row.ordinary;
            EXPECT_EQ(text(row.code, row.flags, context), expected) << static_cast<int>(context);
        }
    }
}

// States the rule by key name instead of calling `isDesktopChord`, so a mistake in that function
// cannot hide itself here.
TEST(X11KeyTranslation, NoKeystrokeInAnyContextBecomesADesktopChord) {
    // Spelled as `XKeysymToString` spells them, case included: the letter is "t", and "T" would
    // not match.
    const std::string kept[] = {"t", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
                                "BackSpace", "Delete"};
    int refused = 0;
    for (std::uint32_t code = 0; code < 128; ++code) {
        // Adding `S` counts through all 16 combinations of the four flags: three steps give
        // 0x60000, which is `S | C`, and the last value is 0x1E0000. With 128 codes and four
        // contexts that makes 8192 keystrokes.
        for (std::uint64_t flags = 0; flags <= (S | C | O | M); flags += S) {
            for (auto context : {KeyContext::ordinary, KeyContext::terminal, KeyContext::zoom, KeyContext::teams}) {
                const auto chord = translateKey(code, flags, context);
                const std::string reason = untranslatedReason(code, flags, context);
                // Exactly one of the two must be present: a chord, or a reason for its absence.
                EXPECT_EQ(!chord, !reason.empty()) << code << " " << flags;
                if (!chord) {
                    // `rfind` with position 0 tests for the prefix alone. The result adds 1 for a
                    // desktop chord and 0 for an unknown code.
                    refused += reason.rfind("Not sent: ", 0) == 0;
                    continue;
                }
                const char* name = XKeysymToString(chord->keysym);
                // Control and Alt without Shift, so modifiers 6 match and 7 do not. Super is not
                // looked at, so adding it would not excuse a chord.
                const bool controlAlt = (chord->modifiers & kXControl) && (chord->modifiers & kXAlt) &&
                                        !(chord->modifiers & kXShift);
                // `name` is tested before the search because comparing a `std::string` with a null
                // pointer is undefined.
                EXPECT_FALSE(controlAlt && name && std::find(std::begin(kept), std::end(kept), name) != std::end(kept))
                    << code << " " << flags << " " << text(code, flags, context);
            }
        }
    }
    // Without this the sweep would also pass if no desktop chord were ever refused.
    EXPECT_GT(refused, 0);
}

TEST(X11KeyTranslation, MediaKeys) {
    const std::pair<int, const char*> rows[] = {{16, "XF86AudioPlay"},       {17, "XF86AudioNext"},
                                                {18, "XF86AudioPrev"},       {0, "XF86AudioRaiseVolume"},
                                                {1, "XF86AudioLowerVolume"}, {7, "XF86AudioMute"}};
    for (const auto& [key, name] : rows) {
        const auto sym = translateMediaKey(key);
        ASSERT_TRUE(sym) << key;
        // Compares the characters, not the pointers, and reports a null name as a failure instead
        // of crashing.
        EXPECT_STREQ(XKeysymToString(*sym), name);
    }
    // Neighbours of the known numbers, a negative one and a large one. 1 << 20 has only zeros in
    // its low 16 bits, so a key narrowed to that width would pass for 0, sound up.
    for (int key : {-1, 2, 3, 8, 15, 19, 1 << 20}) EXPECT_EQ(translateMediaKey(key), std::nullopt) << key;
}

}  // namespace
}  // namespace jh::x11
