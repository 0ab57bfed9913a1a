#pragma once
// The one overlay of the controller layers: the profile wheel while Options is
// held, the reasoning step while Create is held, the controller context for a few
// seconds on demand. One shows at a time; a new show replaces the content in
// place. The panel is built at the first show and reused. Main thread only.
#include "app/OverlayModels.h"
#include "app/OverlayPanel.h"
#include "platform/MainQueue.h"
#include "platform/Screens.h"
#include "support/Generation.h"

#include <memory>
#include <optional>

namespace jh {

class ControllerOverlayController {
public:
    static constexpr double contextVisibleDuration = 4.0;
    static constexpr double fadeInDuration = 0.10;
    static constexpr double fadeOutDuration = 0.12;
    // Below this alpha a visible panel counts as gone: the next show fades in anew.
    static constexpr double showingAlpha = 0.05;
    struct Size {
        double width, height;
    };
    static constexpr Size wheelSize{760, 760};
    static constexpr Size reasoningSize{460, 250};
    static constexpr Size contextSize{590, 495};
    // The one scale an overlay of `size` is drawn at to lie whole in `area`: 1 when
    // it fits, else the larger side's share, never above 1.
    static double fitScale(Size size, const ScreenRect& area);

    // `panels` may be null: the overlays are then kept as values only.
    ControllerOverlayController(MainQueue& queue, const Screens& screens, OverlayPanelFactory* panels)
        : queue_(queue), screens_(screens), panels_(panels) {}
    ~ControllerOverlayController() { hideWorkItem_.cancel(); }
    ControllerOverlayController(const ControllerOverlayController&) = delete;
    ControllerOverlayController& operator=(const ControllerOverlayController&) = delete;

    void showProfileWheel(const std::vector<ControllerProfile>& profiles, const std::vector<ProfileWheelSlot>& slots,
                          ProfileKind activeKind, std::optional<int> selectedIndex);
    void showReasoningStep(std::string_view profileName, std::optional<ControllerOverlayTask> task,
                           std::optional<ReasoningStep> step);
    // Hides itself after `contextVisibleDuration` unless another show comes first.
    void showContext(const ControllerProfile& profile, std::optional<ControllerOverlayTask> task,
                     const std::vector<ControllerProfile>& profiles, const std::vector<ProfileWheelSlot>& slots);
    // Cancels a pending hide and fades the overlay out.
    void hide();

    bool isShowing() const { return showing_; }
    // What the overlay shows, or showed last.
    const std::optional<OverlayContent>& content() const { return content_; }
    // Shows so far, redraws included.
    std::size_t showCount() const { return showCount_; }

private:
    void show(OverlayContent content, Size size);
    // The work area of the screen under the mouse, else the primary screen's.
    std::optional<ScreenRect> workArea() const;
    // Centres the panel in `area_`.
    void position(OverlayPanel& panel);
    // Moves the panel only as far as needed to lie inside `area_`.
    void keepInside(OverlayPanel& panel);
    void cancelHide();

    MainQueue& queue_;
    const Screens& screens_;
    OverlayPanelFactory* panels_;
    std::unique_ptr<OverlayPanel> panel_;
    // Where the panel opened: the screen's work area, and its origin there.
    std::optional<ScreenRect> area_;
    ScreenPoint origin_;
    TimerHandle hideWorkItem_;
    std::optional<OverlayContent> content_;
    bool showing_ = false;
    std::size_t showCount_ = 0;
    // Bumped by every show: the order-out of an earlier fade-out then does nothing.
    Generation fadeGeneration_;
    Lifetime lifetime_;
};

}  // namespace jh
