#include "support/Json.h"

namespace jh {

namespace jsondetail {
void fail(std::string_view key, std::string_view expected) {
    if (key.empty()) throw JsonError("Expected " + std::string(expected));
    throw JsonError("Expected " + std::string(expected) + " for \"" + std::string(key) + "\"");
}
}  // namespace jsondetail

const Json& jsonRequire(const Json& object, std::string_view key) {
    if (!object.is_object()) jsondetail::fail(key, "an object");
    auto it = object.find(key);
    if (it == object.end()) throw JsonError("Missing key \"" + std::string(key) + "\"");
    return *it;
}

Json jsonNumber(double value, std::string_view key) {
    if (!std::isfinite(value)) {
        throw JsonError(key.empty() ? std::string("Cannot store a non-finite number")
                                    : "Cannot store a non-finite number for \"" + std::string(key) + "\"");
    }
    return Json(value);
}

void jsonCheckFinite(const Json& value) {
    if (value.is_number_float()) {
        if (!std::isfinite(value.get<double>())) throw JsonError("Cannot store a non-finite number");
    } else if (value.is_structured()) {
        for (const auto& child : value) jsonCheckFinite(child);
    }
}

std::string jsonDump(const Json& value, bool pretty) {
    jsonCheckFinite(value);
    // Invalid UTF-8 in a string is replaced rather than thrown as a foreign exception type.
    return value.dump(pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// One pass over the raw bytes before nlohmann sees them: its lexer takes a NUL for
// the end of input, and its parser builds any depth that its writer then recurses
// through. Counting brackets outside strings is exact for every valid document, and
// an invalid one is refused by the parser anyway.
void checkBytes(std::string_view text) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\0') throw JsonError("Invalid JSON: NUL byte at offset " + std::to_string(i));
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kJsonMaxDepth)
                throw JsonError("Invalid JSON: nested deeper than " + std::to_string(kJsonMaxDepth) + " levels");
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
}

}  // namespace

Json jsonParse(std::string_view text) {
    checkBytes(text);
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        throw JsonError(std::string("Invalid JSON: ") + e.what());
    }
}

}  // namespace jh
