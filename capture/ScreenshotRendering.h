#pragma once
// What the editor needs to draw marks and export the result, without a drawing
// toolkit: the canvas fit, the geometry of every mark in drawing units (points
// on screen, pixels in the export) and the renderer port that paints them.

#include "capture/ScreenshotEditorModels.h"

#include <memory>
#include <optional>
#include <vector>

namespace jh {

// Drawing units: points on screen, pixels in the export.
using ScreenshotSize = Size;
using ScreenshotRect = Rect;

namespace ScreenshotCanvasGeometry {
// The image scaled (up or down) to fit `bounds`, centred on it; the zero
// rectangle when either size is not greater than 0.
ScreenshotRect aspectFit(ScreenshotSize imageSize, ScreenshotRect bounds);
}  // namespace ScreenshotCanvasGeometry

// One mark resolved to drawing units over an area of `size`.
struct ScreenshotMarkGeometry {
    enum class Kind { nothing, highlighter, pen, arrow, rectangle, redact, text };
    Kind kind = Kind::nothing;
    std::vector<ScreenshotPoint> polyline;  // highlighter and pen: every point; arrow: the shaft
    ScreenshotPoint barbs[2]{};             // arrow: the two barb ends, each drawn from the tip
    ScreenshotRect rect;                    // rectangle and redact
    ScreenshotPoint textOrigin;             // text: its top-leading corner
    double strokeWidth = 0;                 // stroke width in drawing units
    double fontSize = 0;                    // text
    double opacity = 1;                     // the highlighter shows the image through
    bool multiply = false;                  // the highlighter darkens, never covers
};

// Relative width × shorter side; a mark with fewer points than its tool needs
// resolves to Kind::nothing.
ScreenshotMarkGeometry markGeometry(const ScreenshotAnnotation& mark, ScreenshotSize size);

// Paints marks for the canvas and the export alike.
class ScreenshotRenderer {
public:
    virtual ~ScreenshotRenderer() = default;
    // The image with the marks drawn on it, at exactly the image's pixel size; none
    // when it cannot be rendered.
    virtual std::shared_ptr<const ScreenshotImage> render(const ScreenshotImage& image,
                                                          const std::vector<ScreenshotAnnotation>& marks) = 0;
    // The image as PNG file contents; none when it cannot be encoded.
    virtual std::optional<std::vector<std::uint8_t>> encodePNG(const ScreenshotImage& image) = 0;
};

}  // namespace jh
