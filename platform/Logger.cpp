/*
 * Turns a printf-style format and a list of typed arguments into the finished log text. One
 * left-to-right pass copies literal text and takes one argument per placeholder; the privacy
 * decision comes first, and only a value that may be shown is rendered. Rendering follows the kind
 * stored in the argument rather than the letter in the format, so a mismatched letter changes the
 * look of a number but never makes snprintf read the wrong type.
 */
#include "platform/Logger.h"

#include <cstdio>
#include <vector>

namespace jh {

std::string_view logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "debug";
        case LogLevel::info: return "info";
        case LogLevel::notice: return "notice";
        case LogLevel::warning: return "warning";
        case LogLevel::error: return "error";
        case LogLevel::fault: return "fault";
    }
    // Reached only by a value outside the enumerators.
    return "info";
}

namespace {

// Length modifiers are dropped because the stored values are 64 bits wide: "%5ld" with 42 leaves
// the flags "5", becomes "%5lld" and gives 42 padded to five characters. Results beyond 127
// characters are cut.
std::string renderNumber(const LogArg& arg, std::string_view flagsAndWidth, char conversion) {
    // Rebuild a printf conversion for numbers; length modifiers are ours to choose.
    std::string flags;
    for (char c : flagsAndWidth) {
        if (c == 'l' || c == 'h' || c == 'q' || c == 'z' || c == 'j' || c == 't' || c == 'L') continue;
        flags.push_back(c);
    }
    char buffer[128];
    switch (arg.kind) {
        case LogArg::Kind::floating: {
            // Any other letter falls back to 'g', so 2.5 under "%d" prints 2.5.
            const char conv = (conversion == 'f' || conversion == 'e' || conversion == 'g' || conversion == 'F') ? conversion : 'g';
            std::string fmt = "%" + flags + conv;
            std::snprintf(buffer, sizeof buffer, fmt.c_str(), arg.floating);
            return buffer;
        }
        case LogArg::Kind::integer: {
            // The cast supplies the double these conversions read: 3 under "%.1f" prints 3.0.
            if (conversion == 'f' || conversion == 'g') {
                std::string fmt = "%" + flags + conversion;
                std::snprintf(buffer, sizeof buffer, fmt.c_str(), static_cast<double>(arg.integer));
                return buffer;
            }
            std::string fmt = "%" + flags + "lld";
            std::snprintf(buffer, sizeof buffer, fmt.c_str(), static_cast<long long>(arg.integer));
            return buffer;
        }
        case LogArg::Kind::unsignedInteger: {
            const char conv = (conversion == 'x' || conversion == 'X') ? conversion : 'u';
            std::string fmt = "%" + flags + "ll" + conv;
            std::snprintf(buffer, sizeof buffer, fmt.c_str(), static_cast<unsigned long long>(arg.unsignedInteger));
            return buffer;
        }
        case LogArg::Kind::boolean: return arg.integer ? "1" : "0";
        // Public text is returned whole; width and precision do not apply to it.
        case LogArg::Kind::text: return arg.text;
    }
    return {};
}

}  // namespace

// For example, "%{public}s: %.1f%%" with "pad" and 87.5 gives "pad: 87.5%". Surplus arguments are
// ignored.
std::string formatLogMessage(std::string_view format, std::initializer_list<LogArg> args) {
    std::string out;
    out.reserve(format.size() + 16);
    auto next = args.begin();
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out.push_back('%');
            i += 2;
            continue;
        }
        std::size_t j = i + 1;
        std::string_view annotations;
        if (j < format.size() && format[j] == '{') {
            const std::size_t close = format.find('}', j);
            // An unclosed brace ends parsing, and the rest is copied as it stands.
            if (close == std::string_view::npos) {
                out.append(format.substr(i));
                break;
            }
            annotations = format.substr(j + 1, close - j - 1);
            j = close + 1;
        }
        const std::size_t flagsStart = j;
        while (j < format.size() && std::string_view("0123456789.-+ #lhqzjtL").find(format[j]) != std::string_view::npos) ++j;
        // The format ended before a conversion letter, so a trailing "50%" keeps its percent sign.
        if (j >= format.size()) {
            out.append(format.substr(i));
            break;
        }
        const char conversion = format[j];
        const std::string_view flagsAndWidth = format.substr(flagsStart, j - flagsStart);
        i = j + 1;
        // Scanning goes on, so the text after the gap still appears.
        if (next == args.end()) {
            out.append("<missing>");
            continue;
        }
        const LogArg& arg = *next++;
        const bool isPublic = annotations.find("public") != std::string_view::npos;
        const bool isPrivate = annotations.find("private") != std::string_view::npos;
        const bool isBool = annotations.find("bool") != std::string_view::npos;
        // The letter counts as well as the kind: a number under a plain "%s" is redacted too.
        const bool isText = arg.kind == LogArg::Kind::text || conversion == 's' || conversion == '@';
        // "private" wins when both markers are present.
        if (isPrivate || (isText && !isPublic)) {
            out.append("<private>");
        } else if (isBool || arg.kind == LogArg::Kind::boolean) {
            // Each kind fills its own field; booleans share the integer one.
            const bool truth = arg.kind == LogArg::Kind::unsignedInteger ? arg.unsignedInteger != 0
                               : arg.kind == LogArg::Kind::floating  ? arg.floating != 0
                               : arg.kind == LogArg::Kind::text      ? !arg.text.empty()
                                                                     : arg.integer != 0;
            out.append(isBool ? (truth ? "true" : "false") : (truth ? "1" : "0"));
        } else {
            out.append(renderNumber(arg, flagsAndWidth, conversion));
        }
    }
    return out;
}

}  // namespace jh
