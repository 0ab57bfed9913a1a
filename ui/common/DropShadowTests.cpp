#include "ui/common/DropShadow.h"
#include "ui/common/QtApplicationTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace jh::test {
namespace {

TEST(DropShadow, ThreeBoxPassesHaveTheGaussiansVariance) {
    for (const double sigma : {2.5, 5.0, 16.0, 19.0}) {
        SCOPED_TRACE(sigma);
        double variance = 0;
        for (const int r : shadowBoxRadii(sigma)) variance += ((2.0 * r + 1) * (2.0 * r + 1) - 1) / 12;
        EXPECT_NEAR(std::sqrt(variance), sigma, 0.1 * sigma);
    }
    EXPECT_EQ(shadowBoxRadii(0), (std::array<int, 3>{0, 0, 0}));
}

TEST(DropShadow, ABlurredSquareKeepsItsWeightAndFadesLikeAGaussian) {
    const double sigma = 4;
    QImage image(120, 120, QImage::Format_Alpha8);
    image.fill(0);
    for (int y = 40; y < 80; ++y)
        for (int x = 40; x < 80; ++x) image.scanLine(y)[x] = 255;
    const auto total = [](const QImage& a) {
        double sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) sum += a.constScanLine(y)[x];
        return sum;
    };
    const double before = total(image);
    blurAlpha(image, sigma);
    EXPECT_NEAR(total(image), before, 0.01 * before);
    const auto at = [&](int x, int y) { return int(image.constScanLine(y)[x]); };
    EXPECT_EQ(at(60, 60), 255);
    // Across the left edge (between pixels 39 and 40): half, and the normal tail one sigma out.
    EXPECT_NEAR((at(39, 60) + at(40, 60)) / 2.0, 127.5, 8);
    EXPECT_NEAR(at(40 - 4, 60), 255 * 0.19, 10);  // its centre 3.5 out: 1 − Φ(3.5 / 4)
    // Symmetric on every side.
    for (const int d : {1, 3, 6, 9}) {
        EXPECT_NEAR(at(40 - d, 60), at(79 + d, 60), 1) << d;
        EXPECT_NEAR(at(60, 40 - d), at(60, 79 + d), 1) << d;
        EXPECT_NEAR(at(40 - d, 60), at(60, 40 - d), 1) << d;
    }
    // Nothing past the reach of the three boxes.
    const auto radii = shadowBoxRadii(sigma);
    const int reach = radii[0] + radii[1] + radii[2];
    EXPECT_EQ(at(40 - reach - 1, 60), 0);
    EXPECT_GT(at(40 - reach + 2, 60), 0);
}

TEST(DropShadow, TheShadowSitsBelowItsContentTintedAndOffset) {
    QImage content(20, 20, QImage::Format_ARGB32_Premultiplied);
    content.fill(Qt::white);
    const QImage shadow = dropShadow(content, QColor::fromRgbF(0, 0, 0, 0.5f), 5);
    const int margin = dropShadowMargin(5);
    EXPECT_EQ(shadow.size(), QSize(20 + 2 * margin, 20 + 2 * margin));
    const QColor middle = shadow.pixelColor(margin + 10, margin + 10);
    EXPECT_NEAR(middle.alpha(), 128, 2);  // the tint's opacity over full coverage
    EXPECT_EQ(middle.red() + middle.green() + middle.blue(), 0);
    EXPECT_EQ(shadow.pixelColor(0, 0).alpha(), 0);

    const ShadowedImage layered = withDropShadow(content, QColor::fromRgbF(0, 0, 0, 0.5f), 5, {0, 2});
    // The content lands where it would without a shadow, on top.
    const QPoint content00(int(-layered.origin.x()), int(-layered.origin.y()));
    EXPECT_EQ(content00, QPoint(margin, margin - 2));
    EXPECT_EQ(layered.image.pixelColor(content00 + QPoint(10, 10)), QColor(Qt::white));
    // Moved down by 2: darker just below the content than just above it.
    const int below = layered.image.pixelColor(content00 + QPoint(10, 21)).alpha();
    const int above = layered.image.pixelColor(content00 + QPoint(10, -2)).alpha();
    EXPECT_GT(below, above + 20);
    EXPECT_GT(above, 0);
}

}  // namespace
}  // namespace jh::test
