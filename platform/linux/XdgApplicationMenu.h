#pragma once
// The application menu of a freedesktop desktop: `$XDG_DATA_DIRS` (else
// "/usr/local/share:/usr/share") and `$XDG_DATA_HOME` (else "~/.local/share"),
// relative entries ignored as the base-directory rules ask; the program from
// /proc/self/exe; entries written through a temporary file, fsync and rename.

#include "platform/ApplicationMenu.h"

#include <functional>

namespace jh {

class XdgApplicationMenu final : public ApplicationMenu {
public:
    // Reads a variable; none when unset. The process environment by default.
    using Environment = std::function<std::optional<std::string>(const char* name)>;
    XdgApplicationMenu();
    explicit XdgApplicationMenu(Environment environment) : environment_(std::move(environment)) {}

    std::vector<std::string> systemDataFolders() const override;
    std::optional<std::string> userDataFolder() const override;
    std::optional<std::string> executablePath() const override;
    bool exists(const std::string& path) const override;
    Status writeAtomically(const std::string& path, std::string_view contents) override;

private:
    Environment environment_;
};

}  // namespace jh
