/*
 * Builds the content for one of three overlays and puts it through a single show(), which draws it
 * in a shared panel, either opening it centred with a fade or redrawing it in place. Each public
 * show cancels the pending timed hide first; hide() fades the panel out and orders it out at the
 * end unless a later show has bumped the generation. Content, flag and count are updated even when
 * there is no panel.
 */
#include "app/ControllerOverlayController.h"

#include <algorithm>

namespace jh {

double ControllerOverlayController::fitScale(Size size, const ScreenRect& area) {
    if (size.width <= 0 || size.height <= 0) return 1;
    // The tighter side decides: 760 by 760 in an area of 1280 by 684 gives min(1, 1.68, 0.9) =
    // 0.9. The floor of 0 covers an area with a negative side.
    return std::max(0.0, std::min({1.0, area.width / size.width, area.height / size.height}));
}

void ControllerOverlayController::cancelHide() {
    hideWorkItem_.cancel();
    hideWorkItem_ = TimerHandle();
}

void ControllerOverlayController::showProfileWheel(const std::vector<ControllerProfile>& profiles,
                                                   const std::vector<ProfileWheelSlot>& slots, ProfileKind activeKind,
                                                   std::optional<int> selectedIndex) {
    // A timed hide left by showContext would otherwise close the wheel while it is in use.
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
    // A fade-out caught at alpha 0.3 still counts as showing, so the overlay is redrawn where it
    // is and set back to full alpha.
    const bool alreadyShowing = panel_->isVisible() && panel_->alpha() >= showingAlpha;
    // A new show fits the screen under the mouse; a redraw keeps the screen it opened on.
    if (!alreadyShowing) area_ = workArea();
    // Comes before any placing, since position and keepInside read the panel's width and height.
    panel_->setContent(*content_, size.width, size.height, area_ ? fitScale(size, *area_) : 1.0);
    if (alreadyShowing) {
        // Redrawn in place: no new fade, and no move unless a larger overlay would
        // leave the screen.
        keepInside(*panel_);
        panel_->setAlpha(1);
        panel_->orderFront();
        return;
    }
    position(*panel_);
    panel_->setAlpha(0);
    panel_->orderFront();
    panel_->animateAlpha(1, fadeInDuration, [] {});
}

std::optional<ScreenRect> ControllerOverlayController::workArea() const {
    if (const auto mouse = screens_.mouseLocation()) {
        for (const auto& screen : screens_.screens()) {
            const ScreenRect& f = screen.frame;
            // The far edges are left out, so with two screens meeting at x = 1920 a pointer there
            // matches only the right one.
            if (mouse->x >= f.x && mouse->x < f.x + f.width && mouse->y >= f.y && mouse->y < f.y + f.height)
                return screen.availableArea;
        }
    }
    return screens_.primaryAvailableArea();
}

void ControllerOverlayController::position(OverlayPanel& panel) {
    if (!area_) return;
    origin_ = {area_->x + area_->width / 2 - panel.width() / 2, area_->y + area_->height / 2 - panel.height() / 2};
    panel.moveTo(origin_);
}

void ControllerOverlayController::keepInside(OverlayPanel& panel) {
    if (!area_) return;
    const auto inside = [](double at, double start, double length, double size) {
        // With an area from 0 to 1000 and a size of 300, 800 becomes 700. The start wins if the
        // panel is larger than the area.
        return std::max(start, std::min(at, start + length - size));
    };
    const ScreenPoint moved{inside(origin_.x, area_->x, area_->width, panel.width()),
                            inside(origin_.y, area_->y, area_->height, panel.height())};
    if (moved == origin_) return;
    origin_ = moved;
    panel.moveTo(origin_);
}

}  // namespace jh
