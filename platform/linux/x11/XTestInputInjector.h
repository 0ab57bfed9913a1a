#pragma once
// Synthetic input on X11 through the XTest extension. Keystrokes go through the
// one translation table (X11KeyTranslation) with the frontmost application's
// context; every key and button this process holds is counted per keycode (the
// server gets the press on the first hold and the release on the last), held keys
// do not autorepeat, and all of them are let go by releaseAll() and the destructor:
// X keeps XTest keys down after the process that pressed them is gone.
// The keyboard context (the active window and its class, the key map, which keys
// autorepeat) is kept from the display's events, so a keystroke asks the server
// nothing: it is its fake events and one flush. The events are read at every call,
// and by processEvents() when the owner watches fileDescriptor().
// What is held and what was changed for it (a key's autorepeat, a spare keycode's
// symbol) is also noted in a HeldInputRecord, before the press is sent and cleared
// once the release has gone out, for a let-go that cannot wait for this object.
// One display connection, used from the main thread only.

#include "platform/InputInjector.h"
#include "platform/linux/x11/ApplicationAliases.h"
#include "platform/linux/x11/HeldInputRecord.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

typedef struct _XDisplay Display;

namespace jh::x11 {

class XTestInputInjector final : public InputInjector {
public:
    // The frontmost application's bundle identifier, for the keyboard context; by
    // default the window manager's active window, followed through its events.
    using FrontmostProvider = std::function<std::optional<std::string>()>;

    // Connects to `displayName` (empty: $DISPLAY). Throws std::runtime_error when
    // the display cannot be opened.
    // `record` (kept by the caller, outliving this) is where the held input is noted;
    // none: a record in memory of its own.
    explicit XTestInputInjector(const std::string& displayName = {}, FrontmostProvider frontmost = {},
                                HeldInputRecord* record = nullptr);
    ~XTestInputInjector() override;
    XTestInputInjector(const XTestInputInjector&) = delete;
    XTestInputInjector& operator=(const XTestInputInjector&) = delete;

    bool isTrusted() const override;
    bool requestTrust() override;
    Status postKey(KeyCode code, EventFlags flags, bool keyDown) override;
    Status postKeystroke(KeyCode code, EventFlags flags) override;
    Status postText(std::u16string_view chunk) override;
    Status postMediaKey(std::int32_t key, bool keyDown) override;
    std::optional<ScreenPoint> pointerLocation() const override;
    std::size_t activeDisplays(std::span<ScreenRect> into) const override;
    std::optional<ScreenRect> mainDisplayBounds() const override;
    Status movePointer(ScreenPoint to, std::optional<MouseButton> draggedButton) override;
    Status postMouseButton(MouseButton button, bool down, ScreenPoint at) override;
    Status postScroll(std::int32_t wheel1, std::int32_t wheel2) override;
    void releaseAll() override;

    int fileDescriptor() const;
    // Reads what the display sent and brings the keyboard context up to date, so
    // that the next keystroke after a change does not pay for reading it.
    void processEvents();

    // Pixels of scroll that make one wheel click.
    static constexpr int pixelsPerClick = 50;

private:
    struct Spare {
        unsigned char keycode = 0;
        unsigned long keysym = 0;  // what it carries now; 0: restored
    };
    // What a held key's press posted: its release lets go of exactly that, even
    // when the window in front (and so the translation) changed meanwhile.
    struct HeldChord {
        unsigned keycode = 0;
        unsigned modifiers = 0;
        unsigned short holds = 0;
    };

    // The keycode and X modifiers of a keystroke in the frontmost context; keycode 0
    // with success when the key posts nothing.
    Status resolve(KeyCode code, EventFlags flags, unsigned& keycode, unsigned& modifiers);
    unsigned keycodeFor(unsigned long keysym, bool* needsShift);
    unsigned long keysymAt(unsigned keycode, int level);
    unsigned spareKeycodeFor(unsigned long keysym);
    void restoreSpares();
    // `acrossCalls`: the key stays down after the call returns, so its autorepeat is
    // turned off while it is held; within one call it cannot repeat.
    void hold(unsigned keycode, bool acrossCalls);
    void release(unsigned keycode);
    void holdModifiers(unsigned modifiers, bool acrossCalls);
    void releaseModifiers(unsigned modifiers);
    void readEvents();
    // Clears the record's notes of what has been let go, once the release went out.
    void settleRecord();
    void refreshActiveWindow();
    void readContext();
    bool repeats(unsigned keycode);
    void tapSymbol(unsigned long keysym);
    void clickWheel(unsigned button, int count);
    void refreshDisplays() const;
    KeyContext context();

    Display* display_ = nullptr;
    FrontmostProvider frontmost_;
    std::unique_ptr<HeldInputRecord> ownRecord_;
    HeldInputRecord* record_ = nullptr;
    // What was let go since the record was last settled: keycodes (all of them when
    // the list ran over), X buttons and spare slots as bits.
    std::array<unsigned char, 16> unsettledKeys_{};
    std::size_t unsettledKeyCount_ = 0;
    bool unsettledAll_ = false;
    unsigned unsettledButtons_ = 0;
    unsigned unsettledSpares_ = 0;
    bool xtest_ = false;
    bool xkb_ = false;
    int xkbEvent_ = -1;
    unsigned long activeAtom_ = 0;
    unsigned long activeWindow_ = 0;   // 0: none
    KeyContext context_ = KeyContext::ordinary;
    bool activeStale_ = true;          // _NET_ACTIVE_WINDOW changed since read
    bool classStale_ = false;          // the active window's WM_CLASS changed
    bool repeatStale_ = true;          // per-key autorepeat changed since read
    std::array<unsigned char, 32> autoRepeats_{};  // per keycode, as XGetKeyboardControl gives it
    std::array<unsigned short, 256> held_{};        // holds per keycode
    std::array<bool, 256> repeatWasOn_{};           // per-key autorepeat before we held it
    std::array<unsigned short, 8> heldButtons_{};   // X buttons 1..7
    std::array<HeldChord, 128> heldChords_{};       // per key code held by postKey
    std::array<Spare, 8> spares_{};
    std::size_t spareCount_ = 0;
    std::size_t nextSpare_ = 0;
    int scrollRemainder1_ = 0;
    int scrollRemainder2_ = 0;
    int randrEvent_ = -1;
    mutable std::array<ScreenRect, InputInjector::maxDisplays> displays_{};
    mutable std::size_t displayCount_ = 0;
    mutable bool displaysStale_ = true;
};

}  // namespace jh::x11
