#pragma once
// The pieces every page of the window is built from, so that a kind of thing looks
// the same wherever it stands: plain-text labels in the named text styles, symbol
// images alone and beside a text, dividers, the standard, prominent and link
// buttons, and the titled block a page's groups sit in. Every text is shown as plain
// text, so a name holding markup reads as typed.

#include "ui/common/QtText.h"
#include "ui/dashboard/DesignSupport.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <string>
#include <string_view>

class QAbstractButton;
class QVBoxLayout;

namespace jh::ui {

class ElidedLabel;

// ----- Fills ----------------------------------------------------------------------

// `color` with its opacity scaled by `opacity`.
QColor withOpacity(QColor color, double opacity);

// Fills the widget's rectangle, its corners rounded by `radius`; called from its paintEvent.
void fillRounded(QWidget* widget, const QColor& fill, double radius);

// A `Base` widget drawn over a rounded rectangle filled with one colour.
template <typename Base>
class RoundedFill : public Base {
public:
    RoundedFill(QColor fill, double radius, QWidget* parent = nullptr)
        : Base(parent), fill_(std::move(fill)), radius_(radius) {}
    void setFill(const QColor& fill) {
        if (fill == fill_) return;
        fill_ = fill;
        this->update();
    }
    const QColor& fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override {
        fillRounded(this, fill_, radius_);
        Base::paintEvent(event);
    }

private:
    QColor fill_;
    double radius_;
};

// ----- Texts ------------------------------------------------------------------------

// A button title as typed: "&" would otherwise mark a shortcut.
QString buttonTitle(const QString& title);
QString buttonTitle(std::string_view title);

// The widget's text in `colour`, inside a button as well as outside one (a label
// inside a button paints with ButtonText, one elsewhere with WindowText).
void setForeground(QWidget* widget, const QColor& colour);
// The secondary label colour for the widget's text.
void useSecondaryText(QWidget* widget);
// Digits of one width, so a changing number does not shift its neighbours: the
// font itself when its digits are tabular, else the fixed-width face at its size.
QFont withMonospacedDigits(const QFont& font);
void useMonospacedDigits(QWidget* widget);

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
    QFont font() const { return weight ? textStyleFont(style, *weight) : textStyleFont(style); }
};

// A label for an outside text: never read as rich text.
QLabel* plainLabel(const QString& content, QWidget* parent);
// A plain-text label in `font`, in `colour` when one is given.
QLabel* plainLabel(const QString& content, const QFont& font, QWidget* parent, const QColor* colour = nullptr);

// A plain-text label in a look.
QLabel* textLabel(const QString& text, const TextLook& look, QWidget* parent);
// The same from UTF-8: `style` at its own weight or at `weight`, secondary and
// wrapping when asked.
QLabel* textLabel(std::string_view text, TextStyle style, QWidget* parent, bool secondary = false, bool wrap = false);
QLabel* textLabel(std::string_view text, TextStyle style, FontWeight weight, QWidget* parent, bool secondary = false,
                  bool wrap = false);
// A label for an outside text (a profile's name, up to 80 characters and
// perhaps one long word): one line, shortened with "…" to the space it is given
// (the whole text then its tooltip), and never widening its row.
ElidedLabel* nameLabel(const TextLook& look, QWidget* parent);

// ----- Symbols ----------------------------------------------------------------------

// One symbol image, `pixelSize` square, in one colour or shaded top to bottom from
// a lighter tint of it.
class SymbolLabel : public QLabel {
public:
    SymbolLabel(std::string_view name, const QColor& color, int pixelSize, QWidget* parent, bool gradient = false);
    void setSymbol(std::string_view name, const QColor& color);
    const std::string& symbol() const { return name_; }

private:
    std::string name_;
    int size_;
    bool gradient_;
};

// A symbol followed by its text, as one label row, both in one colour: the green
// "checkmark.circle.fill" label of a met condition, a note with its symbol, and the
// like. The symbol is as tall as a line of the text.
class SymbolTextLabel : public QWidget {
public:
    SymbolTextLabel(std::string_view symbol, const QString& text, const QColor& color, const QFont& font,
                    QWidget* parent = nullptr);
    // In the look's colour: primary or secondary.
    SymbolTextLabel(std::string_view symbol, const QString& text, const TextLook& look, QWidget* parent = nullptr);

    void setText(const QString& text);
    // Another symbol and text, both in `color`.
    void set(std::string_view symbol, const QString& text, const QColor& color);
    QString text() const;
    const std::string& symbol() const { return symbol_->symbol(); }
    QLabel* textLabel() const { return text_; }

private:
    SymbolLabel* symbol_;
    QLabel* text_;
};

// A met condition: `text` in green behind "checkmark.circle.fill".
SymbolTextLabel* metLabel(std::string_view text, const QFont& font, QWidget* parent);

// A 1 px separator line, across (horizontal) or down (vertical), with an optional
// leading inset.
class Divider : public QWidget {
public:
    explicit Divider(Qt::Orientation orientation, QWidget* parent = nullptr, int leadingInset = 0);
    int leadingInset() const { return inset_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation orientation_;
    int inset_;
};

// ----- Buttons ----------------------------------------------------------------------

// A secondary action: white, outlined, rounded like the prominent button and as tall.
QPushButton* standardButton(std::string_view title, QWidget* parent);
// The action that fixes an unmet condition: filled with the accent colour, white
// title, grey when disabled.
QPushButton* prominentButton(std::string_view title, QWidget* parent);
// A borderless button in the accent colour.
QPushButton* linkButton(std::string_view title, QWidget* parent);
// One segment of a segmented picker: a standard button, filled with the accent
// colour while checked.
QPushButton* segmentButton(const QString& title, QWidget* parent);
// Gives an existing button the prominent look: disabled, it shows the accent faded,
// or grey under its white title.
enum class ProminentWhenDisabled { fadedAccent, grey };
void makeProminent(QAbstractButton* button, ProminentWhenDisabled disabled = ProminentWhenDisabled::fadedAccent);

// Gives an existing button the standard look.
void makeStandard(QPushButton* button);
bool isProminent(const QAbstractButton* button);

// ----- Blocks -----------------------------------------------------------------------

// A page's top-level group: a grey rounded surface outlined by a hairline, with an
// optional plain title above it. Its content sits `padding` in from every edge, its items
// `spacing` apart. Children inherit the surface's colour as their window colour, so
// a widget that fills its own background (the motion meters) matches it.
class GroupBox : public QWidget {
public:
    GroupBox(const QString& title, int padding, int spacing = 0, QWidget* parent = nullptr);
    GroupBox(std::string_view title, int padding, QWidget* parent);
    QVBoxLayout* content() const { return content_; }
    // The heading above the surface; none without a title.
    QLabel* title() const { return title_; }
    QWidget* surface() const { return surface_; }

private:
    QLabel* title_ = nullptr;
    QWidget* surface_;
    QVBoxLayout* content_;
};

// Space between a page's top-level blocks, the same on every page.
inline constexpr int pageBlockSpacing = 18;

// A rounded rectangle filled with one colour behind its children.
using RoundedPanel = RoundedFill<QWidget>;

// A rounded surface in `fill` with `radius` corners.
class RoundedSurface : public RoundedFill<QFrame> {
public:
    RoundedSurface(const QColor& fill, double radius, QWidget* parent);

    // The surface's layout, its content `padding` in from every edge. (Contents
    // margins set on the frame itself do not survive its polish as a child.)
    template <typename Layout>
    Layout* padded(int padding) {
        auto* layout = new Layout(this);
        layout->setContentsMargins(padding, padding, padding, padding);
        return layout;
    }
};

}  // namespace jh::ui
