/*
 * Paints the reasoning card and supplies the card geometry, shadow and scaling that other overlays
 * and the panel's mask share. A paint event goes through paintScaled, which sets the painter's
 * scale, so all the drawing below it works in unscaled layout units. paintReasoningOverlay first
 * has paintOverlaySurface draw the card, then lays its rows out in the rectangle that returns.
 * Shadows are kept in a static list without a lock, so painting must stay on one thread.
 */
#include "ui/overlays/ReasoningControllerOverlay.h"

#include "app/ControllerOverlayController.h"
#include "ui/common/DropShadow.h"
#include "ui/common/SymbolIcons.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <deque>

namespace jh {

namespace {
constexpr double outerMargin = 26;
constexpr double innerMargin = 24;
constexpr double cornerRadius = 28;
constexpr double shadowRadius = 32;
constexpr double shadowDrop = 16;

// The card's shadow, made once per card size (each overlay has one) and kept.
const QImage& cardShadow(QSizeF card, qreal ratio) {
    // An entry is found by card size and pixel ratio together. Entries are not dropped, so each
    // new pair adds an image for the life of the process.
    struct Made {
        QSizeF card;
        qreal ratio;
        QImage shadow;
    };
    // A deque, because push_back leaves references to its elements valid; a vector could move them
    // and break a reference returned earlier.
    static std::deque<Made> made;  // earlier entries stay put
    for (const auto& m : made)
        if (m.card == card && m.ratio == ratio) return m.shadow;
    // Sized in device pixels: a 408 × 174 card at ratio 2 needs 816 × 348. With the ratio set on
    // the image, the painter below still works in card units.
    QImage shape(int(std::ceil(card.width() * ratio)), int(std::ceil(card.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    shape.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised pixels, which would otherwise end up in the shadow.
    shape.fill(Qt::transparent);
    {
        // The inner block ends this painter before dropShadow reads the image.
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(overlayCardShape(QRectF(QPointF(0, 0), card)), Qt::black);
    }
    made.push_back({card, ratio, dropShadow(shape, QColor::fromRgbF(0, 0, 0, 0.22f), shadowRadius)});
    return made.back().shadow;
}
}  // namespace

// At a device ratio of 2, a painter scale of 1.5 gives 3, while 0.9 gives 2. Only the horizontal
// scale is read, so the painter is expected to be scaled evenly and not rotated.
qreal overlayPixelRatio(const QPainter& painter) {
    const qreal device = painter.device() ? painter.device()->devicePixelRatio() : 1;
    // Shrunk, images stay at the device's ratio and are drawn scaled down: Qt draws
    // images of a ratio below 1 cut short.
    return device * std::max<qreal>(1, painter.worldTransform().m11());
}

void paintScaled(QWidget& widget, QSizeF layout, double scale, const std::function<void(QPainter&, const QRectF&)>& paint) {
    QPainter painter(&widget);
    // At scale 1 images map straight to pixels, so smoothing is needed only when they are
    // resampled.
    if (scale != 1) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.scale(scale, scale);
    }
    paint(painter, QRectF(QPointF(0, 0), layout));
}

// A 590 × 495 area with 376 of content leaves 538 × 443 of room. The card is 376 + 48 = 424 high,
// and its top at 247.5 - 212 = 35.5 is rounded to 36.
QRectF overlayCardRect(const QRectF& area, double contentHeight) {
    const QRectF room = area.adjusted(outerMargin, outerMargin, -outerMargin, -outerMargin);
    // The smaller value wins: in a 250 high area the room is 198, so content of 160, which asks
    // for 208, gets a card of 198 and less space than it wanted.
    const double height = std::min(room.height(), contentHeight + 2 * innerMargin);
    // On a whole point, so its outline stays crisp.
    return QRectF(room.left(), std::round(room.center().y() - height / 2), room.width(), height);
}

// The painted surface, its shadow and the window's mask all take their outline from here, so a new
// corner radius reaches them together.
QPainterPath overlayCardShape(const QRectF& card) {
    QPainterPath shape;
    shape.addRoundedRect(card, cornerRadius, cornerRadius);
    return shape;
}

QRectF paintOverlaySurface(QPainter& painter, const QRectF& area, double contentHeight) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = overlayCardRect(area, contentHeight);
    const QPainterPath shape = overlayCardShape(card);
    // The shadow below the card, kept inside the outer margin.
    const qreal ratio = overlayPixelRatio(painter);
    const QImage& shadow = cardShadow(card.size(), ratio);
    // The shadow image reaches past the card on each side. Its margin is divided by the ratio to
    // get layout units, and the image is moved back by that much to line up with the card.
    const double margin = dropShadowMargin(shadowRadius, ratio) / ratio;
    // The clip holds only for the shadow, which is lowered and could spill out of the area. It is
    // drawn first, so the card's fill covers it.
    painter.setClipRect(area);
    painter.drawImage(card.topLeft() + QPointF(-margin, -margin + shadowDrop), shadow);
    painter.setClipping(false);
    painter.fillPath(shape, QColor::fromRgbF(0.09f, 0.1f, 0.12f, 0.86f));
    painter.strokePath(shape, QPen(QColor::fromRgbF(1, 1, 1, 0.34f), 1));
    painter.restore();
    // A card at 26, 38 of 408 × 174 returns 50, 62 of 360 × 126.
    return card.adjusted(innerMargin, innerMargin, -innerMargin, -innerMargin);
}

// In a 460 × 250 area the content starts at 62, the choices at 62 + 39 = 101 and the profile row
// at 101 + 69 = 170, ending at 188. These heights must add up to reasoningContentHeight, which
// sizes both the card and the mask.
void paintReasoningOverlay(QPainter& painter, const QRectF& area, const ReasoningOverlayModel& model,
                           const QColor& accent) {
    const QRectF content = paintOverlaySurface(painter, area, reasoningContentHeight);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(18);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawPixmap(QRect(int(content.left()), int(content.top()) + 2, 20, 20),
                       SymbolIcons::pixmap("dial.medium", Qt::white, 20));
    painter.drawText(QRectF(content.left() + 26, content.top(), content.width() - 26, 24),
                     Qt::AlignLeft | Qt::AlignVCenter, "Reasoning effort");
    // Copied from the title's font, so it stays bold. The hint shares the title's row and is told
    // apart only by its right alignment.
    QFont small = font;
    small.setPixelSize(10);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    painter.setFont(small);
    painter.setPen(QColor(255, 255, 255, 150));
    painter.drawText(QRectF(content.left(), content.top(), content.width(), 24), Qt::AlignRight | Qt::AlignVCenter,
                     "CREATE + R STICK");

    // The two choices, Faster then Smarter.
    const double rowTop = content.top() + 24 + 15;
    // In a content width of 360 each box is 172 wide, at 50 and 238, so the second ends at the
    // content's right edge, 410.
    const double width = (content.width() - 16) / 2;
    // At most one choice is active; a step that matches neither leaves both with the pale fill.
    const struct {
        const char* text;
        const char* icon;
        bool active;
    } choices[] = {{"Faster", "chevron.down", model.step == ReasoningStep::faster},
                   {"Smarter", "chevron.up", model.step == ReasoningStep::smarter}};
    for (int i = 0; i < 2; ++i) {
        const QRectF box(content.left() + i * (width + 16), rowTop, width, 54);
        QPainterPath shape;
        shape.addRoundedRect(box, 15, 15);
        painter.fillPath(shape, choices[i].active ? accent : QColor::fromRgbF(1, 1, 1, 0.58f));
        QFont headline = font;
        headline.setPixelSize(15);
        painter.setFont(headline);
        const QColor ink = choices[i].active ? QColor(Qt::black) : QColor(30, 30, 30);
        painter.setPen(ink);
        const QString label = QString::fromUtf8(choices[i].text);
        const double textWidth = painter.fontMetrics().horizontalAdvance(label);
        // Icon, gap and label are centred as one group. A label 50 wide makes a group of 74, so in
        // a box centred at 136 the icon starts at 99 and the label at 123.
        const double start = box.center().x() - (18 + 6 + textWidth) / 2;
        painter.drawPixmap(QRect(int(start), int(box.center().y()) - 9, 18, 18), SymbolIcons::pixmap(choices[i].icon, ink, 18));
        painter.drawText(QRectF(start + 24, box.top(), textWidth + 2, box.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    }

    // The profile and the task, as plain text.
    QFont caption = font;
    caption.setPixelSize(12);
    caption.setBold(false);
    painter.setFont(caption);
    painter.setPen(QColor(255, 255, 255, 170));
    const QRectF row(content.left(), rowTop + 54 + 15, content.width(), 18);
    // The title takes up to half the row; the name what is left, 12 apart.
    double nameWidth = row.width();
    // Without a task the name may use the whole row.
    if (model.task) {
        const QString title = painter.fontMetrics().elidedText(QString::fromStdString(model.task->title), Qt::ElideRight,
                                                               int(content.width() / 2));
        painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, title);
        // The title is measured after it is cut. At 100 wide it leaves 360 - 112 = 248 for the
        // name; at its limit of 180 it leaves 168.
        nameWidth -= painter.fontMetrics().horizontalAdvance(title) + 12;
    }
    painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(QString::fromStdString(model.profileName), Qt::ElideRight,
                                                      int(nameWidth)));
    painter.restore();
}

namespace {
// Taken from the controller's own size, so the widget and its painting use one layout.
constexpr QSizeF reasoningLayout(ControllerOverlayController::reasoningSize.width,
                                 ControllerOverlayController::reasoningSize.height);
}

ReasoningControllerOverlay::ReasoningControllerOverlay(ReasoningOverlayModel model, double scale, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), scale_(scale) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The size is fixed at construction because the panel reads it straight away to centre the
    // widget. At 0.5 it is 230 × 125.
    setFixedSize((reasoningLayout * scale).toSize());
}

void ReasoningControllerOverlay::paintEvent(QPaintEvent*) {
    paintScaled(*this, reasoningLayout, scale_, [this](QPainter& painter, const QRectF& area) {
        // The accent is read from the palette at each paint, so a changed palette shows at the
        // next repaint.
        paintReasoningOverlay(painter, area, model_, palette().color(QPalette::Highlight));
    });
}

}  // namespace jh
