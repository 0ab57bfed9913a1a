#pragma once
// The status toast: a small panel in the top-right corner of the primary screen
// with a coloured dot, a title and an optional detail line. It fades in, stays
// 1.45 s after the last toast and fades out; it never takes focus. One panel is
// built on first use and reused for the rest of the run. Main thread only.
#include "platform/MainQueue.h"
#include "platform/Screens.h"
#include "platform/ToastPanel.h"
#include "profiles/ControllerEvents.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace jh {

// The desktop's signal colours used by the toast.
namespace ToastColors {
inline constexpr RgbColor red{255.0 / 255.0, 59.0 / 255.0, 48.0 / 255.0, 1};
inline constexpr RgbColor green{52.0 / 255.0, 199.0 / 255.0, 89.0 / 255.0, 1};
inline constexpr RgbColor cyan{50.0 / 255.0, 173.0 / 255.0, 230.0 / 255.0, 1};
inline constexpr RgbColor blue{0, 122.0 / 255.0, 255.0 / 255.0, 1};
inline constexpr RgbColor gray = systemGrayColor;
}  // namespace ToastColors

class HUDController {
public:
    static constexpr double fadeInDuration = 0.12;
    static constexpr double visibleDuration = 1.45;
    static constexpr double fadeOutDuration = 0.2;
    static constexpr double margin = 22;  // from the top-right corner of the available area

    // The ports must outlive the controller. Nothing is built until the first toast.
    HUDController(ToastPanelFactory& panels, const Screens& screens, MainQueue& queue);
    ~HUDController();
    HUDController(const HUDController&) = delete;
    HUDController& operator=(const HUDController&) = delete;

    // Shows or refreshes the toast; an empty detail shows the title alone.
    void show(std::string_view title, std::string_view detail, RgbColor color);

    bool hasPanel() const { return panel_ != nullptr; }
    bool hidePending() const { return hideWorkItem_.isValid() && !hideWorkItem_.isCancelled(); }

private:
    void position(ToastPanel& panel);

    ToastPanelFactory& panels_;
    const Screens& screens_;
    MainQueue& queue_;
    std::unique_ptr<ToastPanel> panel_;
    TimerHandle hideWorkItem_;
    // Counts toasts, so a fade-out that began before the latest toast leaves it alone.
    std::uint64_t shownCount_ = 0;
};

}  // namespace jh
