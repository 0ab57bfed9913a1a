#pragma once
// The Screen Capture page: what happens after a controller capture, which tool,
// line size and colour the annotation editor starts with, and the editor's fixed
// controller shortcuts. It edits only the capture preferences, global and stored
// by their own setters; there is no profile strip and no save step.

#include "capture/ScreenshotEditorModels.h"
#include "support/Signal.h"
#include "ui/ViewServices.h"
#include "ui/dashboard/DashboardState.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <string_view>

class QCheckBox;

namespace jh {
class AppModel;
class ScreenCapturePreferences;
}  // namespace jh

namespace jh::ui {

class SymbolTextLabel;

// One cell of the editor's controller shortcuts: a control and what it does there.
struct CaptureShortcut {
    std::string_view button;
    std::string_view action;
};
// The eight cells, left to right, then the second row. They do not follow any
// profile's bindings: the editor takes these controls itself.
const std::array<CaptureShortcut, 8>& captureShortcuts();

// Which editor toggles can be changed, and whether the information line shows.
struct CaptureToggleState {
    bool editorTogglesEnabled;
    bool informationLineShown;
};
CaptureToggleState captureToggleState(bool copyOriginalToClipboard, bool openEditorAfterCapture);

// A colour swatch drawn without button chrome: a filled circle, ringed in the
// accent colour when marked.
class ColorSwatch : public QAbstractButton {
public:
    ColorSwatch(ScreenshotAnnotationColor color, QWidget* parent = nullptr);
    ScreenshotAnnotationColor color() const { return color_; }
    bool isMarked() const { return marked_; }
    void setMarked(bool marked);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScreenshotAnnotationColor color_;
    bool marked_ = false;
};

class ScreenCapturePage : public QWidget {
public:
    ScreenCapturePage(AppModel& model, DashboardState& state, const ViewServices& services, QWidget* parent = nullptr);
    explicit ScreenCapturePage(ScreenCapturePreferences& preferences, QWidget* parent = nullptr);
    ~ScreenCapturePage() override;

    // Reads the preferences afresh and sets every control in place; writes nothing.
    void refresh();

    QWidget* informationLine() const;
    const std::array<ColorSwatch*, 6>& swatches() const { return swatches_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* introduction();
    QWidget* afterCapture();
    QWidget* editorDefaults();
    QWidget* shortcuts();

    ScreenCapturePreferences& preferences_;
    QCheckBox* copyEdited_ = nullptr;
    QCheckBox* staysOnTop_ = nullptr;
    QCheckBox* returnToApp_ = nullptr;
    SymbolTextLabel* information_ = nullptr;
    std::array<ColorSwatch*, 6> swatches_{};
    Connection copyOriginalChanged_;
    Connection openEditorChanged_;
    Connection colorChanged_;
};

}  // namespace jh::ui
