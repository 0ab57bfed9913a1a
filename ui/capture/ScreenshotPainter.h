#pragma once
// The one paint routine for the marks: the editor canvas and the export both draw
// through it, so what is seen is what is copied or saved.

#include "capture/ScreenshotRendering.h"
#include "platform/qt/QtScreenshotImages.h"

#include <QImage>
#include <QPainter>

namespace jh {

// The standard named colour of a mark.
QColor screenshotColor(ScreenshotAnnotationColor color);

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

private:
    QImage canvas_;
};

}  // namespace jh
