#include "ui/common/ElidedText.h"

#include <QEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextLayout>

#include <algorithm>

namespace jh::ui {

// ----- ElidingComboBox ------------------------------------------------------------

ElidingComboBox::ElidingComboBox(QWidget* parent) : QComboBox(parent) {
    setMinimumContentsLength(10);
    connect(this, &QComboBox::currentTextChanged, this, [this] { updateToolTip(); });
}

int ElidingComboBox::textRoom() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    int room = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width();
    if (!option.currentIcon.isNull()) room -= option.iconSize.width() + 4;
    return room;
}

bool ElidingComboBox::elides() const { return fontMetrics().horizontalAdvance(currentText()) > textRoom(); }

void ElidingComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (isEditable()) return;  // the line edit draws its own text
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, textRoom());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void ElidingComboBox::resizeEvent(QResizeEvent* event) {
    QComboBox::resizeEvent(event);
    updateToolTip();
}

void ElidingComboBox::changeEvent(QEvent* event) {
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateToolTip();
}

void ElidingComboBox::updateToolTip() { setToolTip(elides() ? currentText() : QString()); }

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
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(full_) + m.left() + m.right() + 2 * margin(), QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    const int few = fontMetrics().horizontalAdvance(QStringLiteral("Mmm…"));
    return {std::min(fontMetrics().horizontalAdvance(full_), few) + m.left() + m.right() + 2 * margin(),
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    relayout();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) relayout();
}

void ElidedLabel::relayout() {
    QString text = full_;
    for (QChar& ch : text)
        if (ch.category() == QChar::Other_Control || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator)
            ch = QLatin1Char(' ');
    const int width = contentsRect().width() - 2 * margin();
    elides_ = false;
    if (width <= 0 || text.isEmpty()) {
        setText(text);
        setToolTip(QString());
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
            elides_ = metrics.horizontalAdvance(rest) > width;
            lines << (elides_ ? metrics.elidedText(rest, Qt::ElideRight, width) : rest);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    setText(lines.join(QLatin1Char('\n')));
    setToolTip(elides_ ? full_ : QString());
}

}  // namespace jh::ui
