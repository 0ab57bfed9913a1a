#include "ui/common/ElidedText.h"

#include "ui/common/LabelsButtonsBlocks.h"

#include <QEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>

namespace jh::ui {

QString shapeablePrefix(const QString& text, int widest) {
    const qsizetype clusters = std::max(0, widest) + 1;  // one more than fits, so a cut still shows "…"
    if (text.size() <= clusters) return text;            // a cluster is at least one UTF-16 unit
    // Clusters are rarely long: look at a window of units, not the whole text.
    const qsizetype window = std::min(text.size(), clusters * 8);
    const QString head = text.left(window);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    qsizetype end = 0;
    for (qsizetype n = 0; n < clusters; ++n) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) break;
        // The window's end may fall inside a cluster that goes on past it.
        if (next == window && window < text.size()) break;
        end = next;
    }
    return end == 0 ? head.left(1) : text.left(end);
}

QString elidedToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    return metrics.elidedText(shapeablePrefix(text, width), Qt::ElideRight, width);
}

void setElidedTitle(QPushButton* button, const QString& title, int widest) {
    const QString shown = elidedToWidth(title, button->fontMetrics(), widest);
    const bool cut = shown != title;
    button->setText(buttonTitle(shown));
    button->setToolTip(cut ? title : QString());
    button->setAccessibleName(title);
}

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

bool ElidingComboBox::elides() const {
    const int room = textRoom();
    return fontMetrics().horizontalAdvance(shapeablePrefix(currentText(), room)) > room;
}

void ElidingComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (isEditable()) return;  // the line edit draws its own text
    option.currentText = elidedToWidth(option.currentText, fontMetrics(), textRoom());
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

int ElidedLabel::widest() const {
    const QMargins m = contentsMargins();
    int room = maximumWidth();
    if (const QScreen* on = screen()) room = std::min(room, on->availableGeometry().width());
    return std::max(0, room - m.left() - m.right() - 2 * margin());
}

QSize ElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    const int most = widest();
    const int whole = std::min(most, fontMetrics().horizontalAdvance(shapeablePrefix(full_, most)));
    return {whole + m.left() + m.right() + 2 * margin(), QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    const QString few = QStringLiteral("Mmm…");
    const int fewWidth = fontMetrics().horizontalAdvance(few);
    return {std::min(fontMetrics().horizontalAdvance(shapeablePrefix(full_, fewWidth)), fewWidth) + m.left() +
                m.right() + 2 * margin(),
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
    const int width = contentsRect().width() - 2 * margin();
    // Only what the lines can hold is laid out: a label never shapes more than it shows.
    QString text = shapeablePrefix(full_, (width > 0 ? width : widest()) * maxLines_);
    for (QChar& ch : text)
        if (ch.category() == QChar::Other_Control || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator)
            ch = QLatin1Char(' ');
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
