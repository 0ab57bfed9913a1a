#pragma once
// The one paint routine for the marks: the editor canvas and the export both draw
// through it, so what is seen is what is copied or saved.

#include "capture/ScreenshotRendering.h"

#include <QImage>
#include <QPainter>

namespace jh {

// The capture as a QImage that shares the capture's pixels (no copy); the capture
// must outlive it. A null image when the capture is not well formed.
QImage wrapScreenshotImage(const ScreenshotImage& image);
// A QImage copied into a capture, with the given pixels-per-point ratio.
ScreenshotImage screenshotImageFrom(const QImage& image, double devicePixelRatio = 1);

// The bold system font at `size` drawing units on `device`.
QFont screenshotTextFont(double size, const QPaintDevice& device);

// Draws one mark into an area of `size` units at the painter's origin.
void paintScreenshotMark(QPainter& painter, const ScreenshotAnnotation& mark, QSizeF size);
// Draws the marks, in list order, into an area of `size` units at the painter's origin.
void paintScreenshotMarks(QPainter& painter, const std::vector<ScreenshotAnnotation>& marks, QSizeF size);

// The export: offscreen at the capture's pixel size and scale 1.
class QtScreenshotRenderer : public ScreenshotRenderer {
public:
    std::shared_ptr<const ScreenshotImage> render(const ScreenshotImage& image,
                                                  const std::vector<ScreenshotAnnotation>& marks) override;
    std::optional<std::vector<std::uint8_t>> encodePNG(const ScreenshotImage& image) override;
};

}  // namespace jh
