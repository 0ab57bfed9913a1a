#pragma once
// Opens the annotation editor for a capture, keeps at most one editor window,
// brings back the application that was in front, reports Done to its owner and
// turns controller presses into editor commands while the window is open.
// Free of any toolkit: the window and the screens come through
// ScreenshotEditorWindowSystem, activation through Workspace.

#include "capture/ScreenshotEditorModels.h"
#include "capture/ScreenshotRendering.h"
#include "platform/Workspace.h"
#include "profiles/InputMappingModels.h"
#include "support/Generation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jh {

class ScreenCapturePreferences;

// ---------------------------------------------------------------------------
// Where the window goes.

struct EditorScreen {
    ScreenshotRect frame;
    ScreenshotRect available;  // the frame less panels and docks
};

struct EditorDesktop {
    std::vector<EditorScreen> screens;
    std::optional<std::size_t> primary;       // index into screens
    std::optional<ScreenshotPoint> mouse;     // in the screens' coordinates
};

struct EditorWindowPlacement {
    ScreenshotSize contentSize;
    ScreenshotRect available;  // centre the window's frame on this
    bool operator==(const EditorWindowPlacement&) const = default;
};

// The size law: the screen under the mouse (else the primary one), the image's
// aspect clamped to 0.65...1.8, width 0.72 of the available width within
// 820...1260, height width ÷ aspect + 170, at least 600 but at most 0.82 of the
// available height. None when there is no screen to go by.
std::optional<EditorWindowPlacement> editorWindowPlacement(ScreenshotSize imagePoints, const EditorDesktop& desktop);
// The origin that centres a frame of this size (title bar included) on `available`.
ScreenshotPoint centredFrameOrigin(ScreenshotSize frameSize, ScreenshotRect available);

// ---------------------------------------------------------------------------
// The window port.

struct ScreenshotEditorWindowSpec {
    static constexpr std::string_view title = "Screen Capture Editor";
    static constexpr ScreenshotSize initialContentSize{1120, 760};
    static constexpr ScreenshotSize minimumSize{760, 540};

    std::shared_ptr<ScreenshotEditorModel> model;  // the window keeps it alive until it is gone
    bool copyOnDone = true;   // for the texts only
    bool staysOnTop = false;  // a floating window
    std::function<void()> onClose;
    std::function<void()> onDone;
    std::function<void()> onCopy;
    std::function<void()> onSave;
    // The user closed the window (its title-bar button or the standard Close).
    std::function<void()> onWillClose;
};

class ScreenshotEditorWindow {
public:
    // Destroying the handle never destroys the window at once: it may be in the
    // middle of one of its own handlers.
    virtual ~ScreenshotEditorWindow() = default;
    virtual bool isVisible() const = 0;
    // Sets the content size and centres the frame; none: the window system places it.
    virtual void place(const std::optional<EditorWindowPlacement>& placement) = 0;
    // Shows it, makes it the key window and brings it to the front.
    virtual void showAndActivate() = 0;
    // Orders it out and closes it (raising onWillClose like any close).
    virtual void close() = 0;
};

class ScreenshotEditorWindowSystem {
public:
    virtual ~ScreenshotEditorWindowSystem() = default;
    virtual EditorDesktop desktop() const = 0;
    virtual std::unique_ptr<ScreenshotEditorWindow> createWindow(ScreenshotEditorWindowSpec spec) = 0;
};

// ---------------------------------------------------------------------------

struct ScreenshotEditorControllerAction {
    enum class Kind { toolSelected, undone, redone, copied, saved, dismissed, done };
    Kind kind;
    std::string toolTitle;  // toolSelected only

    bool operator==(const ScreenshotEditorControllerAction&) const = default;
};

class ScreenshotEditorController {
public:
    ScreenshotEditorController(const ScreenCapturePreferences& preferences, ScreenshotEditorWindowSystem& windows,
                               Workspace& workspace, ScreenshotExportPorts exportPorts);
    ~ScreenshotEditorController();
    ScreenshotEditorController(const ScreenshotEditorController&) = delete;
    ScreenshotEditorController& operator=(const ScreenshotEditorController&) = delete;

    // Called with whether the edited image was copied when the user chooses Done.
    std::function<void(bool copied)> onDone;

    void present(std::shared_ptr<const ScreenshotImage> image);
    // true returns to the previous application, false stays, none follows the preference.
    void dismiss(std::optional<bool> restorePreviousApplication = std::nullopt);
    // A press (never a release) while the window is visible; none: nothing to report.
    std::optional<ScreenshotEditorControllerAction> handleControllerButton(ControllerInput input);

    bool hasWindow() const { return window_ != nullptr; }
    bool isWindowVisible() const { return window_ && window_->isVisible(); }
    // True while the modal save dialog runs: presses do nothing then.
    bool isSaving() const { return saving_; }
    ScreenshotEditorModel* model() const { return model_.get(); }
    const std::optional<FrontmostApplication>& previousApplication() const { return previousApplication_; }

private:
    void windowWillClose(std::uint64_t windowSerial);
    void done();
    bool save();
    void restore(bool wanted);

    const ScreenCapturePreferences& preferences_;
    ScreenshotEditorWindowSystem& windows_;
    Workspace& workspace_;
    ScreenshotExportPorts exportPorts_;

    std::unique_ptr<ScreenshotEditorWindow> window_;
    std::shared_ptr<ScreenshotEditorModel> model_;
    std::optional<FrontmostApplication> previousApplication_;
    bool closingProgrammatically_ = false;
    bool saving_ = false;
    std::uint64_t windowSerial_ = 0;
    Lifetime lifetime_;
};

}  // namespace jh
