#include "program/GamePageModule.h"

#include "platform/qt/webengine/WebEngineModule.h"

#include <QLibrary>
#include <QOpenGLContext>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

// Qt's own: the context every GL context of the widgets and of WebEngine shares with.
// Qt makes one at start when Qt::AA_ShareOpenGLContexts is set before the
// application, which is what a program linking WebEngine pays at every start; here
// it is made when the first page is, before WebEngine's library is loaded (which
// looks for it then).
void qt_gl_set_global_share_context(QOpenGLContext* context);
QOpenGLContext* qt_gl_global_share_context();

namespace jh {

namespace fs = std::filesystem;

namespace {

constexpr const char* kModuleMissing = "Tilt Run is unavailable: its WebEngine module could not be loaded.";

// The module's entry once loaded (the library stays loaded), or why none could be.
struct LoadedModule {
    const qt::WebEngineModule* module = nullptr;
    std::string failure;
};

LoadedModule loadModule(const std::vector<fs::path>& files) {
    // Both are kept to the end of the process, held here so that they stay reachable:
    // WebEngine's contexts share with the context until then, and WebEngine does not
    // survive its library being unloaded.
    static QOpenGLContext* shareContext = nullptr;
    [[maybe_unused]] static QLibrary* loadedLibrary = nullptr;
    if (!qt_gl_global_share_context()) {
        shareContext = new QOpenGLContext;
        shareContext->create();  // without GL, WebEngine draws in software
        qt_gl_set_global_share_context(shareContext);
    }
    std::string failures;
    for (const fs::path& file : files) {
        auto library = std::make_unique<QLibrary>(QString::fromStdString(file.string()));
        if (!library->load()) {
            failures += (failures.empty() ? "" : "; ") + library->errorString().toStdString();
            continue;
        }
        const auto entry = reinterpret_cast<qt::WebEngineModuleEntry>(library->resolve(qt::kWebEngineModuleSymbol));
        const qt::WebEngineModule* module = entry ? entry() : nullptr;
        if (!module || module->version != qt::kWebEngineModuleVersion) {
            failures += (failures.empty() ? "" : "; ") + file.string() + " is not this build's WebEngine module";
            continue;
        }
        loadedLibrary = library.release();
        return {module, {}};
    }
    return {nullptr, failures.empty() ? "no module file to look in" : failures};
}

}  // namespace

std::optional<WebEngineRefusal> webEngineRefusal(bool runsAsRoot, const char* disableSandbox) {
    if (!runsAsRoot || (disableSandbox && std::strcmp(disableSandbox, "1") == 0)) return std::nullopt;
    return WebEngineRefusal{
        "Tilt Run is unavailable when JoyHarbor runs as root.",
        "running as root, WebEngine's sandbox would end the program at its first page; "
        "QTWEBENGINE_DISABLE_SANDBOX=1 lets it run unsandboxed",
    };
}

std::optional<WebEngineRefusal> webEngineRefusal() {
    return webEngineRefusal(geteuid() == 0, std::getenv("QTWEBENGINE_DISABLE_SANDBOX"));
}

std::vector<fs::path> webEngineModuleFiles(const fs::path& executable) {
    std::vector<fs::path> files;
    if (!executable.empty()) {
        const fs::path folder = executable.parent_path();
        files.push_back(folder / qt::kWebEngineModuleFile);
        files.push_back((folder.parent_path() / JH_INSTALL_LIB_DIR / "joyharbor" / qt::kWebEngineModuleFile).lexically_normal());
    }
    const fs::path configured = fs::path(JH_INSTALL_FULL_LIB_DIR) / "joyharbor" / qt::kWebEngineModuleFile;
    if (std::find(files.begin(), files.end(), configured) == files.end()) files.push_back(configured);
    return files;
}

GamePageMaker webEngineGamePageMaker(fs::path gameRoot, std::vector<fs::path> moduleFiles) {
    auto loaded = std::make_shared<std::optional<LoadedModule>>();
    return [gameRoot = std::move(gameRoot), moduleFiles = std::move(moduleFiles), loaded](QWidget* parent) {
        if (auto refusal = webEngineRefusal())
            return MadeGamePage{nullptr, nullptr, std::move(refusal->shown), std::move(refusal->reason)};
        if (!*loaded) *loaded = loadModule(moduleFiles);
        const LoadedModule& module = **loaded;
        if (!module.module) return MadeGamePage{nullptr, nullptr, kModuleMissing, module.failure};
        QWidget* view = nullptr;
        auto page = module.module->makePage(gameRoot, parent, &view);
        return MadeGamePage{std::move(page), view, {}, {}};
    };
}

}  // namespace jh
