#include "ui/overlays/ProfileWheelOverlay.h"

#include "ui/common/ProfileLogoView.h"
#include "ui/common/SymbolIcons.h"

#include <QPainterPath>

namespace jh {

namespace {

QColor rgb(double r, double g, double b, double a = 1) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

QPainterPath sectorPath(const AnnularSector& sector, const QRectF& square) {
    const auto points = sector.path({square.x(), square.y(), square.width(), square.height()});
    QPainterPath path;
    path.moveTo(points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].x, points[i].y);
    path.closeSubpath();
    return path;
}

}  // namespace

void paintProfileWheel(QPainter& painter, const QRectF& area, const ProfileWheelOverlayModel& wheel,
                       ProfileIconResolver* resolver) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = area.center();
    const double size = ProfileWheelOverlayModel::wheelSize;

    // The backdrop disc: a translucent dark fill with a faint rim.
    const double disc = size + 48;
    painter.setPen(QPen(rgb(1, 1, 1, 0.2), 1));
    painter.setBrush(rgb(0.05, 0.06, 0.08, 0.82));
    painter.drawEllipse(centre, disc / 2, disc / 2);

    const QRectF square(centre.x() - size / 2, centre.y() - size / 2, size, size);
    for (const auto& entry : wheel.entries) {
        const bool selected = wheel.selectedIndex == entry.slot.position;
        const WheelSlotGeometry g = wheelSlotGeometry(entry.slot.position, selected);
        const QPainterPath path =
            sectorPath(g.sector, square.translated(g.sectorOffset.x, g.sectorOffset.y));
        painter.fillPath(path, selected ? rgb(0.06, 0.67, 0.94) : rgb(0.08, 0.12, 0.15, 0.9));
        painter.strokePath(path, selected ? QPen(rgb(1.0, 0.74, 0.2), 6) : QPen(rgb(1, 1, 1, 0.18), 1.5));

        // The label: the badge over the name (and the active profile's green dot).
        const QPointF label = centre + QPointF(g.labelCenter.x, g.labelCenter.y);
        const double logo = g.logoSize;
        QFont font = painter.font();
        font.setPixelSize(12);
        font.setBold(true);
        painter.setFont(font);
        const double textHeight = 16;
        const double stack = logo + 6 + textHeight;
        const QRectF logoBox(label.x() - logo / 2, label.y() - stack / 2, logo, logo);
        paintProfileLogo(painter, logoBox, entry.profile, resolver);
        const QRectF nameBox(label.x() - 46, logoBox.bottom() + 6, 92, textHeight);
        const bool active = entry.profile.kind == wheel.activeKind;
        const QRectF textBox = active ? nameBox.adjusted(0, 0, -10, 0) : nameBox;
        painter.setPen(Qt::white);
        const QString name =
            painter.fontMetrics().elidedText(QString::fromStdString(entry.profile.name), Qt::ElideRight, int(textBox.width()));
        painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine, name);
        if (active) {
            const double textWidth = painter.fontMetrics().horizontalAdvance(name);
            const QPointF dot(textBox.center().x() + textWidth / 2 + 7, nameBox.center().y());
            painter.setPen(Qt::NoPen);
            painter.setBrush(rgb(0.2, 0.78, 0.35));
            painter.drawEllipse(dot, 3, 3);
        }
    }

    // The hub.
    painter.setPen(QPen(rgb(1, 1, 1, 0.18), 1.5));
    painter.setBrush(rgb(0.035, 0.055, 0.07, 0.94));
    painter.drawEllipse(centre, 95, 95);
    painter.drawPixmap(QRectF(centre.x() - 15, centre.y() - 52, 30, 30).toRect(),
                       SymbolIcons::pixmap("l.joystick.tilt.up", Qt::white, 30));
    QFont caption = painter.font();
    caption.setPixelSize(11);
    caption.setBold(true);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 1.7);
    painter.setFont(caption);
    painter.setPen(rgb(1, 1, 1, 0.78));
    painter.drawText(QRectF(centre.x() - 95, centre.y() - 12, 190, 18), Qt::AlignCenter, "PROFILE WHEEL");
    caption.setBold(false);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    painter.setFont(caption);
    painter.setPen(rgb(1, 1, 1, 0.58));
    painter.drawText(QRectF(centre.x() - 95, centre.y() + 10, 190, 18), Qt::AlignCenter, "Left stick");

    // The title below the disc; names are plain text.
    QFont title = painter.font();
    title.setPixelSize(25);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    const QPointF below = centre + QPointF(0, 331);
    painter.drawText(QRectF(below.x() - 300, below.y() - 30, 600, 32), Qt::AlignCenter | Qt::TextSingleLine,
                     QString::fromStdString(wheelTitle(wheel)));
    QFont sub = painter.font();
    sub.setPixelSize(15);
    painter.setFont(sub);
    painter.setPen(rgb(1, 1, 1, 0.76));
    painter.drawText(QRectF(below.x() - 300, below.y() + 4, 600, 22), Qt::AlignCenter | Qt::TextSingleLine,
                     QString::fromStdString(wheelSubtitle(wheel)));
    painter.restore();
}

ProfileWheelOverlay::ProfileWheelOverlay(ProfileWheelOverlayModel wheel, ProfileIconResolver* resolver, QWidget* parent)
    : QWidget(parent), wheel_(std::move(wheel)), resolver_(resolver) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(760, 760);
}

void ProfileWheelOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintProfileWheel(painter, QRectF(rect()), wheel_, resolver_);
}

}  // namespace jh
