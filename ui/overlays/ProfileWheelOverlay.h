#pragma once
// The profile wheel as the overlay panel draws it: a dark disc, one ring sector
// per entry with its badge and name, the hub, and the title below the disc.
#include "app/OverlayModels.h"
#include "app/ProfileIconResolver.h"

#include <QColor>
#include <QPainter>
#include <QWidget>

namespace jh {

// Paints `wheel` centred in `area` (the panel's 760 × 760). The accent is the
// palette's highlight.
void paintProfileWheel(QPainter& painter, const QRectF& area, const ProfileWheelOverlayModel& wheel,
                       ProfileIconResolver* resolver);

class ProfileWheelOverlay : public QWidget {
public:
    ProfileWheelOverlay(ProfileWheelOverlayModel wheel, ProfileIconResolver* resolver, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProfileWheelOverlayModel wheel_;
    ProfileIconResolver* resolver_;
};

}  // namespace jh
