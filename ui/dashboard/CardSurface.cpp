/*
 * Paints the cards' shared surface and the coloured dot. The surface is a free function, so other
 * widgets can draw the same look with their own painter, and CardSurface calls it with its whole
 * rectangle.
 */
#include "ui/dashboard/CardSurface.h"

#include "ui/dashboard/DesignSupport.h"

#include <QPainter>
#include <QPainterPath>

namespace jh::ui {

// Pen, brush and render hint are changed between save and restore, so the caller's painter comes
// back as it was.
void paintCardSurface(QPainter& painter, const QRectF& rect, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(rect, radius, radius);
    // On the fill's outermost pixels, so the line is as crisp as the fill's edge.
    const QRectF outline = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(PS5Palette::border(), 1));
    painter.setBrush(Qt::NoBrush);
    // The radius shrinks with the half-pixel inset, for example from 16 to 15.5, which keeps the
    // line's corners concentric with the fill's.
    painter.drawRoundedRect(outline, radius - 0.5, radius - 0.5);
    painter.restore();
}

// ----- CardSurface ---------------------------------------------------------------

CardSurface::CardSurface(QWidget* parent, qreal radius) : QWidget(parent), radius_(radius) {}

void CardSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCardSurface(painter, QRectF(rect()), radius_);
}

// ----- StatusDot -----------------------------------------------------------------

StatusDot::StatusDot(int diameter, QWidget* parent) : QWidget(parent), color_(SystemColors::gray()) {
    setFixedSize(diameter, diameter);
}

void StatusDot::setColor(const QColor& color) {
    // An unchanged colour schedules no repaint, so callers may set it as often as they like.
    if (color_ == color) return;
    color_ = color;
    update();
}

void StatusDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QRectF(rect()));
}

}  // namespace jh::ui
