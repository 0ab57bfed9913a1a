#pragma once
// The one overlay of the controller layers: the profile wheel while Options is
// held, the reasoning step while Create is held, the controller context for a few
// seconds on demand. One shows at a time; a new show replaces the content.
// Main thread only.
#include "app/OverlayModels.h"
#include "platform/MainQueue.h"
#include "support/Generation.h"

#include <optional>

namespace jh {

class ControllerOverlayController {
public:
    static constexpr double contextVisibleDuration = 4.0;

    explicit ControllerOverlayController(MainQueue& queue) : queue_(queue) {}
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
    // Cancels a pending hide and takes the overlay away.
    void hide();

    bool isShowing() const { return showing_; }
    // What the overlay shows, or showed last.
    const std::optional<OverlayContent>& content() const { return content_; }
    // Shows so far, redraws included.
    std::size_t showCount() const { return showCount_; }

private:
    void show(OverlayContent content);
    void cancelHide();

    MainQueue& queue_;
    TimerHandle hideWorkItem_;
    std::optional<OverlayContent> content_;
    bool showing_ = false;
    std::size_t showCount_ = 0;
    Lifetime lifetime_;
};

}  // namespace jh
