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
    std::string_view text;
    HapticCue cue = HapticCue::success;
    switch (action.kind) {
    case Kind::toolSelected:
        setLastAction("Screenshot tool · ", action.toolTitle);
        controller.playHaptic(HapticCue::success);
        return;
    case Kind::undone: text = "Screenshot edit undone"; break;
    case Kind::redone: text = "Screenshot edit redone"; break;
    case Kind::copied: text = "Edited screenshot copied", cue = HapticCue::complete; break;
    case Kind::saved: text = "Edited screenshot saved", cue = HapticCue::complete; break;
    case Kind::dismissed: text = "Screenshot editor dismissed · original kept"; break;
    case Kind::done: return;  // the done callback reports it
    }
    setLastAction(text);
    controller.playHaptic(cue);
}

}  // namespace jh
