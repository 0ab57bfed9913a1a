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
    show(ProfileWheelOverlayModel{profileWheelEntries(profiles, slots), activeKind, selectedIndex}, wheelSize);
}

void ControllerOverlayController::showReasoningStep(std::string_view profileName,
                                                    std::optional<ControllerOverlayTask> task,
                                                    std::optional<ReasoningStep> step) {
    cancelHide();
    show(ReasoningOverlayModel{std::string(profileName), std::move(task), step}, reasoningSize);
}

void ControllerOverlayController::showContext(const ControllerProfile& profile,
                                              std::optional<ControllerOverlayTask> task,
                                              const std::vector<ControllerProfile>& profiles,
                                              const std::vector<ProfileWheelSlot>& slots) {
    cancelHide();
    show(ContextOverlayModel{profile, std::move(task), contextSlotProfiles(profiles, slots)}, contextSize);
    hideWorkItem_ = queue_.after(contextVisibleDuration, lifetime_.guard([this] { hide(); }));
}

void ControllerOverlayController::hide() {
    cancelHide();
    showing_ = false;
    if (!panel_) return;
    const auto g = fadeGeneration_.current();
    panel_->animateAlpha(0, fadeOutDuration, lifetime_.guard([this, g] {
        // A show during the fade keeps the panel up.
        if (fadeGeneration_.isCurrent(g) && panel_) panel_->orderOut();
    }));
}

void ControllerOverlayController::show(OverlayContent content, Size size) {
    content_ = std::move(content);
    showing_ = true;
    ++showCount_;
    fadeGeneration_.bump();
    if (!panel_ && panels_) panel_ = panels_->makeOverlayPanel();
    if (!panel_) return;
    const bool alreadyShowing = panel_->isVisible() && panel_->alpha() >= showingAlpha;
    panel_->setContent(*content_, size.width, size.height);
    if (alreadyShowing) {
        // Redrawn in place: no new fade, no move.
        panel_->setAlpha(1);
        panel_->orderFront();
        return;
    }
    position(*panel_);
    panel_->setAlpha(0);
    panel_->orderFront();
    panel_->animateAlpha(1, fadeInDuration, [] {});
}

void ControllerOverlayController::position(OverlayPanel& panel) {
    // Centred on the screen under the mouse, else on the primary screen.
    std::optional<ScreenRect> area;
    if (const auto mouse = screens_.mouseLocation()) {
        for (const auto& screen : screens_.screens()) {
            const ScreenRect& f = screen.frame;
            if (mouse->x >= f.x && mouse->x < f.x + f.width && mouse->y >= f.y && mouse->y < f.y + f.height) {
                area = screen.availableArea;
                break;
            }
        }
    }
    if (!area) area = screens_.primaryAvailableArea();
    if (!area) return;
    panel.moveTo({area->x + area->width / 2 - panel.width() / 2, area->y + area->height / 2 - panel.height() / 2});
}

}  // namespace jh
