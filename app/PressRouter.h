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
#include <string_view>
#include <utility>

namespace jh {

// Who a press went to, so who gets its release.
enum class PressOwner : std::uint8_t {
    none,
    appSwitcher,       // the touchpad click's hold, or a press the switcher took
    optionsLayer,      // Options' hold, or a press it swallowed
    createLayer,       // Create's hold
    screenshotEditor,  // a press the capture editor took (Cross: its left button)
    tutorial,          // a press the quick tutorial took
    heldBinding,       // a held action's press (a mouse button, the meeting key...): its row says what its release does
    codexDictation,    // a Codex dictation held on its control
    systemDictation,   // the desktop's dictation held on its control
};

struct PressOwnerRow {
    PressOwner value;
    std::string_view name;
    // The rank at which a lost pad and the shutdown let go of the owner's presses:
    // layers first, then the held inputs.
    std::uint8_t letGo;
};

template <>
struct EnumTable<PressOwner> {
    static constexpr auto rows = std::to_array<PressOwnerRow>({
        {PressOwner::none, "none", 0},
        {PressOwner::appSwitcher, "appSwitcher", 1},
        {PressOwner::optionsLayer, "optionsLayer", 2},
        {PressOwner::createLayer, "createLayer", 3},
        {PressOwner::screenshotEditor, "screenshotEditor", 4},
        {PressOwner::tutorial, "tutorial", 5},
        {PressOwner::heldBinding, "heldBinding", 6},
        {PressOwner::codexDictation, "codexDictation", 7},
        {PressOwner::systemDictation, "systemDictation", 8},
    });
};
static_assert(enumTableIsWellFormed<PressOwner>());

// An owner's let-go rank; one the table lacks goes last, but it goes.
constexpr std::size_t letGoRank(PressOwner owner) {
    const auto i = static_cast<std::size_t>(owner);
    return i < EnumTable<PressOwner>::rows.size() ? EnumTable<PressOwner>::rows[i].letGo : 0xff;
}

// What the press holds until its release.
enum class PressHold : std::uint8_t { nothing, keyChord, mouseButton, layer, dictation };

// A key chord or a mouse button is recorded with what it is, so the one let-go of a
// lost pad or the shutdown lets go of exactly that, whoever took the press.
struct PressEntry {
    PressOwner owner = PressOwner::none;
    PressHold hold = PressHold::nothing;
    MouseButton button = MouseButton::left;  // with `PressHold::mouseButton`
    KeyChord chord{};                        // with `PressHold::keyChord`
    MappedAction action = MappedAction::none;  // with `PressOwner::heldBinding`: the held action

    explicit operator bool() const { return owner != PressOwner::none; }
    bool operator==(const PressEntry&) const = default;

    static PressEntry swallowed(PressOwner owner) { return {owner, PressHold::nothing}; }
    static PressEntry layer(PressOwner owner) { return {owner, PressHold::layer}; }
    static PressEntry mouse(PressOwner owner, MouseButton button) { return {owner, PressHold::mouseButton, button}; }
    // A held action's press, holding nothing, a mouse button or a key chord until its
    // release.
    static PressEntry held(MappedAction action) { return {PressOwner::heldBinding, PressHold::nothing, {}, {}, action}; }
    static PressEntry held(MappedAction action, MouseButton button) {
        return {PressOwner::heldBinding, PressHold::mouseButton, button, {}, action};
    }
    static PressEntry held(MappedAction action, KeyChord chord) {
        return {PressOwner::heldBinding, PressHold::keyChord, {}, chord, action};
    }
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

    // Whether `owner` holds a layer open (Options' or Create's press, the click's hold).
    bool holdsLayer(PressOwner owner) const;

    // The release of a held action's press, already taken: the row's `release` runs,
    // then `letGo` lets go of what the entry holds, so no row can leave a key or a
    // button down. Unless that release recorded the same press again: by its rule the
    // key is still down, and a lost pad, the shutdown or the next press lets it go.
    template <typename Release, typename LetGo>
    void releaseHeld(ControllerInput input, const PressEntry& entry, Release&& release, LetGo&& letGo) {
        release(input, entry);
        if (entries_[index(input)] != entry) letGo(entry);
    }

    // Empties the table, then hands every entry to `release`, owner by owner in the
    // owners' let-go ranks (controls in declared order within one rank). Every entry
    // goes, whoever owns it. The table is empty before the first call, so a release
    // may record again.
    template <typename Release>
    void releaseAll(Release&& release) {
        const std::array<PressEntry, controlCount> held = entries_;
        entries_ = {};
        std::array<std::uint8_t, controlCount> order{};
        std::size_t count = 0;
        for (std::size_t i = 0; i < controlCount; ++i)
            if (held[i]) order[count++] = static_cast<std::uint8_t>(i);
        // A stable insertion sort: at most nineteen entries, and nothing allocated.
        for (std::size_t i = 1; i < count; ++i)
            for (std::size_t j = i; j > 0 && letGoRank(held[order[j - 1]].owner) > letGoRank(held[order[j]].owner); --j)
                std::swap(order[j - 1], order[j]);
        for (std::size_t k = 0; k < count; ++k) release(EnumTable<ControllerInput>::rows[order[k]].value, held[order[k]]);
    }

private:
    static std::size_t index(ControllerInput input) { return static_cast<std::size_t>(input); }
    std::array<PressEntry, controlCount> entries_{};
};

}  // namespace jh
