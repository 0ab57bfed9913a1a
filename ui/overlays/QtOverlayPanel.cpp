/*
 * Shows one overlay value at a time in a borderless top-level window that takes no input.
 * setContent turns the value into a child widget, or hands a new selection to the wheel already on
 * screen, and keeps the value, layout size and scale from which applyMask cuts the window's shape.
 * orderFront works the mask out again before showing, because a compositor may have started or
 * stopped since. Opacity is set directly or through a fade, and either way a fade still running is
 * stopped first. It all works on widgets, so it belongs on the GUI thread.
 */
#include "ui/overlays/QtOverlayPanel.h"

#include "ui/overlays/ContextControllerOverlay.h"
#include "ui/overlays/ProfileWheelOverlay.h"
#include "ui/overlays/ReasoningControllerOverlay.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QPolygon>
#include <QRegion>
#include <QTransform>
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace jh {

std::unique_ptr<QWidget> makeOverlayWidget(const OverlayContent& content, ProfileIconResolver* resolver,
                                           double scale) {
    if (const auto* wheel = std::get_if<ProfileWheelOverlayModel>(&content))
        return std::make_unique<ProfileWheelOverlay>(*wheel, resolver, scale);
    if (const auto* reasoning = std::get_if<ReasoningOverlayModel>(&content))
        return std::make_unique<ReasoningControllerOverlay>(*reasoning, scale);
    // The last case is taken by elimination: std::get throws std::bad_variant_access for another
    // alternative, so a new overlay model needs its own branch above.
    return std::make_unique<ContextControllerOverlay>(std::get<ContextOverlayModel>(content), resolver, scale);
}

bool compositorRunning() {
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return false;
    // The compositing manager owns _NET_WM_CM_S<screen> (screen 0: Qt opens the default one).
    const std::string name = "_NET_WM_CM_S0";
    // The 1 is only_if_exists: the server answers XCB_ATOM_NONE for a name nobody has interned,
    // which already means no compositor claimed it. This reply and the next are blocking round
    // trips, and both are heap memory the caller must free.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    if (!atom) return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    // A failed request gives a null reply and counts as no compositor; free accepts the null.
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

QtOverlayPanel::QtOverlayPanel(ProfileIconResolver* resolver) : resolver_(resolver), window_(std::make_unique<QWidget>()) {
    window_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                            Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
    window_->setAttribute(Qt::WA_TranslucentBackground);
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    window_->setAttribute(Qt::WA_TransparentForMouseEvents);
    window_->resize(680, 680);
}

QtOverlayPanel::~QtOverlayPanel() {
    // The animation has no parent, so destroying the window would not end it. Stopping it does,
    // and schedules its deletion too.
    if (fade_) fade_->stop();
}

void QtOverlayPanel::setContent(const OverlayContent& content, double width, double height, double scale) {
    // This and the scale comparison must come before value_ and scale_ are overwritten: until then
    // they describe the content on screen.
    const bool wasWheel = value_ && std::holds_alternative<ProfileWheelOverlayModel>(*value_);
    const bool sameScale = scale == scale_;
    value_ = content;
    layoutSize_ = QSizeF(width, height);
    scale_ = scale;
    // Rounded to whole pixels: 760 at a scale of 720/760 gives 720.
    const QSize panel(int(std::lround(width * scale)), int(std::lround(height * scale)));
    if (const auto* wheel = std::get_if<ProfileWheelOverlayModel>(&content);
        wheel && wasWheel && sameScale && content_ && window_->isVisible()) {
        // The wheel on screen takes the new selection, so its springs run on; a
        // wheel shown afresh opens at rest.
        static_cast<ProfileWheelOverlay*>(content_)->setWheel(*wheel);
        window_->resize(panel);
        content_->move((panel.width() - content_->width()) / 2, (panel.height() - content_->height()) / 2);
        applyMask();
        return;
    }
    auto widget = makeOverlayWidget(content, resolver_, scale);
    // The window owns the widget from here on, so content_ is a plain pointer, deleted by hand
    // only when it is replaced.
    widget->setParent(window_.get());
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    window_->resize(panel);
    widget->move((panel.width() - widget->width()) / 2, (panel.height() - widget->height()) / 2);
    delete content_;
    content_ = widget.release();
    // Setting a parent leaves a widget hidden, and a child added to a window already on screen
    // does not appear by itself.
    content_->show();
    applyMask();
}

double QtOverlayPanel::width() const { return window_->width(); }
double QtOverlayPanel::height() const { return window_->height(); }
void QtOverlayPanel::moveTo(ScreenPoint topLeft) { window_->move(int(topLeft.x), int(topLeft.y)); }
bool QtOverlayPanel::isVisible() const { return window_->isVisible(); }
double QtOverlayPanel::alpha() const { return window_->windowOpacity(); }

void QtOverlayPanel::setAlpha(double alpha) {
    // A fade left running would overwrite the new opacity at its next step.
    if (fade_) fade_->stop();  // its completion runs in the finished handler below
    window_->setWindowOpacity(alpha);
}

void QtOverlayPanel::animateAlpha(double alpha, double seconds, std::function<void()> completion) {
    if (fade_) fade_->stop();
    if (!compositorRunning()) {
        // Nothing blends without a compositor: the end state at once.
        window_->setWindowOpacity(alpha);
        if (completion) completion();
        return;
    }
    auto* animation = new QPropertyAnimation(window_.get(), "windowOpacity");
    animation->setDuration(int(seconds * 1000));
    // Starting from the current opacity avoids a jump: a fade-in stopped at 0.4 fades out from
    // 0.4.
    animation->setStartValue(window_->windowOpacity());
    animation->setEndValue(alpha);
    // Stopped or finished, the completion runs once.
    QObject::connect(animation, &QObject::destroyed, [completion = std::move(completion)] {
        if (completion) completion();
    });
    // A QPointer turns null once the animation is deleted, so the checks on fade_ never meet a
    // dangling pointer.
    fade_ = animation;
    // DeleteWhenStopped deletes through deleteLater, so the completion comes from the event loop,
    // after a call to stop() has returned. In the branch without a compositor it runs before
    // animateAlpha returns.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void QtOverlayPanel::orderFront() {
    // Masked before it is shown, so the window does not appear first with its unpainted parts. The
    // raise is needed because no window manager stacks this window.
    applyMask();
    window_->show();
    window_->raise();
}

void QtOverlayPanel::orderOut() { window_->hide(); }

void QtOverlayPanel::applyMask() {
    const bool composited = compositorRunning();
    if (auto* wheel = dynamic_cast<ProfileWheelOverlay*>(content_)) wheel->setCaptionPlate(!composited);
    // Clearing matters when a compositor has started since the last show: the old mask would go on
    // cutting off the card's shadow.
    if (!value_ || composited) {
        window_->clearMask();
        return;
    }
    // Laid out unscaled, then drawn at the panel's scale where the content sits.
    const QRectF all(QPointF(0, 0), layoutSize_);
    QTransform toWindow = QTransform::fromTranslate(content_ ? content_->x() : 0, content_ ? content_->y() : 0);
    // Scaling applies to a point first and the move second. With the content at 0, 0 and a scale
    // of 720/760, the layout's centre 380 lands on 360.
    toWindow.scale(scale_, scale_);
    if (const auto* wheel = std::get_if<ProfileWheelOverlayModel>(&*value_)) {
        // The disc, and the plate the caption below it is painted on.
        const double disc = ProfileWheelOverlayModel::wheelSize + 48;
        const QPointF c = all.center();
        const QRectF discRect(c.x() - disc / 2, c.y() - disc / 2, disc, disc);
        const QPainterPath plate = toWindow.map(wheelCaptionPlate(*wheel, c));
        window_->setMask(QRegion(toWindow.mapRect(discRect).toAlignedRect(), QRegion::Ellipse) +
                         QRegion(plate.toFillPolygon().toPolygon()));
    } else {
        // The card's rounded outline: its corners would show black.
        const double content = std::holds_alternative<ReasoningOverlayModel>(*value_) ? reasoningContentHeight
                                                                                       : contextContentHeight;
        // These are the helpers paintOverlaySurface draws with, so the mask follows the painted
        // outline. Changing the card's geometry anywhere else would let the two drift apart.
        const QPainterPath card = toWindow.map(overlayCardShape(overlayCardRect(all, content)));
        window_->setMask(QRegion(card.toFillPolygon().toPolygon()));
    }
}

}  // namespace jh
