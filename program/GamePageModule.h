#pragma once
// The Tilt Run page's maker: WebEngine is a module loaded when the first page is
// made, so a start that never shows the page loads none of it. As root without
// QTWEBENGINE_DISABLE_SANDBOX=1 no page is made (WebEngine's sandbox would end the
// program); without the module the page says Tilt Run is unavailable.

#include "ui/ViewServices.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace jh {

struct WebEngineRefusal {
    std::string shown;   // in the page's place
    std::string reason;  // for the log
};
std::optional<WebEngineRefusal> webEngineRefusal(bool runsAsRoot, const char* disableSandbox);
// The same for this process (its user and QTWEBENGINE_DISABLE_SANDBOX).
std::optional<WebEngineRefusal> webEngineRefusal();

// Where the module is looked for, in order: beside the program (its build folder),
// then the library folder of an install beside it, then the configured install.
std::vector<std::filesystem::path> webEngineModuleFiles(const std::filesystem::path& executable);

// Pages serving the files under `gameRoot`, made by the first of `moduleFiles` that loads.
GamePageMaker webEngineGamePageMaker(std::filesystem::path gameRoot, std::vector<std::filesystem::path> moduleFiles);

}  // namespace jh
