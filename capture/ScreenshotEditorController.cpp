#include "capture/ScreenshotEditorController.h"

#include "capture/ScreenCapturePreferences.h"

#include <algorithm>

namespace jh {

std::optional<EditorWindowPlacement> editorWindowPlacement(ScreenshotSize imagePoints, const EditorDesktop& desktop) {
    const EditorScreen* screen = nullptr;
    if (desktop.mouse) {
        for (const auto& s : desktop.screens) {
            if (s.frame.contains(desktop.mouse->x, desktop.mouse->y)) {
                screen = &s;
                break;
            }
        }
    }
    if (!screen && desktop.primary && *desktop.primary < desktop.screens.size()) screen = &desktop.screens[*desktop.primary];
    if (!screen) return std::nullopt;

    const ScreenshotRect& visible = screen->available;
    // An image without a proper size is laid out as a square.
    double aspect = imagePoints.width > 0 && imagePoints.height > 0 ? imagePoints.width / imagePoints.height : 1.0;
    aspect = std::clamp(aspect, 0.65, 1.8);
    const double width = std::clamp(0.72 * visible.width, 820.0, 1260.0);
    // The 0.82 bound wins over the 600 floor on a low screen.
    const double height = std::min(std::max(width / aspect + 170, 600.0), 0.82 * visible.height);
    return EditorWindowPlacement{{width, height}, visible};
}

ScreenshotPoint centredFrameOrigin(ScreenshotSize frameSize, ScreenshotRect available) {
    return {available.midX() - frameSize.width / 2, available.midY() - frameSize.height / 2};
}

ScreenshotEditorController::ScreenshotEditorController(const ScreenCapturePreferences& preferences,
                                                       ScreenshotEditorWindowSystem& windows, Workspace& workspace,
                                                       ScreenshotExportPorts exportPorts)
    : preferences_(preferences), windows_(windows), workspace_(workspace), exportPorts_(exportPorts) {}

ScreenshotEditorController::~ScreenshotEditorController() {
    if (window_) {
        closingProgrammatically_ = true;
        window_->close();
    }
}

void ScreenshotEditorController::present(std::shared_ptr<const ScreenshotImage> image) {
    if (!image) return;
    // A new capture replaces the old editor without switching applications. A
    // hidden (minimised) editor goes the same way, so no old window's Done or close
    // can act on the new one.
    if (window_) dismiss(false);

    previousApplication_ = workspace_.frontmostApplication();
    model_ = std::make_shared<ScreenshotEditorModel>(image, preferences_, exportPorts_);

    const std::uint64_t serial = ++windowSerial_;
    ScreenshotEditorWindowSpec spec;
    spec.model = model_;
    spec.copyOnDone = preferences_.copyEditedImageOnDone.get();
    spec.staysOnTop = preferences_.editorStaysOnTop.get();
    // The callbacks hold the controller weakly; a window outliving it does nothing.
    spec.onClose = lifetime_.guard([this] { dismiss(std::nullopt); });
    spec.onDone = lifetime_.guard([this] { done(); });
    spec.onCopy = lifetime_.guard([this, serial] {
        if (serial == windowSerial_ && model_) model_->copyRenderedImage();
    });
    spec.onSave = lifetime_.guard([this, serial] {
        if (serial == windowSerial_) save();
    });
    spec.onWillClose = lifetime_.guard([this, serial] { windowWillClose(serial); });

    window_ = windows_.createWindow(std::move(spec));
    window_->place(editorWindowPlacement({image->pointWidth(), image->pointHeight()}, windows_.desktop()));
    workspace_.activateOwnApplication();
    window_->showAndActivate();
}

void ScreenshotEditorController::dismiss(std::optional<bool> restorePreviousApplication) {
    if (!window_) return;
    closingProgrammatically_ = true;
    std::unique_ptr<ScreenshotEditorWindow> window = std::move(window_);
    model_.reset();
    window->close();
    window.reset();
    closingProgrammatically_ = false;
    restore(restorePreviousApplication.value_or(preferences_.returnToPreviousApp.get()));
}

void ScreenshotEditorController::windowWillClose(std::uint64_t windowSerial) {
    if (closingProgrammatically_) return;
    // Only the current window counts; an older one closing late changes nothing.
    if (windowSerial != windowSerial_ || !window_) return;
    window_.reset();
    model_.reset();
    restore(preferences_.returnToPreviousApp.get());
}

void ScreenshotEditorController::restore(bool wanted) {
    const auto previous = std::move(previousApplication_);
    previousApplication_.reset();
    if (!wanted || !previous) return;
    // An application that has quit (or was restarted) in the meantime is left alone.
    if (previous->bundleIdentifier) {
        const auto running = workspace_.runningApplication(*previous->bundleIdentifier);
        if (!running || running->processIdentifier != previous->processIdentifier) return;
    }
    workspace_.activateApplication(previous->processIdentifier);
}

void ScreenshotEditorController::done() {
    if (!model_) return;
    // Read at this moment: turning the preference off while the editor is open
    // makes this Done copy nothing, whatever the window's texts say.
    const auto model = model_;
    const bool copied = preferences_.copyEditedImageOnDone.get() ? model->copyRenderedImage() : false;
    if (onDone) onDone(copied);
    dismiss(std::nullopt);
}

bool ScreenshotEditorController::save() {
    if (!model_ || saving_) return false;
    // The dialog runs a nested event loop: keep the model alive across it, and let
    // presses do nothing until it returns.
    const auto model = model_;
    saving_ = true;
    const bool saved = model->saveRenderedImage();
    saving_ = false;
    return saved;
}

std::optional<ScreenshotEditorControllerAction> ScreenshotEditorController::handleControllerButton(ControllerInput input) {
    using Kind = ScreenshotEditorControllerAction::Kind;
    if (!model_ || saving_) return std::nullopt;
    const auto toolSelected = [this](int offset) {
        model_->selectAdjacentTool(offset);
        return ScreenshotEditorControllerAction{Kind::toolSelected, std::string(title(model_->tool.get()))};
    };
    switch (input) {
    case ControllerInput::circle:
        dismiss(std::nullopt);
        return ScreenshotEditorControllerAction{Kind::dismissed, {}};
    case ControllerInput::square:
        model_->undo();
        return ScreenshotEditorControllerAction{Kind::undone, {}};
    case ControllerInput::triangle:
        model_->redo();
        return ScreenshotEditorControllerAction{Kind::redone, {}};
    case ControllerInput::dpadLeft:
    case ControllerInput::l1:
        return toolSelected(-1);
    case ControllerInput::dpadRight:
    case ControllerInput::r1:
        return toolSelected(1);
    case ControllerInput::create:
        if (save()) return ScreenshotEditorControllerAction{Kind::saved, {}};
        return std::nullopt;
    case ControllerInput::options:
        done();
        return ScreenshotEditorControllerAction{Kind::done, {}};
    case ControllerInput::touchpadClick:
        if (model_->copyRenderedImage()) return ScreenshotEditorControllerAction{Kind::copied, {}};
        return std::nullopt;
    case ControllerInput::cross:
    case ControllerInput::dpadUp:
    case ControllerInput::dpadDown:
    case ControllerInput::l2:
    case ControllerInput::r2:
    case ControllerInput::l3:
    case ControllerInput::r3:
    case ControllerInput::ps:
    case ControllerInput::microphone:
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace jh
