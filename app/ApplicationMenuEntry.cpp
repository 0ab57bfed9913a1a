/*
 * Builds the text of a desktop entry and reads back the program its Exec line runs. Writing
 * escapes in two layers, first the Exec quoting and then the key-file string escapes; reading
 * undoes them in the reverse order, so a change to one side needs its counterpart in the other.
 * The functions keep no state and touch no files: they take and return text.
 */
#include "app/ApplicationMenuEntry.h"

#include "support/PercentEncoding.h"

#include <algorithm>

namespace jh {

std::string desktopEntryExecArgument(std::string_view argument) {
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quote = argument.empty() || argument.find_first_of(reserved) != std::string_view::npos;
    std::string exec;
    if (quote) exec += '"';
    for (const char c : argument) {
        // These four characters are all in the reserved set, so an argument holding one is always
        // quoted.
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) exec += '\\';
        exec += c;
        if (c == '%') exec += '%';
    }
    if (quote) exec += '"';
    std::string value;
    // This pass must follow the quoting, because it also doubles the backslashes added there: `$`
    // becomes `\$` and then `\\$`, while one literal backslash ends up as four.
    for (const char c : exec) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += c;
        }
    }
    return value;
}

std::string applicationMenuEntry(std::string_view executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=JoyHarbor\n"
           "Comment=Use a game controller across the desktop\n"
           "Icon=joyharbor\n"
           "Exec=" +
           desktopEntryExecArgument(executable) +
           "\n"
           "Terminal=false\n"
           "Categories=Utility;\n";
}

namespace {

// A key-file string value with its escapes undone.
std::string keyFileString(std::string_view value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's': text += ' '; break;
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'r': text += '\r'; break;
        // Covers `\\`, and drops the backslash of an unknown escape.
        default: text += value[i];
        }
    }
    return text;
}

}  // namespace

std::optional<std::string> desktopEntryProgram(std::string_view entry) {
    bool inMainGroup = false;
    std::size_t start = 0;
    while (start < entry.size()) {
        // Without a final newline, find gives npos; the clamp ends the line at the text's end, and
        // start then passes it and stops the loop.
        const std::size_t end = std::min(entry.find('\n', start), entry.size());
        std::string_view line = entry.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
        if (key != "Exec") continue;
        std::string_view value = line.substr(equals + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        // The key-file escapes go first, so a `\s` outside quotes becomes a space that ends the
        // program.
        const std::string exec = keyFileString(value);
        std::string program;
        std::size_t i = 0;
        if (!exec.empty() && exec.front() == '"') {
            for (i = 1; i < exec.size() && exec[i] != '"'; ++i) {
                // The escaped character is taken as is, so `\"` does not close the quote.
                if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
                program += exec[i];
            }
            if (i == exec.size()) return std::nullopt;  // the quote never closes
        } else {
            for (; i < exec.size() && exec[i] != ' ' && exec[i] != '\t'; ++i) program += exec[i];
        }
        std::string unescaped;
        for (std::size_t j = 0; j < program.size(); ++j) {
            unescaped += program[j];
            // Skips the second `%` of a pair, turning `100%%` into `100%`; a single `%` stays.
            if (program[j] == '%' && j + 1 < program.size() && program[j + 1] == '%') ++j;
        }
        // The first Exec key decides: when it is empty, later ones are not tried.
        if (unescaped.empty()) return std::nullopt;
        return unescaped;
    }
    return std::nullopt;
}

std::string fileLink(std::string_view absolutePath) { return "file://" + percentEncode(absolutePath, "/"); }

}  // namespace jh
