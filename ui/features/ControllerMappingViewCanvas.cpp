// The editor's canvas: the picture, the leader lines, the hotspots, the shoulder
// labels, the hint and the summary card, painted in that order and hit-tested in
// the reverse one. Shadows and glows are made once per size and colour.

#include "ui/features/ControllerMappingView.h"
#include "ui/common/QtText.h"

#include "ui/common/DropShadow.h"
#include "ui/common/SymbolIcons.h"
#include "ui/dashboard/DesignSupport.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace jh::ui {

namespace {


// Paints the controller editor and answers mouse and accessibility queries from the same shapes
// that it paints. MappingGeometry gives shapes relative to the picture's frame, and forEachControl
// moves them into widget coordinates for controlAt, hitShape and drawnShape. A mouse click and an
// accessible press both end in select, which writes the shared published selection. paintEvent
// reads that selection and the action of each control afresh on each pass, and refresh asks for a
// new pass. Shadowed images stay in sprites_ under keys of size, colour and pixel ratio, so
// setPicture has to empty it.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QFont calloutFont() { return textStyleFont(TextStyle::caption, FontWeight::semibold); }

// The first field of a sprite key. It keeps different looks apart when their other fields agree,
// as a picture and a card of equal size would.
constexpr int pictureSprite = 0, hotspotSprite = 1, selectedHotspotSprite = 2, cardSprite = 3;

// The controls in paint order: hotspots in table order, then the shoulder labels.
constexpr std::size_t controlCount = mappingHotspots.size() + shoulderCallouts.size();
// Accessible children are numbered from 0 to controlCount - 1, so a new input without a table row
// would be missing for assistive tools. A mismatch in number stops the build here.
static_assert(controlCount == caseCount<ControllerInput>());

// Indices past the hotspots continue into the shoulder table, so the first index after the
// hotspots is shoulder row 0. The index must be below controlCount, as no bound is checked here.
ControllerInput controlAtIndex(std::size_t index) {
    return index < mappingHotspots.size() ? mappingHotspots[index].input
                                          : shoulderCallouts[index - mappingHotspots.size()].input;
}

// Takes a size in logical units and allocates device pixels: 100 by 50 at ratio 2 becomes 200 by
// 100. Setting the ratio lets painters on the image go on using logical units, and the fill is
// needed because a new QImage holds undefined pixels.
QImage transparentImage(QSizeF size, qreal ratio) {
    QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// Callers pass the corner of the shape itself. The sprite's origin adds the offset from there to
// the corner of the image, which also has to hold the shadow or glow.
void drawSprite(QPainter& painter, QPointF topLeft, const SpriteCache::Sprite& sprite) {
    painter.drawImage(topLeft + sprite.origin, sprite.image);
}

// ----- Accessibility: one button per control ---------------------------------------

class MappingControlAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MappingControlAccessible(MappingCanvas* canvas, ControllerInput input) : canvas_(canvas), input_(input) {}

    // An assistive tool may keep this interface after the canvas is gone. The QPointer then reads
    // null, and the methods that need the canvas test it first.
    bool isValid() const override { return !canvas_.isNull(); }
    // The control is painted and has no QObject of its own, so it is known to Qt by its registered
    // id alone.
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(canvas_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        if (!canvas_ || kind != QAccessible::Name) return {};
        return canvas_->accessibleText(input_);
    }
    void setText(QAccessible::Text, const QString&) override {}
    // Worked out at each call, so it follows resizing. It reports the area that reacts to the
    // mouse, which can differ from the drawn outline.
    QRect rect() const override {
        if (!canvas_) return {};
        const QRectF local = canvas_->hitShape(input_).rect;
        return QRect(canvas_->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!canvas_ || !canvas_->isVisible()) state.invisible = true;
        return state;
    }
    // The action interface is the second base class, so its address differs from that of the
    // first. The static_cast makes that adjustment before the pointer becomes void*.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // Takes the same path as a mouse click. Other action names are ignored.
    void doAction(const QString& name) override {
        if (canvas_ && name == pressAction()) canvas_->select(input_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<MappingCanvas> canvas_;
    ControllerInput input_;
};

// Presents the painted controls as children of the canvas. Each child is made on first request and
// registered with Qt, and this class keeps just the ids.
class MappingCanvasAccessible : public QAccessibleWidget {
public:
    explicit MappingCanvasAccessible(MappingCanvas* canvas)
        : QAccessibleWidget(canvas, QAccessible::Pane, QStringLiteral("Tilted DualSense controller with selectable controls")) {
        ids_.fill(0);
    }
    // Qt's accessibility cache owns the registered children, so they are deleted through their
    // ids. A zero marks a child that was not asked for and has nothing to delete.
    ~MappingCanvasAccessible() override {
        for (const QAccessible::Id id : ids_)
            if (id != 0) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return static_cast<int>(controlCount); }
    // A second request for the same index returns the same object, because the id stored by the
    // first one is looked up again. An index out of range gives null.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        QAccessible::Id& id = ids_[static_cast<std::size_t>(index)];
        if (id == 0)
            id = QAccessible::registerAccessibleInterface(new MappingControlAccessible(
                static_cast<MappingCanvas*>(widget()), controlAtIndex(static_cast<std::size_t>(index))));
        return QAccessible::accessibleInterface(id);
    }
    // Compares with children that already exist and creates none, since a pointer handed in from
    // outside can match only a registered one.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < ids_.size(); ++i)
            if (ids_[i] != 0 && QAccessible::accessibleInterface(ids_[i]) == child) return static_cast<int>(i);
        return -1;
    }
    // Goes through controlAt after mapping from screen coordinates, so overlaps and the summary
    // card are settled exactly as they are for the mouse. The control found is then turned back
    // into its index.
    QAccessibleInterface* childAt(int x, int y) const override {
        const auto* canvas = static_cast<const MappingCanvas*>(widget());
        const auto hit = canvas->controlAt(QPointF(canvas->mapFromGlobal(QPoint(x, y))));
        if (!hit) return nullptr;
        for (std::size_t i = 0; i < controlCount; ++i)
            if (controlAtIndex(i) == *hit) return child(static_cast<int>(i));
        return nullptr;
    }

private:
    // Mutable because child() is const by Qt's signature yet fills a slot on first use. Slots
    // follow the order of controlAtIndex.
    mutable std::array<QAccessible::Id, controlCount> ids_{};
};

// Qt offers class names to each installed factory, and null passes the object on to the next one.
// The key must match the class name with its namespaces, and the widget test comes before the
// cast.
QAccessibleInterface* canvasAccessibleFactory(const QString& key, QObject* object) {
    if (key == QLatin1String("jh::ui::MappingCanvas") && object && object->isWidgetType())
        return new MappingCanvasAccessible(static_cast<MappingCanvas*>(object));
    return nullptr;
}

}  // namespace

MappingCanvas::MappingCanvas(Published<ControllerInput>& selectedInput, ActionForInput actionForInput, QWidget* parent)
    : QWidget(parent), selectedInput_(selectedInput), actionForInput_(std::move(actionForInput)),
      picture_(loadControllerPicture()) {
    // A static local runs its initialiser once, so several canvases still install one factory. The
    // comma expression supplies the value to store.
    static const bool factoryInstalled = (QAccessible::installFactory(canvasAccessibleFactory), true);
    (void)factoryInstalled;
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    // Tells Qt not to clear the background first. In return, paintEvent must cover the whole
    // widget, which is why it fills with white whatever the picture leaves free.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Measured once in the font that paintEvent uses for the labels, so hit testing on each mouse
    // move needs no text measurement. The widths share their index with shoulderCallouts.
    const QFontMetricsF metrics(calloutFont());
    for (std::size_t i = 0; i < shoulderCallouts.size(); ++i)
        calloutTextWidths_[i] = metrics.horizontalAdvance(qtext(shortLabel(shoulderCallouts[i].input)));
}

// A null image counts as no picture. The cache is emptied because the picture's key holds its size
// but not its identity, so a new picture at the same size would otherwise show the old one.
void MappingCanvas::setPicture(std::optional<QImage> picture) {
    picture_ = std::move(picture);
    if (picture_ && picture_->isNull()) picture_.reset();
    sprites_.clear();
    update();
}

// Zero stands for a control without a shoulder label.
double MappingCanvas::calloutTextWidth(ControllerInput input) const {
    for (std::size_t i = 0; i < shoulderCallouts.size(); ++i)
        if (shoulderCallouts[i].input == input) return calloutTextWidths_[i];
    return 0;
}

// Calls visit with the input, its hit shape and its drawn shape, both in widget coordinates. The
// placed helper takes each shape by value, so shifting it by the frame's corner leaves the source
// alone. The order matters to controlAt, which lets later controls win ties.
template <typename Visit>
void MappingCanvas::forEachControl(Visit&& visit) const {
    const QRectF frame = MappingGeometry::pictureFrame(size());
    const auto placed = [&](RoundedRect shape) {
        shape.rect.translate(frame.topLeft());
        return shape;
    };
    // In paint order: the hotspots, then the labels laid over them.
    for (const auto& hotspot : mappingHotspots)
        visit(hotspot.input, placed(MappingGeometry::hotspotHitShape(hotspot, frame.size())),
              placed(MappingGeometry::hotspotShape(hotspot, frame.size())));
    for (const auto& callout : shoulderCallouts) {
        const double text = calloutTextWidth(callout.input);
        visit(callout.input, placed(MappingGeometry::calloutHitShape(callout, frame.size(), text)),
              placed(MappingGeometry::calloutLabel(callout, frame.size(), text)));
    }
}

// Among the controls whose hit shape holds the point, the one drawn nearest wins. With distances
// of 4 and then 3 the second is taken; with 3 and 3 the later one is taken too, because it is
// painted on top.
std::optional<ControllerInput> MappingCanvas::controlAt(QPointF point) const {
    // The card lies above the controls and hides them from the mouse. The radius of 16 is the one
    // it is painted with, so points outside its rounded corners still reach what is below.
    if (RoundedRect{MappingGeometry::summaryCard(size()), 16}.contains(point)) return std::nullopt;
    std::optional<ControllerInput> nearest;
    double nearestDistance = 0;
    forEachControl([&](ControllerInput input, const RoundedRect& hit, const RoundedRect& drawn) {
        if (!hit.contains(point)) return;
        const double distance = drawn.distance(point);
        // The small margin makes distances that differ by rounding alone count as a tie.
        if (!nearest || distance <= nearestDistance + 1e-9) {
            nearest = input;
            nearestDistance = distance;
        }
    });
    return nearest;
}

// An input that is not in the tables would give a default-constructed shape.
RoundedRect MappingCanvas::hitShape(ControllerInput input) const {
    RoundedRect shape;
    forEachControl([&](ControllerInput each, const RoundedRect& hit, const RoundedRect&) {
        if (each == input) shape = hit;
    });
    return shape;
}

RoundedRect MappingCanvas::drawnShape(ControllerInput input) const {
    RoundedRect shape;
    forEachControl([&](ControllerInput each, const RoundedRect&, const RoundedRect& drawn) {
        if (each == input) shape = drawn;
    });
    return shape;
}

// A hotspot gives its name and action, in the form "Square: " plus the action's label. Shoulder
// controls give an empty string, and so no tooltip.
QString MappingCanvas::helpText(ControllerInput input) const {
    for (const auto& callout : shoulderCallouts)
        if (callout.input == input) return {};
    return qtext(label(input)) + QStringLiteral(": ") + qtext(label(actionForInput_(input)));
}

// Differs from helpText for shoulder controls: these still need a name for assistive tools, so
// their label is returned without an action.
QString MappingCanvas::accessibleText(ControllerInput input) const {
    for (const auto& callout : shoulderCallouts)
        if (callout.input == input) return qtext(label(input));
    return qtext(label(input)) + QStringLiteral(", ") + qtext(label(actionForInput_(input)));
}

// Changes the selection and leaves the bindings alone.
void MappingCanvas::select(ControllerInput input) { selectedInput_.setIfChanged(input); }

// The tooltip names the bound action, which can change while the pointer stays put. updateHover
// would return early in that case, so the text is set here directly.
void MappingCanvas::refresh() {
    if (hovered_) setToolTip(helpText(*hovered_));
    update();
}

// The controls are not widgets, so the canvas swaps its own single tooltip as the pointer crosses
// them. Moves within one control stop at the comparison.
void MappingCanvas::updateHover(std::optional<ControllerInput> hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    setToolTip(hovered ? helpText(*hovered) : QString());
    // A tip already on screen still shows the previous control's text.
    if (QToolTip::isVisible()) QToolTip::hideText();
}

void MappingCanvas::mouseMoveEvent(QMouseEvent* event) { updateHover(controlAt(event->position())); }

void MappingCanvas::leaveEvent(QEvent*) { updateHover(std::nullopt); }

// A press with another button clears the pending click: left down, then right down, then left up
// selects nothing.
void MappingCanvas::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton ? controlAt(event->position()) : std::nullopt;
}

void MappingCanvas::mouseReleaseEvent(QMouseEvent* event) {
    // A click: pressed and released on the same control.
    const auto pressed = std::exchange(pressed_, std::nullopt);
    // The pending press has already been taken by the exchange, so a release of another button
    // ends the click as well.
    if (event->button() != Qt::LeftButton || !pressed) return;
    // A release over empty space gives an empty optional, which differs from the pressed control
    // and selects nothing.
    if (controlAt(event->position()) == pressed) select(*pressed);
}

// Paints from the bottom up, and controlAt relies on this order. The state is read once at the
// top, so all parts of one pass agree on the selection.
void MappingCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal ratio = devicePixelRatioF();
    const QColor accent = accentColor(this);
    const QSizeF canvas = size();
    const QRectF frame = MappingGeometry::pictureFrame(canvas);
    const QSizeF picture = frame.size();
    const ControllerInput selected = selectedInput_.get();

    // The picture, with its shadow, once per size.
    if (picture_) {
        // The key holds what the image depends on apart from the picture itself, and setPicture
        // takes care of that. The colour fields stay 0 because this shadow has a fixed colour.
        const auto& sprite = sprites_.get({pictureSprite, picture.width(), picture.height(), 0, 0, 0, ratio}, [&] {
            QImage scaled = picture_->scaled((picture * ratio).toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QImage framed = transparentImage(picture, ratio);
            {
                QPainter p(&framed);
                QImage drawn = scaled;
                drawn.setDevicePixelRatio(1);
                p.drawImage(QPoint((framed.width() - scaled.width()) / 2, (framed.height() - scaled.height()) / 2), drawn);
            }
            const ShadowedImage shadowed = withDropShadow(framed, QColor(0, 0, 0, 38), 24, QPointF(0, 16));
            // Laid on the canvas's white once, so each paint copies opaque pixels instead of blending.
            QImage opaque(shadowed.image.size(), QImage::Format_RGB32);
            opaque.setDevicePixelRatio(ratio);
            opaque.fill(Qt::white);
            {
                QPainter p(&opaque);
                p.drawImage(0, 0, shadowed.image);
            }
            return SpriteCache::Sprite{opaque, shadowed.origin};
        });
        // White only where the opaque picture does not cover: large fills are costly.
        const QRectF covered(frame.topLeft() + sprite.origin, QSizeF(sprite.image.size()) / ratio);
        // The covered area is shrunk by one unit on each side, so the white runs a little under
        // the picture's edge. A frame at a fractional position then leaves no unpainted seam.
        for (const QRect& part : QRegion(rect()).subtracted(QRegion(covered.toAlignedRect().adjusted(1, 1, -1, -1))))
            painter.fillRect(part, Qt::white);
        drawSprite(painter, frame.topLeft(), sprite);
    } else {
        painter.fillRect(rect(), Qt::white);
    }

    // From here to the restore, shapes from MappingGeometry are drawn as they come, relative to
    // the frame. The hint and the card use widget coordinates and have to follow the restore.
    painter.save();
    painter.translate(frame.topLeft());

    // Leader lines with their end dots.
    painter.setBrush(Qt::NoBrush);
    for (const auto& callout : shoulderCallouts) {
        const auto points = MappingGeometry::calloutLine(callout, picture);
        painter.setPen(QPen(withAlpha(accent, 0.72), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPolyline(points.data(), static_cast<int>(points.size()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(accent, 0.82));
        // The dot sits on the third point of the line.
        painter.drawEllipse(points[2], 3.0, 3.0);
        painter.setBrush(Qt::NoBrush);
    }

    // Hotspots: each look's outline, fill and glow made once per size and colour.
    const QColor acid = PS5Palette::acid();
    for (const auto& hotspot : mappingHotspots) {
        const bool isSelected = hotspot.input == selected;
        const bool mapped = actionForInput_(hotspot.input) != MappedAction::none;
        // Selection comes before mapping, so a selected control looks the same with or without an
        // action. The others get an accent tint when mapped and a white one when not.
        const QColor fill = isSelected ? withAlpha(acid, 0.26) : mapped ? withAlpha(accent, 0.08) : withAlpha(Qt::white, 0.18);
        const QColor outline = isSelected ? acid : accent;
        const RoundedRect shape = MappingGeometry::hotspotShape(hotspot, picture);
        // Hotspots of equal size, radius and state share one image. The selected kind is part of
        // the key because pen width and glow depend on it too.
        const auto& sprite = sprites_.get(
            {isSelected ? selectedHotspotSprite : hotspotSprite, shape.rect.width(), shape.rect.height(), shape.radius,
             fill.rgba(), outline.rgba(), ratio},
            [&] {
                // Half of the pen lies outside the rectangle, at most 1.5 units for the selected
                // pen of 3. A margin of 2 keeps the image edge from cutting it off.
                constexpr double inset = 2;
                QImage content = transparentImage(shape.rect.size() + QSizeF(2 * inset, 2 * inset), ratio);
                {
                    QPainter p(&content);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setBrush(fill);
                    p.setPen(QPen(outline, isSelected ? 3.0 : 2.0));
                    p.drawRoundedRect(QRectF(QPointF(inset, inset), shape.rect.size()), shape.radius, shape.radius);
                }
                const QColor glow = isSelected ? withAlpha(acid, 0.45) : withAlpha(accent, 0.20);
                const ShadowedImage shadowed = withDropShadow(content, glow, 5, QPointF(0, 0));
                // Takes the margin back out, so the outline lands exactly on the shape's
                // rectangle.
                return SpriteCache::Sprite{shadowed.image, shadowed.origin - QPointF(inset, inset)};
            });
        drawSprite(painter, shape.rect.topLeft(), sprite);
    }

    // Shoulder labels: one look whatever their input's state.
    painter.setFont(calloutFont());
    for (std::size_t i = 0; i < shoulderCallouts.size(); ++i) {
        const auto& callout = shoulderCallouts[i];
        // Uses the width measured in the constructor, as hit testing does, so the drawn capsule
        // and the clickable one agree.
        const RoundedRect capsule = MappingGeometry::calloutLabel(callout, picture, calloutTextWidths_[i]);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::controlBackground());
        painter.drawRoundedRect(capsule.rect, capsule.radius, capsule.radius);
        painter.setPen(SystemColors::label());
        painter.drawText(capsule.rect, Qt::AlignCenter, qtext(shortLabel(callout.input)));
    }
    painter.restore();

    // The hint.
    {
        const QFont font = textStyleFont(TextStyle::caption, FontWeight::semibold);
        const QFontMetricsF metrics(font);
        const int iconSize = static_cast<int>(std::lround(metrics.height()));
        const QPointF at(MappingGeometry::titleInset, 20);
        painter.drawPixmap(at, symbols_.get("info.circle", accent, iconSize, ratio));
        painter.setFont(font);
        painter.setPen(accent);
        painter.drawText(QRectF(at.x() + iconSize + 5, at.y(), canvas.width(), metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Click any highlighted control"));
    }

    // The summary card of the selected control.
    const QRectF card = MappingGeometry::summaryCard(canvas);
    // Without room for a card the pass ends here, so anything to be painted in all sizes has to
    // come earlier.
    if (card.width() <= 0) return;
    const auto& cardBack = sprites_.get({cardSprite, card.width(), card.height(), 16, 0, 0, ratio}, [&] {
        QImage content = transparentImage(card.size(), ratio);
        {
            QPainter p(&content);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(Qt::white);
            p.setPen(QPen(PS5Palette::border(), 1));
            // The half-unit inset centres the one-unit pen inside the image, so the border fills
            // the outermost unit instead of being cut in half.
            p.drawRoundedRect(QRectF(0.5, 0.5, card.width() - 1, card.height() - 1), 16, 16);
        }
        const ShadowedImage shadowed = withDropShadow(content, QColor(0, 0, 0, 9), 10, QPointF(0, 4));
        return SpriteCache::Sprite{shadowed.image, shadowed.origin};
    });
    drawSprite(painter, card.topLeft(), cardBack);

    const QRectF inner = card.adjusted(18, 0, -18, 0);
    // Half of 42 above the centre line puts the badge in the middle of the card's height. The pill
    // does the same with 19 of 38.
    const QRectF badge(inner.left(), card.center().y() - 21, 42, 42);
    paintControlBadge(painter, badge, selected, accent);

    const MappedAction action = actionForInput_(selected);
    const QFont pillFont = textStyleFont(TextStyle::caption, FontWeight::semibold);
    const QFontMetricsF pillMetrics(pillFont);
    const int pillIcon = static_cast<int>(std::lround(pillMetrics.height()));
    const QString actionText = qtext(label(action));
    const double textArea = inner.right() - (badge.right() + 14);
    // Limits the pill to 60 percent of the space beside the badge; 34 is its fixed padding of 14,
    // 6 and 14. With 300 units and an icon of 14, the text gets at most 180 - 34 - 14 = 132, and
    // the pill is 180 wide. In a very narrow card the text width stops at 0.
    const double pillText = std::min(pillMetrics.horizontalAdvance(actionText), std::max(0.0, textArea * 0.6 - 34 - pillIcon));
    const double pillWidth = 14 + pillIcon + 6 + pillText + 14;
    const QRectF pill(inner.right() - pillWidth, card.center().y() - 19, pillWidth, 38);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(accent, 0.08));
    painter.drawRoundedRect(pill, 10, 10);
    painter.drawPixmap(QPointF(pill.left() + 14, pill.center().y() - pillIcon / 2.0),
                       symbols_.get(actionIcon(action), accent, pillIcon, ratio));
    painter.setFont(pillFont);
    painter.setPen(accent);
    const QRectF pillTextRect(pill.left() + 14 + pillIcon + 6, pill.top(), pillText, pill.height());
    painter.drawText(pillTextRect, Qt::AlignLeft | Qt::AlignVCenter,
                     pillMetrics.elidedText(actionText, Qt::ElideRight, pillText + 0.5));

    const double columnLeft = badge.right() + 14;
    // The name and kind get what the pill leaves, less a gap of 8. In the example of 300 units
    // with a pill of 180 that is 112, and it stops at 0 when space runs out.
    const double columnWidth = std::max(0.0, pill.left() - 8 - columnLeft);
    const QFont headline = textStyleFont(TextStyle::headline);
    const QFont caption = textStyleFont(TextStyle::caption);
    const QFontMetricsF headlineMetrics(headline), captionMetrics(caption);
    // Both lines and the gap of 2 are measured as one block, which is then centred on the card.
    const double columnHeight = headlineMetrics.height() + 2 + captionMetrics.height();
    const double top = card.center().y() - columnHeight / 2;
    painter.setFont(headline);
    painter.setPen(SystemColors::label());
    painter.drawText(QRectF(columnLeft, top, columnWidth, headlineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     headlineMetrics.elidedText(qtext(label(selected)), Qt::ElideRight, columnWidth));
    painter.setFont(caption);
    painter.setPen(SystemColors::secondaryLabel());
    painter.drawText(QRectF(columnLeft, top + headlineMetrics.height() + 2, columnWidth, captionMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     captionMetrics.elidedText(qtext(kindText(selected)), Qt::ElideRight, columnWidth));
}

}  // namespace jh::ui
