/*
 * Lets the user drag a rectangle over a frozen picture of the whole desktop and puts that part on
 * the clipboard. begin() grabs the screens before it shows the overlay, so the overlay is not in
 * the picture, and returns as soon as the pointer and keyboard are held. From then on the overlay
 * works from its own events: a left drag selects, the release copies and closes, Escape closes
 * without copying. Every way out goes through finish(), which releases the grabs.
 */
#include "platform/qt/QtScreenAreaCapture.h"

#include <QGuiApplication>
#include <qguiapplication_platform.h>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace jh {

namespace {

// Qt's grab calls answer yes even while another client holds the pointer (their
// XInput 2 path), so ask the X server first with core grabs, which it refuses
// when anyone else holds the device; then hand over to Qt's own grabs, which
// route the events inside Qt.
bool serverGrantsGrabs(QWindow* window) {
    // The window must already be shown, as the server refuses a grab for one that is not viewable.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return true;  // not on X11: Qt's answer is all there is
    xcb_connection_t* c = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    constexpr std::uint16_t events = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                     XCB_EVENT_MASK_POINTER_MOTION;
    xcb_grab_pointer_reply_t* pointer =
        xcb_grab_pointer_reply(c,
                               xcb_grab_pointer(c, 1, id, events, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                               nullptr);
    xcb_grab_keyboard_reply_t* keyboard = xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 1, id, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    // A missing reply counts as a refusal, and free() accepts the null pointer.
    const bool ok = pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS && keyboard &&
                    keyboard->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(pointer);
    std::free(keyboard);
    // Both are released even if only one was granted, so the probe leaves nothing held when Qt
    // takes its own grabs.
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_flush(c);
    return ok;
}

}  // namespace

// The window over the desktop that owns the frozen image and the selection. Mouse points are kept
// in global desktop coordinates; paintEvent() shifts them to the widget and copy() turns them into
// image pixels.
class AreaSelectionOverlay : public QWidget {
public:
    AreaSelectionOverlay(QImage frozen, QRect desktop, qreal ratio, Clipboard& clipboard)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                               Qt::WindowStaysOnTopHint),
          frozen_(std::move(frozen)),
          desktop_(desktop),
          ratio_(ratio),
          clipboard_(clipboard) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        // Holds because paintEvent() covers the full widget with the image, so Qt need not clear
        // it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setCursor(Qt::CrossCursor);
        setGeometry(desktop_);
    }

    // May be called repeatedly; only the first call acts. Deletion is deferred because the
    // overlay's own event handlers call this and are still running.
    void finish() {
        if (finished_) return;
        finished_ = true;
        if (QWindow* window = windowHandle()) {
            window->setMouseGrabEnabled(false);
            window->setKeyboardGrabEnabled(false);
        }
        hide();
        deleteLater();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(rect(), frozen_);
        // On a desktop that starts at x = -1920, a selection at x = -1820 is painted at 100 in the
        // widget.
        const QRect area = selection().translated(-desktop_.topLeft());
        // Dim everything but the rectangle, which shows the frozen image as it is.
        const QColor dim(0, 0, 0, 90);
        QRegion outside(rect());
        // Before a drag starts nothing is cut out, so the whole picture is dimmed.
        if (dragging_) outside -= area;
        for (const QRect& r : outside) p.fillRect(r, dim);
        if (dragging_ && !area.isEmpty()) {
            p.setPen(QPen(Qt::white, 1));
            // A 1 px outline reaches one pixel past its rectangle at the right and bottom; the
            // adjustment keeps it inside. It is drawn on the widget only and never gets into the
            // copied image.
            p.drawRect(area.adjusted(0, 0, -1, -1));
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        dragging_ = true;
        // Both points start equal, which makes the selection empty until the pointer moves.
        anchor_ = current_ = event->globalPosition().toPoint();
        update();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!dragging_) return;
        current_ = event->globalPosition().toPoint();
        update();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !dragging_) return;
        current_ = event->globalPosition().toPoint();
        dragging_ = false;
        const QRect area = selection();
        // A click without movement, or a drag along one axis, has a width or height of 0: nothing
        // is copied, but the overlay still closes.
        if (area.width() > 0 && area.height() > 0) copy(area);
        finish();
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) finish();
    }

private:
    // From the press to the current point; the far corner is not included, so a
    // drag from (100, 100) to (300, 250) is 200 × 150.
    QRect selection() const {
        // Taking the minimum and maximum lets a drag run in any direction. QRect counts both
        // corners, so 100 to 300 is stored as 100 to 299, which is 200 wide.
        return QRect(QPoint(std::min(anchor_.x(), current_.x()), std::min(anchor_.y(), current_.y())),
                     QPoint(std::max(anchor_.x(), current_.x()) - 1, std::max(anchor_.y(), current_.y()) - 1));
    }

    // At a ratio of 1.5, an area 101 × 50 at (10, 20) from the desktop's corner becomes 152 × 75
    // pixels at (15, 30). Position and size are rounded separately and can overshoot the edge by a
    // pixel, hence the intersection.
    void copy(const QRect& area) {
        // Desktop coordinates to pixels of the frozen image.
        const QRect pixels(QPoint(int(std::lround((area.x() - desktop_.x()) * ratio_)),
                                  int(std::lround((area.y() - desktop_.y()) * ratio_))),
                           QSize(int(std::lround(area.width() * ratio_)), int(std::lround(area.height() * ratio_))));
        const QImage cut = frozen_.copy(pixels.intersected(frozen_.rect())).convertToFormat(QImage::Format_RGBA8888);
        if (cut.isNull()) return;
        ScreenshotImage image;
        image.pixelWidth = cut.width();
        image.pixelHeight = cut.height();
        image.devicePixelRatio = ratio_;
        // The target rows are packed at four bytes a pixel, so 152 pixels take 608 bytes. Copying
        // line by line keeps this independent of how QImage spaces its rows.
        const std::size_t row = static_cast<std::size_t>(cut.width()) * 4;
        image.rgba.resize(row * static_cast<std::size_t>(cut.height()));
        for (int y = 0; y < cut.height(); ++y) std::memcpy(image.rgba.data() + row * y, cut.constScanLine(y), row);
        clipboard_.writeImage(image);
    }

    QImage frozen_;
    // The rectangle around all screens; its corner can be negative when a screen lies left of or
    // above the primary one.
    QRect desktop_;
    qreal ratio_;
    // Held by reference, so it must outlive the overlay.
    Clipboard& clipboard_;
    bool dragging_ = false;
    bool finished_ = false;
    QPoint anchor_;
    QPoint current_;
};

QtScreenAreaCapture::~QtScreenAreaCapture() { cancel(); }

// A finished overlay is hidden at once but deleted later, so the pointer alone would not tell
// whether a capture is running.
bool QtScreenAreaCapture::isOpen() const { return overlay_ && overlay_->isVisible(); }

Status QtScreenAreaCapture::begin() {
    // A second call during a capture keeps the running one, with its picture and selection.
    if (isOpen()) return Status::success();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return Status::failure("There is no screen to capture");
    const QRect desktop = primary->virtualGeometry();
    const qreal ratio = primary->devicePixelRatio();

    const QList<QScreen*> screens = primary->virtualSiblings();
    QImage frozen;
    if (screens.size() == 1 && screens.front()->geometry() == desktop) {
        // One screen: its grab is the frozen image as it is.
        frozen = screens.front()->grabWindow(0).toImage();
        // Makes the image count in plain pixels, as the composed one below does; the overlay gets
        // the ratio separately.
        frozen.setDevicePixelRatio(1);
        if (frozen.isNull()) return Status::failure("Could not grab the screen");
    } else {
        frozen = QImage((QSizeF(desktop.size()) * ratio).toSize(), QImage::Format_RGB32);
        if (frozen.isNull()) return Status::failure("Could not grab the screen");
        // Screens of unequal size leave parts of the surrounding rectangle uncovered, and those
        // stay black.
        frozen.fill(Qt::black);
        QPainter painter(&frozen);
        for (QScreen* screen : screens) {
            const QPixmap shot = screen->grabWindow(0);
            if (shot.isNull()) return Status::failure("Could not grab the screen");
            // Measured from the desktop's corner: if that is at x = -1920, the screen there is
            // drawn at 0 and, at a ratio of 1, the one at 0 is drawn at 1920.
            const QPoint at = ((screen->geometry().topLeft() - desktop.topLeft()) * ratio);
            painter.drawImage(at, shot.toImage());
        }
    }

    auto* overlay = new AreaSelectionOverlay(std::move(frozen), desktop, ratio, clipboard_);
    // Creates the native window, without which there is no handle to grab for.
    overlay->show();
    QWindow* window = overlay->windowHandle();
    // Both grabs before we return: the press that follows at once must land here.
    if (!window || !serverGrantsGrabs(window) || !window->setMouseGrabEnabled(true) ||
        !window->setKeyboardGrabEnabled(true)) {
        // Also gives back the mouse grab if only the keyboard was refused.
        overlay->finish();
        return Status::failure("Could not take the pointer and keyboard for the screen capture");
    }
    // Stored only once both grabs are held, so a failed attempt never becomes the current overlay.
    overlay_ = overlay;
    return Status::success();
}

void QtScreenAreaCapture::cancel() {
    if (overlay_) overlay_->finish();
    overlay_.clear();
}

}  // namespace jh
