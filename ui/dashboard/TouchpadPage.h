#pragma once
// The Touchpad section's content: what one finger does, two-finger scrolling,
// the two sensitivities and the action of each of the twelve touch gestures, all
// of the profile being edited. The shell draws the header and the scroll view.

#include "ui/dashboard/SettingsPageSupport.h"

namespace jh {
class AppModel;
struct ViewServices;
}  // namespace jh

namespace jh::ui {

class LabeledSlider;
struct DashboardState;

class TouchpadPage : public EditingProfilePage {
public:
    TouchpadPage(AppModel& model, DashboardState& state, const ViewServices& services, QWidget* parent = nullptr);
    // The page needs only the profile store.
    explicit TouchpadPage(ProfileStore& profiles, QWidget* parent = nullptr);

    LabeledSlider* scrollSensitivity() const { return scrollSensitivity_; }

protected:
    void showProfile(const ControllerProfile& editing) override;

private:
    TouchpadSettings shown_;
    LabeledSlider* pointerSensitivity_;
    LabeledSlider* scrollSensitivity_;
};

}  // namespace jh::ui
