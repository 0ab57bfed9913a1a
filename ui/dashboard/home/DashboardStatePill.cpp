/*
 * Paints a task state as a dot and a label on a tinted capsule. setState stores the state, gives
 * its label to screen readers and asks for a new layout and a repaint. Measuring and painting both
 * read that stored state and the widget's font, so the width handed to the layout matches the text
 * drawn.
 */
#include "ui/dashboard/home/DashboardStatePill.h"

#include "ui/common/QtText.h"
#include "ui/dashboard/CardSurface.h"
#include "ui/dashboard/home/HomeLook.h"

#include <QPainter>

namespace jh::ui {

using namespace home;

namespace {
constexpr int pillHeight = 30;
constexpr int pillPadding = 11;
constexpr int pillDot = 8;
constexpr int pillSpacing = 7;
QFont pillFont() { return textStyleFont(TextStyle::caption, FontWeight::semibold); }
}  // namespace

DashboardStatePill::DashboardStatePill(QWidget* parent) : QWidget(parent) {
    setFont(pillFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DashboardStatePill::setState(CodexTaskState state) {
    // The first call may pass the state already held by default. The name is still empty then, so
    // the second test lets that call through to set it.
    if (state_ == state && !accessibleName().isEmpty()) return;
    state_ = state;
    setAccessibleName(text());  // drawn, not a label: screen readers read this
    updateGeometry();
    update();
}

QString DashboardStatePill::text() const { return qtext(label(state_)); }

QSize DashboardStatePill::sizeHint() const {
    const QFontMetrics metrics(font());
    // A label 50 wide gives 2 * 11 + 8 + 7 + 50 = 87.
    return {2 * pillPadding + pillDot + pillSpacing + metrics.horizontalAdvance(text()), pillHeight};
}

int DashboardStatePill::baseline() const {
    const QFontMetrics metrics(font());
    return (pillHeight - metrics.height()) / 2 + metrics.ascent();
}

void DashboardStatePill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = viewColor(color(state_));
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(colour, 0.12));
    // Centred by height, so a widget stretched beyond 30 keeps its capsule shape.
    const QRectF capsule(0, (height() - pillHeight) / 2.0, width(), pillHeight);
    painter.drawRoundedRect(capsule, pillHeight / 2.0, pillHeight / 2.0);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(pillPadding, capsule.center().y() - pillDot / 2.0, pillDot, pillDot));
    painter.setPen(SystemColors::label());
    painter.setFont(font());
    const qreal textLeft = pillPadding + pillDot + pillSpacing;
    painter.drawText(QRectF(textLeft, capsule.top(), width() - textLeft, pillHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
}

}  // namespace jh::ui
