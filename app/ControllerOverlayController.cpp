#include "app/ControllerOverlayController.h"

namespace jh {

void ControllerOverlayController::cancelHide() {
    hideWorkItem_.cancel();
    hideWorkItem_ = TimerHandle();
}

void ControllerOverlayController::showProfileWheel(const std::vector<ControllerProfile>& profiles,
                                                   const std::vector<ProfileWheelSlot>& slots, ProfileKind activeKind,
                                                   std::optional<int> selectedIndex) {
    cancelHide();
    show(ProfileWheelOverlayModel{profileWheelEntries(profiles, slots), activeKind, selectedIndex});
}

void ControllerOverlayController::showReasoningStep(std::string_view profileName,
                                                    std::optional<ControllerOverlayTask> task,
                                                    std::optional<ReasoningStep> step) {
    cancelHide();
    show(ReasoningOverlayModel{std::string(profileName), std::move(task), step});
}

void ControllerOverlayController::showContext(const ControllerProfile& profile,
                                              std::optional<ControllerOverlayTask> task,
                                              const std::vector<ControllerProfile>& profiles,
                                              const std::vector<ProfileWheelSlot>& slots) {
    cancelHide();
    show(ContextOverlayModel{profile, std::move(task), contextSlotProfiles(profiles, slots)});
    hideWorkItem_ = queue_.after(contextVisibleDuration, lifetime_.guard([this] { hide(); }));
}

void ControllerOverlayController::hide() {
    cancelHide();
    showing_ = false;
}

void ControllerOverlayController::show(OverlayContent content) {
    content_ = std::move(content);
    showing_ = true;
    ++showCount_;
}

}  // namespace jh
