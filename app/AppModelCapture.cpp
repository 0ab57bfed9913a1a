// The coordinator's side of the capture editor: whether its window is up (which
// takes the sticks and presses), opening it, and the feedback for what a
// controller press did in it.
#include "app/AppModel.h"

namespace jh {

bool AppModel::screenshotEditorWindowVisible() const { return screenshotEditor.isWindowVisible(); }

void AppModel::presentScreenshotEditor(const std::shared_ptr<const ScreenshotImage>& image) {
    screenshotEditor.present(image);
}

void AppModel::handleScreenshotEditorAction(const ScreenshotEditorControllerAction& action) {
    using Kind = ScreenshotEditorControllerAction::Kind;
    switch (action.kind) {
    case Kind::toolSelected:
        setLastAction("Screenshot tool · ", action.toolTitle);
        controller.playHaptic(HapticCue::success);
        return;
    case Kind::undone:
        setLastAction("Screenshot edit undone");
        controller.playHaptic(HapticCue::success);
        return;
    case Kind::redone:
        setLastAction("Screenshot edit redone");
        controller.playHaptic(HapticCue::success);
        return;
    case Kind::copied:
        setLastAction("Edited screenshot copied");
        controller.playHaptic(HapticCue::complete);
        return;
    case Kind::saved:
        setLastAction("Edited screenshot saved");
        controller.playHaptic(HapticCue::complete);
        return;
    case Kind::dismissed:
        setLastAction("Screenshot editor dismissed · original kept");
        controller.playHaptic(HapticCue::success);
        return;
    case Kind::done:
        return;  // the done callback reports it
    }
}

}  // namespace jh
