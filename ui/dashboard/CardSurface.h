#pragma once
// The look the window's cards share, and the small pieces they are made of: faded
// colours and rounded fills, the white rounded surface with its hairline outline,
// dividers, a coloured dot, the prominent button and a label that keeps to a number
// of lines.

#include <QColor>
#include <QLabel>
#include <QWidget>

#include <utility>

class QAbstractButton;
class QPainter;

namespace jh::ui {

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

// A white fill in a rounded rectangle, outlined 1 px in `PS5Palette::border()` on
// its outermost pixels, so the line is crisp and never clipped.
void paintCardSurface(QPainter& painter, const QRectF& rect, qreal radius);

// A widget drawn as a card; its children go in a layout set on it.
class CardSurface : public QWidget {
public:
    static constexpr qreal cardRadius = 16;
    static constexpr qreal tileRadius = 12;

    explicit CardSurface(QWidget* parent = nullptr, qreal radius = cardRadius);
    qreal radius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal radius_;
};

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

// A filled circle of `diameter`, in a colour that can change.
class StatusDot : public QWidget {
public:
    StatusDot(int diameter, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    const QColor& color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// The action that fixes an unmet condition: filled in the accent colour, white title.
// Disabled, it shows the accent faded, or grey under its white title.
enum class ProminentWhenDisabled { fadedAccent, grey };
void makeProminent(QAbstractButton* button, ProminentWhenDisabled disabled = ProminentWhenDisabled::fadedAccent);

// Plain text in at most `maxLines` lines at the label's width, the last line elided
// with "…". The text is never read as markup. Layouts may give it any width: it
// never widens its card.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(int maxLines = 1, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    int maxLines() const { return maxLines_; }

    // As wide as the whole text on one line; no narrower than nothing.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();

    QString full_;
    int maxLines_;
};

}  // namespace jh::ui
