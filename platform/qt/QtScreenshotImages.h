#pragma once
// Between captures as plain pixels and QImage.

#include "platform/ScreenshotImage.h"

#include <QImage>

namespace jh {

// A QImage over the capture's own pixels (no copy); the capture must outlive it.
// A null image when the capture is not well formed.
QImage wrapScreenshotImage(const ScreenshotImage& image);
// A QImage copied into a capture, with the given pixels-per-point ratio.
ScreenshotImage screenshotImageFrom(const QImage& image, double devicePixelRatio = 1);

}  // namespace jh
