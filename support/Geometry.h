#pragma once
// Plain geometry in doubles, origin top left, y growing downwards. What the units
// are (points of the display space, normalised image coordinates, drawing units)
// is said by the alias each module gives these.

namespace jh {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    // Half-open, like the system's own rectangles: the far edges are outside.
    bool contains(double px, double py) const { return px >= minX() && px < maxX() && py >= minY() && py < maxY(); }
    bool contains(Point p) const { return contains(p.x, p.y); }
    bool operator==(const Rect&) const = default;
};

}  // namespace jh
