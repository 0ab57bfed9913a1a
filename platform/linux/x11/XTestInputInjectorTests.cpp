/*
 * Drives the injector against a real X server with openbox and checks what arrives from the
 * outside: the chords, keys and buttons that a focused test window records, and the keys, buttons,
 * keymap and autorepeat that the server reports. The fixture owns the session and one injector,
 * and each test opens a window whose class selects the translation it expects. Input goes out on
 * the injector's own connection while the tests look and make changes through the session's, so
 * the tests wait for events before they compare. Teardown destroys the injector first and then
 * demands that no key or button is left pressed, which puts the destructor's let-go under test
 * everywhere.
 */
#include "platform/linux/x11/XTestInputInjector.h"

#include "testsupport/x11/RoundTrips.h"
#include "testsupport/x11/XTestFixture.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros such as None and Bool.
#include "platform/linux/x11/X11Ewmh.h"
#include "platform/linux/x11/XlibIncludes.h"

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace jh::x11 {
namespace {

using namespace std::chrono_literals;
using testsupport::roundTripsOf;
using testsupport::TestWindow;
using testsupport::XSession;
constexpr EventFlags S = KeyFlags::shift, C = KeyFlags::control, O = KeyFlags::option, M = KeyFlags::command;

// A private desktop with openbox, one focused window and the injector; nothing may
// stay pressed when a test ends.
class XTestInjector : public ::testing::Test {
protected:
    // The injector has to go before the checks: its destructor lets go of whatever the test left
    // held, and the session, still alive here, is asked what remains pressed.
    void TearDown() override {
        injector.reset();
        EXPECT_TRUE(session.pressedKeycodes().empty()) << "a key is still down";
        EXPECT_EQ(session.pressedPointerButtons(), 0u) << "a mouse button is still down";
    }

    // Waits for two separate things: the window has the input focus, and the window manager names
    // it as the active window. Keys go to the first, while the injector picks its translation by
    // the second, so a keystroke sent when only one holds could arrive as another application's
    // chord.
    std::unique_ptr<TestWindow> focusedWindow(const char* wmClass) {
        auto window = std::make_unique<TestWindow>(session, wmClass, wmClass, getpid());
        EXPECT_TRUE(window->waitUntil([&] {
            return window->focused() && activeWindow(session.connection()) == window->id();
        }));
        return window;
    }

    // A point 10 pixels into the window, in root coordinates.
    ScreenPoint insideOf(const TestWindow& window) {
        // The translation asks the server, since the window manager decides where the window is
        // placed. For a window whose content starts at (100, 50) the result is (110, 60).
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(session.connection(), window.id(), DefaultRootWindow(session.connection()), 10, 10, &x,
                              &y, &child);
        return {double(x), double(y)};
    }

    // Declared before the injector because members are built in order and destroyed in reverse:
    // the display must exist when the injector connects and outlast it.
    XSession session{{.windowManager = true}};
    std::unique_ptr<XTestInputInjector> injector = std::make_unique<XTestInputInjector>(session.display());
};

// Posts a table of Mac chords per window class and compares the whole list the window saw, so a
// wrong order, a missing chord and an extra one each fail. The same Command flag becomes Control,
// Alt or Control+Shift depending on key and class.
TEST_F(XTestInjector, TheWindowInFrontSeesTheTranslatedChords) {
    struct Row {
        KeyCode code;
        EventFlags flags;
        const char* expected;
    };
    const Row ordinary[] = {
        {KeyCodes::c, M, "Control+c"},          {KeyCodes::p, S | M, "Control+Shift+p"},
        {KeyCodes::leftBracket, M, "Alt+Left"}, {KeyCodes::rightArrow, O | M, "Control+Next"},
        {KeyCodes::b, O | M, "Control+Alt+b"},  {KeyCodes::upArrow, O | S, "Shift+Alt+Up"},
        {KeyCodes::grave, C, "Control+grave"},  {KeyCodes::space, O, "Alt+space"},
        {KeyCodes::returnKey, 0, "Return"},     {KeyCodes::escape, 0, "Escape"},
        {KeyCodes::d, S, "Shift+d"},            {KeyCodes::c, C | M, "Control+Alt+c"},
    };
    // Command+T gains Shift here, and Command+Period becomes the terminal's interrupt, Control+C.
    // Command+L stays a plain Control chord, so Shift is not added to every Command chord.
    const Row terminal[] = {
        {KeyCodes::t, M, "Control+Shift+t"}, {KeyCodes::period, M, "Control+c"},
        {KeyCodes::l, M, "Control+l"},       {KeyCodes::tab, C | S, "Control+Shift+Tab"},
    };
    // The tuples take the arrays as pointers, which gives both the same type although the tables
    // differ in length. That loses the length, so it travels along as the third element.
    for (auto [wmClass, rows, count] : {std::tuple{"Google-chrome", ordinary, std::size(ordinary)},
                                        std::tuple{"XTerm", terminal, std::size(terminal)}}) {
        auto window = focusedWindow(wmClass);
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_TRUE(injector->postKeystroke(rows[i].code, rows[i].flags)) << rows[i].expected;
            expected.push_back(rows[i].expected);
        }
        // The wait ends as soon as enough chords are there, and the exact comparison follows. It
        // is an EXPECT so that after a timeout the next line still prints what did arrive.
        EXPECT_TRUE(window->waitUntil([&] { return window->chords().size() >= expected.size(); }));
        EXPECT_EQ(window->chords(), expected) << wmClass;
        EXPECT_TRUE(session.pressedKeycodes().empty());
    }
}

// Follows the hold count of one key: two presses bring it to 2, the first release to 1 with the
// key still down, the second to 0. The window must see exactly one press and one release, although
// the key stays down long enough to repeat.
TEST_F(XTestInjector, AHeldKeyIsPressedOnceDoesNotRepeatAndIsCountedUntilTheLastRelease) {
    auto window = focusedWindow("Google-chrome");
    ASSERT_TRUE(injector->postKey(KeyCodes::space, 0, true));
    ASSERT_TRUE(injector->postKey(KeyCodes::space, 0, true));  // a second hold: no second press
    std::this_thread::sleep_for(900ms);                          // past the server's repeat delay
    ASSERT_TRUE(injector->postKey(KeyCodes::space, 0, false));
    window->pump();
    EXPECT_FALSE(session.pressedKeycodes().empty()) << "one release of two holds freed the key";
    ASSERT_TRUE(injector->postKey(KeyCodes::space, 0, false));
    ASSERT_TRUE(window->waitUntil([&] { return window->keys().size() >= 2; }));
    // Gives a surplus event, such as a repeat or a second release, time to arrive before the exact
    // count below.
    std::this_thread::sleep_for(50ms);
    window->pump();
    // Must stop the test on a mismatch, because the lines below index both entries.
    ASSERT_EQ(window->keys().size(), 2u);
    EXPECT_TRUE(window->keys()[0].press);
    EXPECT_FALSE(window->keys()[1].press);
    EXPECT_EQ(window->keys()[0].keysym, static_cast<unsigned long>(XK_space));
    // Autorepeat of the key is back on for the user.
    XKeyboardState state;
    XGetKeyboardControl(session.connection(), &state);
    const unsigned code = window->keys()[0].keycode;
    // The server reports autorepeat as one bit per keycode, eight to a byte: keycode 65 would be
    // bit 1 of byte 8.
    EXPECT_TRUE((state.auto_repeats[code / 8] >> (code % 8)) & 1);
}

// A held chord keeps its modifiers down as well, so one postKey call leaves three keycodes pressed
// while the window lists a single chord. releaseAll must free these and the mouse button without
// any matching release call.
TEST_F(XTestInjector, DictationChordHeldAcrossCallsAndEverythingFreedByReleaseAll) {
    auto window = focusedWindow("Codex");
    ASSERT_TRUE(injector->postKey(KeyCodes::d, C | S, true));
    ASSERT_TRUE(injector->postMouseButton(MouseButton::left, true, insideOf(*window)));
    // Both the chord and the button have to arrive before the server's state is read and
    // everything is let go.
    ASSERT_TRUE(window->waitUntil([&] { return window->chords().size() == 1 && window->buttons().size() == 1; }));
    EXPECT_EQ(window->chords(), std::vector<std::string>{"Control+Shift+d"});
    EXPECT_EQ(session.pressedKeycodes().size(), 3u);  // Control, Shift, D
    EXPECT_NE(session.pressedPointerButtons(), 0u);
    injector->releaseAll();
    EXPECT_TRUE(session.pressedKeycodes().empty());
    EXPECT_EQ(session.pressedPointerButtons(), 0u);
    // Held again and left to the destructor (TearDown checks the display).
    ASSERT_TRUE(injector->postKey(KeyCodes::command, M, true));
    ASSERT_TRUE(injector->postMouseButton(MouseButton::right, true, insideOf(*window)));
}

// The translation changes between press and release. Translating the release afresh would let go
// of Alt+space and leave the press's Control down, so the release must follow what was noted when
// the key went down.
TEST_F(XTestInjector, AHeldKeyIsLetGoAsItWasPressedAfterTheWindowInFrontChanged) {
    auto window = focusedWindow("Google-chrome");
    std::optional<std::string> front = "com.microsoft.teams2";
    // Replaces the fixture's injector, which holds nothing yet, with one that asks this lambda for
    // the application in front. The lambda refers to the local variable, so changing that variable
    // switches the context without touching any window.
    injector = std::make_unique<XTestInputInjector>(session.display(), [&] { return front; });
    ASSERT_TRUE(injector->postKey(KeyCodes::space, O, true));  // push to talk there: Control+space
    ASSERT_TRUE(window->waitUntil([&] { return window->chords().size() == 1; }));
    EXPECT_EQ(window->chords(), std::vector<std::string>{"Control+space"});
    front = "com.google.Chrome";  // where the same key would be Alt+space
    ASSERT_TRUE(injector->postKey(KeyCodes::space, O, false));
    EXPECT_TRUE(session.pressedKeycodes().empty()) << "the press's Control is still down";
    injector.reset();  // before `front` goes
}

// The keyboard context comes from the display's events: after each kind of change
// the first keystroke re-reads only what changed, and the next asks the server
// nothing at all. Command+T is Control+T in a browser and Control+Shift+T in a
// terminal; a held Space must leave the key's autorepeat as it found it.
TEST_F(XTestInjector, TheKeyboardContextFollowsTheDisplaysEvents) {
    // This is the session's connection, not the injector's: the changes below come from another
    // client, and the injector can learn of them only through its own events.
    Display* d = session.connection();
    auto terminal = focusedWindow("XTerm");
    // Opened last, so the browser is in front when the table starts and the first row has a real
    // change to make by focusing the terminal.
    auto browser = focusedWindow("Google-chrome");
    const unsigned space = XKeysymToKeycode(d, XK_space);
    const auto repeats = [&](unsigned code) {
        XKeyboardState state;
        XGetKeyboardControl(d, &state);
        return ((state.auto_repeats[code / 8] >> (code % 8)) & 1) != 0;
    };
    // Both keystrokes first, so the table starts from a context already read.
    ASSERT_TRUE(injector->postKeystroke(KeyCodes::t, M));
    ASSERT_TRUE(injector->postKey(KeyCodes::space, 0, true));
    ASSERT_TRUE(injector->postKey(KeyCodes::space, 0, false));
    // Waits for Control+T and the space, then clears them, so that the first row counts only its
    // own chords.
    ASSERT_TRUE(browser->waitUntil([&] { return browser->chords().size() == 2; }));
    browser->clear();

    struct Row {
        const char* name;
        std::function<TestWindow&()> change;  // returns the window in front afterwards
        bool holdSpace;                       // else Command+T
        const char* chord;
        std::uint64_t firstRoundTrips;        // at most, re-reading what changed
        std::uint64_t nextRoundTrips;         // the context is known
    };
    // The rows build on one another and their order matters: the terminal stays in front from the
    // first row on, the second turns it into a browser by class, and the last leaves Space's
    // autorepeat off for the check at the end.
    const Row rows[] = {
        {"another window comes to the front",
         [&]() -> TestWindow& {
             terminal->focus();
             EXPECT_TRUE(terminal->waitUntil([&] { return activeWindow(d) == terminal->id(); }));
             return *terminal;
         },
         false, "Control+Shift+t", 5, 0},
        {"the window in front changes its class",
         [&]() -> TestWindow& {
             // Xlib's struct wants writable strings, but XSetClassHint only reads them. The window
             // itself stays the same, so an injector that watched only for a new active window
             // would go on sending the terminal's Control+Shift+T.
             XClassHint hint{const_cast<char*>("google-chrome"), const_cast<char*>("Google-chrome")};
             XSetClassHint(d, terminal->id(), &hint);
             XSync(d, False);
             return *terminal;
         },
         false, "Control+t", 2, 0},
        {"the keymap swaps T and Y",
         [&]() -> TestWindow& {
             // Both keycodes are looked up before either mapping changes, since afterwards the
             // symbols no longer lead to their old keys. Each key gets two symbols, plain and
             // shifted. An injector with the old keymap would press the key that now carries y.
             const unsigned t = XKeysymToKeycode(d, XK_t), y = XKeysymToKeycode(d, XK_y);
             KeySym onT[2] = {XK_y, XK_Y}, onY[2] = {XK_t, XK_T};
             XChangeKeyboardMapping(d, static_cast<int>(t), 2, onT, 1);
             XChangeKeyboardMapping(d, static_cast<int>(y), 2, onY, 1);
             XSync(d, False);
             return *terminal;
         },
         false, "Control+t", 8, 0},  // Xlib fetches the new map
        {"another client turns Space's autorepeat off",
         [&]() -> TestWindow& {
             // With KBKey the mode applies to this one key; without it, the call would switch
             // autorepeat for the whole keyboard.
             XKeyboardControl control{};
             control.key = static_cast<int>(space);
             control.auto_repeat_mode = AutoRepeatModeOff;
             XChangeKeyboardControl(d, KBKey | KBAutoRepeatMode, &control);
             XSync(d, False);
             return *terminal;
         },
         true, "space", 3, 2},  // a held key's press and release each sync
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestWindow& front = row.change();
        const auto post = [&] {
            // A plain keystroke never needs the key's autorepeat touched, as it is down only
            // within one call. The last row therefore holds Space across two calls, which is what
            // makes the injector look at the autorepeat setting.
            if (!row.holdSpace) return injector->postKeystroke(KeyCodes::t, M);
            const Status down = injector->postKey(KeyCodes::space, 0, true);
            // A failed press is returned as it is, so that its error is reported and no release is
            // posted for a key that never went down.
            return down ? injector->postKey(KeyCodes::space, 0, false) : down;
        };
        Status first, next;
        // The first post has an upper bound, as re-reading may take fewer trips than allowed. The
        // second must match exactly: with nothing changed, one trip more means that the context
        // was read again.
        EXPECT_LE(roundTripsOf([&] { first = post(); }), row.firstRoundTrips);
        EXPECT_EQ(roundTripsOf([&] { next = post(); }), row.nextRoundTrips);
        ASSERT_TRUE(first);
        ASSERT_TRUE(next);
        EXPECT_TRUE(front.waitUntil([&] { return front.chords().size() >= 2; }));
        // Both posts must give the new chord. In the first row, a first keystroke sent in the
        // stale context would show up as Control+t ahead of Control+Shift+t.
        EXPECT_EQ(front.chords(), std::vector<std::string>(2, row.chord));
        front.clear();
    }
    // The swapped keymap was used, not the one read at the start.
    ASSERT_TRUE(injector->postKeystroke(KeyCodes::t, 0));
    ASSERT_TRUE(terminal->waitUntil([&] { return !terminal->keys().empty(); }));
    EXPECT_EQ(terminal->keys().front().keycode, XKeysymToKeycode(d, XK_t));
    // The last row turned autorepeat off before Space was held, so the release has to restore
    // "off". An injector that simply switched it on at every release would fail here.
    EXPECT_FALSE(repeats(space)) << "the held key turned the user's autorepeat back on";
}

// The window lists one chord per press, so six keys pressed and released must give six names, in
// the order posted.
TEST_F(XTestInjector, MediaKeysReachTheWindowAsTheirKeysyms) {
    auto window = focusedWindow("Spotify");
    for (std::int32_t key : {MediaKeys::playPause, MediaKeys::next, MediaKeys::previous, MediaKeys::soundUp,
                             MediaKeys::soundDown, MediaKeys::mute}) {
        ASSERT_TRUE(injector->postMediaKey(key, true));
        ASSERT_TRUE(injector->postMediaKey(key, false));
    }
    const std::vector<std::string> expected = {"XF86AudioPlay",        "XF86AudioNext",        "XF86AudioPrev",
                                               "XF86AudioRaiseVolume", "XF86AudioLowerVolume", "XF86AudioMute"};
    EXPECT_TRUE(window->waitUntil([&] { return window->chords().size() >= expected.size(); }));
    EXPECT_EQ(window->chords(), expected);
}

// Types seven UTF-16 units that make six code points, as the emoji is a surrogate pair, and
// expects one key press for each code point. Afterwards the keymap must equal the copy taken at
// the start.
TEST_F(XTestInjector, TextIsTypedPerCodePointThroughASpareKeycodeThatIsRestored) {
    auto window = focusedWindow("Codex");
    const auto keymapBefore = [&] {
        int min = 0, max = 0, per = 0;
        XDisplayKeycodes(session.connection(), &min, &max);
        // XGetKeyboardMapping returns one flat array with the same number of symbols for every
        // keycode: a range of 8 to 255 with 7 symbols each gives 248 * 7 entries. It is copied and
        // then freed, as the caller owns it.
        KeySym* map = XGetKeyboardMapping(session.connection(), static_cast<::KeyCode>(min), max - min + 1, &per);
        std::vector<KeySym> all(map, map + (max - min + 1) * per);
        XFree(map);
        return all;
    };
    const auto before = keymapBefore();
    ASSERT_TRUE(injector->postText(u"aZé€\U0001F600 "));
    std::vector<unsigned long> typed;
    ASSERT_TRUE(window->waitUntil([&] {
        // The window keeps all its keys, so the list is rebuilt on each try rather than appended
        // to. Modifier presses are left out, otherwise the Shift for Z would count as a typed
        // symbol.
        typed.clear();
        for (const auto& key : window->keys()) {
            if (key.press && !IsModifierKey(key.keysym)) typed.push_back(key.keysym);
        }
        return typed.size() >= 6;
    }));
    // Symbols missing from the keymap arrive as Unicode keysyms; capitals come through Shift on the key of their lower case.
    EXPECT_EQ(typed, (std::vector<unsigned long>{XK_a, XK_z, XK_eacute, 0x0100'0000ul + 0x20AC, 0x0100'0000ul + 0x1F600, XK_space}));
    const auto shifted = std::find_if(window->keys().begin(), window->keys().end(),
                                      [](const auto& k) { return k.press && k.keysym == XK_z; });
    // Stops the test when no such press exists, because the next line dereferences the iterator.
    ASSERT_NE(shifted, window->keys().end());
    EXPECT_TRUE(shifted->state & ShiftMask);
    // Has to come before the comparison: a spare keycode can go on carrying a typed symbol until
    // it is restored.
    injector->releaseAll();
    EXPECT_EQ(keymapBefore(), before);
}

TEST_F(XTestInjector, BadInputIsRefusedAndPostsNothing) {
    auto window = focusedWindow("Codex");
    // The calls all run while this array is being filled, in the order written, and the loop
    // further down only compares their results. The text of 21 digits is one unit over the limit,
    // and in the last text the valid "a" must not be typed before the bad character is found.
    const struct {
        Status status;
        const char* error;
    } rows[] = {
        {injector->postKeystroke(52, 0), "Unable to create keyboard event"},
        {injector->postKeystroke(200, M), "Unable to create keyboard event"},
        {injector->postKey(65535, 0, true), "Unable to create keyboard event"},
        {injector->postKeystroke(KeyCodes::t, C | M), "Not sent: Control+Alt+T opens a terminal on many desktops"},
        {injector->postKey(122, O | M, true), "Not sent: Control+Alt+F1 switches to another console"},
        {injector->postMediaKey(42, true), "Unable to create keyboard event"},
        {injector->postText(u"123456789012345678901"), "Text chunk is longer than 20 UTF-16 code units"},
        {injector->postText(std::u16string(1, u'\xD800')), "Text chunk holds an unpaired surrogate or a control character"},
        {injector->postText(u"a\x1b"), "Text chunk holds an unpaired surrogate or a control character"},
        {injector->movePointer({std::numeric_limits<double>::quiet_NaN(), 3}, std::nullopt), "Pointer position is not finite"},
        {injector->postMouseButton(MouseButton::left, true, {std::numeric_limits<double>::infinity(), 0}), "Pointer position is not finite"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.status, Status::failure(row.error));
    // The Function key has no X counterpart: a keystroke that would post nothing fails.
    EXPECT_EQ(injector->postKeystroke(KeyCodes::function, 0), Status::failure("Unable to create keyboard event"));
    EXPECT_EQ(injector->postKey(KeyCodes::function, 0, true), Status::failure("Unable to create keyboard event"));
    // Nothing can be waited for when nothing should come, so a fixed pause gives a stray event
    // time to show up.
    std::this_thread::sleep_for(100ms);
    window->pump();
    EXPECT_TRUE(window->keys().empty());
    EXPECT_TRUE(window->buttons().empty());
}

// Checks the pointer and screen queries against the one 1280 by 800 display, then reads clicks and
// scrolling back as X button numbers: 2 is the middle button, 4 is up, 6 left and 7 right.
TEST_F(XTestInjector, PointerDisplaysButtonsAndScrollClicks) {
    auto window = focusedWindow("Codex");
    std::array<ScreenRect, InputInjector::maxDisplays> displays{};
    ASSERT_EQ(injector->activeDisplays(displays), 1u);
    EXPECT_EQ(displays[0], (ScreenRect{0, 0, 1280, 800}));
    EXPECT_EQ(injector->mainDisplayBounds(), displays[0]);

    const ScreenPoint inside = insideOf(*window);
    // X places the pointer on whole pixels, so the extra 0.4 must vanish: 110.4 is read back as
    // 110.
    ASSERT_TRUE(injector->movePointer({inside.x + 0.4, inside.y}, std::nullopt));
    EXPECT_EQ(injector->pointerLocation(), inside);

    ASSERT_TRUE(injector->postMouseButton(MouseButton::center, true, inside));
    ASSERT_TRUE(injector->postMouseButton(MouseButton::center, false, inside));
    // 30 + 30 pixels make one click up and leave 10; -50 horizontal is one click right.
    ASSERT_TRUE(injector->postScroll(30, 0));
    ASSERT_TRUE(injector->postScroll(30, 0));
    ASSERT_TRUE(injector->postScroll(0, -50));
    ASSERT_TRUE(injector->postScroll(40, 120));  // 10 + 40 = 50 up; 120 left: two clicks, 20 left over
    ASSERT_TRUE(injector->postScroll(-49, 0));   // 1 pixel up, nothing posted
    std::vector<unsigned> presses;
    ASSERT_TRUE(window->waitUntil([&] {
        presses.clear();
        for (const auto& b : window->buttons()) {
            if (b.press) presses.push_back(b.button);
        }
        return presses.size() >= 5;
    }));
    // Leaves time for further clicks, after which the list is rebuilt from everything the window
    // has recorded.
    std::this_thread::sleep_for(50ms);
    window->pump();
    presses.clear();
    for (const auto& b : window->buttons()) {
        if (b.press) presses.push_back(b.button);
    }
    // In order: the middle click, one click up from 30 + 30, one right from -50, one up from the
    // kept 10 plus 40, and two left from 120. The 10 pixels survive the horizontal scroll between
    // them, so each axis keeps its own remainder.
    EXPECT_EQ(presses, (std::vector<unsigned>{2, 4, 7, 4, 6, 6}));
    // Event positions are relative to the window, so this is the offset that insideOf() added.
    EXPECT_EQ(window->buttons().front().x, 10);
}

TEST_F(XTestInjector, SwitcherSwitchesEscapeCancelsAndSuperDShowsTheDesktop) {
    auto first = focusedWindow("Google-chrome");
    auto second = focusedWindow("Codex");
    Display* d = session.connection();
    // The switcher layer holds Command while the user holds the control; the test
    // waits as a user would, until openbox has taken the keyboard for its cycling
    // (the focused window sees the grab) and, after Escape, given it back.
    auto switcher = [&](TestWindow& focused, bool cancel) {
        // A failed ASSERT inside this lambda leaves only the lambda, not the test. The checks
        // after each call therefore still run and add their own messages.
        ASSERT_TRUE(injector->postKey(KeyCodes::command, M, true));
        // Command is let go on every way out, a failed wait's too: left down, it would
        // make every later chord of the test another one and hide what went wrong.
        struct LetGo {
            XTestInputInjector& injector;
            // A destructor cannot use ASSERT, hence the EXPECT. On the normal path this release is
            // also the step that makes openbox settle on the chosen window.
            ~LetGo() { EXPECT_TRUE(injector.postKey(KeyCodes::command, 0, false)); }
        } letGo{*injector};
        // Command is now held twice, by postKey and by this keystroke. The end of the keystroke
        // must drop only its own hold: if the modifier came up here, the cycling would end before
        // it could be observed.
        ASSERT_TRUE(injector->postKeystroke(KeyCodes::tab, M));
        const auto grabbed = [&] { return focused.keyboardGrabbed(); };
        ASSERT_TRUE(focused.waitUntil(grabbed)) << "openbox did not start cycling; " << session.windowManagerReport();
        std::this_thread::sleep_for(50ms);  // the key's own grab may end before openbox's begins
        ASSERT_TRUE(focused.waitUntil(grabbed)) << "openbox did not keep the keyboard";
        if (cancel) {
            // Sent while Command is still held, so that the cycling is cancelled first and the
            // later release has nothing left to choose.
            ASSERT_TRUE(injector->postKeystroke(KeyCodes::escape, M));
            ASSERT_TRUE(focused.waitUntil([&] { return !focused.keyboardGrabbed(); })) << "Escape did not end it";
        }
    };
    // The window passed in is the one focused at the start, since that is where the keyboard grab
    // shows. The first run moves the focus to the other window, so the second run starts from
    // there.
    switcher(*second, false);
    EXPECT_TRUE(first->waitUntil([&] { return activeWindow(d) == first->id(); }))
        << "Alt+Tab did not switch; " << session.windowManagerReport();
    switcher(*first, true);
    std::this_thread::sleep_for(200ms);  // a switch would show by now
    EXPECT_EQ(activeWindow(d), first->id()) << "Alt+Tab+Escape switched";

    ASSERT_TRUE(injector->postKeystroke(KeyCodes::f11, 0));
    const auto showing = [&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long value = 0;
        // Asks for one 32-bit item of the root window's property. Where the property is absent the
        // count is 0, the value stays 0 and the wait goes on.
        XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SHOWING_DESKTOP", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data);
        // Xlib hands out items of format 32 as longs, even where a long has 64 bits, so the data
        // must be read as a long and not as a 32-bit integer.
        if (data && count == 1) value = *reinterpret_cast<long*>(data);
        if (data) XFree(data);
        return value == 1;
    };
    EXPECT_TRUE(first->waitUntil(showing)) << "Super+D did not show the desktop; " << session.windowManagerReport();
}

}  // namespace
}  // namespace jh::x11
