#pragma once
// The desktop's application menu as the setup page sees it: the folders whose
// `applications/` entries the menu lists, the user's own data folder where we may
// add one, the path of the running program and its icon, and a file check, a read
// and an atomic write for the entry itself.

#include "support/Status.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jh {

class ApplicationMenu {
public:
    virtual ~ApplicationMenu() = default;

    // The shared data folders, most important first; each may hold `applications/`.
    virtual std::vector<std::string> systemDataFolders() const = 0;

    // The user's data folder; none when the environment names none (no home either).
    virtual std::optional<std::string> userDataFolder() const = 0;

    // The absolute path of the running program; none when it cannot be read.
    virtual std::optional<std::string> executablePath() const = 0;

    // Whether `program`, as an entry's Exec line names it (an absolute path, or a
    // bare name looked up in PATH), is the running program's file.
    virtual bool isThisProgram(const std::string& program) const = 0;

    // The program's square icon, an SVG document; none when it cannot be found.
    virtual std::optional<std::string> icon() const = 0;

    // Whether anything (a file, a folder, a dangling link) is at this path.
    virtual bool exists(const std::string& path) const = 0;

    // The whole regular file at this path; none when it cannot be read.
    virtual std::optional<std::string> read(const std::string& path) const = 0;

    // Writes `contents` to `path` so that readers see the old file or the whole new
    // one, never a part; creates the missing parent folders. The failure says why.
    virtual Status writeAtomically(const std::string& path, std::string_view contents) = 0;
};

}  // namespace jh
