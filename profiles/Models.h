#pragma once
// The profile record: how the controller behaves while one kind of application
// is in front, with its pointer, touchpad and motion settings, and the exact JSON
// form in which it is stored and shared. All records are plain values.

#include "profiles/GyroModels.h"
#include "profiles/InputMappingModels.h"

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace jh {

// Stick-driven pointer and scrolling. Numbers are kept as stored (a shared file's
// are checked on import); the engines read them in range through `clampedToRange`
// (profiles/ProfileFields.h).
struct StickPointerSettings {
    // What a stored pointer object without its scroll keys reads as.
    static constexpr ControllerStick defaultScrollSource = ControllerStick::right;
    static constexpr double defaultScrollSpeed = 1050;
    static constexpr double defaultScrollAcceleration = 1.35;
    static constexpr double defaultScrollDeadZone = 0.18;

    ControllerStick source = ControllerStick::off;  // stick that moves the pointer
    double speed = 0;         // points per second at full deflection
    double acceleration = 1;  // exponent of the response curve beyond the dead zone
    double deadZone = 0;      // fraction of full deflection ignored
    ControllerStick scrollSource = defaultScrollSource;
    double scrollSpeed = defaultScrollSpeed;  // scroll distance per second at full deflection
    double scrollAcceleration = defaultScrollAcceleration;
    double scrollDeadZone = defaultScrollDeadZone;

    bool operator==(const StickPointerSettings&) const = default;
};

struct TouchpadSettings {
    TouchpadMotionMode oneFingerMode = TouchpadMotionMode::scroll;
    bool twoFingerScroll = true;
    double pointerSensitivity = 1;  // multiplier of the pointer gain; 1 is neutral
    double scrollSensitivity = 1;   // multiplier of the scroll gain; 1 is neutral
    BindingMap gestureBindings;     // TouchGesture case name → MappedAction case name

    // The preset of every built-in profile and of the editors' reset: one-finger
    // scrolling, two-finger scrolling, neutral gains, taps as clicks and two-finger
    // swipes as navigation.
    static const TouchpadSettings& trackpadDefault();

    // The bound action; a missing key or a text that is no action name is `none`.
    MappedAction action(TouchGesture gesture) const;

    bool operator==(const TouchpadSettings&) const = default;
};

struct ControllerProfile {
    // The longest name a shared file may carry, in grapheme clusters once trimmed
    // of white space; a stored name is kept within it too.
    static constexpr std::size_t nameLimit = 80;

    // The one rule for a name, wherever it comes from (the stored list, another
    // program's write, an import): one line of at most `nameLimit`
    // clusters, as `singleLineName` makes it; a name with nothing visible left is
    // the built-in name of `kind`. A name by the rule comes back unchanged.
    static std::string nameByRule(std::string_view name, ProfileKind kind);

    ProfileKind kind = ProfileKind::codex;  // also the identity
    std::string name;
    // An entry ending in "*" matches every identifier starting with the text before
    // the star. The order is also the order the logo view tries for an icon.
    std::vector<std::string> bundleIdentifiers;
    std::vector<std::string> windowTitleKeywords;  // consulted while a web browser is in front
    BindingMap bindings;                           // ControllerInput case name → MappedAction case name
    StickPointerSettings pointer;
    TouchpadSettings touchpad;
    GyroSettings gyro;

    // The kind's case name: profiles of one kind share it whatever else differs.
    std::string_view id() const { return caseName(kind); }

    // The action bound to a control; a missing entry or a text that is no action
    // name is `none`. Allocation-free, for the per-event path.
    MappedAction action(ControllerInput input) const { return readBinding(bindings, caseName(input)); }

    // Maps compare as maps, lists in order, numbers by value.
    bool operator==(const ControllerProfile&) const = default;

    // The built-in catalog (profiles/ExpandedProfileCatalog.cpp). Each preset is
    // built once, on first use, and never changes.
    static const ControllerProfile& codex();
    static const ControllerProfile& claude();
    static const ControllerProfile& general();
    static const ControllerProfile& finder();
    static const ControllerProfile& chrome();
    static const ControllerProfile& meetings();
    static const ControllerProfile& presentations();
    static const ControllerProfile& slack();
    static const ControllerProfile& mail();
    static const ControllerProfile& photos();
    static const ControllerProfile& spotify();
    static const ControllerProfile& figma();
    static const ControllerProfile& videoEditing();
    static const ControllerProfile& logic();
    static const ControllerProfile& terminal();
    static const ControllerProfile& xcode();

    // Fresh copies of the sixteen presets in the fixed catalog order (codex first,
    // xcode last), which is also the order of a fresh profile list.
    static std::vector<ControllerProfile> defaults();

    // The web browsers: while one of them is in front, window-title keywords count.
    static const std::set<std::string, std::less<>>& browserBundleIdentifiers();
};

}  // namespace jh
