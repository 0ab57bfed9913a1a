/*
 * Turns loose input into the vocabulary of the header: a profile kind into its leading picker
 * groups, a finger count and movement into a swipe, and stored strings into actions. Reading is
 * strict about shape but lenient about content: bindingMapFromJson throws on anything but strings,
 * while an unknown action name stays in the map and becomes none only in readBinding.
 */
#include "profiles/InputMappingModels.h"
#include "profiles/ProfileJson.h"

#include <cmath>

namespace jh {

std::vector<ActionCategory> preferredActionCategories(ProfileKind kind) {
    // The general profile has no application of its own, so it leads with the
    // universal groups and ends with the catch-all.
    if (kind == ProfileKind::general) {
        return {ActionCategory::mouse, ActionCategory::navigation, ActionCategory::keyboard, ActionCategory::other};
    }
    const ProfileKindRow& row = enumRow(kind);
    // Only the counted entries are copied, as the rest of the array is filler. For xcode the
    // result is codex, terminal, mouse, navigation, keyboard.
    std::vector<ActionCategory> categories(row.ownCategories.begin(), row.ownCategories.begin() + row.ownCategoryCount);
    categories.insert(categories.end(), {ActionCategory::mouse, ActionCategory::navigation, ActionCategory::keyboard});
    return categories;
}

TouchGesture swipeGesture(int fingers, float deltaX, float deltaY) {
    const bool twoFingers = fingers >= 2;
    if (std::fabs(deltaY) > std::fabs(deltaX)) {
        // Touchpad coordinates grow upwards.
        if (deltaY < 0) return twoFingers ? TouchGesture::twoFingerSwipeDown : TouchGesture::oneFingerSwipeDown;
        return twoFingers ? TouchGesture::twoFingerSwipeUp : TouchGesture::oneFingerSwipeUp;
    }
    // No movement at all also gets here, and ends as a swipe right.
    if (deltaX < 0) return twoFingers ? TouchGesture::twoFingerSwipeLeft : TouchGesture::oneFingerSwipeLeft;
    return twoFingers ? TouchGesture::twoFingerSwipeRight : TouchGesture::oneFingerSwipeRight;
}

MappedAction readBinding(const BindingMap& bindings, std::string_view key) {
    // The map's transparent comparator lets find take the string_view without building a
    // std::string.
    const auto it = bindings.find(key);
    if (it == bindings.end()) return MappedAction::none;
    return parseCase<MappedAction>(it->second).value_or(MappedAction::none);
}

Json bindingMapToJson(const BindingMap& bindings) {
    Json object = Json::object();
    for (const auto& [key, value] : bindings) object[key] = value;
    return object;
}

BindingMap bindingMapFromJson(const Json& value, std::string_view key) {
    if (!value.is_object()) {
        throw JsonError(key.empty() ? std::string("Expected an object of strings")
                                    : "Expected an object of strings for \"" + std::string(key) + "\"");
    }
    BindingMap bindings;
    for (const auto& [member, text] : value.items()) {
        // One bad member rejects the whole map.
        if (!text.is_string()) {
            throw JsonError("Expected a string for \"" + member + "\"" +
                            (key.empty() ? std::string() : " in \"" + std::string(key) + "\""));
        }
        bindings.emplace(member, text.get<std::string>());
    }
    return bindings;
}

}  // namespace jh
