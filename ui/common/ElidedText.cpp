#include "ui/common/ElidedText.h"

#include <QEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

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

// ----- ElidingLabel ---------------------------------------------------------------

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

bool ElidingLabel::elides() const {
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width() - 2 * margin();
}

QSize ElidingLabel::minimumSizeHint() const {
    const QSize full = QLabel::minimumSizeHint();
    const QMargins m = contentsMargins();
    const int least = fontMetrics().horizontalAdvance(QStringLiteral("Mmm…")) + m.left() + m.right() + 2 * margin();
    return {std::min(full.width(), least), full.height()};
}

void ElidingLabel::paintEvent(QPaintEvent* event) {
    if (!elides()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(area, static_cast<int>(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

bool ElidingLabel::event(QEvent* event) {
    // The whole text on hover, only while it is shortened; a tooltip of its own wins.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && elides()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

}  // namespace jh::ui
