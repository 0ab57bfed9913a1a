#pragma once
// Small pieces the window's pages are built from: button titles, plain-text labels
// in a font or the named text styles, symbol labels, framed boxes and a rounded
// panel. Every text is shown as plain text, so a name holding markup reads as typed.

#include "ui/dashboard/CardSurface.h"
#include "ui/dashboard/DesignSupport.h"
#include "ui/common/QtText.h"

#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <optional>
#include <string_view>

namespace jh::ui {


// A button title as typed: "&" would otherwise mark a shortcut.
QString buttonTitle(const QString& title);

// The secondary label colour for the widget's text.
void useSecondaryText(QWidget* widget);

struct TextLook {
    TextStyle style = TextStyle::body;
    std::optional<FontWeight> weight;
    bool secondary = false;
    bool wrap = true;

    static TextLook primary(TextStyle style = TextStyle::body) { return {style, std::nullopt, false, true}; }
    static TextLook dimmed(TextStyle style = TextStyle::body) { return {style, std::nullopt, true, true}; }
    TextLook weighted(FontWeight w) const {
        TextLook look = *this;
        look.weight = w;
        return look;
    }
    TextLook oneLine() const {
        TextLook look = *this;
        look.wrap = false;
        return look;
    }
};

// The widget's text in `colour`, inside a button as well as outside one.
void setForeground(QWidget* widget, const QColor& colour);

// A label for an outside text: never read as rich text.
QLabel* plainLabel(const QString& content, QWidget* parent);
// A plain-text label in `font`, in `colour` when one is given.
QLabel* plainLabel(const QString& content, const QFont& font, QWidget* parent, const QColor* colour = nullptr);

// A plain-text label.
QLabel* textLabel(const QString& text, const TextLook& look, QWidget* parent);
// A label for an outside text (a profile's name, up to 80 characters and
// perhaps one long word): it wraps and never widens its row beyond the space
// it is given.
QLabel* nameLabel(const TextLook& look, QWidget* parent);

// A symbol image alone, `size` pixels square.
QLabel* symbolLabel(std::string_view symbol, const QColor& color, int size, QWidget* parent);

// A symbol followed by its text, as one label row; the symbol takes the text's colour.
class SymbolTextLabel : public QWidget {
public:
    SymbolTextLabel(std::string_view symbol, const QString& text, const TextLook& look, QWidget* parent = nullptr);
    QLabel* text() const { return text_; }

private:
    QLabel* text_;
};

// A framed group box; an empty title gives a frame without a heading.
QGroupBox* groupBox(const QString& title, QWidget* parent);

// A rounded rectangle filled with one colour behind its children.
using RoundedPanel = RoundedFill<QWidget>;

}  // namespace jh::ui
