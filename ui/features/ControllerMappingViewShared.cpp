// The editor's tables, texts and geometry, shared with the layout preview.

#include "ui/features/ControllerMappingView.h"
#include "ui/common/QtText.h"

#include "support/Unicode.h"
#include "ui/common/SymbolIcons.h"
#include "ui/dashboard/DesignSupport.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace jh::ui {

// Turns a control, an action or a size into what the editor shows: a text, a symbol, a filtered
// list or a rectangle. Geometry runs in one direction: the canvas gives the picture size, the
// picture places the drawn shapes, and clickableShape enlarges those into click targets. Hotspot
// and callout shapes are measured from the picture's top left, so pictureFrame's origin has to be
// added for canvas coordinates, while pictureFrame and summaryCard are already in them. Only
// SymbolCache keeps state between calls.
std::string_view kindText(ControllerInput input) {
    using I = ControllerInput;
    // Without a default, a compiler that warns about unhandled enumerators can point out a control
    // added without a text; such a value gets an empty view.
    switch (input) {
        case I::cross:
        case I::circle:
        case I::square:
        case I::triangle: return "Face button · Primary action";
        case I::dpadUp:
        case I::dpadDown:
        case I::dpadLeft:
        case I::dpadRight: return "Directional pad";
        case I::l1:
        case I::r1: return "Shoulder button";
        case I::l2:
        case I::r2: return "Adaptive trigger";
        case I::l3:
        case I::r3: return "Analogue stick click";
        case I::create:
        case I::options: return "System button";
        case I::ps: return "PlayStation button";
        case I::touchpadClick: return "Touchpad click";
        case I::microphone: return "Microphone button";
    }
    return {};
}

// Looks for a symbol of the action's own first and falls back to its category, so an entry in the
// first switch overrides the category.
std::string_view actionIcon(MappedAction action) {
    using A = MappedAction;
    switch (action) {
        case A::codexSend: return "paperplane";
        case A::codexStop: return "stop";
        case A::codexReview: return "doc.text";
        case A::codexNewTask: return "plus.circle";
        case A::codexFocus: return "person";
        case A::codexPreviousTask: return "arrow.left.circle";
        case A::codexNextTask: return "arrow.right.circle";
        case A::codexBack: return "clock";
        case A::codexDictation: return "mic";
        case A::screenshotSelection: return "camera.viewfinder";
        // Listed by name so that they get the neutral symbol whatever their category is.
        case A::none:
        case A::systemDictation:
        case A::showControllerOverlay:
        case A::deleteTextWithConfirmation: return "ellipsis.circle";
        case A::copy:
        case A::paste:
        case A::cut:
        case A::selectAll: return "doc.on.clipboard";
        case A::openClaude: return "sparkles";
        default: break;
    }
    // The rest take their category's symbol.
    switch (category(action)) {
        case ActionCategory::codex: return "terminal";
        case ActionCategory::claude: return "sparkles";
        case ActionCategory::meeting: return "video";
        case ActionCategory::presentation: return "play.rectangle";
        case ActionCategory::communication: return "bubble.left.and.bubble.right";
        case ActionCategory::files: return "folder";
        case ActionCategory::creative: return "slider.horizontal.3";
        case ActionCategory::terminal: return "apple.terminal";
        case ActionCategory::mouse: return "computermouse";
        case ActionCategory::navigation: return "arrow.left.arrow.right";
        case ActionCategory::keyboard: return "keyboard";
        case ActionCategory::browser: return "globe";
        case ActionCategory::media: return "play.circle";
        case ActionCategory::apps: return "app";
        case ActionCategory::other: return "ellipsis.circle";
    }
    return "ellipsis.circle";
}

// Keeps what follows the last separator, so "Codex · Send" gives "Send"; a label without one is
// returned whole. The result is a slice of the label's text, not a copy.
std::string_view actionDisplayName(MappedAction action) {
    constexpr std::string_view separator = " · ";
    const std::string_view text = label(action);
    const auto at = text.rfind(separator);
    return at == std::string_view::npos ? text : text.substr(at + separator.size());
}

ControlBadge controlBadge(ControllerInput input) {
    std::string_view text;
    switch (input) {
        case ControllerInput::cross: text = "×"; break;
        case ControllerInput::circle: text = "○"; break;
        case ControllerInput::square: text = "□"; break;
        case ControllerInput::triangle: text = "△"; break;
        default: text = shortLabel(input); break;
    }
    // Graphemes are counted, not bytes: "←" takes three bytes in UTF-8 but counts as one and gets
    // 17 pixels, as does "L2", while "Mic" with three gets 9.
    return {text, graphemeCount(text) < 3 ? 17 : 9};
}

void paintControlBadge(QPainter& painter, const QRectF& rect, ControllerInput input, const QColor& accent) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = accent;
    fill.setAlphaF(0.10f);
    // Inset by half the 1.5 pen width, so the outline's outer edge ends on rect and is not cut
    // off.
    const QRectF circle = rect.adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setBrush(fill);
    painter.setPen(QPen(accent, 1.5));
    painter.drawEllipse(circle);
    const ControlBadge badge = controlBadge(input);
    painter.setFont(systemFont(badge.pixelSize, FontWeight::medium));
    // Text is drawn with the current pen, so the accent pen of the outline has to be replaced
    // first.
    painter.setPen(SystemColors::label());
    painter.drawText(rect, Qt::AlignCenter, qtext(badge.text));
    painter.restore();
}

// Keeps the order of allCases; an empty search text matches every action of the category.
std::vector<MappedAction> filteredActions(ActionCategory wanted, std::string_view searchText) {
    std::vector<MappedAction> actions;
    for (const MappedAction action : allCases<MappedAction>()) {
        if (category(action) != wanted) continue;
        // Searches the full label rather than the short name, so the part before the separator can
        // be found too.
        if (!searchText.empty() && !containsCaseInsensitive(label(action), searchText)) continue;
        actions.push_back(action);
    }
    return actions;
}

// Without a search the profile kind picks the categories and their order; with one, all categories
// are candidates and kind has no effect.
std::vector<ActionCategory> filteredCategories(ProfileKind kind, std::string_view searchText) {
    std::vector<ActionCategory> candidates;
    if (searchText.empty())
        candidates = preferredActionCategories(kind);
    else
        candidates.assign(allCases<ActionCategory>().begin(), allCases<ActionCategory>().end());
    std::vector<ActionCategory> shown;
    // Uses the same filter as the action list, so a category shown here has at least one action to
    // list.
    for (const ActionCategory candidate : candidates)
        if (!filteredActions(candidate, searchText).empty()) shown.push_back(candidate);
    return shown;
}

bool RoundedRect::contains(QPointF point) const {
    if (!rect.contains(point)) return false;
    // Capping the radius at half of each side keeps the lower clamp bounds below from passing the
    // upper ones, which std::clamp does not allow.
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    if (r <= 0) return true;
    // Inside unless in a corner square and beyond that corner's arc.
    const double cx = std::clamp(point.x(), rect.left() + r, rect.right() - r);
    const double cy = std::clamp(point.y(), rect.top() + r, rect.bottom() - r);
    const double dx = point.x() - cx, dy = point.y() - cy;
    return dx * dx + dy * dy <= r * r;
}

// Signed: negative inside, zero on the edge, positive outside, so overlapping shapes can be ranked
// by how near a point is to each.
double RoundedRect::distance(QPointF point) const {
    const double r = std::max(0.0, std::min({radius, rect.width() / 2, rect.height() / 2}));
    // From the inner rectangle whose corners are the arcs' centres.
    const double dx = std::abs(point.x() - rect.center().x()) - (rect.width() / 2 - r);
    const double dy = std::abs(point.y() - rect.center().y()) - (rect.height() / 2 - r);
    // The first term counts outside the inner rectangle, the second inside it. At the centre of a
    // 48 × 48 shape with radius 16 both offsets are 0 - 8, giving 0 - 8 - 16 = -24.
    return std::hypot(std::max(dx, 0.0), std::max(dy, 0.0)) + std::min(std::max(dx, dy), 0.0) - r;
}

namespace MappingGeometry {

double inspectorWidth(double viewWidth) { return viewWidth * inspectorWidthFraction; }
// Takes the inspector's own width, not the view's.
double inspectorPadding(double width) { return width * inspectorPaddingFraction; }

// The largest 3:2 picture that leaves 118 of the height free and stays within the canvas width and
// the cap. A canvas lower than 118 gives an empty size instead of a negative one.
QSizeF pictureSize(QSizeF canvas) {
    const double width = std::max(0.0, std::min({canvas.width(), (canvas.height() - 118) * 1.5, fullPictureWidth}));
    return {width, width / 1.5};
}

QRectF pictureFrame(QSizeF canvas) {
    const QSizeF size = pictureSize(canvas);
    // Puts the point 52.7 % across the picture at the canvas middle: 500 - 460.07 = 39.93 for a
    // picture 873 wide in a canvas 1000 wide. pictureSize never exceeds the canvas width, which
    // keeps the upper bound from going negative.
    const double left = std::clamp(canvas.width() / 2 - 0.527 * size.width(), 0.0, canvas.width() - size.width());
    return {QPointF(left, 15), size};
}

QPointF hotspotCentre(const MappingHotspot& hotspot, QSizeF picture) {
    return {hotspot.x * picture.width(), hotspot.y * picture.height()};
}

RoundedRect hotspotShape(const MappingHotspot& hotspot, QSizeF picture) {
    const QPointF centre = hotspotCentre(hotspot, picture);
    // The rings are sized for the full picture and shrink with a smaller one, so they
    // keep clear of each other as the controls' centres close in.
    const double scale = std::min(1.0, picture.width() / fullPictureWidth);
    // Sides and corner radius share one factor, so the ring keeps its form: at half the full
    // width, 68 × 68 with radius 34 becomes 34 × 34 with radius 17.
    const double width = hotspot.width * scale, height = hotspot.height * scale;
    return {QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height), hotspot.cornerRadius * scale};
}

// Grows the shape by margin on each side about the same centre, then raises each side to the
// minimum separately, so a narrow shape may gain more in one direction.
RoundedRect clickableShape(const RoundedRect& drawn, double margin) {
    const QPointF centre = drawn.rect.center();
    const double width = std::max(drawn.rect.width() + 2 * margin, minimumHitSize);
    const double height = std::max(drawn.rect.height() + 2 * margin, minimumHitSize);
    return {QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height), std::max(drawn.radius + margin, 16.0)};
}

RoundedRect hotspotHitShape(const MappingHotspot& hotspot, QSizeF picture) {
    // Around the ring as drawn, which shrinks with the picture; the click target does
    // not shrink below 48 × 48 (where neighbours' targets overlap, the nearer drawing wins).
    return clickableShape(hotspotShape(hotspot, picture), 7);
}

// Runs from beside the label, level to the elbow, then to the control. The 20 at the start is a
// fixed length, unlike the other positions, which scale with the picture.
std::array<QPointF, 3> calloutLine(const ShoulderCallout& callout, QSizeF picture) {
    const double labelX = callout.labelX * picture.width(), labelY = callout.labelY * picture.height();
    return {QPointF(callout.isLeading ? labelX + 20 : labelX - 20, labelY),
            QPointF(callout.elbowX * picture.width(), labelY),
            QPointF(callout.targetX * picture.width(), callout.targetY * picture.height())};
}

// A pill about the label's point; the caller measures the text, since its width depends on the
// font.
RoundedRect calloutLabel(const ShoulderCallout& callout, QSizeF picture, double textWidth) {
    const double width = textWidth + 2 * calloutLabelPadding;
    const QPointF centre(callout.labelX * picture.width(), callout.labelY * picture.height());
    return {QRectF(centre.x() - width / 2, centre.y() - calloutLabelHeight / 2, width, calloutLabelHeight),
            calloutLabelHeight / 2};
}

RoundedRect calloutHitShape(const ShoulderCallout& callout, QSizeF picture, double textWidth) {
    // No margin is added: the label grows only as far as the minimum size and corner radius
    // require.
    return clickableShape(calloutLabel(callout, picture, textWidth), 0);
}

// The 96 in the width leaves 48 free on either side; the 96 in the height is the distance from the
// card's centre to the canvas bottom.
QRectF summaryCard(QSizeF canvas) {
    const double width = std::max(0.0, std::min(canvas.width() - 96, 550.0));
    return {canvas.width() / 2 - width / 2, canvas.height() - 96 - summaryCardHeight / 2, width, summaryCardHeight};
}

QSizeF previewPictureSize(QSizeF area) {
    const double width = std::max(0.0, std::min(area.height() * 1.5, area.width() * 0.74));
    return {width, width / 1.5};
}

}  // namespace MappingGeometry

// The key holds everything the pixmap depends on, the screen's pixel ratio included. The reference
// points into the cache, so it is good only while the entry exists.
const QPixmap& SymbolCache::get(std::string_view name, const QColor& colour, int size, qreal ratio) {
    auto key = std::make_tuple(std::string(name), colour.rgba(), size, ratio);
    auto found = pixmaps_.find(key);
    // On a miss the pixmap is drawn from the arguments, not from the key, which is moved into the
    // map in the same call.
    if (found == pixmaps_.end())
        found = pixmaps_.emplace(std::move(key), SymbolIcons::pixmap(name, colour, size, ratio)).first;
    return found->second;
}

// The result can be empty, so callers have to be able to draw without a picture.
std::optional<QImage> loadControllerPicture() {
    return ProjectRasterImage::load(ProjectRasterImage::controllerName);
}

}  // namespace jh::ui
