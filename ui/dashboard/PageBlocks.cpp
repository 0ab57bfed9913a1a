/*
 * Builds the labels, symbol labels and group boxes that pages are laid out from, giving each new
 * widget to the parent passed in. The label builders share a few steps: text is set as plain text,
 * fonts come from a text style, and colours go through setForeground, which changes the widget's
 * own palette.
 */
#include "ui/dashboard/PageBlocks.h"

#include "ui/common/SymbolIcons.h"

#include <QHBoxLayout>

#include <cmath>

namespace jh::ui {


// Qt takes a single & in a button's title as a shortcut mark and hides it. Doubling shows it as
// written: Q&A becomes Q&&A and appears as Q&A.
QString buttonTitle(const QString& title) {
    QString doubled = title;
    doubled.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return doubled;
}

void useSecondaryText(QWidget* widget) { setForeground(widget, SystemColors::secondaryLabel()); }

void setForeground(QWidget* widget, const QColor& colour) {
    // A label inside a button paints with ButtonText, one elsewhere with WindowText.
    QPalette palette = widget->palette();
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) palette.setColor(role, colour);
    widget->setPalette(palette);
}

QLabel* plainLabel(const QString& content, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Without this QLabel guesses the format, and text that looks like HTML would be rendered as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(content);
    return label;
}

QLabel* plainLabel(const QString& content, const QFont& font, QWidget* parent, const QColor* colour) {
    QLabel* out = plainLabel(content, parent);
    out->setFont(font);
    if (colour) setForeground(out, *colour);
    return out;
}

QLabel* textLabel(const QString& text, const TextLook& look, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(look.weight ? textStyleFont(look.style, *look.weight) : textStyleFont(look.style));
    label->setWordWrap(look.wrap);
    if (look.secondary) useSecondaryText(label);
    return label;
}

QLabel* nameLabel(const TextLook& look, QWidget* parent) {
    TextLook wrapping = look;
    wrapping.wrap = true;
    QLabel* label = textLabel(QString(), wrapping, parent);
    // The width hint is ignored, so a long name wraps within the space it is given instead of
    // widening the layout.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

QLabel* symbolLabel(std::string_view symbol, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::pixmap(symbol, color, size, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

SymbolTextLabel::SymbolTextLabel(std::string_view symbol, const QString& text, const TextLook& look, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    text_ = textLabel(text, look, this);
    const QColor ink = look.secondary ? SystemColors::secondaryLabel() : SystemColors::label();
    // The symbol is as tall as one line of the label's font, so the label has to exist first.
    const int size = QFontMetrics(text_->font()).height();
    // Top alignment keeps the symbol beside the first line when the text wraps.
    row->addWidget(symbolLabel(symbol, ink, size, this), 0, Qt::AlignTop);
    row->addWidget(text_, 1);
}

QGroupBox* groupBox(const QString& title, QWidget* parent) {
    auto* box = new QGroupBox(parent);
    // QGroupBox has no plain-text mode; these titles are our own fixed texts.
    box->setTitle(title);
    box->setFlat(false);
    return box;
}

}  // namespace jh::ui
