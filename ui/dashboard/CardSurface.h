#pragma once
// The look the home page's cards share: the white rounded surface with its hairline
// outline and a coloured dot. The pieces every page shares are in the widget kit.

#include "ui/common/LabelsButtonsBlocks.h"

#include <QColor>
#include <QWidget>

class QPainter;

namespace jh::ui {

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

}  // namespace jh::ui
