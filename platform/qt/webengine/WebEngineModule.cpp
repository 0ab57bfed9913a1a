/*
 * Exports one unmangled C function that returns a constant table holding the version number and
 * the page factory.
 */
#include "platform/qt/webengine/WebEngineModule.h"

#include "platform/qt/webengine/WebEngineGamePage.h"

namespace jh::qt {
namespace {

std::unique_ptr<GamePage> makePage(const std::filesystem::path& root, QWidget* parent, QWidget** view) {
    auto page = std::make_unique<WebEngineGamePage>(root, parent);
    // Taken while `page` still has its concrete type; the return converts it to `GamePage`.
    if (view) *view = page->view();
    return page;
}

constexpr WebEngineModule kModule{kWebEngineModuleVersion, &makePage};

}  // namespace
}  // namespace jh::qt

extern "C" __attribute__((visibility("default"))) const jh::qt::WebEngineModule* jh_webengine_module() {
    return &jh::qt::kModule;
}
