#pragma once
// The recording injector: every synthetic event is kept in order, together with
// what is held down now, so a test reads back exactly what reached the desktop.
// Trust, unknown key codes, the pointer read and the display list are scripted.
// Recording stores into a vector; `reserve` lets a benchmark keep it from growing.

#include "platform/InputInjector.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace jh {

struct InjectedEvent {
    enum class Kind { key, text, mediaKey, pointerMove, mouseButton, scroll };
    Kind kind = Kind::key;
    KeyCode code = 0;
    EventFlags flags = 0;
    bool down = false;            // keys, media keys, mouse buttons
    std::u16string text;          // text chunks
    std::int32_t mediaKey = 0;
    ScreenPoint point;            // pointer moves, mouse buttons
    std::optional<MouseButton> button;  // mouse buttons; the dragged button of a move
    std::int32_t wheel1 = 0;
    std::int32_t wheel2 = 0;
};

// One line per event, for readable comparisons in tests:
// "down 35 shift+command", "up 36", "text Plan mode", "media 16 down",
// "move 10,20", "drag left 10,20", "button left down 10,20", "scroll 1,-2".
std::string describe(const InjectedEvent& event);
std::string describeFlags(EventFlags flags);

class SimInputInjector : public InputInjector {
public:
    SimInputInjector();

    bool isTrusted() const override { return trusted_; }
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

    // --- scripting
    void setTrusted(bool trusted) { trusted_ = trusted; }
    // What the permission prompt answers (and then stays).
    void setPromptAnswer(bool trusted) { promptAnswer_ = trusted; }
    void failKeyCode(KeyCode code) { unknownCodes_.insert(code); }
    void restoreKeyCode(KeyCode code) { unknownCodes_.erase(code); }
    void failMediaKeys(bool fail) { failMediaKeys_ = fail; }
    void setPointer(ScreenPoint point) { pointer_ = point; }
    void setPointerReadable(bool readable) { pointerReadable_ = readable; }
    // Main display first. An empty list makes the display query fail.
    void setDisplays(std::vector<ScreenRect> displays) { displays_ = std::move(displays); }
    void setMainDisplay(std::optional<ScreenRect> bounds) { mainDisplay_ = bounds; }
    void setRecording(bool recording) { recording_ = recording; }
    void reserve(std::size_t events) { events_.reserve(events); }

    // --- reading back
    const std::vector<InjectedEvent>& events() const { return events_; }
    std::vector<std::string> log() const;  // describe() of every event
    void clear() { events_.clear(); }
    int promptCount() const { return prompts_; }
    int releaseAllCount() const { return releaseAlls_; }
    // Keys down now, with how many downs they had; buttons down now.
    const std::map<KeyCode, int>& heldKeys() const { return heldKeys_; }
    const std::set<MouseButton>& heldButtons() const { return heldButtons_; }
    bool nothingHeld() const { return heldKeys_.empty() && heldButtons_.empty(); }

private:
    void record(InjectedEvent event);

    bool trusted_ = true;
    bool promptAnswer_ = false;
    bool failMediaKeys_ = false;
    bool pointerReadable_ = true;
    bool recording_ = true;
    int prompts_ = 0;
    int releaseAlls_ = 0;
    std::set<KeyCode> unknownCodes_;
    ScreenPoint pointer_{720, 450};
    std::vector<ScreenRect> displays_;
    std::optional<ScreenRect> mainDisplay_;
    std::vector<InjectedEvent> events_;
    std::map<KeyCode, int> heldKeys_;
    std::set<MouseButton> heldButtons_;
};

}  // namespace jh
