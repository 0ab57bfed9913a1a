#pragma once
// What the WebEngine module hands the program that loads it. The game page on Qt
// WebEngine is a shared library of its own, loaded when the first page is made, so
// that a program that never shows one maps no WebEngine and starts no GL context.
// This header needs no WebEngine; the module's one exported symbol returns the entry.

#include "platform/GamePage.h"

#include <filesystem>
#include <memory>

class QWidget;

namespace jh::qt {

inline constexpr int kWebEngineModuleVersion = 1;
inline constexpr const char* kWebEngineModuleFile = "libjoyharbor-webengine.so";
inline constexpr const char* kWebEngineModuleSymbol = "jh_webengine_module";

struct WebEngineModule {
    int version;  // kWebEngineModuleVersion of the module's own build
    // A page serving the regular files under `root`, its view a child of `parent`,
    // returned in `view`. The first call registers the game scheme.
    std::unique_ptr<GamePage> (*makePage)(const std::filesystem::path& root, QWidget* parent, QWidget** view);
};

using WebEngineModuleEntry = const WebEngineModule* (*)();

}  // namespace jh::qt
