/*
 * Stands in for the desktop by turning each posted input into an InjectedEvent in memory. The post
 * methods first apply scripted refusals, then update the held keys, held buttons or pointer, and
 * last hand the event to record(). That state is kept apart from the event list, so it stays right
 * while recording is off or after the list is cleared. describe() turns an event into one line of
 * text, and log() does so for the whole list.
 */
#include "platform/sim/SimInputInjector.h"

#include <algorithm>
#include <cstdio>

namespace jh {

namespace {

constexpr const char* unableToCreateKeyboardEvent = "Unable to create keyboard event";

const char* buttonName(MouseButton button) {
    switch (button) {
    case MouseButton::left: return "left";
    case MouseButton::right: return "right";
    case MouseButton::center: return "center";
    }
    return "?";
}

std::string number(double value) {
    char buffer[32];
    // %g drops trailing zeros and keeps six significant digits, so 2.0 reads "2" and 1.5 reads
    // "1.5", which keeps the expected lines in tests short.
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

std::string point(ScreenPoint p) { return number(p.x) + "," + number(p.y); }

// Converts UTF-16 to UTF-8, one code point per pass. For example U+00E9 takes the two-byte branch:
// 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
std::string utf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // The bound is tested before the next unit is read, so a high surrogate at the very end is
        // not joined with anything.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The extra increment skips the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

std::string describeFlags(EventFlags flags) {
    std::string out;
    // Each named flag is removed once written, so whatever is left at the end has no name and is
    // shown in hex. The order of the add calls fixes the order of the text, however the caller
    // combined the flags.
    auto add = [&](EventFlags mask, const char* name) {
        if (!(flags & mask)) return;
        if (!out.empty()) out += '+';
        out += name;
        flags &= ~mask;
    };
    add(KeyFlags::control, "control");
    add(KeyFlags::option, "option");
    add(KeyFlags::shift, "shift");
    add(KeyFlags::command, "command");
    if (flags) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(flags));
        if (!out.empty()) out += '+';
        out += buffer;
    }
    return out;
}

std::string describe(const InjectedEvent& event) {
    switch (event.kind) {
    case InjectedEvent::Kind::key: {
        std::string out = (event.down ? "down " : "up ") + std::to_string(event.code);
        if (event.flags) out += " " + describeFlags(event.flags);
        return out;
    }
    case InjectedEvent::Kind::text: return "text " + utf8(event.text);
    case InjectedEvent::Kind::mediaKey: return "media " + std::to_string(event.mediaKey) + (event.down ? " down" : " up");
    case InjectedEvent::Kind::pointerMove:
        if (event.button) return std::string("drag ") + buttonName(*event.button) + " " + point(event.point);
        return "move " + point(event.point);
    case InjectedEvent::Kind::mouseButton:
        // postMouseButton always sets the button; the fallback to left matters only for an event
        // built by hand.
        return std::string("button ") + buttonName(event.button.value_or(MouseButton::left)) +
               (event.down ? " down " : " up ") + point(event.point);
    case InjectedEvent::Kind::scroll: return "scroll " + std::to_string(event.wheel1) + "," + std::to_string(event.wheel2);
    }
    return "?";
}

// The display list and the main display bounds are separate values, so a test that changes one
// must also change the other if they are to agree. The starting pointer, 720,450, is the centre of
// this screen.
SimInputInjector::SimInputInjector() : displays_{ScreenRect{0, 0, 1440, 900}}, mainDisplay_(ScreenRect{0, 0, 1440, 900}) {}

bool SimInputInjector::requestTrust() {
    ++prompts_;
    // The answer replaces the current trust, so with the default answer of false a prompt also
    // turns a trusted injector into an untrusted one.
    trusted_ = promptAnswer_;
    return trusted_;
}

void SimInputInjector::record(InjectedEvent event) {
    if (recording_) events_.push_back(std::move(event));
}

Status SimInputInjector::postKey(KeyCode code, EventFlags flags, bool keyDown) {
    // Checked before anything changes, so a refused key leaves no event and no change in the held
    // count. This covers key-ups too: a key already down stays held until its code is restored or
    // releaseAll() runs.
    if (unknownCodes_.count(code)) return Status::failure(unableToCreateKeyboardEvent);
    InjectedEvent event;
    event.kind = InjectedEvent::Kind::key;
    event.code = code;
    event.flags = flags;
    event.down = keyDown;
    // Downs are counted per code, and the entry is erased when the count reaches zero, because
    // nothingHeld() tests for an empty map. Two downs need two ups; an up without an entry changes
    // nothing but is still recorded.
    if (keyDown) {
        ++heldKeys_[code];
    } else if (auto it = heldKeys_.find(code); it != heldKeys_.end() && --it->second == 0) {
        heldKeys_.erase(it);
    }
    record(std::move(event));
    return Status::success();
}

Status SimInputInjector::postKeystroke(KeyCode code, EventFlags flags) {
    // Checking once up front means neither half can fail, so the result of the key-down can be
    // ignored. The held count ends where it began.
    if (unknownCodes_.count(code)) return Status::failure(unableToCreateKeyboardEvent);
    postKey(code, flags, true);
    return postKey(code, flags, false);
}

Status SimInputInjector::postText(std::u16string_view chunk) {
    InjectedEvent event;
    event.kind = InjectedEvent::Kind::text;
    event.text = chunk;
    record(std::move(event));
    return Status::success();
}

Status SimInputInjector::postMediaKey(std::int32_t key, bool keyDown) {
    // Media keys are not tracked as held, so a media key-down without its up still leaves
    // nothingHeld() true.
    if (failMediaKeys_) return Status::failure("Unable to create media key event");
    InjectedEvent event;
    event.kind = InjectedEvent::Kind::mediaKey;
    event.mediaKey = key;
    event.down = keyDown;
    record(std::move(event));
    return Status::success();
}

std::optional<ScreenPoint> SimInputInjector::pointerLocation() const {
    if (!pointerReadable_) return std::nullopt;
    return pointer_;
}

std::size_t SimInputInjector::activeDisplays(std::span<ScreenRect> into) const {
    // A short buffer gets only the first displays, and an empty list gives 0.
    const std::size_t count = std::min(into.size(), displays_.size());
    std::copy_n(displays_.begin(), count, into.begin());
    return count;
}

std::optional<ScreenRect> SimInputInjector::mainDisplayBounds() const { return mainDisplay_; }

Status SimInputInjector::movePointer(ScreenPoint to, std::optional<MouseButton> draggedButton) {
    // Moves the scripted pointer even when recording is off, so the next pointerLocation() agrees
    // with the last move.
    pointer_ = to;
    InjectedEvent event;
    event.kind = InjectedEvent::Kind::pointerMove;
    event.point = to;
    event.button = draggedButton;
    record(std::move(event));
    return Status::success();
}

Status SimInputInjector::postMouseButton(MouseButton button, bool down, ScreenPoint at) {
    pointer_ = at;
    // Buttons form a set, not a count: unlike keys, two downs of one button are undone by a single
    // up.
    if (down) heldButtons_.insert(button);
    else heldButtons_.erase(button);
    InjectedEvent event;
    event.kind = InjectedEvent::Kind::mouseButton;
    event.button = button;
    event.down = down;
    event.point = at;
    record(std::move(event));
    return Status::success();
}

Status SimInputInjector::postScroll(std::int32_t wheel1, std::int32_t wheel2) {
    InjectedEvent event;
    event.kind = InjectedEvent::Kind::scroll;
    event.wheel1 = wheel1;
    event.wheel2 = wheel2;
    record(std::move(event));
    return Status::success();
}

void SimInputInjector::releaseAll() {
    // Counts every call, even when nothing is held. No key-up or button-up events are recorded for
    // what is let go.
    ++releaseAlls_;
    heldKeys_.clear();
    heldButtons_.clear();
}

std::vector<std::string> SimInputInjector::log() const {
    std::vector<std::string> out;
    out.reserve(events_.size());
    for (const auto& event : events_) out.push_back(describe(event));
    return out;
}

}  // namespace jh
