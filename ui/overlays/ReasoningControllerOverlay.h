#pragma once
// The card of the Create layer: "Reasoning effort", the Faster and Smarter
// choices (the active one filled with the accent), the profile and the task.
// `paintOverlaySurface` draws the card every overlay but the wheel sits on.
#include "app/OverlayModels.h"

#include <QPainter>
#include <QWidget>

namespace jh {

// The card inside `area`, 26 from every edge (room for its shadow); returns the
// content rectangle, 24 inside the card.
QRectF paintOverlaySurface(QPainter& painter, const QRectF& area);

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
