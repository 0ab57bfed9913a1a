/*
 * Turns the field table and the enumerations' case names into the JSON from which the Codex tools
 * are built. For each section profileSettingsTools asks propertySchema for a schema per row, and
 * caseNames supplies the texts of enumerations both there and in profileNameLists. No profile is
 * read and no state is kept, so a new row or case appears here by itself.
 */
#include "profiles/ProfileFields.h"
#include "profiles/ProfileJson.h"

#include <type_traits>

namespace jh {
namespace {

template <typename E>
Json caseNames() {
    Json names = Json::array();
    for (E value : allCases<E>()) names.push_back(std::string(caseName(value)));
    return names;
}

// The JSON schema of one field's value; null for a binding map.
template <typename Settings>
Json propertySchema(const ProfileField<Settings>& field) {
    return std::visit(
        [&](auto member) -> Json {
            using T = std::remove_cvref_t<decltype(std::declval<Settings&>().*member)>;
            if constexpr (std::is_same_v<T, BindingMap>) {
                // Null marks a row to leave out; profileSettingsTools drops it, so gestureBindings
                // appears in no tool.
                return nullptr;
            } else if constexpr (std::is_same_v<T, bool>) {
                return {{"type", "boolean"}, {"description", field.description}};
            } else if constexpr (std::is_same_v<T, double>) {
                // For pointer speed this gives minimum 300 and maximum 1600, the same limits the
                // shared file is checked against.
                return {{"type", "number"},
                        {"minimum", field.range.lowest},
                        {"maximum", field.range.highest},
                        {"description", field.description}};
            } else {
                // Whatever is left must be an enumeration that allCases and caseName know; another
                // type added to the variant needs its own branch above.
                return {{"type", "string"}, {"enum", caseNames<T>()}, {"description", field.description}};
            }
        },
        field.member);
}

}  // namespace

Json profileSettingsTools() {
    Json tools = Json::array();
    forEachProfileSection([&](const auto& section) {
        Json properties = Json::object();
        for (const auto& field : section.fields) {
            Json schema = propertySchema(field);
            if (!schema.is_null()) properties[field.key] = std::move(schema);
        }
        tools.push_back({{"name", section.tool},
                         {"description", section.toolDescription},
                         {"section", section.key},
                         {"properties", std::move(properties)}});
    });
    return tools;
}

Json profileNameLists() {
    return {{"profileKind", caseNames<ProfileKind>()},
            {"controllerInput", caseNames<ControllerInput>()},
            {"touchGesture", caseNames<TouchGesture>()},
            {"gyroGesture", caseNames<GyroGesture>()},
            {"mappedAction", caseNames<MappedAction>()}};
}

}  // namespace jh
