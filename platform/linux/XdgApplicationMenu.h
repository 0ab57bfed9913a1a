#pragma once
// The application menu of a freedesktop desktop: `$XDG_DATA_DIRS` (else
// "/usr/local/share:/usr/share") and `$XDG_DATA_HOME` (else "~/.local/share"),
// relative entries ignored as the base-directory rules ask; the program from
// /proc/self/exe; the icon "joyharbor.svg" from the first of the program's image
// folders that holds it; entries written through a temporary file, fsync and rename.

#include "platform/ApplicationMenu.h"

#include <functional>

namespace jh {

class XdgApplicationMenu final : public ApplicationMenu {
public:
    // Reads a variable; none when unset. The process environment by default.
    using Environment = std::function<std::optional<std::string>(const char* name)>;
    explicit XdgApplicationMenu(std::vector<std::string> imageFolders = {});
    explicit XdgApplicationMenu(Environment environment, std::vector<std::string> imageFolders = {})
        : environment_(std::move(environment)), imageFolders_(std::move(imageFolders)) {}

    std::vector<std::string> systemDataFolders() const override;
    std::optional<std::string> userDataFolder() const override;
    std::optional<std::string> executablePath() const override;
    bool isThisProgram(const std::string& program) const override;
    std::optional<std::string> icon() const override;
    bool exists(const std::string& path) const override;
    std::optional<std::string> read(const std::string& path) const override;
    Status writeAtomically(const std::string& path, std::string_view contents) override;

private:
    Environment environment_;
    std::vector<std::string> imageFolders_;
};

}  // namespace jh
