/*
 * Draws a wheel of profile slots and animates changes of its selection. The painter builds each
 * frame from kept images (a fixed layer, the sectors at rest, badges, names and captions) and
 * draws a sector as a path only while it is between its two looks. The widget holds the model and
 * one spring per slot: setWheel retargets the springs and starts the timer, each tick advances
 * them and asks for a repaint, and paintEvent passes their values to the painter. Images shared by
 * all painters are keyed by pixel ratio, while a painter's own serve one ratio and are dropped
 * when it changes.
 */
#include "ui/overlays/ProfileWheelOverlay.h"

#include "ui/common/ElidedText.h"
#include "ui/common/ProfileLogoView.h"
#include "ui/common/SymbolIcons.h"
#include "ui/overlays/ReasoningControllerOverlay.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace jh {

namespace {

constexpr double panelSize = 760;
constexpr double discDiameter = ProfileWheelOverlayModel::wheelSize + 48;
constexpr double titleDrop = 331;  // the title's centre below the wheel's

QColor rgb(double r, double g, double b, double a = 1) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
QColor rgb(const RgbColor& c) { return rgb(c.red, c.green, c.blue, c.opacity); }

// A transparent image of `size` points at `ratio`.
QImage blank(QSizeF size, qreal ratio) {
    // Rounds up so a fractional size keeps its last partial pixel: 16 points at ratio 1.1 is 17.6,
    // giving 18 pixels.
    QImage image(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, a painter opened on the image works in points rather than pixels.
    image.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised memory, so without this fill stray pixels would show around
    // whatever is drawn.
    image.fill(Qt::transparent);
    return image;
}

// The outline of a slot's sector around the wheel's centre at (0, 0).
QPainterPath sectorPath(const WheelSlotGeometry& g) {
    const double size = ProfileWheelOverlayModel::wheelSize;
    // The square is centred on the sector's offset, so a non-zero offset shifts the whole sector
    // from the wheel's centre.
    const auto points = g.sector.path({g.sectorOffset.x - size / 2, g.sectorOffset.y - size / 2, size, size});
    QPainterPath path;
    // The first point is read unconditionally, so the sector must yield at least one.
    path.moveTo(points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].x, points[i].y);
    path.closeSubpath();
    return path;
}

void paintSector(QPainter& painter, const WheelSlotGeometry& g) {
    const QPainterPath path = sectorPath(g);
    // Fill comes first because the stroke straddles the path: half its width lies over the fill
    // and would be covered otherwise.
    painter.fillPath(path, rgb(g.fill));
    painter.strokePath(path, QPen(rgb(g.outline), g.outlineWidth));
}

QFont font(int pixelSize, bool bold) {
    QFont f;
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// What never changes: the disc with its shadow, and the hub (the sectors start
// outside it), for the whole panel.
const QImage& staticLayer(qreal ratio) {
    // Map nodes do not move when others are added, so the returned references stay valid as
    // further ratios are made.
    static std::map<qreal, QImage> made;
    auto [it, isNew] = made.try_emplace(ratio);
    QImage& layer = it->second;
    if (!isNew) return layer;
    layer = blank({panelSize, panelSize}, ratio);
    const QPointF centre(panelSize / 2, panelSize / 2);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);

    // The backdrop disc, its shadow below it.
    QImage disc = blank({discDiameter, discDiameter}, ratio);
    {
        // This disc only gives the shadow its shape; the visible one is painted over it later. The
        // block ends this painter before the image is read.
        QPainter p(&disc);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(0, 0, discDiameter, discDiameter));
    }
    // Divided by the ratio to turn pixels into points. The shadow image is larger than the disc by
    // this margin, so it starts that much further up and left, then drops by 18.
    const double discMargin = dropShadowMargin(38, ratio) / ratio;
    painter.drawImage(QPointF(centre.x() - discDiameter / 2 - discMargin, centre.y() - discDiameter / 2 - discMargin + 18),
                      dropShadow(disc, rgb(0, 0, 0, 0.38), 38));
    painter.setPen(QPen(rgb(1, 1, 1, 0.2), 1));
    painter.setBrush(rgb(0.05, 0.06, 0.08, 0.82));
    painter.drawEllipse(centre, discDiameter / 2, discDiameter / 2);

    // The hub.
    painter.setPen(QPen(rgb(1, 1, 1, 0.18), 1.5));
    painter.setBrush(rgb(0.035, 0.055, 0.07, 0.94));
    painter.drawEllipse(centre, 95, 95);
    // The symbol over the two lines, 9 apart, the three centred on the hub.
    QFont caption = font(11, true);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 1.7);
    const QFont small = font(11, false);
    const double captionHeight = QFontMetricsF(caption).height();
    const double smallHeight = QFontMetricsF(small).height();
    const double top = centre.y() - (30 + 9 + captionHeight + 9 + smallHeight) / 2;
    painter.drawPixmap(QPointF(centre.x() - 15, top), SymbolIcons::pixmap("l.joystick.tilt.up", Qt::white, 30, ratio));
    painter.setFont(caption);
    painter.setPen(rgb(1, 1, 1, 0.78));
    painter.drawText(QRectF(centre.x() - 95, top + 39, 190, captionHeight), Qt::AlignCenter, "PROFILE WHEEL");
    painter.setFont(small);
    painter.setPen(rgb(1, 1, 1, 0.58));
    painter.drawText(QRectF(centre.x() - 95, top + 39 + captionHeight + 9, 190, smallHeight), Qt::AlignCenter, "Left stick");
    return layer;
}

struct PlacedImage {
    QImage image;
    QPointF origin;  // its top left from the wheel's centre, in points
};

// A slot's sector at either end of its spring.
const PlacedImage& restingSector(int position, bool selected, qreal ratio) {
    // Only the two end looks are kept, so the map holds at most two images per position and ratio
    // however often the selection moves.
    static std::map<std::tuple<qreal, int, bool>, PlacedImage> made;
    auto [it, isNew] = made.try_emplace({ratio, position, selected});
    if (!isNew) return it->second;
    const WheelSlotGeometry g = wheelSlotGeometry(position, selected ? 1.0 : 0.0);
    const QPainterPath path = sectorPath(g);
    // Whole pixels around the outline, so the image lands where the path would.
    const QRectF bounds = path.boundingRect().adjusted(-g.outlineWidth, -g.outlineWidth, g.outlineWidth, g.outlineWidth);
    // Snaps the corner outward to a whole pixel: at ratio 1.5 a left edge of -300.3 is -450.45
    // pixels, which becomes -451, or about -300.67 points. Without it the image would be resampled
    // and look softer than the path.
    const QPointF origin(std::floor(bounds.left() * ratio) / ratio, std::floor(bounds.top() * ratio) / ratio);
    // Measured from the snapped origin, not from the outline's own corner, so the far edges are
    // not cut off.
    QImage image = blank(QSizeF(bounds.right() - origin.x(), bounds.bottom() - origin.y()), ratio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Moves the wheel's centre to where it belongs relative to this image, so the path can be
    // painted in its own coordinates.
    p.translate(-origin);
    paintSector(p, g);
    it->second = {std::move(image), origin};
    return it->second;
}

// The caption's two lines below the disc: where they are drawn, in points from the
// wheel's centre, and in which font.
constexpr double captionWidth = 600;
// The title fills 301 to 333 below the centre and the subtitle 335 to 357, both inside the 380
// points between the centre and the panel's edge.
constexpr QRectF titleBox(-captionWidth / 2, titleDrop - 30, captionWidth, 32);
constexpr QRectF subtitleBox(-captionWidth / 2, titleDrop + 4, captionWidth, 22);
QFont titleFont() { return font(25, true); }
QFont subtitleFont() { return font(15, false); }

// A caption line as it is drawn: a long name ends in "…" within the caption's width
// rather than running past both of its ends.
QString captionLine(const std::string& text, const QFont& f) {
    return ui::elidedToWidth(QString::fromStdString(text), QFontMetrics(f), int(captionWidth));
}

// One line of plain text centred in `size`.
QImage centredLine(QSizeF size, const QFont& f, const QColor& color, const std::string& text, qreal ratio) {
    QImage image = blank(size, ratio);
    QPainter p(&image);
    p.setFont(f);
    p.setPen(color);
    // The single-line flag turns line breaks in a name into spaces, so it cannot spill into a
    // second row.
    p.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter | Qt::TextSingleLine, captionLine(text, f));
    return image;
}

constexpr double nameWidth = 92;
constexpr double nameHeight = 16;

}  // namespace

namespace {

// The caption's plate around a centre at the origin.
QPainterPath plateFor(const std::string& title, const std::string& subtitle) {
    // Both lines are measured after shortening and in the fonts they are drawn in, so the plate
    // fits what is seen rather than the full text.
    const double text =
        std::max(QFontMetricsF(titleFont()).horizontalAdvance(captionLine(title, titleFont())),
                 QFontMetricsF(subtitleFont()).horizontalAdvance(captionLine(subtitle, subtitleFont())));
    // Leaves 18 at each side: a 200-point line gives a plate 236 wide. The cap keeps it to 636,
    // within the panel's 760.
    const double half = std::min(captionWidth, text) / 2 + 18;
    QPainterPath plate;
    plate.addRoundedRect(QRectF(-half, titleBox.top() - 8, 2 * half, subtitleBox.bottom() - titleBox.top() + 16), 14, 14);
    return plate;
}

}  // namespace

QPainterPath wheelCaptionPlate(const ProfileWheelOverlayModel& wheel, QPointF centre) {
    return plateFor(wheelTitle(wheel), wheelSubtitle(wheel)).translated(centre);
}

WheelSelection restingSelection(const ProfileWheelOverlayModel& wheel) {
    WheelSelection selection{};
    // The index is used as a slot position, the same key paint looks up. A missing or out-of-range
    // one leaves all slots at 0, so none looks selected.
    if (wheel.selectedIndex && *wheel.selectedIndex >= 0 && *wheel.selectedIndex < ProfileWheelSlot::slotCount)
        selection[static_cast<std::size_t>(*wheel.selectedIndex)] = 1;
    return selection;
}

const ShadowedImage& ProfileWheelPainter::logo(const ControllerProfile& profile, int size) {
    // Keyed by kind and size alone, so a profile whose badge changes under the same kind keeps the
    // old image until clear() is called.
    auto [it, made] = logos_.try_emplace({profile.kind, size});
    if (!made) return it->second;
    QImage image = blank(QSizeF(size, size), ratio_);
    {
        QPainter p(&image);
        paintProfileLogo(p, QRectF(0, 0, size, size), profile, resolver_);
    }
    it->second = withDropShadow(image, rgb(0, 0, 0, 0.45), 5, {0, 2});
    return it->second;
}

const QImage& ProfileWheelPainter::name(const std::string& text, bool active) {
    // The active flag is part of the key because the dot takes room from the text and shifts it,
    // giving a different image for the same name.
    auto [it, made] = names_.try_emplace({text, active});
    if (!made) return it->second;
    // The name and the green dot on one line; the name may shrink to 0.7 of its
    // size before it is cut short.
    const double room = nameWidth - (active ? 10 : 0);
    // Only what the slot could show is measured, however long the name is.
    bool cut = false;
    const QString value = ui::shapeablePrefix(QString::fromStdString(text), int(room), &cut);
    QFont f = font(12, true);
    // Tries 12, 11, 10 and 9 pixels and stops at the first that fits; if none does, 9 remains and
    // the text is shortened below. A name already cut skips this and stays at 12, since shrinking
    // could not show it whole.
    for (int px = 12; px >= 9 && !cut; --px) {
        f.setPixelSize(px);
        if (QFontMetricsF(f).horizontalAdvance(value) <= room) break;
    }
    const QFontMetricsF metrics(f);
    // The ellipsis is added by hand to a cut name, because the remaining prefix might fit and
    // would then look complete.
    const QString shown = metrics.elidedText(cut ? value + QChar(0x2026) : value, Qt::ElideRight, room);
    const double textWidth = metrics.horizontalAdvance(shown);
    // Centres text and dot as one unit, the 10 being a gap of 4 and a dot 6 wide. An active name
    // 40 wide starts at 21 and ends at 61; its dot spans 65 to 71, leaving 21 on the right too.
    const double left = (nameWidth - textWidth - (active ? 10 : 0)) / 2;
    QImage image = blank({nameWidth, nameHeight}, ratio_);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(left, 0, textWidth + 1, nameHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (active) {
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(0.2, 0.78, 0.35));
        p.drawEllipse(QPointF(left + textWidth + 4 + 3, nameHeight / 2), 3, 3);
    }
    it->second = std::move(image);
    return it->second;
}

const ShadowedImage& ProfileWheelPainter::title(const std::string& text) {
    // The entry is filled only when newly inserted. The reference returned holds until clear().
    auto [it, made] = titles_.try_emplace(text);
    if (made)
        it->second = withDropShadow(centredLine(titleBox.size(), titleFont(), Qt::white, text, ratio_), rgb(0, 0, 0, 0.5),
                                    5, {0, 2});
    return it->second;
}

const QImage& ProfileWheelPainter::subtitle(const std::string& text) {
    auto [it, made] = subtitles_.try_emplace(text);
    if (made) it->second = centredLine(subtitleBox.size(), subtitleFont(), rgb(1, 1, 1, 0.76), text, ratio_);
    return it->second;
}

void ProfileWheelPainter::paint(QPainter& painter, const QRectF& area, const ProfileWheelOverlayModel& wheel,
                                const WheelSelection& selection) {
    const qreal ratio = overlayPixelRatio(painter);
    // The kept images are in pixels of one ratio, so they must go before any is looked up for this
    // frame. The ratio starts at 0, so the first paint also passes through here.
    if (ratio != ratio_) {
        clear();
        ratio_ = ratio;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = area.center();
    painter.drawImage(centre - QPointF(panelSize / 2, panelSize / 2), staticLayer(ratio));

    for (const auto& entry : wheel.entries) {
        const int position = entry.slot.position;
        // A position outside the slots is drawn as unselected instead of reading past the array.
        const double s = position >= 0 && position < ProfileWheelSlot::slotCount
                             ? selection[static_cast<std::size_t>(position)]
                             : 0.0;
        // Needed even when the sector comes from a kept image, since the label's place and size
        // depend on it.
        const WheelSlotGeometry g = wheelSlotGeometry(position, s);
        // Exact comparison is intended: resting values are exactly 0 or 1. Anything else,
        // including an overshoot such as 1.02, is painted directly, which keeps passing values out
        // of the sector map.
        if (s == 0 || s == 1) {
            const PlacedImage& at = restingSector(position, s == 1, ratio);
            painter.drawImage(centre + at.origin, at.image);
        } else {
            // Mid-spring: drawn as it is this frame.
            painter.save();
            painter.translate(centre);
            paintSector(painter, g);
            painter.restore();
        }

        // The label: the badge over the name (and the active profile's green dot).
        const QPointF label = centre + QPointF(g.labelCenter.x, g.labelCenter.y);
        const double stack = g.logoSize + 6 + nameHeight;
        const double top = label.y() - stack / 2;
        // Whole sizes let a growing badge reuse a few images instead of making one per frame; the
        // minimum of 1 avoids an empty image.
        const int logoSize = std::max(1, int(std::lround(g.logoSize)));
        const ShadowedImage& badge = logo(entry.profile, logoSize);
        // Half the rounding difference is added so the badge stays centred on its exact size: 41.4
        // is drawn as 41, moved down by 0.2. The image's origin then accounts for the room its
        // shadow takes.
        painter.drawImage(QPointF(label.x() - logoSize / 2.0, top + (g.logoSize - logoSize) / 2) + badge.origin, badge.image);
        painter.drawImage(QPointF(label.x() - nameWidth / 2, top + g.logoSize + 6),
                          name(entry.profile.name, entry.profile.kind == wheel.activeKind));
    }

    // The title below the disc; names are plain text. Without a compositor nothing
    // shows through the window, so the caption stands on a plate the mask follows.
    const std::string titleText = wheelTitle(wheel), subtitleText = wheelSubtitle(wheel);
    if (captionPlate_) {
        // Both lines form the key because the wider one sets the width. The plate is kept around
        // the origin and moved to the centre when painted, before the text that stands on it.
        auto [plate, made] = plates_.try_emplace({titleText, subtitleText});
        if (made) plate->second = plateFor(titleText, subtitleText);
        painter.fillPath(plate->second.translated(centre), rgb(0.05, 0.06, 0.08, 0.94));
    }
    const ShadowedImage& heading = title(titleText);
    painter.drawImage(centre + titleBox.topLeft() + heading.origin, heading.image);
    painter.drawImage(centre + subtitleBox.topLeft(), subtitle(subtitleText));
    painter.restore();
}

// References handed out by the lookup methods dangle after this, so paint calls it only before
// fetching any. The shared disc and sector images stay, as they hold no names or badges.
void ProfileWheelPainter::clear() {
    logos_.clear();
    names_.clear();
    titles_.clear();
    subtitles_.clear();
    plates_.clear();
}

void paintProfileWheel(QPainter& painter, const QRectF& area, const ProfileWheelOverlayModel& wheel,
                       ProfileIconResolver* resolver) {
    // A new painter starts with the caption plate off, so this never draws one.
    ProfileWheelPainter(resolver).paint(painter, area, wheel, restingSelection(wheel));
}

ProfileWheelOverlay::ProfileWheelOverlay(ProfileWheelOverlayModel wheel, ProfileIconResolver* resolver, double scale,
                                         QWidget* parent)
    : QWidget(parent), wheel_(std::move(wheel)), painter_(resolver), scale_(scale) {
    setAttribute(Qt::WA_TranslucentBackground);
    const int side = int(std::lround(panelSize * scale));
    setFixedSize(side, side);
    // The first look is drawn at rest; only later changes spring.
    const WheelSelection rest = restingSelection(wheel_);
    // A short, barely bouncing spring: about 2 % past the end, settled in 0.3 s.
    for (std::size_t i = 0; i < springs_.size(); ++i) springs_[i] = Spring(rest[i], 0.18, 0.78);
    ticker_.setInterval(16);
    // The default coarse timer may drift by about 5 %, which would make frames uneven.
    ticker_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker_, &QTimer::timeout, this, [this] {
        // Uses the time really elapsed, not the nominal 16 ms, so a late tick moves the springs
        // further instead of slowing the motion.
        const double seconds = double(sinceTick_.nsecsElapsed()) / 1e9;
        // Restarted before advancing, so the time spent in advance() counts towards the next tick.
        sinceTick_.start();
        advance(seconds);
    });
}

void ProfileWheelOverlay::setWheel(ProfileWheelOverlayModel wheel) {
    if (wheel == wheel_) return;
    // Compared before the model is replaced. A change of selection alone passes this by, so the
    // badges and names are reused throughout the motion.
    if (wheel.entries != wheel_.entries || wheel.activeKind != wheel_.activeKind) {
        painter_.clear();  // other names or badges
    }
    wheel_ = std::move(wheel);
    const WheelSelection rest = restingSelection(wheel_);
    bool moving = false;
    for (std::size_t i = 0; i < springs_.size(); ++i) {
        springs_[i].retarget(rest[i]);
        moving = moving || !springs_[i].settled();
    }
    // A running timer is left alone, since resetting its clock would lose the time since the last
    // tick. From idle the clock must restart, or the first tick would count the whole idle time
    // and jump to the end.
    if (moving && !ticker_.isActive()) {
        sinceTick_.start();
        ticker_.start();
    }
    // Needed even when no spring moves, because names, badges or captions may have changed.
    update();
}

void ProfileWheelOverlay::setCaptionPlate(bool plate) {
    if (plate == painter_.captionPlate()) return;
    painter_.setCaptionPlate(plate);
    update();
}

void ProfileWheelOverlay::advance(double seconds) {
    bool moving = false;
    for (auto& spring : springs_) {
        spring.advance(seconds);
        moving = moving || !spring.settled();
    }
    // The repaint below still follows the last step, so the settled look reaches the screen after
    // the timer stops.
    if (!moving) ticker_.stop();
    update();
}

WheelSelection ProfileWheelOverlay::selection() const {
    WheelSelection out{};
    for (std::size_t i = 0; i < springs_.size(); ++i) out[i] = springs_[i].value();
    return out;
}

void ProfileWheelOverlay::paintEvent(QPaintEvent*) {
    // Spring values are read when painting happens, so several update() calls merged into one
    // paint show the latest state.
    paintScaled(*this, QSizeF(panelSize, panelSize), scale_, [this](QPainter& painter, const QRectF& area) {
        painter_.paint(painter, area, wheel_, selection());
    });
}

}  // namespace jh
