/*
 * Converts controller profiles to JSON and back, and builds the default touchpad preset. The
 * pointer, touchpad and gyro blocks pass through one pair of templates that walk a table of rows,
 * so writer and reader share their keys; the profile around them is handled key by key. A fault in
 * reading throws JsonError, and the callers above add their place to its message, so no half-read
 * profile is returned. Numbers are not brought into range here, and binding texts that name no
 * action are kept.
 */
#include "profiles/Models.h"
#include "profiles/ProfileFields.h"
#include "profiles/ProfileJson.h"

#include "profiles/ExpandedProfileCatalog.h"
#include "support/Unicode.h"

#include <type_traits>
#include <variant>

#include <utility>

namespace jh {
namespace {

// Runs a nested read and prefixes its error with the member it happened in, so
// a failure deep in a stored list still says where it is.
template <typename Read>
auto within(std::string_view member, Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const JsonError& error) {
        // Outer levels catch later and so prefix first: a gyro fault in the second entry of a list
        // reads `In profile 2: In "gyro": ` and then the inner text.
        throw JsonError("In \"" + std::string(member) + "\": " + error.what());
    }
}

// `key` serves the error messages alone; the caller has already looked the value up. Order,
// duplicates and empty strings are kept, and one entry that is not text fails the whole list.
std::vector<std::string> stringListFromJson(const Json& value, std::string_view key) {
    if (!value.is_array()) throw JsonError("Expected an array of strings for \"" + std::string(key) + "\"");
    std::vector<std::string> list;
    list.reserve(value.size());
    for (const Json& entry : value) list.push_back(jsonAs<std::string>(entry, key));
    return list;
}

// Called before any key is looked up, so an array or a bare string is reported as the wrong kind
// of value and not as a missing key.
void requireObject(const Json& value) {
    if (!value.is_object()) throw JsonError("Expected an object");
}

Json stringListToJson(const std::vector<std::string>& list) {
    // A default-constructed Json is null; starting from an array makes an empty list come out as
    // [].
    Json array = Json::array();
    for (const auto& entry : list) array.push_back(entry);
    return array;
}

}  // namespace

// ---------------------------------------------------------------------------

const TouchpadSettings& TouchpadSettings::trackpadDefault() {
    // Built on the first call and shared afterwards; the language makes this initialization safe
    // between threads. The lambda lets the finished preset be const.
    static const TouchpadSettings preset = [] {
        TouchpadSettings settings;
        settings.oneFingerMode = TouchpadMotionMode::scroll;
        settings.twoFingerScroll = true;
        settings.pointerSensitivity = 1.0;
        settings.scrollSensitivity = 1.0;
        // Gestures left out of this table, such as twoFingerLongPress, resolve to `none`.
        const std::pair<TouchGesture, MappedAction> bindings[] = {
            {TouchGesture::oneFingerTap, MappedAction::mouseLeftClick},
            {TouchGesture::twoFingerTap, MappedAction::mouseRightClick},
            {TouchGesture::oneFingerLongPress, MappedAction::mouseLeftClick},
            {TouchGesture::twoFingerSwipeLeft, MappedAction::back},
            {TouchGesture::twoFingerSwipeRight, MappedAction::forward},
            {TouchGesture::twoFingerSwipeUp, MappedAction::missionControl},
            {TouchGesture::twoFingerSwipeDown, MappedAction::showDesktop},
        };
        for (const auto& [gesture, action] : bindings) {
            // The map holds texts, so both enumerators go in by case name, the same spelling
            // `action` looks up.
            settings.gestureBindings.emplace(std::string(caseName(gesture)), std::string(caseName(action)));
        }
        return settings;
    }();
    return preset;
}

MappedAction TouchpadSettings::action(TouchGesture gesture) const {
    return readBinding(gestureBindings, caseName(gesture));
}

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// The three settings blocks, read and written row by row (profiles/ProfileFields.h).

namespace {

template <typename Settings>
Json sectionToJson(const Settings& settings) {
    Json object = Json::object();
    for (const auto& field : profileSection<Settings>().fields) {
        // A row holds its member pointer in a variant; visiting it gives the lambda the member's
        // real type, and the branches below are chosen at compile time.
        std::visit(
            [&](auto member) {
                const auto& value = settings.*member;
                using T = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<T, double>) {
                    // Throws for NaN and the infinities, which JSON cannot express; the key is
                    // passed along for the message.
                    object[field.key] = jsonNumber(value, field.key);
                } else if constexpr (std::is_same_v<T, bool>) {
                    object[field.key] = value;
                } else if constexpr (std::is_same_v<T, BindingMap>) {
                    object[field.key] = bindingMapToJson(value);
                } else {
                    // What remains are the enumerations, stored by case name, so reordering
                    // enumerators does not change stored data.
                    object[field.key] = std::string(caseName(value));
                }
            },
            field.member);
    }
    return object;
}

// Mirrors the branches of sectionToJson: a member type given its own form there needs the matching
// one here, or its stored value will not read back.
template <typename T>
T fieldFromJson(const Json& value, std::string_view key) {
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, bool>) {
        return jsonAs<T>(value, key);
    } else if constexpr (std::is_same_v<T, BindingMap>) {
        return bindingMapFromJson(value, key);
    } else {
        // A text that is no case name throws; it does not fall back to the member's default.
        return jsonEnum(value, parseCase<T>, key);
    }
}

// Unknown keys are ignored; a missing or null optional key keeps the member's default.
template <typename Settings>
Settings sectionFromJson(const Json& value) {
    requireObject(value);
    // Starts from the member initializers, which a skipped row leaves alone: a pointer block
    // without "scrollSpeed" reads as 1050.
    Settings settings;
    for (const auto& field : profileSection<Settings>().fields) {
        const Json* stored = nullptr;
        if (field.presence == FieldPresence::required) {
            stored = &jsonRequire(value, field.key);
        } else if (auto it = value.find(field.key); it != value.end() && !it->is_null()) {
            stored = &*it;
        }
        // Reached with null just for an optional row, since a missing required key has already
        // thrown.
        if (!stored) continue;
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(settings.*member)>;
                settings.*member = fieldFromJson<T>(*stored, field.key);
            },
            field.member);
    }
    return settings;
}

}  // namespace

Json toJson(const StickPointerSettings& settings) { return sectionToJson(settings); }

StickPointerSettings stickPointerSettingsFromJson(const Json& value) {
    return sectionFromJson<StickPointerSettings>(value);
}

Json toJson(const TouchpadSettings& settings) { return sectionToJson(settings); }

TouchpadSettings touchpadSettingsFromJson(const Json& value) {
    // Must come first: it validates a present mode, and the step below then replaces the value it
    // leaves for an absent one.
    TouchpadSettings settings = sectionFromJson<TouchpadSettings>(value);
    // Present, the mode decides alone: an unknown mode has failed even beside the legacy key.
    if (auto it = value.find("oneFingerMode"); it == value.end() || it->is_null()) {
        // Before the mode existed a single flag chose pointer (the old default) or scroll.
        const bool pointer = jsonOptional<bool>(value, "oneFingerPointer").value_or(true);
        // The member's own default is scroll, so an absent mode has to be set here. With neither
        // key stored, value_or(true) gives pointer; a stored false gives scroll.
        settings.oneFingerMode = pointer ? TouchpadMotionMode::pointer : TouchpadMotionMode::scroll;
    }
    return settings;
}

Json toJson(const GyroSettings& settings) { return sectionToJson(settings); }

GyroSettings gyroSettingsFromJson(const Json& value) { return sectionFromJson<GyroSettings>(value); }

// A new member of the profile itself has no row to be stored by: settings belong
// in one of the blocks above; anything else needs its place in the two functions below.
static_assert(profilefields::memberCount<ControllerProfile>() == 8,
              "a member of ControllerProfile is missing from its JSON form");

Json toJson(const ControllerProfile& profile) {
    Json object = Json::object();
    object["kind"] = std::string(caseName(profile.kind));
    object["name"] = profile.name;
    object["bundleIdentifiers"] = stringListToJson(profile.bundleIdentifiers);
    object["windowTitleKeywords"] = stringListToJson(profile.windowTitleKeywords);
    object["bindings"] = bindingMapToJson(profile.bindings);
    forEachProfileSection([&](const auto& section) {
        // The member's type picks the toJson overload. A number refused inside is reported with
        // its block as well as its key.
        object[section.key] = within(section.key, [&] { return toJson(profile.*section.member); });
    });
    return object;
}

ControllerProfile controllerProfileFromJson(const Json& value) {
    requireObject(value);
    ControllerProfile profile;
    profile.kind = jsonEnum(jsonRequire(value, "kind"), parseCase<ProfileKind>, "kind");
    // Kept as read: nameByRule is not applied in this function.
    profile.name = jsonRequired<std::string>(value, "name");
    profile.bundleIdentifiers = stringListFromJson(jsonRequire(value, "bundleIdentifiers"), "bundleIdentifiers");
    if (auto it = value.find("windowTitleKeywords"); it != value.end() && !it->is_null()) {
        profile.windowTitleKeywords = stringListFromJson(*it, "windowTitleKeywords");
    }
    profile.bindings = bindingMapFromJson(jsonRequire(value, "bindings"), "bindings");
    // Looked up outside `within`, so a missing block is not reported as a fault inside that block.
    // The touchpad lookup follows the same pattern.
    const Json& pointer = jsonRequire(value, "pointer");
    profile.pointer = within("pointer", [&] { return stickPointerSettingsFromJson(pointer); });
    const Json& touchpad = jsonRequire(value, "touchpad");
    profile.touchpad = within("touchpad", [&] { return touchpadSettingsFromJson(touchpad); });
    // Lists from before motion gestures have no gyro block; once present, it is read whole.
    if (auto it = value.find("gyro"); it != value.end() && !it->is_null()) {
        profile.gyro = within("gyro", [&] { return gyroSettingsFromJson(*it); });
    } else {
        // A null block ends here too, as the condition above treats it like a missing one.
        profile.gyro = GyroSettings::shakeOnly();
    }
    return profile;
}

// One profile that cannot be written throws and so stops the whole list; no entry is skipped.
Json toJson(const std::vector<ControllerProfile>& profiles) {
    Json array = Json::array();
    for (const auto& profile : profiles) array.push_back(toJson(profile));
    return array;
}

// Entries keep their order, and two of the same kind are both returned. An empty array gives an
// empty list.
std::vector<ControllerProfile> controllerProfilesFromJson(const Json& value) {
    if (!value.is_array()) throw JsonError("Expected an array of profiles");
    std::vector<ControllerProfile> profiles;
    profiles.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        try {
            profiles.push_back(controllerProfileFromJson(value[i]));
        } catch (const JsonError& error) {
            // Positions count from 1 in messages: the entry at index 1 is "profile 2".
            throw JsonError("In profile " + std::to_string(i + 1) + ": " + error.what());
        }
    }
    return profiles;
}

std::string ControllerProfile::nameByRule(std::string_view name, ProfileKind kind) {
    std::string ruled = singleLineName(name, nameLimit);
    // Tests the cleaned name and not the input, so a name made of white space gets the built-in
    // one too.
    if (ruled.empty()) return builtInProfile(kind).name;
    return ruled;
}

}  // namespace jh
