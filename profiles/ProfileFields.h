#pragma once
// The per-profile settings, one row each: the member it lives in, its key in the
// stored and shared JSON, whether a stored list may lack it, the label its
// refusal names, the range a shared file and the sliders keep it in, and what the
// Codex tools say of it. The JSON both ways, the shared file's allowed keys and
// value checks, the store's one update operation, the pages' ranges and the Codex
// tools' schema all read these rows. A new setting is its member, one row, its
// control on the section's page (named after the key) and the engine code that
// reads it; the pages' tests and the engines' range test walk these rows and fail
// for a field without a control, or a number without a run that shows it.

#include "profiles/Models.h"

#include <cstddef>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>

namespace jh {

// A closed range; NaN lies in none.
struct NumberRange {
    double lowest = 0;
    double highest = 0;

    constexpr bool contains(double value) const { return value >= lowest && value <= highest; }
    // The nearest value in the range (NaN gives the lowest).
    constexpr double clamp(double value) const {
        if (value > highest) return highest;
        return value >= lowest ? value : lowest;
    }
};

// Whether a stored profile must carry the key. A missing or null optional key
// reads as the member's default. A setting added later is optional, so that
// lists stored before it still read.
enum class FieldPresence { required, optional };

template <typename Settings>
struct ProfileField {
    using Member = std::variant<bool Settings::*, double Settings::*, ControllerStick Settings::*,
                                TouchpadMotionMode Settings::*, BindingMap Settings::*>;
    Member member;
    std::string_view key;
    // What the Codex tools say of it. Binding maps have tools of their own.
    std::string_view description;
    FieldPresence presence = FieldPresence::required;
    // Numbers: what a refusal calls the field, and the range it must lie in.
    std::string_view label = {};
    NumberRange range = {};
};

// One block of settings: the profile's member holding it (also its JSON key) and
// the Codex tool that changes its fields.
template <typename S>
struct ProfileSection {
    using Settings = S;
    Settings ControllerProfile::*member;
    std::string_view key;
    std::string_view tool;
    std::string_view toolDescription;
    std::span<const ProfileField<Settings>> fields;
};

namespace profilefields {

using R = FieldPresence;

inline constexpr ProfileField<StickPointerSettings> pointer[] = {
    {&StickPointerSettings::source, "source", "Stick that moves the pointer."},
    {&StickPointerSettings::speed, "speed", "Pointer speed at full deflection.", R::required, "Pointer speed",
     {300, 1600}},
    {&StickPointerSettings::acceleration, "acceleration", "Pointer response curve exponent.", R::required,
     "Pointer acceleration", {1.0, 2.6}},
    {&StickPointerSettings::deadZone, "deadZone", "Pointer stick dead zone.", R::required, "Pointer dead zone",
     {0.05, 0.35}},
    // Older lists predate stick scrolling.
    {&StickPointerSettings::scrollSource, "scrollSource", "Stick that scrolls.", R::optional},
    {&StickPointerSettings::scrollSpeed, "scrollSpeed", "Scroll speed at full deflection.", R::optional,
     "Scroll speed", {300, 1800}},
    {&StickPointerSettings::scrollAcceleration, "scrollAcceleration", "Scroll response curve exponent.", R::optional,
     "Scroll acceleration", {1.0, 2.6}},
    {&StickPointerSettings::scrollDeadZone, "scrollDeadZone", "Scroll stick dead zone.", R::optional,
     "Scroll dead zone", {0.05, 0.35}},
};

inline constexpr ProfileField<TouchpadSettings> touchpad[] = {
    // Optional: without it the legacy "oneFingerPointer" decides (profiles/Models.cpp).
    {&TouchpadSettings::oneFingerMode, "oneFingerMode", "What one finger does.", R::optional},
    {&TouchpadSettings::twoFingerScroll, "twoFingerScroll", "Whether two fingers scroll."},
    {&TouchpadSettings::pointerSensitivity, "pointerSensitivity", "Touchpad pointer gain.", R::required,
     "Touchpad pointer sensitivity", {0.35, 2.2}},
    {&TouchpadSettings::scrollSensitivity, "scrollSensitivity", "Touchpad scroll gain.", R::required,
     "Touchpad scroll sensitivity", {0.35, 2.2}},
    {&TouchpadSettings::gestureBindings, "gestureBindings", {}},
};

inline constexpr ProfileField<GyroSettings> gyro[] = {
    {&GyroSettings::enabled, "enabled", "Whether motion gestures are on."},
    {&GyroSettings::shakeThreshold, "shakeThreshold", "Shake force.", R::required, "Shake force", {1.4, 3.6}},
    {&GyroSettings::tiltThreshold, "tiltThreshold", "Tilt angle.", R::required, "Tilt angle", {0.45, 0.88}},
    {&GyroSettings::rotationThreshold, "rotationThreshold", "Twist speed.", R::required, "Twist speed", {1.5, 6.0}},
    {&GyroSettings::gestureBindings, "gestureBindings", {}},
};

}  // namespace profilefields

// In the order of the shared file's value checks.
inline constexpr std::tuple profileSections{
    ProfileSection<StickPointerSettings>{&ControllerProfile::pointer, "pointer", "update_pointer",
                                         "Change stick pointer and scroll settings; give only the fields to change.",
                                         profilefields::pointer},
    ProfileSection<TouchpadSettings>{&ControllerProfile::touchpad, "touchpad", "update_touchpad",
                                     "Change touchpad settings; give only the fields to change.",
                                     profilefields::touchpad},
    ProfileSection<GyroSettings>{&ControllerProfile::gyro, "gyro", "update_gyro",
                                 "Change motion settings; give only the fields to change.", profilefields::gyro},
};

template <typename Settings>
constexpr const ProfileSection<Settings>& profileSection() {
    return std::get<ProfileSection<Settings>>(profileSections);
}

// Calls `visit` with each section, in order.
template <typename Visit>
constexpr void forEachProfileSection(Visit&& visit) {
    std::apply([&](const auto&... section) { (visit(section), ...); }, profileSections);
}

// The row of `member`; none when it has no row.
template <typename Settings, typename T>
constexpr const ProfileField<Settings>* findProfileField(T Settings::*member) {
    for (const auto& field : profileSection<Settings>().fields) {
        if (const auto* candidate = std::get_if<T Settings::*>(&field.member); candidate && *candidate == member)
            return &field;
    }
    return nullptr;
}

// The row of `member`. Every member has one (checked below, while compiling); this is
// constexpr rather than consteval because GCC's undefined-behaviour instrumentation
// cannot compare member pointers in a constant evaluation.
template <typename Settings, typename T>
constexpr const ProfileField<Settings>& profileField(T Settings::*member) {
    const ProfileField<Settings>* field = findProfileField(member);
    if (!field) throw "this member has no row in the profile field table";
    return *field;
}

// The range of a number field, for the controls that set it.
template <typename Settings>
constexpr NumberRange profileFieldRange(double Settings::*member) {
    return profileField(member).range;
}

// A number setting as the engines use it: kept in its row's range, as the control
// showing it keeps it, so that a hand-edited file cannot make the pointer, the
// scroll, the touchpad or the motion gestures do other than the page shows. The
// stored value stays as it is until the user moves the control. No allocation.
template <typename Settings>
constexpr double clampedToRange(const Settings& settings, double Settings::*member) {
    return profileFieldRange(member).clamp(settings.*member);
}

namespace profilefields {

// How many members an aggregate has: the longest brace list it accepts.
struct AnyMember {
    template <typename T>
    operator T() const;
};
template <typename T, typename... Members>
consteval std::size_t memberCount() {
    if constexpr (requires { T{Members{}..., AnyMember{}}; }) {
        return memberCount<T, Members..., AnyMember>();
    } else {
        return sizeof...(Members);
    }
}

template <typename Settings>
consteval bool rowsAreDistinct() {
    const auto fields = profileSection<Settings>().fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        for (std::size_t j = i + 1; j < fields.size(); ++j) {
            if (fields[i].key == fields[j].key || fields[i].member == fields[j].member) return false;
        }
    }
    return true;
}

template <typename Settings>
consteval bool everyMemberHasOneRow() {
    return memberCount<Settings>() == profileSection<Settings>().fields.size() && rowsAreDistinct<Settings>();
}

}  // namespace profilefields

static_assert(profilefields::everyMemberHasOneRow<StickPointerSettings>(),
              "every member of StickPointerSettings needs exactly one row in profilefields::pointer");
static_assert(profilefields::everyMemberHasOneRow<TouchpadSettings>(),
              "every member of TouchpadSettings needs exactly one row in profilefields::touchpad");
static_assert(profilefields::everyMemberHasOneRow<GyroSettings>(),
              "every member of GyroSettings needs exactly one row in profilefields::gyro");

}  // namespace jh
