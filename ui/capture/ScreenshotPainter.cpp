/*
 * Draws screenshot marks with QPainter and converts between the program's RGBA buffers and QImage.
 * Marks go through one routine, which turns a mark into geometry for a given drawing size and
 * strokes or fills it, so a preview and an export differ only in the size and the device they
 * pass. The renderer wraps the capture without copying it, paints it and then the marks onto a
 * premultiplied canvas, and converts that into a new RGBA buffer. Malformed input comes back as a
 * null image, a null pointer or an empty optional.
 */
#include "ui/capture/ScreenshotPainter.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPainterPath>

#include <cstring>

namespace jh {

namespace {

QColor toQColor(ScreenshotAnnotationColor color) {
    const auto c = colorComponents(color);
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                            static_cast<float>(c.alpha));
}

QPointF toQPoint(ScreenshotPoint p) { return {p.x, p.y}; }

// The mitre limit matters only for mitre joins, which the arrow alone asks for; Qt's own default
// of 2 would cut sharp corners much sooner.
QPen strokePen(const QColor& color, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
    QPen pen(color, width, Qt::SolidLine, cap, join);
    pen.setMiterLimit(10);
    return pen;
}

// Expects the caller to have set the antialiasing hints. Cases that change the opacity,
// composition mode, font or pen save and restore the painter, so nothing leaks into the next mark.
void paintMark(QPainter& painter, const ScreenshotAnnotation& mark, QSizeF size) {
    using Kind = ScreenshotMarkGeometry::Kind;
    // The size scales the mark to the target, so the same mark can be drawn on a small canvas and
    // on the full capture. The kind is checked before any point is read, because front() and
    // back() below need a polyline that is not empty.
    const auto g = markGeometry(mark, {size.width(), size.height()});
    const QColor color = toQColor(mark.color);
    switch (g.kind) {
    case Kind::nothing:
        return;
    case Kind::highlighter:
    case Kind::pen: {
        QPainterPath path(toQPoint(g.polyline.front()));
        bool moves = false;
        for (std::size_t i = 1; i < g.polyline.size(); ++i) {
            path.lineTo(toQPoint(g.polyline[i]));
            // True once any point differs from the first. A press and release on one spot gives
            // two equal points and stays false, while a stroke that goes out and returns to its
            // start still counts as moving.
            moves = moves || !(g.polyline[i] == g.polyline.front());
        }
        painter.save();
        painter.setOpacity(g.opacity);
        if (g.multiply) painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        if (moves) {
            // The whole stroke is painted in one call, so a translucent line that crosses itself
            // does not get darker at the crossing.
            painter.strokePath(path, strokePen(color, g.strokeWidth, Qt::RoundCap, Qt::RoundJoin));
        } else {
            // A click: Qt's stroker draws no caps on a line of no length, so draw
            // the round cap's dot ourselves.
            QPainterPath dot;
            dot.addEllipse(toQPoint(g.polyline.front()), g.strokeWidth / 2, g.strokeWidth / 2);
            painter.fillPath(dot, color);
        }
        painter.restore();
        return;
    }
    case Kind::arrow: {
        const QPointF tip = toQPoint(g.polyline.back());
        QPainterPath path(toQPoint(g.polyline.front()));
        path.lineTo(tip);
        // Each barb is a separate line starting again from the tip, but all are stroked together
        // with the shaft as one path.
        for (auto barb : g.barbs) {
            path.moveTo(tip);
            path.lineTo(toQPoint(barb));
        }
        painter.strokePath(path, strokePen(color, g.strokeWidth, Qt::RoundCap, Qt::MiterJoin));
        return;
    }
    case Kind::rectangle: {
        QPainterPath path;
        path.addRect(QRectF(g.rect.x, g.rect.y, g.rect.width, g.rect.height));
        // The outline is centred on the rectangle's edge: a width of 4 puts 2 inside and 2
        // outside.
        painter.strokePath(path, strokePen(color, g.strokeWidth, Qt::FlatCap, Qt::RoundJoin));
        return;
    }
    case Kind::redact: {
        // Always black, whatever colour was chosen: the point is to hide.
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addRect(QRectF(g.rect.x, g.rect.y, g.rect.width, g.rect.height));
        painter.fillPath(path, Qt::black);
        return;
    }
    case Kind::text: {
        painter.save();
        painter.setFont(screenshotTextFont(g.fontSize, *painter.device()));
        painter.setPen(color);
        // drawText shows the text as it is: no mnemonics, no markup.
        const QPointF origin = toQPoint(g.textOrigin);
        // The origin is the text's top left corner, not its baseline. The huge box and the missing
        // word wrap flag mean that long text runs on in one line and breaks only where it contains
        // a line break.
        painter.drawText(QRectF(origin, QSizeF(1e6, 1e6)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                         QString::fromStdString(mark.text));
        painter.restore();
        return;
    }
    }
}

}  // namespace

// The result points into image.rgba and owns nothing, so the ScreenshotImage must outlive it and
// keep its buffer unchanged in size.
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
    // Copied row by row because a QImage may have a longer stride than its pixels need, while the
    // result is packed. For 3 × 2 pixels a row is 12 bytes and the second one goes to offset 12.
    for (int y = 0; y < image.height(); ++y) std::memcpy(out.rgba.data() + row * y, image.constScanLine(y), row);
    return out;
}

QFont screenshotTextFont(double size, const QPaintDevice& device) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setBold(true);
    // Units are points on screen and pixels in the export; both are device
    // pixels of the painter here, so convert to the point size Qt wants.
    const int dpi = device.logicalDpiY() > 0 ? device.logicalDpiY() : 96;
    // A point is 1/72 inch, so a size of 24 at 96 dpi becomes 18 points, which Qt draws at 24
    // pixels again.
    font.setPointSizeF(size * 72.0 / dpi);
    return font;
}

void paintScreenshotMark(QPainter& painter, const ScreenshotAnnotation& mark, QSizeF size) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    paintMark(painter, mark, size);
    painter.restore();
}

// Paints in list order, so later marks cover earlier ones. The hints are set once for the whole
// list.
void paintScreenshotMarks(QPainter& painter, const std::vector<ScreenshotAnnotation>& marks, QSizeF size) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const auto& mark : marks) paintMark(painter, mark, size);
    painter.restore();
}

std::shared_ptr<const ScreenshotImage> QtScreenshotRenderer::render(const ScreenshotImage& image,
                                                                    const std::vector<ScreenshotAnnotation>& marks) {
    const QImage source = wrapScreenshotImage(image);
    if (source.isNull()) return nullptr;
    // Scale 1: one drawing unit is one pixel, whatever the screen's ratio was.
    QImage canvas(source.size(), QImage::Format_ARGB32_Premultiplied);
    // Qt returns a null image when the pixel buffer cannot be allocated.
    if (canvas.isNull()) return nullptr;
    {
        // The inner block ends the painter before the canvas is read below.
        QPainter painter(&canvas);
        // The capture replaces whatever the new buffer held: no clearing pass first.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, 0), source);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        paintScreenshotMarks(painter, marks, QSizeF(source.size()));
    }
    // Converted straight into the result's own buffer.
    auto out = std::make_shared<ScreenshotImage>();
    out->pixelWidth = source.width();
    out->pixelHeight = source.height();
    out->devicePixelRatio = 1;
    out->rgba.resize(image.rgba.size());
    // Wraps the result's own buffer for writing, so rgba must have its final size before this line
    // and must not be resized while target is in use. Painting with Source then overwrites the
    // zeroed bytes and turns premultiplied colour back into straight RGBA.
    QImage target(out->rgba.data(), out->pixelWidth, out->pixelHeight, out->pixelWidth * 4, QImage::Format_RGBA8888);
    {
        QPainter painter(&target);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, 0), canvas);
    }
    return out;
}

// Gives no value if the image is malformed, the buffer cannot be opened or the PNG writer fails,
// so a caller never receives a partial file.
std::optional<std::vector<std::uint8_t>> QtScreenshotRenderer::encodePNG(const ScreenshotImage& image) {
    const QImage source = wrapScreenshotImage(image);
    if (source.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !source.save(&buffer, "PNG")) return std::nullopt;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace jh
