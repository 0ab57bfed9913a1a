#pragma once
// The card of the Create layer: "Reasoning effort", the Faster and Smarter
// choices (the active one filled with the accent), the profile and the task.
// `paintOverlaySurface` draws the card every overlay but the wheel sits on;
// `paintScaled` draws any of the three overlays shrunk to fit a screen.
#include "app/OverlayModels.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <functional>

namespace jh {

// The card for a content `contentHeight` high inside `area`: 26 in from the sides
// (room for its shadow), as high as its content with 24 above and below, centred;
// never past the 26 margin.
QRectF overlayCardRect(const QRectF& area, double contentHeight);
// The card's rounded outline.
QPainterPath overlayCardShape(const QRectF& card);
// Draws that card; returns the content rectangle, 24 inside it.
QRectF paintOverlaySurface(QPainter& painter, const QRectF& area, double contentHeight);

// The pixel ratio images for a painter are made at: the device's, times the
// painter's own scale where it enlarges.
qreal overlayPixelRatio(const QPainter& painter);
// Draws an overlay widget's content laid out for `layout`, scaled to the widget.
void paintScaled(QWidget& widget, QSizeF layout, double scale, const std::function<void(QPainter&, const QRectF&)>& paint);

// The choices' title row, the choices and the profile row, 15 apart.
inline constexpr double reasoningContentHeight = 24 + 15 + 54 + 15 + 18;

void paintReasoningOverlay(QPainter& painter, const QRectF& area, const ReasoningOverlayModel& model,
                           const QColor& accent);

class ReasoningControllerOverlay : public QWidget {
public:
    // Drawn at `scale`: 460 × 250 at 1.
    explicit ReasoningControllerOverlay(ReasoningOverlayModel model, double scale = 1, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReasoningOverlayModel model_;
    double scale_;
};

}  // namespace jh
