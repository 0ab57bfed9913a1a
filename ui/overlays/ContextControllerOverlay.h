#pragma once
// The controller-context card: the active profile and the selected task, the six
// primary mappings, the wheel's profiles and how to reach the hold layers.
#include "app/OverlayModels.h"
#include "app/ProfileIconResolver.h"

#include <QPainter>
#include <QWidget>

namespace jh {

// The header, "PRIMARY CONTROLS", the mappings' three rows, the wheel row and the
// two hints, 18 apart, with a divider after the header and after the mappings.
inline constexpr double contextContentHeight = 44 + 18 + 18 + 14 + 18 + (3 * 28 + 2 * 8) + 18 + 18 + 60 + 18 + 16 + 18 + 16;

void paintContextOverlay(QPainter& painter, const QRectF& area, const ContextOverlayModel& model, const QColor& accent,
                         ProfileIconResolver* resolver);

class ContextControllerOverlay : public QWidget {
public:
    // Drawn at `scale`: 590 × 495 at 1.
    ContextControllerOverlay(ContextOverlayModel model, ProfileIconResolver* resolver, double scale = 1,
                             QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ContextOverlayModel model_;
    ProfileIconResolver* resolver_;
    double scale_;
};

}  // namespace jh
