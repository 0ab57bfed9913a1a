/*
 * Works out where the image sits in the canvas and turns a mark's relative coordinates into
 * drawing units. Both functions depend on their arguments alone, so the screen and the export can
 * share them by passing different sizes. Input that cannot be drawn gives an empty result, not an
 * error.
 */
#include "capture/ScreenshotRendering.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jh {

ScreenshotRect ScreenshotCanvasGeometry::aspectFit(ScreenshotSize imageSize, ScreenshotRect bounds) {
    // `!(x > 0)` also refuses not-a-number sizes.
    if (!(imageSize.width > 0) || !(imageSize.height > 0) || !(bounds.width > 0) || !(bounds.height > 0)) return {};
    // The smaller ratio keeps both sides inside: 1600 × 900 in 952 × 652 gives min(0.595, 0.724),
    // so 952 × 535.5.
    const double scale = std::min(bounds.width / imageSize.width, bounds.height / imageSize.height);
    const double w = imageSize.width * scale;
    const double h = imageSize.height * scale;
    return {bounds.midX() - w / 2, bounds.midY() - h / 2, w, h};
}

ScreenshotMarkGeometry markGeometry(const ScreenshotAnnotation& mark, ScreenshotSize size) {
    using Kind = ScreenshotMarkGeometry::Kind;
    ScreenshotMarkGeometry g;
    if (mark.points.empty()) return g;
    std::vector<ScreenshotPoint> scaled;
    scaled.reserve(mark.points.size());
    for (auto p : mark.points) scaled.push_back({p.x * size.width, p.y * size.height});
    // Copied out now because the freehand cases below move `scaled` away.
    const ScreenshotPoint first = scaled.front();
    const ScreenshotPoint last = scaled.back();
    // Taking the shorter side makes the width independent of orientation: 0.006 on 2000 × 1000 or
    // 1000 × 2000 is 6.
    const double lw = mark.width * std::min(size.width, size.height);
    const bool twoPoints = scaled.size() >= 2;
    // Minimum and absolute difference keep the size non-negative whichever way the mark was
    // dragged.
    const ScreenshotRect spanned{std::min(first.x, last.x), std::min(first.y, last.y), std::abs(last.x - first.x),
                                 std::abs(last.y - first.y)};

    switch (mark.tool) {
    case ScreenshotEditorTool::highlighter:
        // Returning before `kind` is set leaves it at nothing.
        if (!twoPoints) return g;
        g.kind = Kind::highlighter;
        g.polyline = std::move(scaled);
        g.strokeWidth = lw * 4.2;
        g.opacity = 0.42;
        g.multiply = true;
        break;
    case ScreenshotEditorTool::pen:
        if (!twoPoints) return g;
        g.kind = Kind::pen;
        g.polyline = std::move(scaled);
        g.strokeWidth = lw;
        break;
    case ScreenshotEditorTool::arrow: {
        if (!twoPoints) return g;
        g.kind = Kind::arrow;
        g.polyline = {first, last};
        g.strokeWidth = lw;
        // A click (first == last) gives angle 0: a head pointing right.
        const double angle = std::atan2(last.y - first.y, last.x - first.x);
        // The minimum holds until the stroke is wider than 3.
        const double h = std::max(4 * lw, 12.0);
        constexpr double spread = std::numbers::pi / 6;
        g.barbs[0] = {last.x - h * std::cos(angle - spread), last.y - h * std::sin(angle - spread)};
        g.barbs[1] = {last.x - h * std::cos(angle + spread), last.y - h * std::sin(angle + spread)};
        break;
    }
    case ScreenshotEditorTool::rectangle:
        if (!twoPoints) return g;
        g.kind = Kind::rectangle;
        g.rect = spanned;
        g.strokeWidth = lw;
        break;
    case ScreenshotEditorTool::redact:
        if (!twoPoints) return g;
        g.kind = Kind::redact;
        g.rect = spanned;
        break;
    case ScreenshotEditorTool::text:
        // One point is enough here, and the empty case has already returned.
        g.kind = Kind::text;
        g.textOrigin = first;
        // The minimum applies while the shorter side is under 350.
        g.fontSize = std::max(0.04 * std::min(size.width, size.height), 14.0);
        break;
    }
    return g;
}

}  // namespace jh
