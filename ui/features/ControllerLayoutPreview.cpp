/*
 * Paints a whole card by hand: a header, a gradient area, the controller picture and a dot for
 * each hotspot. The geometry runs one way, from the widget's rectangle to pictureArea(), then
 * pictureFrame(), then dotCentre(), and painting uses those same methods, so what callers measure
 * is what is drawn. The picture is loaded once on first need, and the scaled picture and the dots
 * are kept as sprites with their shadows. Each paint asks again which controls have an action, so
 * refresh() only has to request a repaint.
 */
#include "ui/features/ControllerLayoutPreview.h"

#include "ui/common/DropShadow.h"
#include "ui/common/SymbolIcons.h"
#include "ui/dashboard/DesignSupport.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

namespace jh::ui {

namespace {

constexpr double padding = 16, spacing = 8, cardMinimumHeight = 308, dotSize = 13;
// The first part of a sprite's key, which keeps the picture and the dots apart in the shared
// cache.
constexpr int pictureSprite = 0, dotSprite = 1;

QFont titleFont() { return systemFont(17, FontWeight::semibold); }
QFont subtitleFont() { return textStyleFont(TextStyle::caption); }
QFont editFont() { return textStyleFont(TextStyle::caption, FontWeight::semibold); }

// The taller of the title column and the edit label. Painting and pictureArea() both use it, so
// the picture area starts below the header whatever the fonts measure.
double headerHeight() {
    const double column = QFontMetricsF(titleFont()).height() + 3 + QFontMetricsF(subtitleFont()).height();
    return std::max(column, QFontMetricsF(editFont()).height());
}

// The size is in logical units: 15 × 15 at a ratio of 2 makes 30 × 30 pixels, which a painter
// still addresses as 15 × 15. The fill is needed because a new QImage holds undefined pixels.
QImage transparentImage(QSizeF size, qreal ratio) {
    QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

ControllerLayoutPreview::ControllerLayoutPreview(ActionForInput actionForInput, std::function<void()> openMappings,
                                                 QWidget* parent)
    : QAbstractButton(parent), actionForInput_(std::move(actionForInput)) {
    setAccessibleName(QStringLiteral("Open the interactive controller mapping"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    setMinimumHeight(static_cast<int>(cardMinimumHeight));
    connect(this, &QAbstractButton::clicked, this, [open = std::move(openMappings)] {
        if (open) open();
    });
}

const std::optional<QImage>& ControllerLayoutPreview::picture() const {
    // The flag is set before loading and whatever the outcome, so a picture that could not be read
    // is not tried again at each paint. hasPicture() comes through here too and can be what starts
    // the load.
    if (!std::exchange(pictureRead_, true)) picture_ = loadControllerPicture();
    return picture_;
}

void ControllerLayoutPreview::setPicture(std::optional<QImage> picture) {
    // Marks the picture as read, so a later picture() does not replace this one with the file's,
    // even when it was set to none.
    pictureRead_ = true;
    picture_ = std::move(picture);
    // A null image counts as no picture, which keeps hasPicture() true to what can be drawn.
    if (picture_ && picture_->isNull()) picture_.reset();
    // The picture's sprite is keyed by size and ratio, not by its content, so without this the old
    // picture would still be drawn at the same size.
    sprites_.clear();
    update();
}

QSize ControllerLayoutPreview::sizeHint() const { return {480, static_cast<int>(cardMinimumHeight)}; }
QSize ControllerLayoutPreview::minimumSizeHint() const { return {200, static_cast<int>(cardMinimumHeight)}; }

QRectF ControllerLayoutPreview::pictureArea() const {
    const QRectF inner = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
    const double top = inner.top() + headerHeight() + spacing;
    // At 480 × 308 with a header 40 high, the area starts at 16 + 40 + 8 = 64 and is 292 - 64 =
    // 228 high. A card too short for it gets a height of 0, not a negative one.
    return {inner.left(), top, inner.width(), std::max(0.0, inner.bottom() - top)};
}

QRectF ControllerLayoutPreview::pictureFrame() const {
    const QRectF area = pictureArea();
    const QSizeF size = MappingGeometry::previewPictureSize(area.size());
    // Centred in the area and worked out without the image, so the dots have their places even
    // when no picture is loaded.
    return {area.center() - QPointF(size.width() / 2, size.height() / 2), size};
}

QPointF ControllerLayoutPreview::dotCentre(const MappingHotspot& hotspot) const {
    const QRectF frame = pictureFrame();
    return frame.topLeft() + MappingGeometry::hotspotCentre(hotspot, frame.size());
}

void ControllerLayoutPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal ratio = devicePixelRatioF();
    const QColor accent = accentColor(this);

    // The card.
    painter.setBrush(Qt::white);
    // The outline is 1 wide, and the half-pixel inset below keeps it inside the widget.
    painter.setPen(QPen(PS5Palette::border(), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);

    // The header: the title column, then "Edit mappings" at the trailing edge.
    const QRectF inner = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
    const double header = headerHeight();
    const QFontMetricsF titleMetrics(titleFont()), subtitleMetrics(subtitleFont()), editMetrics(editFont());
    const QString edit = QStringLiteral("Edit mappings");
    const int arrow = static_cast<int>(std::lround(editMetrics.height()));
    // Text, a gap of 4 and the arrow. The text is drawn from the left of this width and the arrow
    // from its right end, so they do not overlap.
    const double editWidth = editMetrics.horizontalAdvance(edit) + 4 + arrow;
    const double editLeft = inner.right() - editWidth;
    const double middle = inner.top() + header / 2;
    painter.setFont(editFont());
    painter.setPen(accent);
    painter.drawText(QRectF(editLeft, middle - editMetrics.height() / 2, editWidth, editMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, edit);
    painter.drawPixmap(QPointF(inner.right() - arrow, middle - arrow / 2.0),
                       symbols_.get("arrow.right", accent, arrow, ratio));
    // The title column gets what the edit label leaves, less a gap of 8. On a narrow card its
    // texts are shortened, and the clamp stops the width from going negative.
    const double columnWidth = std::max(0.0, editLeft - 8 - inner.left());
    const double columnTop = middle - (titleMetrics.height() + 3 + subtitleMetrics.height()) / 2;
    painter.setFont(titleFont());
    painter.setPen(SystemColors::label());
    painter.drawText(QRectF(inner.left(), columnTop, columnWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(QStringLiteral("Your controller, mapped"), Qt::ElideRight, columnWidth));
    painter.setFont(subtitleFont());
    painter.setPen(SystemColors::secondaryLabel());
    painter.drawText(QRectF(inner.left(), columnTop + titleMetrics.height() + 3, columnWidth, subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(QStringLiteral("Select any control to change its action."),
                                                Qt::ElideRight, columnWidth));

    // The picture area, clipped to its rounded shape.
    const QRectF area = pictureArea();
    // Leaves just the card and header, and returns before picture(), so this paint does not load
    // the image.
    if (area.isEmpty()) return;
    QPainterPath clip;
    clip.addRoundedRect(area, 13, 13);
    // Set after the header is drawn and kept to the end, so the picture, the dots and their
    // shadows are cut at the rounded corners.
    painter.setClipPath(clip);
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    QColor blue = PS5Palette::heroBlue();
    blue.setAlphaF(0.34f);
    gradient.setColorAt(0, blue);
    gradient.setColorAt(1, QColor::fromRgbF(0.94f, 0.97f, 1.0f));
    painter.fillRect(area, gradient);

    const QRectF frame = pictureFrame();
    if (picture() && !frame.isEmpty()) {
        const auto& sprite =
            sprites_.get({pictureSprite, frame.width(), frame.height(), 0, 0, 0, ratio}, [&] {
                // Scaled to device pixels and then marked with the ratio: a frame 300 × 200 at
                // ratio 2 becomes up to 600 × 400 pixels but still covers 300 × 200 units, which
                // keeps it sharp.
                QImage scaled =
                    picture_->scaled((frame.size() * ratio).toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
                scaled.setDevicePixelRatio(ratio);
                const ShadowedImage shadowed = withDropShadow(
                    scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied), QColor(0, 0, 0, 31), 18, QPointF(0, 12));
                return SpriteCache::Sprite{shadowed.image, shadowed.origin};
            });
        // The origin places the shadowed image so that the picture itself, not its shadow's edge,
        // lines up with the frame.
        painter.drawImage(frame.topLeft() + sprite.origin, sprite.image);
    }

    for (const auto& hotspot : mappingHotspots) {
        const QColor fill = actionForInput_(hotspot.input) != MappedAction::none ? accent : QColor(Qt::white);
        // The fill colour is part of the key, so dots with the same fill share one sprite, and a
        // new accent colour or screen ratio gets its own.
        const auto& dot = sprites_.get({dotSprite, dotSize, dotSize, 0, fill.rgba(), 0, ratio}, [&] {
            // One clear unit around the dot leaves room for its smoothed edge, making the canvas
            // 15 wide for a dot of 13.
            constexpr double inset = 1;
            QImage content = transparentImage(QSizeF(dotSize + 2 * inset, dotSize + 2 * inset), ratio);
            {
                // The inner block ends this painter before the image is handed on for its shadow.
                QPainter p(&content);
                p.setRenderHint(QPainter::Antialiasing);
                p.setBrush(fill);
                p.setPen(QPen(Qt::white, 2));
                // The ellipse spans 2 to 13, and its pen of 2 adds 1 on each side, so the outer
                // edge runs from 1 to 14: exactly the dot's 13.
                p.drawEllipse(QRectF(inset + 1, inset + 1, dotSize - 2, dotSize - 2));
            }
            const ShadowedImage shadowed = withDropShadow(content, QColor(0, 0, 0, 56), 3, QPointF(0, 1));
            // Takes the inset back out, so the origin counts from the dot's own corner, as the
            // drawing below expects.
            return SpriteCache::Sprite{shadowed.image, shadowed.origin - QPointF(inset, inset)};
        });
        painter.drawImage(dotCentre(hotspot) - QPointF(dotSize / 2, dotSize / 2) + dot.origin, dot.image);
    }
}

}  // namespace jh::ui
