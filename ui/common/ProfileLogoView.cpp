/*
 * Paints a profile's badge: the icon the resolver finds, fitted into a centred square, or else the
 * kind's glyph on a light rounded tile. The paint function returns once an icon is drawn, so a
 * missing resolver, icon or pixmap falls through to the tile. The widget paints through the same
 * function and keeps a resolver pointer it does not own, so a resolver passed in must outlive it.
 */
#include "ui/common/ProfileLogoView.h"

#include "ui/common/SymbolIcons.h"

#include <QIcon>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace jh {

namespace {

QIcon iconFor(const ApplicationIcon& icon) {
    if (icon.kind == ApplicationIcon::Kind::file) return QIcon(QString::fromStdString(icon.value));
    return QIcon::fromTheme(QString::fromStdString(icon.value));
}

}  // namespace

void paintProfileLogo(QPainter& painter, const QRectF& square, const ControllerProfile& profile,
                      ProfileIconResolver* resolver) {
    const double size = std::min(square.width(), square.height());
    // The shorter side decides: a 40 by 24 rectangle gives a 24 by 24 box starting 8 in from the
    // left.
    const QRectF box(square.center().x() - size / 2, square.center().y() - size / 2, size, size);
    if (resolver) {
        if (const auto found = resolver->icon(profile)) {
            const QIcon icon = iconFor(*found);
            // An icon file that is gone or unreadable gives no pixels: the tile then.
            const int edge = std::max(1, static_cast<int>(std::lround(size)));
            // On a display of ratio 2 an edge of 24 asks for 48 device pixels, which keeps the
            // icon sharp.
            const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1;
            const QPixmap pixmap = icon.isNull() ? QPixmap() : icon.pixmap(QSize(edge, edge), ratio);
            if (!pixmap.isNull()) {
                // Scaled to fit, keeping its shape, centred in the square.
                const QSizeF natural = pixmap.deviceIndependentSize();
                // The smaller factor keeps both sides inside: a 16 by 8 pixmap in a box of 32
                // scales by 2 to 32 by 16.
                const double scale = std::min(size / natural.width(), size / natural.height());
                const QSizeF fitted = natural * scale;
                const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                                    fitted.width(), fitted.height());
                painter.save();
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                // The source rectangle counts in the pixmap's own device pixels, unlike the
                // target, hence size() here.
                painter.drawPixmap(target, pixmap, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
                painter.restore();
                return;
            }
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(box, 0.23 * size, 0.23 * size);
    painter.fillPath(tile, QColor(255, 255, 255, 230));
    // A fifth off each side leaves 60 %: a badge of 40 gets a glyph of 24.
    const double inset = 0.2 * size;
    const QRectF glyph = box.adjusted(inset, inset, -inset, -inset);
    const int edge = std::max(1, static_cast<int>(std::lround(glyph.width())));
    painter.drawPixmap(glyph.toRect(), SymbolIcons::pixmap(systemImage(profile.kind), QColor(20, 20, 20), edge));
    painter.restore();
}

ProfileLogoView::ProfileLogoView(ControllerProfile profile, double size, ProfileIconResolver* resolver, QWidget* parent)
    : QWidget(parent), profile_(std::move(profile)), resolver_(resolver) {
    const int edge = static_cast<int>(std::lround(size));
    setFixedSize(edge, edge);
}

void ProfileLogoView::setProfile(const ControllerProfile& profile) {
    // Compared before the assignment overwrites the old profile. If the badge comes to depend on
    // another field, it must be compared here too, or the old badge stays on screen.
    const bool same = profile.kind == profile_.kind && profile.bundleIdentifiers == profile_.bundleIdentifiers;
    profile_ = profile;
    if (!same) update();
}

void ProfileLogoView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintProfileLogo(painter, QRectF(rect()), profile_, resolver_);
}

}  // namespace jh
