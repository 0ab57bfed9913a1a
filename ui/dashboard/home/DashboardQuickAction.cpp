/*
 * Paints a button as a card with a symbol and a single line of text. setContent() renders the
 * symbol once into a pixmap, and paintEvent() draws from that. The size hints and the painting
 * share the same padding, icon and spacing constants, so a change to one of them moves both
 * together.
 */
#include "ui/dashboard/home/DashboardQuickAction.h"

#include "ui/dashboard/CardSurface.h"
#include "ui/dashboard/home/HomeLook.h"

#include <QPainter>

#include <algorithm>

namespace jh::ui {

using namespace home;

namespace {
constexpr int tileIcon = 16;
constexpr int tilePadding = 14;
constexpr int tileSpacing = 10;
QFont tileFont() { return systemFont(13, FontWeight::semibold); }
}  // namespace

DashboardQuickAction::DashboardQuickAction(QWidget* parent) : QAbstractButton(parent) {
    setFont(tileFont());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void DashboardQuickAction::setContent(const QString& title, std::string_view icon, const QColor& color) {
    // The title is handled before the early return, so a new title still applies when the symbol
    // and colour stay the same.
    setTextIfChanged(this, title);
    if (icon_ == icon && color_ == color) return;
    icon_ = std::string(icon);
    color_ = color;
    pixmap_ = SymbolIcons::pixmap(icon, color, tileIcon, devicePixelRatioF());
    update();
}

QSize DashboardQuickAction::sizeHint() const {
    const QFontMetrics metrics(font());
    // The fixed part is 2 * 14 + 16 + 10 = 54 pixels, to which the full title width is added.
    return {2 * tilePadding + tileIcon + tileSpacing + metrics.horizontalAdvance(text()), 46};
}

// Leaves out the title, so a layout may shrink the tile to 44 pixels and the text is elided.
QSize DashboardQuickAction::minimumSizeHint() const { return {2 * tilePadding + tileIcon, 46}; }

void DashboardQuickAction::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCardSurface(painter, QRectF(rect()), CardSurface::tileRadius);
    if (isDown()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The pressed tint goes on before the symbol and text, so it darkens only the card beneath
        // them.
        painter.setBrush(QColor(0, 0, 0, 15));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), CardSurface::tileRadius,
                                CardSurface::tileRadius);
    }
    const int iconTop = (height() - tileIcon) / 2;
    painter.drawPixmap(tilePadding, iconTop, pixmap_);
    const int textLeft = tilePadding + tileIcon + tileSpacing;
    // At the minimum width of 44 the sum is 44 - 40 - 14 = -10, so it is held at zero.
    const QRect textRect(textLeft, 0, std::max(0, width() - textLeft - tilePadding), height());
    painter.setFont(font());
    painter.setPen(SystemColors::label());
    const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withOpacity(accentColor(this), 0.5), 2));
        // The pressed branch may have left its brush set, which would fill the focus ring. The
        // inset of 1 keeps the 2-pixel line inside the widget.
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), CardSurface::tileRadius,
                                CardSurface::tileRadius);
    }
}

}  // namespace jh::ui
