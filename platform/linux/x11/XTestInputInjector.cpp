#include "platform/linux/x11/XTestInputInjector.h"

#include "platform/linux/x11/X11Ewmh.h"
#include "platform/linux/x11/X11KeyTranslation.h"

#include "platform/linux/x11/XlibIncludes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace jh::x11 {
namespace {

constexpr const char* kUnableToCreate = "Unable to create keyboard event";
// A wheel event carrying more clicks than this is cut: a runaway delta must not
// flood the server with events.
constexpr int kMaxClicksPerEvent = 200;
constexpr const char* kEnding = "JoyHarbor is ending";

// A post that may press or remap, excluded from the last-resort let-go.
class Posting {
public:
    explicit Posting(HeldInputRecord& record) : record_(record), admitted_(record.beginPosting()) {}
    ~Posting() {
        if (admitted_) record_.endPosting();
    }
    explicit operator bool() const { return admitted_; }

private:
    HeldInputRecord& record_;
    bool admitted_;
};

unsigned long keysymForCodePoint(char32_t cp) {
    if (cp == U'\n' || cp == U'\r') return XK_Return;
    if (cp == U'\t') return XK_Tab;
    if ((cp >= 0x20 && cp <= 0x7e) || (cp >= 0xa0 && cp <= 0xff)) return cp;
    return 0x01000000ul + cp;  // the keysym of any Unicode code point
}

// Decodes a UTF-16 chunk; false for an unpaired surrogate or a control character
// that has no key.
bool decode(std::u16string_view text, std::array<char32_t, 20>& out, std::size_t& count) {
    count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        if ((cp < 0x20 && cp != U'\n' && cp != U'\r' && cp != U'\t') || cp == 0x7f) return false;
        out[count++] = cp;
    }
    return true;
}

}  // namespace

XTestInputInjector::XTestInputInjector(const std::string& displayName, FrontmostProvider frontmost,
                                       HeldInputRecord* record)
    : frontmost_(std::move(frontmost)),
      ownRecord_(record ? nullptr : std::make_unique<HeldInputRecord>()),
      record_(record ? record : ownRecord_.get()) {
    display_ = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!display_) {
        throw std::runtime_error("Cannot open the X display " + (displayName.empty() ? "$DISPLAY" : displayName));
    }
    int event = 0, error = 0, major = 0, minor = 0;
    xtest_ = XTestQueryExtension(display_, &event, &error, &major, &minor);
    // Our synthetic input must not wait behind another client's server grab.
    if (xtest_) XTestGrabControl(display_, True);
    int randrError = 0;
    if (XRRQueryExtension(display_, &randrEvent_, &randrError)) {
        XRRSelectInput(display_, DefaultRootWindow(display_), RRScreenChangeNotifyMask);
    } else {
        randrEvent_ = -1;
    }
    // Xlib keeps its key map current from XKB's map events by itself (a core
    // MappingNotify on a server without XKB); XKB also tells when a key's autorepeat
    // changes, which the core protocol never announces.
    int xkbOpcode = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    xkb_ = XkbQueryExtension(display_, &xkbOpcode, &xkbEvent_, &xkbError, &xkbMajor, &xkbMinor);
    if (xkb_) {
        XkbSelectEventDetails(display_, XkbUseCoreKbd, XkbControlsNotify, XkbPerKeyRepeatMask, XkbPerKeyRepeatMask);
    }
    if (!frontmost_) {
        activeAtom_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
        XSelectInput(display_, DefaultRootWindow(display_), PropertyChangeMask);
    }
    // Keycodes without any symbol carry text and keys the keymap lacks, one at a time.
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(display_, &minCode, &maxCode);
    KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    for (int code = maxCode; code >= minCode && spareCount_ < spares_.size(); --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i) empty = empty && map[(code - minCode) * perCode + i] == NoSymbol;
        if (empty) spares_[spareCount_++].keycode = static_cast<unsigned char>(code);
    }
    if (map) XFree(map);
    processEvents();
}

XTestInputInjector::~XTestInputInjector() {
    releaseAll();
    XCloseDisplay(display_);
}

bool XTestInputInjector::isTrusted() const { return xtest_; }
bool XTestInputInjector::requestTrust() { return xtest_; }

int XTestInputInjector::fileDescriptor() const { return ConnectionNumber(display_); }

void XTestInputInjector::readEvents() {
    // Only what has arrived: no request, no wait.
    while (XEventsQueued(display_, QueuedAfterReading) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == PropertyNotify) {
            const XPropertyEvent& property = event.xproperty;
            if (property.window == DefaultRootWindow(display_) && property.atom == activeAtom_) activeStale_ = true;
            if (property.window == activeWindow_ && property.atom == XA_WM_CLASS) classStale_ = true;
        } else if (event.type == DestroyNotify) {
            // Its id may come back with another client's window before the window
            // manager names a new active one.
            if (event.xdestroywindow.window == activeWindow_) activeStale_ = true;
        } else if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
        } else if (xkb_ && event.type == xkbEvent_) {
            if (reinterpret_cast<XkbEvent&>(event).any.xkb_type == XkbControlsNotify) repeatStale_ = true;
        } else if (randrEvent_ >= 0 && event.type == randrEvent_ + RRScreenChangeNotify) {
            XRRUpdateConfiguration(&event);
            displaysStale_ = true;
        }
    }
}

void XTestInputInjector::refreshActiveWindow() {
    if (activeStale_) {
        activeStale_ = false;
        // Read on every notice, even of the same id: X hands a closed window's id to
        // the next window of a new client, which needs our selection and has a class
        // of its own.
        Window now = 0;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, DefaultRootWindow(display_), activeAtom_, 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            data && count == 1 && format == 32) {
            now = *reinterpret_cast<unsigned long*>(data);
        }
        if (data) XFree(data);
        // Watched before its class is read, so a change in between is not missed;
        // either window may be gone already (one sync covers the three requests).
        withoutXErrors(display_, [&] {
            if (activeWindow_ != 0 && activeWindow_ != now) XSelectInput(display_, activeWindow_, NoEventMask);
            if (now != 0) XSelectInput(display_, now, PropertyChangeMask | StructureNotifyMask);
            activeWindow_ = now;
            readContext();
        });
        classStale_ = false;
    }
    if (classStale_) {
        classStale_ = false;
        readContext();
    }
}

void XTestInputInjector::readContext() {
    context_ = keyContextFor(activeWindow_ ? windowBundleIdentifier(display_, activeWindow_) : std::nullopt);
}

void XTestInputInjector::processEvents() {
    readEvents();
    if (!frontmost_) refreshActiveWindow();
}

KeyContext XTestInputInjector::context() {
    if (frontmost_) return keyContextFor(frontmost_());
    processEvents();
    return context_;
}

unsigned long XTestInputInjector::keysymAt(unsigned keycode, int level) {
    if (xkb_) return XkbKeycodeToKeysym(display_, static_cast<::KeyCode>(keycode), 0, level);
    int perCode = 0;
    KeySym* syms = XGetKeyboardMapping(display_, static_cast<::KeyCode>(keycode), 1, &perCode);
    const unsigned long keysym = syms && perCode > level ? syms[level] : NoSymbol;
    if (syms) XFree(syms);
    return keysym;
}

unsigned XTestInputInjector::keycodeFor(unsigned long keysym, bool* needsShift) {
    *needsShift = false;
    readEvents();
    for (std::size_t i = 0; i < spareCount_; ++i) {
        if (spares_[i].keysym == keysym) return spares_[i].keycode;
    }
    const ::KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code != 0) {
        if (keysymAt(code, 0) == keysym) return code;
        if (keysymAt(code, 1) == keysym) {
            *needsShift = true;
            return code;
        }
    }
    return spareKeycodeFor(keysym);
}

unsigned XTestInputInjector::spareKeycodeFor(unsigned long keysym) {
    if (spareCount_ == 0) return 0;
    // Round robin: a spare keeps its symbol until the pool comes round again (or
    // everything is released), so the receiving application, which looks the
    // symbol up when it reads the event, still finds it.
    Spare& spare = spares_[nextSpare_];
    nextSpare_ = (nextSpare_ + 1) % spareCount_;
    if (spare.keysym != 0 && held_[spare.keycode] > 0) return 0;  // still held: do not pull it away
    record_->spareMapped(static_cast<std::size_t>(&spare - spares_.data()), spare.keycode, keysym);
    KeySym syms[2] = {keysym, keysym};
    XChangeKeyboardMapping(display_, spare.keycode, 2, syms, 1);
    XSync(display_, False);
    spare.keysym = keysym;
    return spare.keycode;
}

// Queued only: the caller's sync sends these with the releases, and only then is the
// record settled.
void XTestInputInjector::restoreSpares() {
    for (std::size_t i = 0; i < spareCount_; ++i) {
        Spare& spare = spares_[i];
        if (spare.keysym == 0 || held_[spare.keycode] > 0) continue;
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(display_, spare.keycode, 2, none, 1);
        spare.keysym = 0;
        unsettledSpares_ |= 1u << i;
    }
}

void XTestInputInjector::settleRecord() {
    if (unsettledAll_) {
        for (unsigned code = 0; code < held_.size(); ++code) {
            if (!repeatWasOn_[code]) record_->repeatRestored(code);
            if (held_[code] == 0) record_->keyUp(code);
        }
    } else {
        for (std::size_t i = 0; i < unsettledKeyCount_; ++i) {
            const unsigned code = unsettledKeys_[i];
            if (!repeatWasOn_[code]) record_->repeatRestored(code);
            if (held_[code] == 0) record_->keyUp(code);
        }
    }
    for (unsigned button = 0; unsettledButtons_ != 0; ++button, unsettledButtons_ >>= 1)
        if ((unsettledButtons_ & 1) && heldButtons_[button] == 0) record_->buttonUp(button);
    for (std::size_t i = 0; unsettledSpares_ != 0; ++i, unsettledSpares_ >>= 1)
        if ((unsettledSpares_ & 1) && spares_[i].keysym == 0) record_->spareRestored(i);
    unsettledKeyCount_ = 0;
    unsettledAll_ = false;
}

bool XTestInputInjector::repeats(unsigned keycode) {
    readEvents();
    if (repeatStale_ || !xkb_) {
        XKeyboardState state;
        XGetKeyboardControl(display_, &state);
        std::copy(std::begin(state.auto_repeats), std::end(state.auto_repeats), autoRepeats_.begin());
        repeatStale_ = false;
    }
    return (autoRepeats_[keycode / 8] >> (keycode % 8)) & 1;
}

void XTestInputInjector::hold(unsigned keycode, bool acrossCalls) {
    if (keycode == 0 || keycode > 255) return;
    if (held_[keycode]++ > 0) return;
    // Noted as held first: the record lists a key's autorepeat as turned off only
    // while it lists the key held.
    record_->keyDown(keycode);
    // A key held across calls must not repeat (X repeats XTest keys like real ones).
    repeatWasOn_[keycode] = acrossCalls && repeats(keycode);
    if (repeatWasOn_[keycode]) {
        record_->repeatTurnedOff(keycode);
        XKeyboardControl control{};
        control.key = static_cast<int>(keycode);
        control.auto_repeat_mode = AutoRepeatModeOff;
        XChangeKeyboardControl(display_, KBKey | KBAutoRepeatMode, &control);
    }
    XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
}

void XTestInputInjector::release(unsigned keycode) {
    if (keycode == 0 || keycode > 255 || held_[keycode] == 0) return;
    if (--held_[keycode] > 0) return;
    XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    if (unsettledKeyCount_ < unsettledKeys_.size())
        unsettledKeys_[unsettledKeyCount_++] = static_cast<unsigned char>(keycode);
    else
        unsettledAll_ = true;
    if (repeatWasOn_[keycode]) {
        XKeyboardControl control{};
        control.key = static_cast<int>(keycode);
        control.auto_repeat_mode = AutoRepeatModeOn;
        XChangeKeyboardControl(display_, KBKey | KBAutoRepeatMode, &control);
        repeatWasOn_[keycode] = false;
    }
}

void XTestInputInjector::holdModifiers(unsigned modifiers, bool acrossCalls) {
    if (modifiers & kXControl) hold(XKeysymToKeycode(display_, XK_Control_L), acrossCalls);
    if (modifiers & kXShift) hold(XKeysymToKeycode(display_, XK_Shift_L), acrossCalls);
    if (modifiers & kXAlt) hold(XKeysymToKeycode(display_, XK_Alt_L), acrossCalls);
    if (modifiers & kXSuper) hold(XKeysymToKeycode(display_, XK_Super_L), acrossCalls);
}

void XTestInputInjector::releaseModifiers(unsigned modifiers) {
    if (modifiers & kXSuper) release(XKeysymToKeycode(display_, XK_Super_L));
    if (modifiers & kXAlt) release(XKeysymToKeycode(display_, XK_Alt_L));
    if (modifiers & kXShift) release(XKeysymToKeycode(display_, XK_Shift_L));
    if (modifiers & kXControl) release(XKeysymToKeycode(display_, XK_Control_L));
}

Status XTestInputInjector::resolve(KeyCode code, EventFlags flags, unsigned& keycode, unsigned& modifiers) {
    keycode = 0;
    modifiers = 0;
    if (!xtest_) return Status::failure(kUnableToCreate);
    const KeyContext keyContext = context();
    const auto chord = translateKey(code, flags, keyContext);
    if (!chord) return Status::failure(untranslatedReason(code, flags, keyContext));
    // A key with no X counterpart (the Function key) would post nothing: not a success.
    if (chord->keysym == 0) return Status::failure(kUnableToCreate);
    bool shift = false;
    keycode = keycodeFor(chord->keysym, &shift);
    if (keycode == 0) return Status::failure(kUnableToCreate);
    modifiers = chord->modifiers | (shift ? kXShift : 0u);
    return Status::success();
}

Status XTestInputInjector::postKey(KeyCode code, EventFlags flags, bool keyDown) {
    const Posting posting(*record_);
    if (keyDown && !posting) return Status::failure(kEnding);
    HeldChord* held = code < heldChords_.size() ? &heldChords_[code] : nullptr;
    unsigned keycode = 0, modifiers = 0;
    if (held && held->holds > 0) {
        keycode = held->keycode;
        modifiers = held->modifiers;
    } else {
        Status resolved = resolve(code, flags, keycode, modifiers);
        if (!resolved || keycode == 0) return resolved;
    }
    if (keyDown) {
        holdModifiers(modifiers, true);
        hold(keycode, true);
        if (held) {
            if (held->holds == 0) *held = {keycode, modifiers, 0};
            ++held->holds;
        }
    } else {
        release(keycode);
        releaseModifiers(modifiers);
        if (held && held->holds > 0) --held->holds;
    }
    // The one sync, for a key that stays down across calls: the server runs this
    // connection's requests in order, so nothing here waits for it, but the change
    // must have taken effect when this returns. The caller may read the keyboard
    // from another connection next, or end the process, and a key left down stays
    // down for everyone. A keystroke (postKeystroke) needs none.
    XSync(display_, False);
    settleRecord();
    return Status::success();
}

Status XTestInputInjector::postKeystroke(KeyCode code, EventFlags flags) {
    const Posting posting(*record_);
    if (!posting) return Status::failure(kEnding);
    unsigned keycode = 0, modifiers = 0;
    Status resolved = resolve(code, flags, keycode, modifiers);
    if (!resolved || keycode == 0) return resolved;
    holdModifiers(modifiers, false);
    // A key this process holds is already down; the server would ignore a second press.
    if (held_[keycode] == 0) {
        XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
        XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    }
    releaseModifiers(modifiers);
    // No sync: the events go in this connection's order, and nothing of the server's
    // state is needed to return.
    XFlush(display_);
    settleRecord();
    return Status::success();
}

void XTestInputInjector::tapSymbol(unsigned long keysym) {
    bool shift = false;
    const unsigned keycode = keycodeFor(keysym, &shift);
    if (keycode == 0) return;
    if (shift) holdModifiers(kXShift, false);
    XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    if (shift) releaseModifiers(kXShift);
}

Status XTestInputInjector::postText(std::u16string_view chunk) {
    if (!xtest_) return Status::failure(kUnableToCreate);
    const Posting posting(*record_);
    if (!posting) return Status::failure(kEnding);
    if (chunk.size() > 20) return Status::failure("Text chunk is longer than 20 UTF-16 code units");
    std::array<char32_t, 20> codePoints{};
    std::size_t count = 0;
    if (!decode(chunk, codePoints, count)) {
        return Status::failure("Text chunk holds an unpaired surrogate or a control character");
    }
    for (std::size_t i = 0; i < count; ++i) tapSymbol(keysymForCodePoint(codePoints[i]));
    XSync(display_, False);
    settleRecord();
    return Status::success();
}

Status XTestInputInjector::postMediaKey(std::int32_t key, bool keyDown) {
    if (!xtest_) return Status::failure(kUnableToCreate);
    const Posting posting(*record_);
    if (keyDown && !posting) return Status::failure(kEnding);
    const auto keysym = translateMediaKey(key);
    if (!keysym) return Status::failure(kUnableToCreate);
    bool shift = false;
    const unsigned keycode = keycodeFor(*keysym, &shift);
    if (keycode == 0) return Status::failure(kUnableToCreate);
    if (keyDown) {
        hold(keycode, true);
    } else {
        release(keycode);
    }
    XSync(display_, False);
    settleRecord();
    return Status::success();
}

std::optional<ScreenPoint> XTestInputInjector::pointerLocation() const {
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rootX, &rootY, &winX, &winY, &mask)) {
        return std::nullopt;
    }
    return ScreenPoint{static_cast<double>(rootX), static_cast<double>(rootY)};
}

void XTestInputInjector::refreshDisplays() const {
    if (randrEvent_ >= 0) {
        XEvent event;
        while (XCheckTypedEvent(display_, randrEvent_ + RRScreenChangeNotify, &event)) {
            XRRUpdateConfiguration(&event);
            displaysStale_ = true;
        }
    }
    if (!displaysStale_) return;
    displayCount_ = 0;
    if (randrEvent_ >= 0) {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(display_, DefaultRootWindow(display_), True, &count);
        // The primary monitor first: it is the main display.
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < count && displayCount_ < displays_.size(); ++i) {
                if ((monitors[i].primary != 0) != (pass == 0)) continue;
                displays_[displayCount_++] = {double(monitors[i].x), double(monitors[i].y), double(monitors[i].width),
                                              double(monitors[i].height)};
            }
        }
        if (monitors) XRRFreeMonitors(monitors);
    }
    if (displayCount_ == 0) {
        const int screen = DefaultScreen(display_);
        displays_[displayCount_++] = {0, 0, double(DisplayWidth(display_, screen)),
                                      double(DisplayHeight(display_, screen))};
    }
    displaysStale_ = false;
}

std::size_t XTestInputInjector::activeDisplays(std::span<ScreenRect> into) const {
    refreshDisplays();
    const std::size_t n = std::min(into.size(), displayCount_);
    std::copy_n(displays_.begin(), n, into.begin());
    return n;
}

std::optional<ScreenRect> XTestInputInjector::mainDisplayBounds() const {
    refreshDisplays();
    if (displayCount_ == 0) return std::nullopt;
    return displays_[0];
}

Status XTestInputInjector::movePointer(ScreenPoint to, std::optional<MouseButton>) {
    if (!xtest_) return Status::failure("Unable to create mouse event");
    if (!std::isfinite(to.x) || !std::isfinite(to.y)) return Status::failure("Pointer position is not finite");
    // X coordinates are 16-bit; the held button turns the motion into a drag by itself.
    const auto clamp = [](double v) { return static_cast<int>(std::lround(std::clamp(v, -32768.0, 32767.0))); };
    XTestFakeMotionEvent(display_, -1, clamp(to.x), clamp(to.y), CurrentTime);
    XFlush(display_);
    return Status::success();
}

Status XTestInputInjector::postMouseButton(MouseButton button, bool down, ScreenPoint at) {
    const Posting posting(*record_);
    if (down && !posting) return Status::failure("Unable to create mouse event");
    const Status moved = movePointer(at, std::nullopt);
    if (!moved) return moved;
    const unsigned x = button == MouseButton::left ? 1 : button == MouseButton::center ? 2 : 3;
    if (down) {
        if (heldButtons_[x]++ == 0) {
            record_->buttonDown(x);
            XTestFakeButtonEvent(display_, x, True, CurrentTime);
        }
    } else if (heldButtons_[x] > 0 && --heldButtons_[x] == 0) {
        XTestFakeButtonEvent(display_, x, False, CurrentTime);
        unsettledButtons_ |= 1u << x;
    }
    XSync(display_, False);
    settleRecord();
    return Status::success();
}

void XTestInputInjector::clickWheel(unsigned button, int count) {
    for (int i = 0; i < std::min(count, kMaxClicksPerEvent); ++i) {
        XTestFakeButtonEvent(display_, button, True, CurrentTime);
        XTestFakeButtonEvent(display_, button, False, CurrentTime);
    }
}

Status XTestInputInjector::postScroll(std::int32_t wheel1, std::int32_t wheel2) {
    if (!xtest_) return Status::failure("Unable to create scroll event");
    // Pixels add up per axis until they make whole clicks; the rest waits for the next event.
    auto clicks = [](int& remainder, std::int32_t pixels) {
        const long long total = static_cast<long long>(remainder) + pixels;
        const long long whole = total / pixelsPerClick;
        remainder = static_cast<int>(total - whole * pixelsPerClick);
        return static_cast<int>(std::clamp<long long>(whole, -kMaxClicksPerEvent, kMaxClicksPerEvent));
    };
    const int vertical = clicks(scrollRemainder1_, wheel1);
    const int horizontal = clicks(scrollRemainder2_, wheel2);
    if (vertical > 0) clickWheel(4, vertical);
    if (vertical < 0) clickWheel(5, -vertical);
    if (horizontal > 0) clickWheel(6, horizontal);
    if (horizontal < 0) clickWheel(7, -horizontal);
    if (vertical || horizontal) XFlush(display_);
    return Status::success();
}

void XTestInputInjector::releaseAll() {
    heldChords_ = {};
    for (unsigned code = 0; code < held_.size(); ++code) {
        if (held_[code] == 0) continue;
        held_[code] = 1;
        release(code);
    }
    for (unsigned button = 0; button < heldButtons_.size(); ++button) {
        if (heldButtons_[button] == 0) continue;
        heldButtons_[button] = 0;
        XTestFakeButtonEvent(display_, button, False, CurrentTime);
        unsettledButtons_ |= 1u << button;
    }
    restoreSpares();
    XSync(display_, False);
    settleRecord();
}

}  // namespace jh::x11
