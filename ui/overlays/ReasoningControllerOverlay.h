#pragma once
// The card of the Create layer: "Reasoning effort", the Faster and Smarter
// choices (the active one filled with the accent), the profile and the task.
// `paintOverlaySurface` draws the card every overlay but the wheel sits on.
#include "app/OverlayModels.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace jh {

// The card for a content `contentHeight` high inside `area`: 26 in from the sides
// (room for its shadow), as high as its content with 24 above and below, centred;
// never past the 26 margin.
QRectF overlayCardRect(const QRectF& area, double contentHeight);
// The card's rounded outline.
QPainterPath overlayCardShape(const QRectF& card);
// Draws that card; returns the content rectangle, 24 inside it.
QRectF paintOverlaySurface(QPainter& painter, const QRectF& area, double contentHeight);

// The choices' title row, the choices and the profile row, 15 apart.
inline constexpr double reasoningContentHeight = 24 + 15 + 54 + 15 + 18;

void paintReasoningOverlay(QPainter& painter, const QRectF& area, const ReasoningOverlayModel& model,
                           const QColor& accent);

class ReasoningControllerOverlay : public QWidget {
public:
    explicit ReasoningControllerOverlay(ReasoningOverlayModel model, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReasoningOverlayModel model_;
};

}  // namespace jh
