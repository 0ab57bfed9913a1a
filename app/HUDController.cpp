#include "app/HUDController.h"

namespace jh {

HUDController::HUDController(ToastPanelFactory& panels, const Screens& screens, MainQueue& queue)
    : panels_(panels), screens_(screens), queue_(queue) {}

void HUDController::show(std::string_view title, std::string_view detail, RgbColor color) {
    hideWorkItem_.cancel();
    if (!panel_) panel_ = panels_.makeToastPanel();
    if (!panel_) return;

    ToastPanel& panel = *panel_;
    panel.setContent(title, detail, PanelColor{color.red, color.green, color.blue, color.opacity});
    position(panel);
    panel.setAlpha(0);
    panel.orderFront();
    panel.animateAlpha(1, fadeInDuration, {});

    const std::uint64_t shown = ++shownCount_;
    hideWorkItem_ = queue_.after(visibleDuration, lifetime_.guard([this, shown] {
        if (!panel_) return;
        panel_->animateAlpha(0, fadeOutDuration, lifetime_.guard([this, shown] {
            // A toast shown during the fade owns the panel now.
            if (shown != shownCount_ || !panel_) return;
            panel_->orderOut();
            hideWorkItem_ = TimerHandle();
        }));
    }));
}

void HUDController::position(ToastPanel& panel) {
    const auto area = screens_.primaryAvailableArea();
    if (!area) return;
    panel.moveTo(ScreenPoint{area->maxX() - panel.width() - margin, area->minY() + margin});
}

}  // namespace jh
