#include "app/ApplicationMenuEntry.h"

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

std::string fileLink(std::string_view absolutePath) {
    constexpr char hex[] = "0123456789ABCDEF";
    std::string link = "file://";
    for (const char c : absolutePath) {
        const auto byte = static_cast<unsigned char>(c);
        // ASCII only, whatever the process locale says of the other bytes.
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alphanumeric || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            link += c;
        } else {
            link += '%';
            link += hex[byte >> 4];
            link += hex[byte & 0xF];
        }
    }
    return link;
}

}  // namespace jh
