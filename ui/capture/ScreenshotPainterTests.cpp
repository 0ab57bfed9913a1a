/*
 * Draws marks onto flat gray captures through the export path and checks the pixels that come out.
 * Small helpers build the capture and the marks, run the renderer and measure the ink as a covered
 * height or a bounding box. The points are fractions of the image's width and height and the line
 * widths a fraction of its size, so the expected pixel values follow from the capture's
 * dimensions. The last tests cover the scale of the output, the PNG round trip and captures that
 * are not well formed.
 */
#include "ui/capture/ScreenshotPainter.h"

#include "ui/common/QtApplicationTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace jh {
namespace {

using Tool = ScreenshotEditorTool;
using Color = ScreenshotAnnotationColor;

ScreenshotImage solid(int w, int h, std::uint8_t gray, double ratio = 1) {
    ScreenshotImage image;
    image.pixelWidth = w;
    image.pixelHeight = h;
    image.devicePixelRatio = ratio;
    image.rgba.assign(static_cast<std::size_t>(w) * h * 4, gray);
    // Every fourth byte is alpha. It has to be opaque again after the fill, or a gray of 128 would
    // also be half transparent.
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return image;
}

ScreenshotAnnotation mark(Tool tool, Color color, std::vector<ScreenshotPoint> points, double width = 0.006,
                          std::string text = {}) {
    ScreenshotAnnotation m;
    m.tool = tool;
    m.color = color;
    m.width = width;
    m.points = std::move(points);
    m.text = std::move(text);
    return m;
}

QImage exported(const ScreenshotImage& source, const std::vector<ScreenshotAnnotation>& marks) {
    QtScreenshotRenderer renderer;
    auto out = renderer.render(source, marks);
    EXPECT_TRUE(out);
    // A failed EXPECT does not leave the function, so this keeps the null result from being
    // dereferenced below; the caller gets a null image.
    if (!out) return {};
    // The wrapper only borrows the pixels of `out`, which is released on return, so the caller
    // needs a deep copy.
    return wrapScreenshotImage(*out).copy();
}

// How much of one column (x) differs from the background, in pixels: a partly
// covered pixel counts by its share of `full` (the difference of a fully covered one).
double coverage(const QImage& image, int x, int channel, int background, double full) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb p = image.pixel(x, y);
        const int value = channel == 0 ? qRed(p) : channel == 1 ? qGreen(p) : qBlue(p);
        sum += std::abs(value - background) / full;
    }
    return sum;
}

// A null rectangle united with a pixel's gives that pixel's, so no starting value is needed and an
// image without ink gives an empty result. The comparison is exact: a faintly antialiased pixel
// counts as ink too.
QRect inkBounds(const QImage& image, QRgb background) {
    QRect r;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) r |= QRect(x, y, 1, 1);
    return r;
}

TEST(ScreenshotPainter, PenAndHighlighterWidthsOnA2000x1000Export) {
    const auto source = solid(2000, 1000, 128);
    const auto pen = exported(source, {mark(Tool::pen, Color::black, {{0.25, 0.5}, {0.75, 0.5}})});
    // 0.006 × 1000 gives a 6 pixel line. Black on 128 changes a fully covered pixel by 128, which
    // is why that is the divisor.
    EXPECT_NEAR(coverage(pen, 1000, 0, 128, 128), 6.0, 0.05);

    const auto marker = exported(source, {mark(Tool::highlighter, Color::yellow, {{0.25, 0.5}, {0.75, 0.5}})});
    // Yellow multiplied at 0.42: red and green stay (×1), blue darkens to 58 % of the image.
    EXPECT_NEAR(coverage(marker, 1000, 2, 128, 128 * 0.42), 25.2, 0.2);
    // Row 500 is the middle of the stroke, away from its antialiased edges, so the pixel shows the
    // full blend.
    const QRgb inside = marker.pixel(1000, 500);
    EXPECT_EQ(qRed(inside), 128);
    EXPECT_EQ(qGreen(inside), 128);
    EXPECT_NEAR(qBlue(inside), 128 * 0.58, 1.5);  // darker, and the image still shows

    // A click without movement leaves a dot.
    const auto dot = exported(solid(100, 100, 255), {mark(Tool::pen, Color::red, {{0.5, 0.5}, {0.5, 0.5}}, 0.05)});
    EXPECT_EQ(dot.pixel(50, 50), qRgb(255, 0, 0));
}

TEST(ScreenshotPainter, ArrowHeadsOf12And20) {
    // The head's barbs reach h/2 above and below the tip, plus half the line on each side.
    for (auto [width, head] : {std::pair{0.01, 12.0}, std::pair{0.025, 20.0}}) {
        SCOPED_TRACE(head);
        // The widths give lines of 2 and 5 pixels on the 200 pixel height, so the expected ink
        // heights are 12 + 2 = 14 and 20 + 5 = 25.
        const double lw = width * 200;
        const auto image = exported(solid(400, 200, 255), {mark(Tool::arrow, Color::blue, {{0.1, 0.5}, {0.8, 0.5}}, width)});
        // The tip is at 0.8 × 400 = 320. The crop from column 260 holds the whole head and only a
        // piece of the shaft, which is thinner than the head and so does not change the height.
        const QRect ink = inkBounds(image.copy(260, 0, 140, 200), qRgb(255, 255, 255));
        EXPECT_NEAR(ink.height(), head + lw, 1.5);
        // The barbs reach back from the tip: the head's top lies left of it.
        int topX = -1;
        for (int x = 0; x < 140 && topX < 0; ++x)
            if (image.pixel(260 + x, ink.top()) != qRgb(255, 255, 255)) topX = 260 + x;
        // For the head of 12 this is 320 − 10.4, about column 310. The tolerance grows with the
        // line because its thickness shifts the outermost inked pixel.
        EXPECT_NEAR(topX, 320 - head * std::cos(M_PI / 6), lw + 1);
    }
}

TEST(ScreenshotPainter, TextSizes14And32AtTheTopLeadingCorner) {
    // The point lands at (40, 20) here and at (200, 160) in the larger image. The mark's width is
    // the same in both, so the change in text size comes from the image.
    const auto small = exported(solid(200, 100, 255), {mark(Tool::text, Color::black, {{0.2, 0.2}}, 0.006, "H")});
    const auto large = exported(solid(1000, 800, 255), {mark(Tool::text, Color::black, {{0.2, 0.2}}, 0.006, "H")});
    const QRect a = inkBounds(small, qRgb(255, 255, 255));
    const QRect b = inkBounds(large, qRgb(255, 255, 255));
    // Without ink the bounds would be empty, and the height ratio below would divide by zero.
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    EXPECT_GE(a.left(), 40);
    EXPECT_GE(a.top(), 20);
    EXPECT_LT(a.bottom(), 20 + 14);
    EXPECT_GE(b.left(), 200);
    EXPECT_GE(b.top(), 160);
    EXPECT_LT(b.bottom(), 160 + 32);
    // A capital's height scales with the size: 32 / 14.
    EXPECT_NEAR(double(b.height()) / a.height(), 32.0 / 14.0, 0.25);
    QImage probe(10, 10, QImage::Format_ARGB32_Premultiplied);
    // Font and metrics are both given the probe, so they work at the same device resolution.
    EXPECT_NEAR(QFontMetricsF(screenshotTextFont(32, probe), &probe).ascent() + 
                QFontMetricsF(screenshotTextFont(32, probe), &probe).descent(), 32 * 1.16, 32 * 0.25);
}

TEST(ScreenshotPainter, RectangleEitherWayAndRedactIsBlack) {
    const auto source = solid(300, 200, 255);
    const auto down = exported(source, {mark(Tool::rectangle, Color::green, {{0.2, 0.2}, {0.7, 0.8}}, 0.05)});
    // The same two corners in reverse order; the exports must match pixel for pixel.
    const auto up = exported(source, {mark(Tool::rectangle, Color::green, {{0.7, 0.8}, {0.2, 0.2}}, 0.05)});
    EXPECT_EQ(down, up);
    EXPECT_EQ(down.pixel(60, 100), qRgb(0, 255, 0));   // the left edge
    EXPECT_EQ(down.pixel(150, 100), qRgb(255, 255, 255));  // an outline, not filled

    // Yellow is passed on purpose: the fill must be black whatever the mark's color. The corners
    // are (60, 40) and (210, 160), so the samples sit just inside two of them and at the centre,
    // with one outside on the left.
    const auto redact = exported(source, {mark(Tool::redact, Color::yellow, {{0.7, 0.8}, {0.2, 0.2}})});
    for (auto [x, y] : {std::pair{61, 41}, std::pair{150, 100}, std::pair{209, 159}})
        EXPECT_EQ(redact.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
    EXPECT_EQ(redact.pixel(50, 100), qRgb(255, 255, 255));
}

TEST(ScreenshotPainter, ExportKeepsThePixelSizeOfAScaledCapture) {
    // 400 × 200 pixels taken from a screen of ratio 2 (200 × 100 points).
    auto source = solid(400, 200, 255, 2);
    QtScreenshotRenderer renderer;
    const auto out = renderer.render(source, {mark(Tool::redact, Color::red, {{0.5, 0.5}, {1, 1}})});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->pixelWidth, 400);
    EXPECT_EQ(out->pixelHeight, 200);
    EXPECT_DOUBLE_EQ(out->devicePixelRatio, 1);
    const QImage image = wrapScreenshotImage(*out);
    // The mark starts at (200, 100) in pixels. Samples just inside and just outside that corner
    // would tell if the capture's ratio of 2 had scaled the drawing.
    EXPECT_EQ(image.pixel(201, 101), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(198, 98), qRgb(255, 255, 255));

    // The PNG decodes back to the same pixels.
    const auto png = renderer.encodePNG(*out);
    ASSERT_TRUE(png);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(png->data(), static_cast<int>(png->size()), "PNG"));
    // QImage equality also compares the format, so the decoded image is converted first.
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGBA8888), image);
}

TEST(ScreenshotPainter, BadImagesRenderNothing) {
    QtScreenshotRenderer renderer;
    ScreenshotImage shortBuffer = solid(10, 10, 0);
    // The size still says 10 × 10, which needs 400 bytes, but only 10 are left; a renderer that
    // trusted the size would read past the end.
    shortBuffer.rgba.resize(10);
    for (const auto& bad : {ScreenshotImage{}, shortBuffer}) {
        EXPECT_EQ(renderer.render(bad, {}), nullptr);
        EXPECT_EQ(renderer.encodePNG(bad), std::nullopt);
    }
}

}  // namespace
}  // namespace jh
