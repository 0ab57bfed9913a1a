#include "profiles/Models.h"
#include "profiles/ProfileJson.h"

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
        throw JsonError("In \"" + std::string(member) + "\": " + error.what());
    }
}

std::vector<std::string> stringListFromJson(const Json& value, std::string_view key) {
    if (!value.is_array()) throw JsonError("Expected an array of strings for \"" + std::string(key) + "\"");
    std::vector<std::string> list;
    list.reserve(value.size());
    for (const Json& entry : value) list.push_back(jsonAs<std::string>(entry, key));
    return list;
}

void requireObject(const Json& value) {
    if (!value.is_object()) throw JsonError("Expected an object");
}

Json stringListToJson(const std::vector<std::string>& list) {
    Json array = Json::array();
    for (const auto& entry : list) array.push_back(entry);
    return array;
}

}  // namespace

// ---------------------------------------------------------------------------

const TouchpadSettings& TouchpadSettings::trackpadDefault() {
    static const TouchpadSettings preset = [] {
        TouchpadSettings settings;
        settings.oneFingerMode = TouchpadMotionMode::scroll;
        settings.twoFingerScroll = true;
        settings.pointerSensitivity = 1.0;
        settings.scrollSensitivity = 1.0;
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

Json toJson(const StickPointerSettings& settings) {
    Json object = Json::object();
    object["source"] = std::string(caseName(settings.source));
    object["speed"] = jsonNumber(settings.speed, "speed");
    object["acceleration"] = jsonNumber(settings.acceleration, "acceleration");
    object["deadZone"] = jsonNumber(settings.deadZone, "deadZone");
    object["scrollSource"] = std::string(caseName(settings.scrollSource));
    object["scrollSpeed"] = jsonNumber(settings.scrollSpeed, "scrollSpeed");
    object["scrollAcceleration"] = jsonNumber(settings.scrollAcceleration, "scrollAcceleration");
    object["scrollDeadZone"] = jsonNumber(settings.scrollDeadZone, "scrollDeadZone");
    return object;
}

StickPointerSettings stickPointerSettingsFromJson(const Json& value) {
    requireObject(value);
    StickPointerSettings settings;
    settings.source = jsonEnum(jsonRequire(value, "source"), parseCase<ControllerStick>, "source");
    settings.speed = jsonRequired<double>(value, "speed");
    settings.acceleration = jsonRequired<double>(value, "acceleration");
    settings.deadZone = jsonRequired<double>(value, "deadZone");
    // Older lists predate stick scrolling; each scroll key falls back on its own.
    if (auto text = jsonOptional<std::string>(value, "scrollSource")) {
        settings.scrollSource = jsonEnum(Json(*text), parseCase<ControllerStick>, "scrollSource");
    } else {
        settings.scrollSource = StickPointerSettings::defaultScrollSource;
    }
    settings.scrollSpeed = jsonOptional<double>(value, "scrollSpeed").value_or(StickPointerSettings::defaultScrollSpeed);
    settings.scrollAcceleration =
        jsonOptional<double>(value, "scrollAcceleration").value_or(StickPointerSettings::defaultScrollAcceleration);
    settings.scrollDeadZone =
        jsonOptional<double>(value, "scrollDeadZone").value_or(StickPointerSettings::defaultScrollDeadZone);
    return settings;
}

Json toJson(const TouchpadSettings& settings) {
    Json object = Json::object();
    object["oneFingerMode"] = std::string(caseName(settings.oneFingerMode));
    object["twoFingerScroll"] = settings.twoFingerScroll;
    object["pointerSensitivity"] = jsonNumber(settings.pointerSensitivity, "pointerSensitivity");
    object["scrollSensitivity"] = jsonNumber(settings.scrollSensitivity, "scrollSensitivity");
    object["gestureBindings"] = bindingMapToJson(settings.gestureBindings);
    return object;
}

TouchpadSettings touchpadSettingsFromJson(const Json& value) {
    requireObject(value);
    TouchpadSettings settings;
    if (auto mode = jsonOptional<std::string>(value, "oneFingerMode")) {
        // Present, it decides alone: an unknown mode fails even beside the legacy key.
        settings.oneFingerMode = jsonEnum(Json(*mode), parseCase<TouchpadMotionMode>, "oneFingerMode");
    } else {
        // Before the mode existed a single flag chose pointer (the old default) or scroll.
        const bool pointer = jsonOptional<bool>(value, "oneFingerPointer").value_or(true);
        settings.oneFingerMode = pointer ? TouchpadMotionMode::pointer : TouchpadMotionMode::scroll;
    }
    settings.twoFingerScroll = jsonRequired<bool>(value, "twoFingerScroll");
    settings.pointerSensitivity = jsonRequired<double>(value, "pointerSensitivity");
    settings.scrollSensitivity = jsonRequired<double>(value, "scrollSensitivity");
    settings.gestureBindings = bindingMapFromJson(jsonRequire(value, "gestureBindings"), "gestureBindings");
    return settings;
}

Json toJson(const ControllerProfile& profile) {
    Json object = Json::object();
    object["kind"] = std::string(caseName(profile.kind));
    object["name"] = profile.name;
    object["bundleIdentifiers"] = stringListToJson(profile.bundleIdentifiers);
    object["windowTitleKeywords"] = stringListToJson(profile.windowTitleKeywords);
    object["bindings"] = bindingMapToJson(profile.bindings);
    object["pointer"] = within("pointer", [&] { return toJson(profile.pointer); });
    object["touchpad"] = within("touchpad", [&] { return toJson(profile.touchpad); });
    object["gyro"] = within("gyro", [&] { return toJson(profile.gyro); });
    return object;
}

ControllerProfile controllerProfileFromJson(const Json& value) {
    requireObject(value);
    ControllerProfile profile;
    profile.kind = jsonEnum(jsonRequire(value, "kind"), parseCase<ProfileKind>, "kind");
    profile.name = jsonRequired<std::string>(value, "name");
    profile.bundleIdentifiers = stringListFromJson(jsonRequire(value, "bundleIdentifiers"), "bundleIdentifiers");
    if (auto it = value.find("windowTitleKeywords"); it != value.end() && !it->is_null()) {
        profile.windowTitleKeywords = stringListFromJson(*it, "windowTitleKeywords");
    }
    profile.bindings = bindingMapFromJson(jsonRequire(value, "bindings"), "bindings");
    const Json& pointer = jsonRequire(value, "pointer");
    profile.pointer = within("pointer", [&] { return stickPointerSettingsFromJson(pointer); });
    const Json& touchpad = jsonRequire(value, "touchpad");
    profile.touchpad = within("touchpad", [&] { return touchpadSettingsFromJson(touchpad); });
    // Lists from before motion gestures have no gyro block; once present, it is read whole.
    if (auto it = value.find("gyro"); it != value.end() && !it->is_null()) {
        profile.gyro = within("gyro", [&] { return gyroSettingsFromJson(*it); });
    } else {
        profile.gyro = GyroSettings::shakeOnly();
    }
    return profile;
}

Json toJson(const std::vector<ControllerProfile>& profiles) {
    Json array = Json::array();
    for (const auto& profile : profiles) array.push_back(toJson(profile));
    return array;
}

std::vector<ControllerProfile> controllerProfilesFromJson(const Json& value) {
    if (!value.is_array()) throw JsonError("Expected an array of profiles");
    std::vector<ControllerProfile> profiles;
    profiles.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        try {
            profiles.push_back(controllerProfileFromJson(value[i]));
        } catch (const JsonError& error) {
            throw JsonError("In profile " + std::to_string(i + 1) + ": " + error.what());
        }
    }
    return profiles;
}

}  // namespace jh
