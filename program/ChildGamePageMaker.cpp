/*
 * Binds the game root, fence, executable and log into a reusable maker; each call builds a page
 * and hands over its ownership, its view and a hook for refusals.
 */
#include "program/ChildGamePageMaker.h"

#include "ui/features/GyroMiniGameView.h"

#include <utility>

namespace jh {

namespace fs = std::filesystem;

fs::path childGamePageExecutable(const fs::path& programExecutable) {
    // /usr/bin/app gives /usr/bin/joyharbor-tiltrun; a bare file name has an empty parent, so the
    // result is relative too.
    return programExecutable.parent_path() / kChildGamePageProgram;
}

GamePageMaker childGamePageMaker(fs::path gameRoot, PageFence fence, fs::path executable, std::shared_ptr<LogSink> log) {
    return [gameRoot = std::move(gameRoot), fence, executable = std::move(executable), log = std::move(log)](QWidget* parent) {
        auto page = std::make_unique<qt::ChildGamePage>(
            qt::ChildGamePageSetup{.root = gameRoot,
                                   .fence = fence,
                                   .executable = executable,
                                   .log = log,
                                   .cornerRadius = ui::GyroMiniGameView::pageCornerRadius},
            parent);
        // Both raw pointers are taken before the move below leaves page null.
        qt::ChildGamePage* made = page.get();
        QWidget* view = page->view();
        MadeGamePage result{std::move(page), view, {}, {}};
        // The hook does not own the page, so it may be called only while that page lives.
        result.whenRefused = [made](GamePageRefused refused) { made->setRefused(std::move(refused)); };
        return result;
    };
}

}  // namespace jh
