#pragma once
// The page window's rounded shape on X11 (the Shape extension): a window embedded in
// another process's window is not clipped by that window's mask, so it carries the
// rounded corners itself.

#include <vector>

namespace jh::qt {

struct ShapeRow {
    int x, y, width, height;
};

// A `width` × `height` rectangle with corners of `radius`, as rows of rectangles:
// one per pixel row within a corner's height, one for the straight middle.
std::vector<ShapeRow> roundedShape(int width, int height, int radius);

// Shapes the X window `window`, one of this process's Qt windows, on Qt's own X
// connection; false without one.
bool applyRoundedShape(unsigned long window, int width, int height, int radius);

}  // namespace jh::qt
