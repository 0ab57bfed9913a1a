#pragma once
// The square badge that stands for a profile: the icon of the first installed
// application among its bundle identifiers, else the kind's symbol on a light tile.
#include "app/ProfileIconResolver.h"
#include "profiles/Models.h"

#include <QPainter>
#include <QWidget>

namespace jh {

// Draws the badge into `square`. Without a resolver (or an icon) the tile is drawn.
void paintProfileLogo(QPainter& painter, const QRectF& square, const ControllerProfile& profile,
                      ProfileIconResolver* resolver);

class ProfileLogoView : public QWidget {
public:
    ProfileLogoView(ControllerProfile profile, double size, ProfileIconResolver* resolver, QWidget* parent = nullptr);
    // Shows another profile's badge in place; repaints only when the badge can differ.
    void setProfile(const ControllerProfile& profile);
    const ControllerProfile& profile() const { return profile_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ControllerProfile profile_;
    ProfileIconResolver* resolver_;
};

}  // namespace jh
