#pragma once
// Soft drop shadows for the views drawn on transparent panels: the shape's alpha
// blurred by three box passes each way (close to a Gaussian), tinted. A shadow of
// blur radius r has a standard deviation of r / 2 and reaches about r · 1.5 past
// its shape. Building one costs a few passes over its pixels, so callers build it
// once per shape and size and keep it.

#include <QColor>
#include <QImage>
#include <QPointF>

#include <array>

namespace jh {

// The half-widths of the three box passes that stand in for a Gaussian of `sigma`
// pixels (all 0 for no blur).
std::array<int, 3> shadowBoxRadii(double sigma);

// Blurs an Alpha8 image in place; what lies beyond its edges counts as clear.
void blurAlpha(QImage& alpha, double sigma);

// How far (in pixels) a shadow of blur `radius` points reaches past its shape at
// `devicePixelRatio`.
int dropShadowMargin(double radius, qreal devicePixelRatio = 1);

// The shadow of `shape`'s alpha in `color` (its alpha scales the shadow): the
// shape's image grown by dropShadowMargin on every side, at the shape's device
// pixel ratio.
QImage dropShadow(const QImage& shape, const QColor& color, double radius);

// `content` over its shadow, moved by `offset` points, in one image; `origin` is
// where its top left goes relative to the content's own top left, in points.
struct ShadowedImage {
    QImage image;
    QPointF origin;
};
ShadowedImage withDropShadow(const QImage& content, const QColor& color, double radius, QPointF offset);

}  // namespace jh
