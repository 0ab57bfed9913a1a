#pragma once
// Synthetic input on X11 through the XTest extension. Keystrokes go through the
// one translation table (X11KeyTranslation) with the frontmost application's
// context; every key and button this process holds is counted per keycode (the
// server gets the press on the first hold and the release on the last), held keys
// do not autorepeat, and all of them are let go by releaseAll() and the destructor:
// X keeps XTest keys down after the process that pressed them is gone.
// One display connection, used from the main thread only.

#include "platform/InputInjector.h"
#include "platform/linux/x11/ApplicationAliases.h"

#include <array>
#include <chrono>
#include <functional>
#include <string>

typedef struct _XDisplay Display;

namespace jh::x11 {

class XTestInputInjector final : public InputInjector {
public:
    // The frontmost application's bundle identifier, for the keyboard context; by
    // default read from the window manager's active window.
    using FrontmostProvider = std::function<std::optional<std::string>()>;

    // Connects to `displayName` (empty: $DISPLAY). Throws std::runtime_error when
    // the display cannot be opened.
    explicit XTestInputInjector(const std::string& displayName = {}, FrontmostProvider frontmost = {});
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
    unsigned spareKeycodeFor(unsigned long keysym);
    void restoreSpares();
    void hold(unsigned keycode);
    void release(unsigned keycode);
    void holdModifiers(unsigned modifiers);
    void releaseModifiers(unsigned modifiers);
    void tapSymbol(unsigned long keysym);
    void clickWheel(unsigned button, int count);
    void refreshDisplays() const;
    KeyContext context() const;

    Display* display_ = nullptr;
    FrontmostProvider frontmost_;
    bool xtest_ = false;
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
