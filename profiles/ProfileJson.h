#pragma once
// The stored (JSON) forms of the profile types, apart from the types themselves
// so that only the code that reads or writes them parses the JSON library.

#include "profiles/GyroModels.h"
#include "profiles/InputMappingModels.h"
#include "profiles/Models.h"
#include "support/Json.h"

#include <string_view>
#include <vector>

namespace jh {

// A binding map as a JSON object of strings, and back. Reading requires an object
// whose every member is a string (JsonError otherwise); keys and values are taken
// unchanged and unchecked.
Json bindingMapToJson(const BindingMap& bindings);
BindingMap bindingMapFromJson(const Json& value, std::string_view key = {});

// Stored form: an object with exactly the five field names as keys, all required
// on reading (JsonError names the offending key). Values are not range-checked
// here; writing refuses non-finite thresholds.
Json toJson(const GyroSettings& settings);
GyroSettings gyroSettingsFromJson(const Json& value);

// Stored form. Reading throws JsonError naming the offending key when a required
// key is missing, a value has the wrong JSON kind, or an enumeration text is no
// case name; optional keys that are missing or null take their defaults, and
// unknown keys are ignored. Writing always writes every field (never the legacy
// "oneFingerPointer") and throws JsonError for a number that is not finite, which
// JSON cannot hold; finite out-of-range numbers are written as they are.

Json toJson(const StickPointerSettings& settings);
StickPointerSettings stickPointerSettingsFromJson(const Json& value);

Json toJson(const TouchpadSettings& settings);
TouchpadSettings touchpadSettingsFromJson(const Json& value);

Json toJson(const ControllerProfile& profile);
ControllerProfile controllerProfileFromJson(const Json& value);

// The Codex tools that change the settings blocks, one per section of
// profiles/ProfileFields.h, in order: {"name", "description", "section" (the
// block's key), "properties" (a JSON schema per field, binding maps left out:
// they have tools of their own)}. The customization workspace's MCP server
// builds its settings tools from this.
Json profileSettingsTools();
// The names the binding tools take, a list per kind of name: "profileKind",
// "controllerInput", "touchGesture", "gyroGesture" and "mappedAction".
Json profileNameLists();

// A list of profiles as a JSON array. One faulty profile fails the whole list.
Json toJson(const std::vector<ControllerProfile>& profiles);
std::vector<ControllerProfile> controllerProfilesFromJson(const Json& value);

}  // namespace jh
