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

struct DashboardState;

class PointerPage : public EditingProfilePage {
public:
    PointerPage(AppModel& model, DashboardState& state, const ViewServices& services, QWidget* parent = nullptr);
    // The page needs only the profile store.
    explicit PointerPage(ProfileStore& profiles, QWidget* parent = nullptr);

protected:
    void showProfile(const ControllerProfile& editing) override;

private:
    StickPointerSettings shown_;
    QLabel* note_;
};

}  // namespace jh::ui
