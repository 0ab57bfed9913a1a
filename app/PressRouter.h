#pragma once
// Who owns each control's release. A press that something took records its owner and
// what the press holds; the release goes back to that owner, whatever the control is
// bound to by then, whatever opened or closed in between. A lost pad and the end of
// the run walk the table instead of waiting for releases that never come.
// One entry per control: a control is pressed at most once at a time.
#include "platform/InputInjector.h"
#include "profiles/InputMappingModels.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace jh {

// Who a press went to, so who gets its release. The order is the order in which a
// lost pad and the shutdown let go: layers first, then the held inputs.
enum class PressOwner : std::uint8_t {
    none,
    appSwitcher,       // the touchpad click's hold, or a press the switcher took
    optionsLayer,      // Options' hold, or a press it swallowed
    createLayer,       // Create's hold
    screenshotEditor,  // a press the capture editor took (Cross: its left button)
    tutorial,          // a press the quick tutorial took
    mouseBinding,      // a mouse-click binding holding its button
    meetingKey,        // the meeting microphone key
    codexDictation,    // a Codex dictation held on its control
    systemDictation,   // the desktop's dictation held on its control
};

// What the press holds until its release.
enum class PressHold : std::uint8_t { nothing, keyChord, mouseButton, layer, dictation };

struct PressEntry {
    PressOwner owner = PressOwner::none;
    PressHold hold = PressHold::nothing;
    MouseButton button = MouseButton::left;  // with `PressHold::mouseButton`

    explicit operator bool() const { return owner != PressOwner::none; }
    bool operator==(const PressEntry&) const = default;

    static PressEntry swallowed(PressOwner owner) { return {owner, PressHold::nothing}; }
    static PressEntry layer(PressOwner owner) { return {owner, PressHold::layer}; }
    static PressEntry mouse(PressOwner owner, MouseButton button) { return {owner, PressHold::mouseButton, button}; }
    static PressEntry keyChord(PressOwner owner) { return {owner, PressHold::keyChord}; }
    static PressEntry dictation(PressOwner owner) { return {owner, PressHold::dictation}; }
};

class PressRouter {
public:
    static constexpr std::size_t controlCount = EnumTable<ControllerInput>::rows.size();

    // A press taken by `entry.owner`. A control still recorded (a press whose release
    // never came) is replaced.
    void record(ControllerInput input, PressEntry entry) { entries_[index(input)] = entry; }
    // The release's owner, forgotten as it is returned; empty when nothing took the press.
    PressEntry take(ControllerInput input) {
        const PressEntry entry = entries_[index(input)];
        entries_[index(input)] = {};
        return entry;
    }
    // Forgets the control only while `owner` holds it.
    void forget(ControllerInput input, PressOwner owner) {
        if (entries_[index(input)].owner == owner) entries_[index(input)] = {};
    }

    const PressEntry& entry(ControllerInput input) const { return entries_[index(input)]; }
    bool owns(ControllerInput input) const { return static_cast<bool>(entries_[index(input)]); }
    bool isOwnedBy(ControllerInput input, PressOwner owner) const { return entries_[index(input)].owner == owner; }
    // Whether any press holds `button` down.
    bool holdsButton(MouseButton button) const;
    bool empty() const;

    // Empties the table, then hands each entry to `release` owner by owner in the
    // declared order of `PressOwner` (controls in declared order within one owner).
    // The table is empty before the first call, so a release may record again.
    template <typename Release>
    void releaseAll(Release&& release) {
        const std::array<PressEntry, controlCount> held = entries_;
        entries_ = {};
        for (std::size_t owner = 1; owner <= static_cast<std::size_t>(PressOwner::systemDictation); ++owner) {
            for (std::size_t i = 0; i < controlCount; ++i) {
                if (static_cast<std::size_t>(held[i].owner) == owner)
                    release(EnumTable<ControllerInput>::rows[i].value, held[i]);
            }
        }
    }

private:
    static std::size_t index(ControllerInput input) { return static_cast<std::size_t>(input); }
    std::array<PressEntry, controlCount> entries_{};
};

}  // namespace jh
