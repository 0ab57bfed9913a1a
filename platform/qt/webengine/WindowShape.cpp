#include "platform/qt/webengine/WindowShape.h"

#include <QGuiApplication>

// After Qt: Xlib defines macros such as None, Bool and Status.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cmath>

namespace jh::qt {

std::vector<ShapeRow> roundedShape(int width, int height, int radius) {
    std::vector<ShapeRow> rows;
    if (width <= 0 || height <= 0) return rows;
    radius = std::clamp(radius, 0, std::min(width, height) / 2);
    for (int y = 0; y < radius; ++y) {
        // The inset of the pixel row's middle from the corner circle.
        const double dy = radius - (y + 0.5);
        const int inset = static_cast<int>(std::lround(radius - std::sqrt(radius * radius - dy * dy)));
        rows.push_back({inset, y, width - 2 * inset, 1});
        rows.push_back({inset, height - 1 - y, width - 2 * inset, 1});
    }
    if (height > 2 * radius) rows.push_back({0, radius, width, height - 2 * radius});
    return rows;
}

bool applyRoundedShape(unsigned long window, int width, int height, int radius) {
    // On Qt's own connection, the shape reaches the server in order with Qt's
    // requests: after the window is made and before it is mapped. Sent on another,
    // it could be served first (the window not there yet, the shape lost) or after
    // the map (the window shown square).
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display || window == 0) return false;
    std::vector<XRectangle> rectangles;
    for (const ShapeRow& row : roundedShape(width, height, radius))
        rectangles.push_back({static_cast<short>(row.x), static_cast<short>(row.y),
                              static_cast<unsigned short>(row.width), static_cast<unsigned short>(row.height)});
    XShapeCombineRectangles(display, static_cast<Window>(window), ShapeBounding, 0, 0, rectangles.data(),
                            static_cast<int>(rectangles.size()), ShapeSet, Unsorted);
    XFlush(display);
    return true;
}

}  // namespace jh::qt
