#pragma once
// The editor's views in Qt Widgets: the root view (header, tool strip, canvas,
// style column, controller hint bar), the canvas that draws marks with the mouse,
// and the editor's top-level window with the window system the controller uses.

#include "capture/ScreenshotEditorController.h"
#include "support/Signal.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace jh {

namespace ui {
class ElidedLabel;
}

// The captured image fitted into the canvas, and marks drawn by dragging on it.
class ScreenshotCanvasView : public QWidget {
public:
    explicit ScreenshotCanvasView(ScreenshotEditorModel& model, QWidget* parent = nullptr);

    // Where the image is shown, in the canvas's own coordinates.
    QRectF fittedRect() const;
    bool drawing() const { return drawing_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ScreenshotPoint normalised(QPointF position) const;
    const QImage& scaledImage();
    // The background, the image and the committed marks, drawn again only when
    // those change; a drag repaints this plus the draft.
    const QImage& committedLayer();

    ScreenshotEditorModel& model_;
    QImage source_;      // shares the capture's pixels
    QImage scaled_;      // the capture at the fitted size in device pixels, made once per size
    QImage layer_;
    bool layerValid_ = false;
    bool drawing_ = false;
    ConnectionBag connections_;
};

struct ScreenshotEditorCallbacks {
    std::function<void()> onClose;
    std::function<void()> onDone;
    std::function<void()> onCopy;
    std::function<void()> onSave;
};

class ScreenshotEditorRootView : public QWidget {
public:
    ScreenshotEditorRootView(ScreenshotEditorModel& model, bool copyOnDone, ScreenshotEditorCallbacks callbacks,
                             QWidget* parent = nullptr);

    // For checks and for the window: the parts by their role.
    QToolButton* toolButton(ScreenshotEditorTool tool) const { return toolButtons_[static_cast<int>(tool)]; }
    QToolButton* swatch(ScreenshotAnnotationColor color) const { return swatches_[static_cast<int>(color)]; }
    ScreenshotCanvasView* canvas() const { return canvas_; }

private:
    QWidget* makeHeader(bool copyOnDone);
    QWidget* makeToolStrip();
    QWidget* makeInspector(bool copyOnDone);
    QWidget* makeControllerHints();
    void refresh();

    ScreenshotEditorModel& model_;
    ScreenshotEditorCallbacks callbacks_;
    QToolButton* closeButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* doneButton_ = nullptr;
    QPushButton* undoButton_ = nullptr;
    QPushButton* redoButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QLineEdit* textField_ = nullptr;
    QComboBox* sizePicker_ = nullptr;
    ui::ElidedLabel* statusLabel_ = nullptr;
    ui::ElidedLabel* doneLabel_ = nullptr;
    QLabel* noteLabel_ = nullptr;
    QToolButton* toolButtons_[6]{};
    QToolButton* swatches_[6]{};
    ScreenshotCanvasView* canvas_ = nullptr;
    ConnectionBag connections_;
};

// The editor's top-level window. It keeps its model alive until Qt deletes it,
// which is always deferred, so its own handlers may close it.
class ScreenshotEditorWindowWidget : public QWidget {
public:
    explicit ScreenshotEditorWindowWidget(ScreenshotEditorWindowSpec setup);
    ~ScreenshotEditorWindowWidget() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ScreenshotEditorWindowSpec setup_;
    ScreenshotEditorRootView* root_ = nullptr;
    bool closeReported_ = false;
};

class QtScreenshotEditorWindows : public ScreenshotEditorWindowSystem {
public:
    EditorDesktop desktop() const override;
    std::unique_ptr<ScreenshotEditorWindow> createWindow(ScreenshotEditorWindowSpec setup) override;

    // The newest window, for checks; null once it is gone.
    ScreenshotEditorWindowWidget* lastWindow() const { return last_; }

private:
    QPointer<ScreenshotEditorWindowWidget> last_;
};

}  // namespace jh
