#include "app/ApplicationMenuEntry.h"

#include "support/PercentEncoding.h"

namespace jh {

std::string desktopEntryExecArgument(std::string_view argument) {
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quote = argument.empty() || argument.find_first_of(reserved) != std::string_view::npos;
    std::string exec;
    if (quote) exec += '"';
    for (const char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) exec += '\\';
        exec += c;
        if (c == '%') exec += '%';
    }
    if (quote) exec += '"';
    std::string value;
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
           "Exec=" +
           desktopEntryExecArgument(executable) +
           "\n"
           "Terminal=false\n"
           "Categories=Utility;\n";
}

std::string fileLink(std::string_view absolutePath) { return "file://" + percentEncode(absolutePath, "/"); }

}  // namespace jh
