#pragma once
// The controller-context card: the active profile and the selected task, the six
// primary mappings, the wheel's profiles and how to reach the hold layers.
#include "app/OverlayModels.h"
#include "app/ProfileIconResolver.h"

#include <QPainter>
#include <QWidget>

namespace jh {

void paintContextOverlay(QPainter& painter, const QRectF& area, const ContextOverlayModel& model, const QColor& accent,
                         ProfileIconResolver* resolver);

class ContextControllerOverlay : public QWidget {
public:
    ContextControllerOverlay(ContextOverlayModel model, ProfileIconResolver* resolver, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ContextOverlayModel model_;
    ProfileIconResolver* resolver_;
};

}  // namespace jh
