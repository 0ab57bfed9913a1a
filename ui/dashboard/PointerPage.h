#pragma once
// The Pointer section's content: which stick moves the pointer and which one
// scrolls, and the speed, acceleration and dead zone of each, all of the profile
// being edited. The shell draws the header and the scroll view.

#include "ui/dashboard/SettingsPageSupport.h"

class QLabel;

namespace jh {
class AppModel;
struct ViewServices;
}  // namespace jh

namespace jh::ui {

class LabeledSlider;
class ProfileStrip;
struct DashboardState;

class PointerPage : public EditingProfilePage {
public:
    PointerPage(AppModel& model, DashboardState& state, const ViewServices& services, QWidget* parent = nullptr);
    // The page needs only the profile store.
    explicit PointerPage(ProfileStore& profiles, QWidget* parent = nullptr);

    ProfileStrip* strip() const { return strip_; }
    SegmentedPicker* pointerStick() const { return pointerStick_; }
    LabeledSlider* speed() const { return speed_; }
    LabeledSlider* acceleration() const { return acceleration_; }
    LabeledSlider* deadZone() const { return deadZone_; }
    SegmentedPicker* scrollStick() const { return scrollStick_; }
    QLabel* note() const { return note_; }
    LabeledSlider* scrollSpeed() const { return scrollSpeed_; }
    LabeledSlider* scrollAcceleration() const { return scrollAcceleration_; }
    LabeledSlider* scrollDeadZone() const { return scrollDeadZone_; }

protected:
    void showProfile(const ControllerProfile& editing) override;

private:
    StickPointerSettings shown_;
    ProfileStrip* strip_;
    SegmentedPicker* pointerStick_;
    LabeledSlider* speed_;
    LabeledSlider* acceleration_;
    LabeledSlider* deadZone_;
    SegmentedPicker* scrollStick_;
    QLabel* note_;
    LabeledSlider* scrollSpeed_;
    LabeledSlider* scrollAcceleration_;
    LabeledSlider* scrollDeadZone_;
};

}  // namespace jh::ui
