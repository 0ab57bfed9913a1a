/*
 * Builds small labels, buttons and boxes from string views by converting the text and handing it
 * to the shared helpers in ui. The prominent and link buttons start from standardButton() and add
 * their look, and the shorter textLabel() fills in a weight and calls the longer one. Whatever is
 * created belongs to the parent passed in, as usual in Qt.
 */
#include "ui/dashboard/CustomizeSetupWidgets.h"

#include "ui/common/SymbolIcons.h"
#include "ui/dashboard/CardSurface.h"
#include "ui/dashboard/PageBlocks.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace jh::ui::customizesetup {

namespace {

// prominentButton() writes this property and isProminent() reads it back. A button without it
// gives an invalid value, which reads as false.
constexpr const char* prominentProperty = "jhProminent";

}  // namespace


// The ui:: is needed, because the bare name would find this function and hide the one in the outer
// namespace.
QString buttonTitle(std::string_view title) { return ui::buttonTitle(qtext(title)); }

QLabel* textLabel(std::string_view text, TextStyle style, FontWeight weight, QWidget* parent, bool secondary,
                  bool wrap) {
    return ui::textLabel(qtext(text), TextLook{style, weight, secondary, wrap}, parent);
}

QLabel* textLabel(std::string_view text, TextStyle style, QWidget* parent, bool secondary, bool wrap) {
    // The row is picked by the enum's numeric value, so the table must keep the order of
    // TextStyle.
    return textLabel(text, style, EnumTable<TextStyle>::rows[static_cast<std::size_t>(style)].weight, parent, secondary,
                     wrap);
}

QPushButton* standardButton(std::string_view title, QWidget* parent) {
    auto* button = new QPushButton(buttonTitle(title), parent);
    // In a dialog, an auto-default button could be pressed by Enter while it has the focus.
    button->setAutoDefault(false);
    return button;
}

QPushButton* prominentButton(std::string_view title, QWidget* parent) {
    auto* button = standardButton(title, parent);
    button->setProperty(prominentProperty, true);
    makeProminent(button, ProminentWhenDisabled::grey);
    return button;
}

QPushButton* linkButton(std::string_view title, QWidget* parent) {
    auto* button = standardButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Both colours are written into the style sheet as text, so they are read once, when the
    // button is made.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; text-align: left; }"
                                         "QPushButton:disabled { color: %2; }")
                              .arg(accentColor(parent).name(), SystemColors::gray().name()));
    return button;
}

bool isProminent(const QPushButton* button) { return button->property(prominentProperty).toBool(); }

// ----- SymbolLabel ---------------------------------------------------------------

SymbolLabel::SymbolLabel(std::string_view name, const QColor& color, int pixelSize, QWidget* parent)
    : QLabel(parent), size_(pixelSize) {
    setFixedSize(pixelSize, pixelSize);
    setSymbol(name, color);
}

void SymbolLabel::setSymbol(std::string_view name, const QColor& color) {
    // The name is kept beside the picture, since a pixmap cannot tell which symbol it was drawn
    // from.
    name_ = std::string(name);
    // The screen's pixel ratio is passed along with the size, so the symbol can be drawn sharply
    // on dense displays.
    setPixmap(SymbolIcons::pixmap(name, color, size_, devicePixelRatioF()));
}

// ----- SymbolTextLabel -----------------------------------------------------------

SymbolTextLabel::SymbolTextLabel(std::string_view symbol, std::string_view text, const QColor& color,
                                 const QFont& font, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    // The symbol is as tall as a line of the text, but at least 12 pixels: a height of 17 gives
    // 17, one of 10 gives 12.
    const int size = std::max(12, QFontMetrics(font).height());
    symbol_ = new SymbolLabel(symbol, color, size, this);
    text_ = new QLabel(this);
    text_->setTextFormat(Qt::PlainText);
    text_->setFont(font);
    text_->setText(qtext(text));
    ui::setForeground(text_, color);
    row->addWidget(symbol_);
    row->addWidget(text_);
}

void SymbolTextLabel::setText(const QString& text) {
    if (text_->text() != text) text_->setText(text);
}

QString SymbolTextLabel::text() const { return text_->text(); }

SymbolTextLabel* metLabel(std::string_view text, const QFont& font, QWidget* parent) {
    return new SymbolTextLabel("checkmark.circle.fill", text, SystemColors::green(), font, parent);
}

// ----- RoundedSurface ------------------------------------------------------------

RoundedSurface::RoundedSurface(const QColor& fill, double radius, QWidget* parent)
    : RoundedFill(fill, radius, parent) {}

QGroupBox* groupBox(std::string_view title, int padding, QWidget* parent) {
    auto* box = new QGroupBox(buttonTitle(title), parent);  // "&" would mark a shortcut here too
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);
    return box;
}

}  // namespace jh::ui::customizesetup
