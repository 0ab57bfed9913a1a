/*
 * Builds a blurred, tinted shadow from an image's alpha and can lay the image over it. The alpha
 * is copied into a larger clear image, blurred by box passes along rows and columns, and then
 * turned into premultiplied color. The margin and the blur take their radii from the same
 * function, so the padding fits the blur's reach as long as both get the same sigma. Lengths come
 * in as points and are multiplied by the device pixel ratio before any pixel work.
 */
#include "ui/common/DropShadow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace jh {

namespace {

// One box pass of half-width `r` along a line of `n` samples `stride` apart.
void boxLine(uchar* line, int n, int stride, int r, std::vector<uchar>& scratch) {
    if (r <= 0 || n <= 0) return;
    scratch.resize(static_cast<std::size_t>(n));
    // The results overwrite the line, so the sums read from a copy of the original samples.
    for (int i = 0; i < n; ++i) scratch[static_cast<std::size_t>(i)] = line[i * stride];
    const int width = 2 * r + 1;
    // The division by the width is done as a 16-bit fixed-point multiplication. Rounding this
    // factor up could carry a wide, full window to 256, which would wrap to 0 in a byte, hence the
    // cap at 255 below.
    const std::uint32_t scale = static_cast<std::uint32_t>(std::lround(65536.0 / width));
    std::uint32_t sum = 0;
    // The window of sample 0 covers 0 to r; what lies before the line adds nothing, and the limit
    // covers lines shorter than r.
    for (int i = 0; i <= std::min(r, n - 1); ++i) sum += scratch[static_cast<std::size_t>(i)];
    for (int i = 0; i < n; ++i) {
        line[i * stride] = static_cast<uchar>(std::min<std::uint32_t>(255, (sum * scale + 32768) >> 16));
        // Slides the window on to i + 1. With r = 1, after sample 0 it gains sample 2, and sample
        // -1 does not exist. The divisor stays the full width at the ends, so the edges fade.
        const int enter = i + r + 1, leave = i - r;
        if (enter < n) sum += scratch[static_cast<std::size_t>(enter)];
        if (leave >= 0) sum -= scratch[static_cast<std::size_t>(leave)];
    }
}

}  // namespace

std::array<int, 3> shadowBoxRadii(double sigma) {
    // Three boxes whose combined variance is sigma²: widths wl or wl + 2 (odd).
    if (!(sigma > 0.5)) return {0, 0, 0};
    constexpr int n = 3;
    // For sigma 4 this is √65 ≈ 8.06, so wl becomes 7 and wu 9. mIdeal is then 1.5, m rounds to 2,
    // and the radii are 3, 3 and 4.
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int wl = static_cast<int>(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4);
    const int m = static_cast<int>(std::lround(mIdeal));
    std::array<int, 3> radii{};
    for (int i = 0; i < n; ++i) radii[static_cast<std::size_t>(i)] = ((i < m ? wl : wu) - 1) / 2;
    return radii;
}

void blurAlpha(QImage& alpha, double sigma) {
    if (alpha.format() != QImage::Format_Alpha8) alpha = alpha.convertToFormat(QImage::Format_Alpha8);
    const auto radii = shadowBoxRadii(sigma);
    const int w = alpha.width(), h = alpha.height();
    const int stride = static_cast<int>(alpha.bytesPerLine());
    // Taken after the conversion, which may replace the buffer. bits() also detaches, so other
    // copies of the image keep their pixels.
    uchar* bits = alpha.bits();
    std::vector<uchar> scratch;
    for (const int r : radii) {
        for (int y = 0; y < h; ++y) boxLine(bits + y * stride, w, 1, r, scratch);
        // A column steps by the bytes of a row, which can exceed the width because rows are
        // padded.
        for (int x = 0; x < w; ++x) boxLine(bits + x, h, stride, r, scratch);
    }
}

int dropShadowMargin(double radius, qreal devicePixelRatio) {
    const auto radii = shadowBoxRadii(radius / 2 * devicePixelRatio);
    // Each pass spreads by its radius, so the reach is their sum, and the extra pixel stays clear.
    // Radius 5 at ratio 1 gives 2 + 2 + 2 + 1 = 7.
    return radii[0] + radii[1] + radii[2] + 1;
}

QImage dropShadow(const QImage& shape, const QColor& color, double radius) {
    const qreal ratio = shape.devicePixelRatio();
    const int margin = dropShadowMargin(radius, ratio);
    const QImage source = shape.convertToFormat(QImage::Format_Alpha8);
    QImage alpha(source.width() + 2 * margin, source.height() + 2 * margin, QImage::Format_Alpha8);
    alpha.fill(0);
    // Copied row by row, since the two images have different row lengths.
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(alpha.scanLine(y + margin) + margin, source.constScanLine(y), static_cast<std::size_t>(source.width()));
    blurAlpha(alpha, radius / 2 * ratio);

    QImage out(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    const QRgb tint = color.rgba();
    const std::uint32_t ca = static_cast<std::uint32_t>(qAlpha(tint));
    for (int y = 0; y < alpha.height(); ++y) {
        const uchar* a = alpha.constScanLine(y);
        auto* px = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < alpha.width(); ++x) {
            const std::uint32_t k = (a[x] * ca + 127) / 255;  // the pixel's coverage times the tint's alpha
            // The format holds premultiplied color, so each channel is scaled by k as well; adding
            // 127 rounds to nearest.
            px[x] = qRgba(static_cast<int>((qRed(tint) * k + 127) / 255), static_cast<int>((qGreen(tint) * k + 127) / 255),
                          static_cast<int>((qBlue(tint) * k + 127) / 255), static_cast<int>(k));
        }
    }
    out.setDevicePixelRatio(ratio);
    return out;
}

ShadowedImage withDropShadow(const QImage& content, const QColor& color, double radius, QPointF offset) {
    const qreal ratio = content.devicePixelRatio();
    const QImage shadow = dropShadow(content, color, radius);
    const int margin = dropShadowMargin(radius, ratio);
    // The shadow's own offset, rounded to whole pixels, widens the image on its side.
    const int dx = static_cast<int>(std::lround(offset.x() * ratio)), dy = static_cast<int>(std::lround(offset.y() * ratio));
    // With a margin of 7 and dy = 2, the top grows by 5 and the bottom by 9. An offset beyond the
    // margin leaves nothing to add on the far side, hence the 0.
    const int left = std::max(0, margin - dx), top = std::max(0, margin - dy);
    const int right = std::max(0, margin + dx), bottom = std::max(0, margin + dy);
    QImage out(content.width() + left + right, content.height() + top + bottom, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        // Both drawn in pixels.
        QImage under = shadow;
        // At ratio 1 the painter maps image pixels one to one; the ratio is set on a copy, so the
        // original keeps its own.
        under.setDevicePixelRatio(1);
        p.drawImage(QPoint(left + dx - margin, top + dy - margin), under);
        QImage plain = content;
        plain.setDevicePixelRatio(1);
        p.drawImage(QPoint(left, top), plain);
    }
    out.setDevicePixelRatio(ratio);
    // Negative or zero, as the content sits that far inside the image; divided by the ratio to
    // give points.
    return {out, QPointF(-left / ratio, -top / ratio)};
}

}  // namespace jh
