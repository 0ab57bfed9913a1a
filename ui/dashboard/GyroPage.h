#pragma once
// The Gyro section's content: whether the controller reports motion, whether
// motion gestures count for the profile being edited, the three thresholds with
// live meters, the seven gestures' actions with a suggested set, and a place for
// the motion game. The shell draws the header and the scroll view.

#include "ui/dashboard/SettingsPageSupport.h"

#include <QPointer>

#include <array>

namespace jh {
class AppModel;
class DualSenseControllerService;
struct ViewServices;
}  // namespace jh

namespace jh::ui {

class GroupBox;
class GyroTelemetryMeters;
class LabeledSlider;
class SymbolTextLabel;
struct DashboardState;

// A motion gesture's row: its symbol and the action the suggested set gives it.
struct MotionGestureRow {
    GyroGesture gesture;
    std::string_view symbol;
    MappedAction suggested;
};
const std::array<MotionGestureRow, 7>& motionGestureRows();

class GyroPage : public EditingProfilePage {
public:
    GyroPage(AppModel& model, DashboardState& state, const ViewServices& services, QWidget* parent = nullptr);
    ~GyroPage() override;

    // The motion game's panel, shown in the "Motion playground" box (the page
    // takes it, and deletes one it replaces). Without one the box is left out.
    void setMotionPlayground(QWidget* panel);

    LabeledSlider* shakeForce() const { return shakeForce_; }
    GyroTelemetryMeters* meters() const { return meters_; }

protected:
    void showProfile(const ControllerProfile& editing) override;

private:
    void showStatus();

    DualSenseControllerService& controller_;
    GyroSettings shown_;
    SymbolTextLabel* status_;
    LabeledSlider* shakeForce_;
    GyroTelemetryMeters* meters_;
    GroupBox* playgroundBox_;
    QPointer<QWidget> playground_;
    Connection motionChanged_;
};

}  // namespace jh::ui
