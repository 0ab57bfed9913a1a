/*
 * Paints the controller-context card from top to bottom, with a running `y` that is moved past
 * each section to the top of the next. The heights added to `y` have to agree with
 * contextContentHeight, since the card surface is laid out from that sum before its content is
 * drawn. paintContextOverlay works in unscaled layout units, so it can draw on an image as well as
 * in the widget. The widget keeps the model and the scale, and its paint event passes both to
 * paintScaled along with this function as the callback.
 */
#include "ui/overlays/ContextControllerOverlay.h"

#include "app/ControllerOverlayController.h"
#include "ui/common/ElidedText.h"
#include "ui/common/ProfileLogoView.h"
#include "ui/common/SymbolIcons.h"
#include "ui/overlays/ReasoningControllerOverlay.h"

#include <QPainterPath>

namespace jh {

namespace {

// Leaves its font and pen on the painter, so a caller can measure the same text right afterwards.
// Letter spacing is set on each call, which keeps the 1.2 of the section heading out of later
// lines. Text wider than the box is shortened to the width rounded down.
void text(QPainter& painter, const QRectF& box, int pixelSize, bool bold, const QColor& color, const QString& value,
          Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, double letterSpacing = 0) {
    QFont font = painter.font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, alignment | Qt::TextSingleLine, ui::elidedToWidth(value, painter.fontMetrics(), int(box.width())));
}

QString plain(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

void paintContextOverlay(QPainter& painter, const QRectF& area, const ContextOverlayModel& model, const QColor& accent,
                         ProfileIconResolver* resolver) {
    const QRectF content = paintOverlaySurface(painter, area, contextContentHeight);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = Qt::white;
    const QColor secondary(255, 255, 255, 160);
    double y = content.top();

    // Header: badge, profile name, and the task with its state when one is selected.
    QPainterPath plate;
    plate.addRoundedRect(QRectF(content.left(), y, 44, 44), 12, 12);
    QColor tint = accent;
    tint.setAlphaF(0.16f);
    painter.fillPath(plate, tint);
    paintProfileLogo(painter, QRectF(content.left() + 4, y + 4, 36, 36), model.profile, resolver);
    // The name has the row up to the task block (190 wide, 13 apart) when there is one.
    const double nameWidth = content.width() - 57 - (model.task ? 190 + 13 : 0);
    text(painter, QRectF(content.left() + 57, y + 2, nameWidth, 24), 18, true, primary, plain(model.profile.name));
    text(painter, QRectF(content.left() + 57, y + 26, nameWidth, 16), 12, false, secondary, "Current controller profile");
    if (model.task) {
        const QRectF right(content.right() - 190, y + 2, 190, 18);
        text(painter, right, 12, false, primary, plain(model.task->title), Qt::AlignRight | Qt::AlignVCenter);
        const RgbColor c = color(model.task->state);
        const QColor stateColor = QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.opacity));
        const QString state = plain(std::string(label(model.task->state)));
        text(painter, right.translated(0, 21), 12, false, stateColor, state, Qt::AlignRight | Qt::AlignVCenter);
        // Measures with the 12-pixel font that the text call above left behind, so no other text
        // may be drawn in between. The dot starts 16 left of the label and is 12 wide, which
        // leaves a gap of 4.
        const double stateWidth = painter.fontMetrics().horizontalAdvance(state);
        painter.drawPixmap(QRect(int(right.right() - stateWidth - 16), int(right.top()) + 24, 12, 12),
                           SymbolIcons::pixmap("circle.fill", stateColor, 12));
    }
    y += 44 + 18;
    painter.setPen(QColor(255, 255, 255, 60));
    painter.drawLine(QPointF(content.left(), y), QPointF(content.right(), y));
    y += 18;
    text(painter, QRectF(content.left(), y, content.width(), 14), 10, true, secondary, "PRIMARY CONTROLS",
         Qt::AlignLeft | Qt::AlignVCenter, 1.2);
    y += 14 + 18;

    // The six mappings, two columns.
    const auto rows = contextMappingRows(model.profile);
    const double column = content.width() / 2;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Fills row by row: index 3 lands in the right column (3 % 2 = 1) of the second row (3 / 2
        // = 1), 36 below the first.
        const double x = content.left() + (i % 2) * column;
        const double top = y + (i / 2) * (28 + 8);
        QPainterPath chip;
        chip.addRoundedRect(QRectF(x, top, 36, 28), 8, 8);
        painter.fillPath(chip, QColor::fromRgbF(1, 1, 1, 0.68f));
        text(painter, QRectF(x, top, 36, 28), 10, true, Qt::black, plain(std::string(shortLabel(rows[i].input))),
             Qt::AlignCenter);
        text(painter, QRectF(x + 45, top, column - 50, 28), 12, false, primary, plain(rows[i].actionLabel));
    }
    // A fixed three rows, 100 in height, to match the same term in contextContentHeight; it does
    // not follow rows.size().
    y += 3 * 28 + 2 * 8 + 18;
    painter.setPen(QColor(255, 255, 255, 60));
    painter.drawLine(QPointF(content.left(), y), QPointF(content.right(), y));
    y += 18;

    // The wheel: how to open it and its profiles' badges. The badges take the row's
    // end; the explanation wraps in what is left of it.
    double x = content.right();
    // Walks the slots backwards from the right edge, so the badges still read in slot order from
    // left to right. An empty slot takes no room. Three badges use 3 × 34 = 102, which leaves 490
    // - 102 - 12 = 376 for the text.
    for (auto it = model.slotProfiles.rbegin(); it != model.slotProfiles.rend(); ++it) {
        if (!*it) continue;
        x -= 28;
        paintProfileLogo(painter, QRectF(x, y + (60 - 28) / 2, 28, 28), **it, resolver);
        x -= 6;
    }
    const double textWidth = x - 12 - content.left();
    text(painter, QRectF(content.left(), y, textWidth, 20), 15, true, primary, "Hold Options");
    // The font is set by hand because text() forces a single line, and this sentence has to wrap.
    QFont font = painter.font();
    font.setPixelSize(12);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(secondary);
    painter.drawText(QRectF(content.left(), y + 24, textWidth, 34), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     "Choose one of eight profiles with the left stick");
    y += 60 + 18;
    text(painter, QRectF(content.left(), y, content.width(), 16), 12, false, primary,
         "Hold Create + move the right stick to adjust reasoning");
    text(painter, QRectF(content.left(), y + 16 + 18, content.width(), 16), 12, false, primary,
         "Hold touchpad · right stick or D-pad to move · release to select");
    painter.restore();
}

namespace {
// Shared by the constructor and paintEvent, so the widget's size and the painted layout come from
// one value.
constexpr QSizeF contextLayout(ControllerOverlayController::contextSize.width,
                               ControllerOverlayController::contextSize.height);
}

ContextControllerOverlay::ContextControllerOverlay(ContextOverlayModel model, ProfileIconResolver* resolver,
                                                   double scale, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), resolver_(resolver), scale_(scale) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Rounds to whole pixels: 590 × 495 at 0.6 gives 354 × 297.
    setFixedSize((contextLayout * scale).toSize());
}

void ContextControllerOverlay::paintEvent(QPaintEvent*) {
    paintScaled(*this, contextLayout, scale_, [this](QPainter& painter, const QRectF& area) {
        paintContextOverlay(painter, area, model_, palette().color(QPalette::Highlight), resolver_);
    });
}

}  // namespace jh
