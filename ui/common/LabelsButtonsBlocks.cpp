/*
 * Makes the labels, symbols, dividers, buttons and titled blocks that pages are put together from,
 * and sets their look. The textLabel overloads and SymbolTextLabel get their labels from
 * plainLabel, and text colours go through the palette in setForeground. Buttons are coloured by
 * style sheets instead, built from the accent colour at the time of the call, so a sheet does not
 * follow a later change of accent until makeProminent or makeStandard runs again. Those two also
 * record which look a button has in a property that isProminent reads. Widgets are created under
 * the parent passed in, which then owns them.
 */
#include "ui/common/LabelsButtonsBlocks.h"

#include "ui/common/ElidedText.h"
#include "ui/common/SymbolIcons.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace jh::ui {

namespace {

constexpr const char* prominentProperty = "jhProminent";

// HexArgb keeps the alpha, which the plain name() drops: QColor(0, 0, 0, 38) becomes "#26000000",
// a faint black and not a solid one.
QString css(const QColor& colour) { return colour.name(QColor::HexArgb); }

// Both buttons are 1 px of frame and 4 px of padding from their title, so a
// standard and a prominent button side by side are equally tall.
QString standardSheet(const QColor& accent) {
    // Rules of equal weight are settled by their order, the later one winning. So a checked button
    // under the mouse keeps its accent border, and a disabled one takes the pale fill and text
    // even while checked. Moving a rule changes these outcomes.
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                          " padding: 4px 12px; }"
                          "QPushButton:hover { border-color: %4; }"
                          "QPushButton:pressed { background: %5; }"
                          "QPushButton:checked { background: %6; color: white; border-color: %6; }"
                          "QPushButton:disabled { color: %7; background: %8; }")
        .arg(css(SystemColors::controlBackground()), css(SystemColors::label()), css(QColor(0, 0, 0, 38)),
             css(QColor(0, 0, 0, 64)), css(QColor(0, 0, 0, 20)), css(accent), css(QColor(0, 0, 0, 64)),
             css(QColor(0, 0, 0, 8)));
}

}  // namespace

// ----- Fills ----------------------------------------------------------------------

QColor withOpacity(QColor color, double opacity) {
    // Scales the alpha the colour already has: 0.5 with an opacity of 0.5 gives 0.25. The product
    // has to stay within 0 to 1, the range setAlphaF takes.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

void fillRounded(QWidget* widget, const QColor& fill, double radius) {
    // The painter ends when this function returns. RoundedFill relies on that: it calls this first
    // and then its base class's paintEvent, which may open a painter of its own on the same
    // widget.
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(widget->rect()), radius, radius);
    painter.fillPath(shape, fill);
}

// ----- Texts ------------------------------------------------------------------------

QString buttonTitle(const QString& title) {
    QString doubled = title;
    // "R&D" becomes "R&&D", which a button draws as "R&D". Apply it once only: a second pass gives
    // "R&&&&D", drawn as "R&&D".
    doubled.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return doubled;
}

QString buttonTitle(std::string_view title) { return buttonTitle(qtext(title)); }

void setForeground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    // Without a colour group, setColor writes the active, inactive and disabled groups alike, so
    // the palette holds no greyer text for a disabled widget.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) palette.setColor(role, colour);
    widget->setPalette(palette);
}

void useSecondaryText(QWidget* widget) { setForeground(widget, SystemColors::secondaryLabel()); }

QFont withMonospacedDigits(const QFont& font) {
    const QFontMetricsF metrics(font);
    // The width of "0" is the measure for the other nine digits. The floating-point metrics keep
    // differences of less than a pixel that whole-pixel widths could hide.
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    bool even = true;
    for (char digit = '1'; digit <= '9'; ++digit)
        even = even && qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(digit)), zero);
    if (even) return font;  // the face's own digits are tabular already
    // Qt offers no tabular-figures switch on this version: the fixed-width face.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // pixelSize() is -1 for a font set in points; QFontInfo then gives the size in pixels it
    // resolves to. Size and weight are all that is carried over, so italics or letter spacing are
    // lost with the face.
    fixed.setPixelSize(font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize());
    fixed.setWeight(font.weight());
    return fixed;
}

void useMonospacedDigits(QWidget* widget) {
    const QFont font = withMonospacedDigits(widget->font());
    if (font != widget->font()) widget->setFont(font);
}

QLabel* plainLabel(const QString& content, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Set before the text: a QLabel starts out guessing the format, and would first take
    // "<b>x</b>" for rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(content);
    return label;
}

QLabel* plainLabel(const QString& content, const QFont& font, QWidget* parent, const QColor* colour) {
    QLabel* out = plainLabel(content, parent);
    out->setFont(font);
    // A null colour leaves the inherited palette alone. The pointer is not kept, so the address of
    // a local or a parameter will do.
    if (colour) setForeground(out, *colour);
    return out;
}

QLabel* textLabel(const QString& text, const TextLook& look, QWidget* parent) {
    QLabel* label = plainLabel(text, look.font(), parent);
    // A TextLook wraps unless told otherwise, while the string_view overloads pass wrap as false
    // by default, so the same text can wrap or not depending on which overload is called.
    label->setWordWrap(look.wrap);
    if (look.secondary) useSecondaryText(label);
    return label;
}

QLabel* textLabel(std::string_view text, TextStyle style, FontWeight weight, QWidget* parent, bool secondary,
                  bool wrap) {
    return textLabel(qtext(text), TextLook{style, weight, secondary, wrap}, parent);
}

QLabel* textLabel(std::string_view text, TextStyle style, QWidget* parent, bool secondary, bool wrap) {
    return textLabel(qtext(text), TextLook{style, std::nullopt, secondary, wrap}, parent);
}

ElidedLabel* nameLabel(const TextLook& look, QWidget* parent) {
    // Starts empty; the caller supplies the text through setFullText. The line count is fixed at
    // one here, so look.wrap plays no part.
    auto* label = new ElidedLabel(1, parent);
    label->setFont(look.font());
    if (look.secondary) useSecondaryText(label);
    return label;
}

// ----- Symbols ----------------------------------------------------------------------

SymbolLabel::SymbolLabel(std::string_view name, const QColor& color, int pixelSize, QWidget* parent, bool gradient)
    : QLabel(parent), size_(pixelSize), gradient_(gradient) {
    // Fixed whatever the symbol, so a label given an empty name still holds its place and the row
    // does not shift when a symbol arrives later.
    setFixedSize(pixelSize, pixelSize);
    setSymbol(name, color);
}

void SymbolLabel::setSymbol(std::string_view name, const QColor& color) {
    name_ = std::string(name);
    if (name.empty()) {  // nothing to show yet
        setPixmap(QPixmap());
        return;
    }
    QPixmap picture = SymbolIcons::pixmap(name, color, size_, devicePixelRatioF());
    // A null pixmap cannot be painted on, so it skips the shading and is set as it is.
    if (gradient_ && !picture.isNull()) {
        // Lives in this block so that it has finished with the picture before setPixmap takes it.
        QPainter painter(&picture);
        // SourceIn keeps the alpha of what is already drawn and replaces its colour, so the
        // gradient fills the symbol's shape and the transparent parts stay transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QLinearGradient shade(0, 0, 0, size_);
        shade.setColorAt(0, color.lighter(150));
        shade.setColorAt(1, color);
        painter.fillRect(QRectF(0, 0, size_, size_), shade);
    }
    setPixmap(picture);
}

SymbolTextLabel::SymbolTextLabel(std::string_view symbol, const QString& text, const QColor& color, const QFont& font,
                                 QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    text_ = plainLabel(text, font, this, &color);
    // The symbol sits on the (first) text line, however tall a row makes the label.
    text_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    // As tall as a line of the font but at least 12 px: a line height of 17 gives 17, one of 10
    // gives 12. The size is set once, so a font given to the text later does not resize the
    // symbol.
    symbol_ = new SymbolLabel(symbol, color, std::max(12, QFontMetrics(font).height()), this);
    row->addWidget(symbol_, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
}

SymbolTextLabel::SymbolTextLabel(std::string_view symbol, const QString& text, const TextLook& look, QWidget* parent)
    : SymbolTextLabel(symbol, text, look.secondary ? SystemColors::secondaryLabel() : SystemColors::label(),
                      look.font(), parent) {
    // The constructor delegated to has run by now, so text_ exists. That constructor alone leaves
    // the text unwrapped.
    text_->setWordWrap(look.wrap);
}

void SymbolTextLabel::setText(const QString& text) {
    if (text_->text() != text) text_->setText(text);
}

void SymbolTextLabel::set(std::string_view symbol, const QString& text, const QColor& color) {
    // Drawn anew on each call, even for the same symbol and colour; only the text is compared
    // before it is set.
    symbol_->setSymbol(symbol, color);
    setText(text);
    setForeground(text_, color);
}

QString SymbolTextLabel::text() const { return text_->text(); }

SymbolTextLabel* metLabel(std::string_view text, const QFont& font, QWidget* parent) {
    return new SymbolTextLabel("checkmark.circle.fill", qtext(text), SystemColors::green(), font, parent);
}

Divider::Divider(Qt::Orientation orientation, QWidget* parent, int leadingInset)
    : QWidget(parent), orientation_(orientation), inset_(leadingInset) {
    // One pixel thick, and expanding along its length so that a layout stretches it.
    if (orientation_ == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor line(0, 0, 0, 26);  // the system separator on a light surface
    // The inset moves the start of the line and shortens it by as much: 200 px wide with an inset
    // of 16, it runs from 16 for 184 px. A divider shorter than its inset draws nothing, as max()
    // keeps the length from going negative. A vertical one is inset from its top.
    if (orientation_ == Qt::Horizontal)
        painter.fillRect(QRect(inset_, 0, std::max(0, width() - inset_), 1), line);
    else
        painter.fillRect(QRect(0, inset_, 1, std::max(0, height() - inset_)), line);
}

// ----- Buttons ----------------------------------------------------------------------

void makeProminent(QAbstractButton* button, ProminentWhenDisabled disabled) {
    button->setProperty(prominentProperty, true);
    // A style sheet, so the fill is the same whatever style the desktop runs.
    const QColor accent = accentColor(button);
    QColor dimmed = accent;
    dimmed.setAlphaF(0.35f);
    // The faded form names no text colour, so the white of the general rule still applies when
    // disabled.
    const QString whenDisabled = disabled == ProminentWhenDisabled::grey
                                     ? QStringLiteral("background: %1; color: white;").arg(css(SystemColors::gray()))
                                     : QStringLiteral("background: %1;").arg(css(dimmed));
    // With no border, 5 px of padding above and below make up for the standard button's 1 px of
    // border and 4 px of padding. The rules select QPushButton, so another kind of QAbstractButton
    // would get the property but not this look.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                         " padding: 5px 12px; }"
                                         "QPushButton:pressed { background: %2; }"
                                         "QPushButton:disabled { %3 }")
                              .arg(css(accent), css(accent.darker(120)), whenDisabled));
}

void makeStandard(QPushButton* button) {
    // Written as false and not merely left out, so that a prominent button given this look stops
    // counting as prominent.
    button->setProperty(prominentProperty, false);
    // In a dialog a push button is auto-default, and Return could press it when it has the focus.
    button->setAutoDefault(false);
    button->setStyleSheet(standardSheet(accentColor(button)));
}

QPushButton* standardButton(std::string_view title, QWidget* parent) {
    auto* button = new QPushButton(buttonTitle(title), parent);
    makeStandard(button);
    return button;
}

QPushButton* prominentButton(std::string_view title, QWidget* parent) {
    auto* button = new QPushButton(buttonTitle(title), parent);
    // Done here because makeProminent takes a QAbstractButton, which has no such setting.
    button->setAutoDefault(false);
    makeProminent(button, ProminentWhenDisabled::grey);
    return button;
}

QPushButton* linkButton(std::string_view title, QWidget* parent) {
    auto* button = new QPushButton(buttonTitle(title), parent);
    button->setAutoDefault(false);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Without border or padding, and aligned left, the title starts at the button's edge like a
    // plain text.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; text-align: left; }"
                                         "QPushButton:disabled { color: %2; }")
                              .arg(accentColor(parent).name(), SystemColors::gray().name()));
    return button;
}

QPushButton* segmentButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(buttonTitle(title), parent);
    makeStandard(button);
    // Needed for the sheet's :checked rule to take effect. Nothing here ties segments together, so
    // keeping one checked at a time is up to the caller.
    button->setCheckable(true);
    return button;
}

// A button that neither makeProminent nor makeStandard has touched, such as a link button, has no
// such property and reads as false.
bool isProminent(const QAbstractButton* button) { return button->property(prominentProperty).toBool(); }

// ----- Blocks -----------------------------------------------------------------------

namespace {

// Grey, so the white cells some blocks hold (slots, shortcuts, controller cards)
// stand out on it as they do on the window.
const QColor& blockFill() { return SystemColors::windowBackground(); }

// Sets its colour twice for two purposes: in the palette for its children to inherit, and as the
// brush for its own rounded shape. Both come from blockFill() so that they match.
class BlockSurface : public QWidget {
public:
    explicit BlockSurface(QWidget* parent) : QWidget(parent) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, blockFill());
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(PS5Palette::border(), 1));
        painter.setBrush(blockFill());
        // A 1 px pen is centred on its path, so the rectangle moves in by half a pixel: a width of
        // 100 runs from 0.5 to 99.5, and the outline is neither clipped nor spread over two
        // pixels.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

}  // namespace

GroupBox::GroupBox(const QString& title, int padding, int spacing, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Without a title no label is made, so title() returns null and the surface starts at the top
    // with no 6 px gap above it.
    if (!title.isEmpty()) {
        title_ = plainLabel(title, textStyleFont(TextStyle::body), this);
        column->addWidget(title_);
    }
    surface_ = new BlockSurface(this);
    column->addWidget(surface_);
    // This layout belongs to surface_ and not to the box, so widgets added through content()
    // become children of the surface and inherit its palette.
    content_ = new QVBoxLayout(surface_);
    content_->setContentsMargins(padding, padding, padding, padding);
    content_->setSpacing(spacing);
}

// Passes a spacing of 0, so a caller wanting gaps between items adds them through content().
GroupBox::GroupBox(std::string_view title, int padding, QWidget* parent) : GroupBox(qtext(title), padding, 0, parent) {}

// RoundedFill paints the fill before QFrame's own paintEvent, so a frame, where one is set, is
// drawn on top of it.
RoundedSurface::RoundedSurface(const QColor& fill, double radius, QWidget* parent)
    : RoundedFill(fill, radius, parent) {}

}  // namespace jh::ui
