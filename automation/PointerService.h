#pragma once
// The controller as a mouse: a stick moves the pointer and another scrolls, each
// on its own 60 Hz main-queue timer with a dead zone, a speed and an acceleration
// curve from the active profile; mapped clicks hold mouse buttons and turn moves
// into drags; the touchpad's deltas arrive through `postPointerMove` and `scroll`.
// It also drives the screen-area capture: begins the desktop's capture tool,
// drags the rectangle with the stick and waits for the image on the clipboard.
//
// Main thread only. A stick event and a tick allocate nothing.

#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/InputInjector.h"
#include "platform/MainQueue.h"
#include "platform/ScreenAreaCapture.h"
#include "profiles/Models.h"
#include "support/Generation.h"
#include "support/Published.h"

#include <cmath>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace jh {

namespace DisplayGeometry {
// Keeps a point on the screens: a point on none of them moves to the nearest
// point of the nearest display (the earlier display on a tie).
ScreenPoint constrainedPoint(ScreenPoint point, std::span<const ScreenRect> displays);
}  // namespace DisplayGeometry

class PointerService {
public:
    static constexpr double tickInterval = 1.0 / 60.0;
    static constexpr double maxStep = 0.05;       // seconds of motion one tick may make up for
    static constexpr double restThreshold = 0.01;  // below this deflection a stick is at rest
    static constexpr double dragDelay = 0.2;
    static constexpr double pollInterval = 0.06;
    static constexpr int pollAttempts = 50;
    static constexpr const char* untrustedSelectionReason = "Accessibility is required for screenshot selection";

    // What both the pointer and the scroll law start with: left stick pointing at
    // 900 points per second, right stick scrolling at 1050 pixels per second.
    static StickPointerSettings initialSettings();

    PointerService(InputInjector& injector, ScreenAreaCapture& capture, Clipboard& clipboard, MainQueue& queue,
                   const Clock& clock);
    PointerService(const PointerService&) = delete;
    PointerService& operator=(const PointerService&) = delete;
    ~PointerService();

    Published<std::string> lastMovementSource{std::string("Off")};
    Published<bool> isSelectingScreenshot{false};
    std::function<void(std::shared_ptr<const ScreenshotImage>)> onScreenshotCaptured;
    std::function<void(const std::string&)> onScreenshotCaptureFailed;
    bool keepScreenshotOnClipboard = true;

    void updateStick(ControllerStick stick, float x, float y, const StickPointerSettings& settings);
    void updateScrollStick(ControllerStick stick, float x, float y, const StickPointerSettings& settings);
    // Another control took this stick over (a hold layer): its last reading stops
    // moving the pointer and scrolling, until the stick is handed back a reading.
    void restStick(ControllerStick stick);
    void setButton(MouseButton button, bool pressed);
    void postPointerMove(double deltaX, double deltaY);
    void scroll(double deltaX, double deltaY);
    // Fails without trust (`untrustedSelectionReason`) or with the capture tool's
    // own reason when it cannot open; a selection in progress is a success.
    Status beginScreenshotSelection();
    void endScreenshotSelection();
    void stop();

    bool pointerTimerRunning() const { return timer_.isValid(); }
    bool scrollTimerRunning() const { return scrollTimer_.isValid(); }
    bool buttonHeld(MouseButton button) const;

private:
    struct Vector {
        double x = 0;
        double y = 0;
    };

    // A reading with an axis that is not a number counts as a stick at rest.
    static Vector reading(float x, float y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return {};
        return {x, y};
    }
    void startTimer(TimerHandle& timer, double& lastTick, void (PointerService::*tick)());
    static void stopTimer(TimerHandle& timer);
    void pointerTick();
    void scrollTick();
    void awaitScreenshot(Generation::Token generation, int remainingAttempts);
    // Lets go of the drag and closes the tool without a capture.
    void cancelScreenshotSelection();
    bool& heldFlag(MouseButton button);
    std::optional<ScreenPoint> readLocation();
    // Where to let go of a held button: here, or where the pointer was last seen
    // when it cannot be read now (a button is only pressed after a good read).
    ScreenPoint releaseLocation();

    InputInjector& injector_;
    ScreenAreaCapture& capture_;
    Clipboard& clipboard_;
    MainQueue& queue_;
    const Clock& clock_;

    TimerHandle timer_;
    Vector vector_;
    ControllerStick vectorSource_ = ControllerStick::off;
    StickPointerSettings settings_;
    double lastTick_;
    TimerHandle scrollTimer_;
    Vector scrollVector_;
    ControllerStick scrollVectorSource_ = ControllerStick::off;
    StickPointerSettings scrollSettings_;
    double lastScrollTick_;
    Generation screenshotGeneration_;
    bool screenshotDragStarted_ = false;
    std::int64_t screenshotPasteboardChangeCount_ = 0;
    ClipboardSnapshot priorPasteboardItems_;
    bool leftButtonHeld_ = false;
    bool rightButtonHeld_ = false;
    bool middleButtonHeld_ = false;
    ScreenPoint lastLocation_;
    Lifetime lifetime_;  // last: delayed steps see it go first
};

}  // namespace jh
