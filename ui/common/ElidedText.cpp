#include "ui/common/ElidedText.h"

#include "ui/common/LabelsButtonsBlocks.h"

#include <QEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <unicode/uchar.h>

#include <algorithm>

namespace jh::ui {

namespace {

constexpr QChar ellipsis(0x2026);
// UTF-16 units read per cluster handed on, at most: a cluster is rarely longer,
// and a run of clusters that draw nothing cannot make the walk read further.
constexpr qsizetype unitsPerCluster = 8;

// Whether a cluster draws nothing: each of its code points a format character or
// one fonts ignore.
bool drawsNothing(QStringView cluster) {
    for (qsizetype i = 0; i < cluster.size(); ++i) {
        char32_t c = cluster[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < cluster.size() && cluster[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(cluster[i].unicode(), cluster[i + 1].unicode());
            ++i;
        }
        // Nothing below the soft hyphen is a format character or ignorable: most text
        // is told at once, without a lookup.
        if (c < 0xAD) return false;
        if (QChar::category(c) != QChar::Other_Format && !u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
            return false;
    }
    return true;
}

}  // namespace

QString shapeablePrefix(const QString& text, int widest, bool* cut) {
    const qsizetype clusters = std::max(0, widest) + 1;  // one more than fits, so a cut still shows "…"
    if (cut) *cut = false;
    if (text.size() <= clusters) return text;  // a cluster is at least one UTF-16 unit
    // Look at a window of units, not the whole text.
    const qsizetype window = std::min(text.size(), clusters * unitsPerCluster);
    const QString head = text.left(window);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    QString kept;
    qsizetype handed = 0;
    qsizetype start = 0;
    bool afterNothing = false;  // the last cluster read draws nothing
    while (handed < clusters) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) break;
        // The window's end may fall inside a cluster that goes on past it.
        if (next == window && window < text.size()) break;
        const QStringView cluster = QStringView(head).mid(start, next - start);
        const bool nothing = drawsNothing(cluster);
        if (!(nothing && afterNothing)) {
            kept += cluster;
            ++handed;
        }
        afterNothing = nothing;
        start = next;
    }
    // What follows the last cluster kept: anything that shows?
    if (cut) {
        const QStringView rest = QStringView(text).mid(start);
        if (!rest.isEmpty()) {
            // Past the window nothing is read: what goes on there counts as shown.
            const QStringView seen = QStringView(head).mid(start);
            *cut = rest.size() > seen.size() || !drawsNothing(seen);
        }
    }
    return kept;
}

ElidedText elideToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    bool cut = false;
    const QString head = shapeablePrefix(text, width, &cut);
    QString shown = metrics.elidedText(head, Qt::ElideRight, width);
    if (shown != head) return {shown, true};
    if (!cut) return {head, false};
    // What is measured fits, but the text goes on: it still ends in "…".
    return {metrics.elidedText(head + ellipsis, Qt::ElideRight, width), true};
}

QString elidedToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    return elideToWidth(text, metrics, width).text;
}

void setElidedTitle(QPushButton* button, const QString& title, int widest) {
    const ElidedText shown = elideToWidth(title, button->fontMetrics(), widest);
    button->setText(buttonTitle(shown.text));
    button->setToolTip(shown.cut ? title : QString());
    button->setAccessibleName(title);
}

// ----- ElidingComboBox ------------------------------------------------------------

ElidingComboBox::ElidingComboBox(QWidget* parent) : QComboBox(parent) {
    setMinimumContentsLength(10);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(this, &QComboBox::currentTextChanged, this, [this] { updateToolTip(); });
}

QSize ElidingComboBox::sizeHint() const {
    // As wide as its widest item, each measured only as far as a screen could show
    // it: Qt's own measure shapes every item whole, a name of megabytes included.
    const QFontMetrics metrics = fontMetrics();
    const int most = screen() ? screen()->availableGeometry().width() : 4096;
    const int least = minimumContentsLength() * metrics.horizontalAdvance(QLatin1Char('X'));
    int widest = least;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, std::min(most, metrics.horizontalAdvance(shapeablePrefix(itemText(i), most))));
    const QSize hint = QComboBox::sizeHint();  // its minimum contents' length, icon and frame
    return {hint.width() - least + widest, hint.height()};
}

int ElidingComboBox::textRoom() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    int room = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width();
    if (!option.currentIcon.isNull()) room -= option.iconSize.width() + 4;
    return room;
}

bool ElidingComboBox::elides() const {
    return elideToWidth(currentText(), fontMetrics(), textRoom()).cut;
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
    bool cut = false;
    QString text = shapeablePrefix(full_, (width > 0 ? width : widest()) * maxLines_, &cut);
    for (QChar& ch : text)
        if (ch.category() == QChar::Other_Control || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator)
            ch = QLatin1Char(' ');
    laidOut_ = text;
    elides_ = false;
    if (width <= 0 || (text.isEmpty() && !cut)) {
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
            elides_ = cut || metrics.horizontalAdvance(rest) > width;
            lines << (elides_ ? metrics.elidedText(cut ? rest + ellipsis : rest, Qt::ElideRight, width) : rest);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // The text went on past what was laid out, yet what was fits in fewer lines.
    if (cut && !elides_) {
        elides_ = true;
        if (lines.isEmpty()) lines << QString();
        lines.last() = metrics.elidedText(lines.last() + ellipsis, Qt::ElideRight, width);
    }
    setText(lines.join(QLatin1Char('\n')));
    setToolTip(elides_ ? full_ : QString());
}

}  // namespace jh::ui
