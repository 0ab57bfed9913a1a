#pragma once
// Percent-encoding for the links we build: every byte outside RFC 3986's
// unreserved characters (ASCII letters and digits, "-", ".", "_", "~") and the
// caller's own `keep` set becomes %XX with upper-case hex digits. ASCII only,
// whatever the process locale says of the other bytes.

#include <string>
#include <string_view>

namespace jh {

inline std::string percentEncode(std::string_view bytes, std::string_view keep = {}) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved || (c != 0 && keep.find(ch) != std::string_view::npos)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace jh
