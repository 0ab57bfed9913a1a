#include "ui/dashboard/CardSurface.h"

#include "ui/dashboard/DesignSupport.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace jh::ui {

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

// ----- ElidedLabel ---------------------------------------------------------------

ElidedLabel::ElidedLabel(int maxLines, QWidget* parent) : QLabel(parent), maxLines_(std::max(1, maxLines)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    if (text == full_) return;
    full_ = text;
    relayout();
}

QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {QFontMetrics(font()).horizontalAdvance(full_) + margins.left() + margins.right(),
            QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    relayout();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) relayout();
}

void ElidedLabel::relayout() {
    // Line breaks and tabs in an outside text read as spaces: the lines are ours to make.
    QString text = full_;
    for (QChar& ch : text)
        if (ch.category() == QChar::Other_Control || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator)
            ch = QLatin1Char(' ');
    const int width = contentsRect().width();
    if (width <= 0 || text.isEmpty()) {
        setText(text);
        return;
    }
    const QFontMetrics metrics(font());
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (int n = 0; n < maxLines_; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (n == maxLines_ - 1) {
            // The last line takes the rest of the text, cut to fit.
            const QString rest = text.mid(line.textStart());
            lines << (metrics.horizontalAdvance(rest) > width ? metrics.elidedText(rest, Qt::ElideRight, width) : rest);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    setText(lines.join(QLatin1Char('\n')));
}

}  // namespace jh::ui
