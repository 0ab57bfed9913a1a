/*
 * Converts between captures and QImage as RGBA8888: one direction borrows the capture's pixels,
 * the other copies them into a buffer without gaps between rows.
 */
#include "platform/qt/QtScreenshotImages.h"

#include <cstring>

namespace jh {

QImage wrapScreenshotImage(const ScreenshotImage& image) {
    if (!image.isWellFormed()) return {};
    return QImage(image.rgba.data(), image.pixelWidth, image.pixelHeight, image.pixelWidth * 4,
                  QImage::Format_RGBA8888);
}

ScreenshotImage screenshotImageFrom(const QImage& source, double devicePixelRatio) {
    ScreenshotImage out;
    if (source.isNull()) return out;
    const QImage image = source.format() == QImage::Format_RGBA8888 ? source
                                                                    : source.convertToFormat(QImage::Format_RGBA8888);
    out.pixelWidth = image.width();
    out.pixelHeight = image.height();
    out.devicePixelRatio = devicePixelRatio;
    const std::size_t row = static_cast<std::size_t>(image.width()) * 4;
    out.rgba.resize(row * static_cast<std::size_t>(image.height()));
    // Copied row by row because a QImage's scan lines may be further apart than width * 4 bytes; a
    // 3-pixel row takes exactly 12 here.
    for (int y = 0; y < image.height(); ++y) std::memcpy(out.rgba.data() + row * y, image.constScanLine(y), row);
    return out;
}

}  // namespace jh
