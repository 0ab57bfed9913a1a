#pragma once
// The pieces of our application-menu entry that must be exact: the Exec line's
// quoting and reading back, the entry's text, and the file:// link that opens a folder.

#include <optional>
#include <string>
#include <string_view>

namespace jh {

// One Exec argument as the Desktop Entry rules read it back: double-quoted when it
// holds a reserved character (with `"`, `` ` ``, `$` and `\` escaped inside), `%`
// doubled so no field code is expanded, and then escaped as a key-file string
// value (backslash, newline, tab, carriage return).
std::string desktopEntryExecArgument(std::string_view argument);

// "joyharbor.desktop" for a program at `executable`, showing the icon "joyharbor".
std::string applicationMenuEntry(std::string_view executable);

// The program an entry's Exec line runs (its first argument, unquoted and
// unescaped); none when the [Desktop Entry] group has no Exec or it cannot be read.
std::optional<std::string> desktopEntryProgram(std::string_view entry);

// "file://" and the absolute path, each byte outside the unreserved set and "/"
// percent-encoded.
std::string fileLink(std::string_view absolutePath);

}  // namespace jh
