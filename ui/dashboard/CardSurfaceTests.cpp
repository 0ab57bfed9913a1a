/*
 * Renders a card off screen and samples single pixels to check its fill, its cut corners and its
 * one-pixel outline.
 */
#include "ui/dashboard/CardSurface.h"

#include "ui/common/QtApplicationTestFixture.h"
#include "ui/dashboard/DesignSupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace jh::ui {
namespace {

QImage rendered(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Passing DrawChildren alone leaves out the window background, which would otherwise fill the
    // corners and hide their transparency.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(CardSurface, WhiteInsideAHairlineWithRoundedCorners) {
    CardSurface card;
    card.resize(120, 80);
    const QImage image = rendered(card);
    EXPECT_EQ(image.pixelColor(60, 40), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);  // outside the 16 px corner
    EXPECT_EQ(image.pixelColor(119, 79).alpha(), 0);
    // The outline: white darkened a little by black at 8 %, on every edge.
    for (const QPoint edge : {QPoint(60, 0), QPoint(60, 79), QPoint(0, 40), QPoint(119, 40)}) {
        const QColor pixel = image.pixelColor(edge);
        EXPECT_EQ(pixel.alpha(), 255) << edge.x() << "," << edge.y();
        // Black at 8 % over white gives about 255 × 0.92 = 235, and the range leaves room for
        // rounding while still ruling out plain white.
        EXPECT_GE(pixel.red(), 225);
        EXPECT_LT(pixel.red(), 250);
    }
    // One pixel further in the fill is pure white again, so the line has not spread over two rows.
    EXPECT_EQ(image.pixelColor(60, 1), QColor(Qt::white));

    CardSurface tile(nullptr, CardSurface::tileRadius);
    EXPECT_EQ(tile.radius(), 12);
}

}  // namespace
}  // namespace jh::ui
