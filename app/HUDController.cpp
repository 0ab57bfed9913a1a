#include "app/HUDController.h"

namespace jh {

HUDController::HUDController(ToastPanelFactory& panels, const Screens& screens, MainQueue& queue)
    : panels_(panels), screens_(screens), queue_(queue) {}

void HUDController::show(std::string_view title, std::string_view detail, RgbColor color) {
    hideWorkItem_.cancel();
    // Counted first: a fade-out that the panel finishes early, when this toast
    // replaces it, must already see that it is stale.
    ++shownCount_;
    if (!panel_) panel_ = panels_.makeToastPanel();
    if (!panel_) return;

    ToastPanel& panel = *panel_;
    panel.setContent(title, detail, PanelColor{color.red, color.green, color.blue, color.opacity});
    position(panel);
    panel.setAlpha(0);
    panel.orderFront();
    panel.animateAlpha(1, fadeInDuration, {});

    // The destructor cancels the hide, and the fade belongs to the panel we own, so
    // both callbacks hold only this (small enough not to allocate).
    hideWorkItem_ = queue_.after(visibleDuration, [this] {
        panel_->animateAlpha(0, fadeOutDuration, [this, shown = shownCount_] {
            // A toast shown during the fade owns the panel now.
            if (shown != shownCount_) return;
            panel_->orderOut();
            hideWorkItem_ = TimerHandle();
        });
    });
}

HUDController::~HUDController() { hideWorkItem_.cancel(); }

void HUDController::position(ToastPanel& panel) {
    const auto area = screens_.primaryAvailableArea();
    if (!area) return;
    panel.moveTo(ScreenPoint{area->maxX() - panel.width() - margin, area->minY() + margin});
}

}  // namespace jh
