#pragma once
// The small pieces the Customize and Setup pages build from: texts in the named
// styles, the standard and prominent buttons, a symbol, the green "met" label and
// rounded surfaces. Every text that comes from outside is shown as plain text.

#include "ui/dashboard/CardSurface.h"
#include "ui/dashboard/DesignSupport.h"
#include "ui/common/QtText.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <string_view>

class QGroupBox;
class QLayout;

namespace jh::ui::customizesetup {

// A button's title with "&" doubled, so none is taken for a shortcut mark.
QString buttonTitle(std::string_view title);

// A plain-text label in `style`, secondary colour when asked, wrapping when asked.
QLabel* textLabel(std::string_view text, TextStyle style, QWidget* parent, bool secondary = false, bool wrap = false);
QLabel* textLabel(std::string_view text, TextStyle style, FontWeight weight, QWidget* parent, bool secondary = false,
                  bool wrap = false);

QPushButton* standardButton(std::string_view title, QWidget* parent);
// Filled with the accent colour, white text; greyed when disabled.
QPushButton* prominentButton(std::string_view title, QWidget* parent);
// A borderless button in the accent colour.
QPushButton* linkButton(std::string_view title, QWidget* parent);
bool isProminent(const QPushButton* button);

// One symbol image, `pixelSize` square.
class SymbolLabel : public QLabel {
public:
    SymbolLabel(std::string_view name, const QColor& color, int pixelSize, QWidget* parent);
    void setSymbol(std::string_view name, const QColor& color);
    const std::string& symbol() const { return name_; }

private:
    std::string name_;
    int size_;
};

// A symbol followed by a text, both in one colour: the green "checkmark.circle.fill"
// label of a met condition, and the like.
class SymbolTextLabel : public QWidget {
public:
    SymbolTextLabel(std::string_view symbol, std::string_view text, const QColor& color, const QFont& font,
                    QWidget* parent);
    void setText(const QString& text);
    QString text() const;
    const std::string& symbol() const { return symbol_->symbol(); }
    QLabel* textLabel() const { return text_; }

private:
    SymbolLabel* symbol_;
    QLabel* text_;
};

SymbolTextLabel* metLabel(std::string_view text, const QFont& font, QWidget* parent);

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

// A group box with `title` (none when empty) and its content padded by `padding`.
QGroupBox* groupBox(std::string_view title, int padding, QWidget* parent);

}  // namespace jh::ui::customizesetup
