#pragma once
// The profile wheel as the overlay panel draws it: a dark disc, one ring sector
// per entry with its badge and name, the hub, and the title below the disc. A
// change of selection springs each slot between its two looks.
#include "app/OverlayModels.h"
#include "app/ProfileIconResolver.h"
#include "app/Spring.h"
#include "ui/common/DropShadow.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

#include <array>
#include <map>
#include <string>
#include <utility>

namespace jh {

// How selected each slot is drawn, by slot position: 0 unselected ... 1 selected.
using WheelSelection = std::array<double, ProfileWheelSlot::slotCount>;
// The selected slot at 1, every other at 0.
WheelSelection restingSelection(const ProfileWheelOverlayModel& wheel);

// The plate the caption below the disc stands on where nothing may show through
// (no compositor): wide enough for the title and the subtitle as drawn, around the
// wheel's centre `centre`, in points.
QPainterPath wheelCaptionPlate(const ProfileWheelOverlayModel& wheel, QPointF centre);

// Paints wheels, keeping what does not change with the selection: the badges with
// their shadows, the names, the titles and the caption's plate; the disc with its
// shadow, the hub and each slot's sector at either end are kept for the whole run.
class ProfileWheelPainter {
public:
    explicit ProfileWheelPainter(ProfileIconResolver* resolver) : resolver_(resolver) {}

    // Paints `wheel` centred in `area` (the panel's 760 × 760).
    void paint(QPainter& painter, const QRectF& area, const ProfileWheelOverlayModel& wheel,
               const WheelSelection& selection);
    // Drops every image made so far (other names or badges to show).
    void clear();
    // Whether the caption is painted on its plate.
    void setCaptionPlate(bool plate) { captionPlate_ = plate; }
    bool captionPlate() const { return captionPlate_; }

private:
    const ShadowedImage& logo(const ControllerProfile& profile, int size);
    const QImage& name(const std::string& text, bool active);
    const ShadowedImage& title(const std::string& text);
    const QImage& subtitle(const std::string& text);

    ProfileIconResolver* resolver_;
    bool captionPlate_ = false;
    qreal ratio_ = 0;  // the device pixel ratio the images below were made for
    std::map<std::pair<ProfileKind, int>, ShadowedImage> logos_;
    std::map<std::pair<std::string, bool>, QImage> names_;
    std::map<std::string, ShadowedImage> titles_;
    std::map<std::string, QImage> subtitles_;
    std::map<std::pair<std::string, std::string>, QPainterPath> plates_;  // by title and subtitle
};

// Paints `wheel` at rest; builds its images afresh (the widget keeps a painter).
void paintProfileWheel(QPainter& painter, const QRectF& area, const ProfileWheelOverlayModel& wheel,
                       ProfileIconResolver* resolver);

class ProfileWheelOverlay : public QWidget {
public:
    // Drawn at `scale`: 760 × 760 at 1.
    ProfileWheelOverlay(ProfileWheelOverlayModel wheel, ProfileIconResolver* resolver, double scale = 1,
                        QWidget* parent = nullptr);

    // A new selection springs the slots toward it from wherever they are.
    void setWheel(ProfileWheelOverlayModel wheel);
    // The caption on its plate (a desktop without a compositor), or on nothing.
    void setCaptionPlate(bool plate);
    bool captionPlate() const { return painter_.captionPlate(); }
    // Moves the springs on by `seconds` (the frame timer calls it at about 60 Hz
    // while a spring moves, and stops once all are settled).
    void advance(double seconds);

    const ProfileWheelOverlayModel& wheel() const { return wheel_; }
    WheelSelection selection() const;
    bool ticking() const { return ticker_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProfileWheelOverlayModel wheel_;
    ProfileWheelPainter painter_;
    std::array<Spring, ProfileWheelSlot::slotCount> springs_;
    QTimer ticker_;
    QElapsedTimer sinceTick_;
    double scale_;
};

}  // namespace jh
