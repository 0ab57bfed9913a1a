#pragma once
// The Touchpad section's content: what one finger does, two-finger scrolling,
// the two sensitivities and the action of each of the twelve touch gestures, all
// of the profile being edited. The shell draws the header and the scroll view.

#include "ui/dashboard/SettingsPageSupport.h"

#include <array>

class QLabel;

namespace jh {
class AppModel;
struct ViewServices;
}  // namespace jh

namespace jh::ui {

class ActionPicker;
class LabeledSlider;
struct DashboardState;

class TouchpadPage : public EditingProfilePage {
public:
    TouchpadPage(AppModel& model, DashboardState& state, const ViewServices& services, QWidget* parent = nullptr);
    // The page needs only the profile store.
    explicit TouchpadPage(ProfileStore& profiles, QWidget* parent = nullptr);

    LabeledSlider* scrollSensitivity() const { return scrollSensitivity_; }
    QLabel* gestureLabel(TouchGesture gesture) const { return gestureLabels_[static_cast<std::size_t>(gesture)]; }
    ActionPicker* gesturePicker(TouchGesture gesture) const { return gesturePickers_[static_cast<std::size_t>(gesture)]; }

protected:
    void showProfile(const ControllerProfile& editing) override;

private:
    TouchpadSettings shown_;
    LabeledSlider* pointerSensitivity_;
    LabeledSlider* scrollSensitivity_;
    std::array<QLabel*, caseCount<TouchGesture>()> gestureLabels_{};
    std::array<ActionPicker*, caseCount<TouchGesture>()> gesturePickers_{};
};

}  // namespace jh::ui
