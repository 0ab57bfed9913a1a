#pragma once
// The one long-lived object through which the application reads a game
// controller: it follows the attached pad, turns each of its value changes into a
// ControllerEvent delivered on the main thread, keeps the state the dashboard
// shows, and drives the pad's outputs (haptic cues, light bar, adaptive triggers,
// battery polling, motion sensors).

#include "controller/ControllerOutput.h"
#include "controller/MainThreadHop.h"
#include "platform/Clock.h"
#include "platform/GamepadBackend.h"
#include "platform/Logger.h"
#include "platform/MainQueue.h"
#include "profiles/ControllerEvents.h"
#include "profiles/GyroModels.h"
#include "support/Generation.h"
#include "support/Published.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace jh {

class DualSenseControllerService {
public:
    // The backend must outlive the service. Nothing starts until `start()`.
    DualSenseControllerService(GamepadBackend& backend, MainQueue& mainQueue, const Clock& clock, const Logger& logger);
    ~DualSenseControllerService();

    DualSenseControllerService(const DualSenseControllerService&) = delete;
    DualSenseControllerService& operator=(const DualSenseControllerService&) = delete;

    // --- Published state (main thread) ------------------------------------------
    Published<bool> isConnected{false};
    Published<float> batteryLevel{0.0f};
    Published<std::string> batteryState{std::string("Unknown")};
    Published<std::string> lastInput{std::string("Waiting for controller")};
    Published<ControllerTransport> transport{ControllerTransport::unknown};
    Published<ControllerFamily> controllerFamily{ControllerFamily::dualSense};
    Published<std::string> controllerName{std::string("DualSense")};
    Published<bool> motionAvailable{false};

    // --- Callbacks, assigned once by the owner ------------------------------------
    // Every input event, always on the main thread and never from inside a backend call.
    std::function<void(const ControllerEvent&)> onEvent;
    // The Bluetooth microphone path's results (one Opus payload; a stream that would not close).
    std::function<void(std::span<const std::uint8_t>)> onBluetoothMicrophonePacket;
    std::function<void(const std::string&)> onBluetoothMicrophoneRecoveryRequired;
    // The raw HID link's transport changed.
    std::function<void(ControllerTransport)> onTransportChanged;

    // --- Lifecycle ----------------------------------------------------------------
    // Begins discovery and connects the first suitable pad already attached. Runs once
    // until `stop()`.
    void start();
    // Ends what `start()` began and disconnects; `start()` may run again afterwards.
    void stop();

    // --- Output (main thread) -----------------------------------------------------
    void playHaptic(HapticCue cue);
    void setDisplayedState(CodexTaskState state);
    void setMotionSensorsRequested(bool requested);
    // Plays `success` and completes 0.16 s later; without a controller it completes at once.
    void runSafeHapticSelfTest(std::function<void()> completion);

    // --- Raw HID input (main thread), fed by the DualSense HID link ----------------
    // A control read from the raw reports. Outside the microphone gate only the
    // microphone button counts (the gamepad path delivers the others).
    void handleRawButton(ControllerInput input, bool pressed);
    // L2 from a Bluetooth state report; counts only while the gate is closed.
    void handleRawControlReport(float leftTrigger);
    void handleTransportChange(ControllerTransport newTransport);

    // --- Read-only views for the screens and tests ---------------------------------
    CodexTaskState displayedState() const { return displayedState_; }
    double pulsePhase() const { return pulsePhase_; }
    bool isPulsing() const { return pulseTimer_.isValid() && !pulseTimer_.isCancelled(); }
    bool isBatteryPolling() const { return batteryTimer_.isValid() && !batteryTimer_.isCancelled(); }
    bool motionSensorsRequested() const { return motionSensorsRequested_; }
    std::optional<GamepadId> attachedGamepad() const;

    static constexpr double kBatteryPollInterval = 30.0;
    static constexpr double kSelfTestDelay = 0.16;
    // Hysteresis of the analog triggers (inclusive).
    static constexpr float kLeftTriggerPress = 0.55f;
    static constexpr float kLeftTriggerRelease = 0.20f;
    static constexpr float kRightTriggerPress = 0.70f;
    static constexpr float kRightTriggerRelease = 0.30f;
    static constexpr float kTouchActiveThreshold = 0.002f;

    // One backend report on its way to the main thread.
    struct QueuedInput {
        enum class Kind : std::uint8_t { input, attached, detached };
        Kind kind = Kind::input;
        GamepadInput input;   // `input.device` names the pad for every kind
        double timestamp = 0;  // uptime when a motion reading was taken
    };
    // About a second of a DualSense's full report rate.
    static constexpr std::size_t kHopCapacity = 1024;
    using InputHop = MainThreadHop<QueuedInput, kHopCapacity>;

private:
    class Listener;
    struct HopChannel;

    // Backend thread.
    void backendConnected(const GamepadDescription& description);
    void backendDisconnected(GamepadId id);
    void backendInput(const GamepadInput& input);
    void backendHapticsFailed(GamepadId id, const std::string& reason);
    void enqueue(const QueuedInput& item);
    // The Bluetooth microphone's input gate: while closed, gamepad-path values are
    // dropped where they were read and the raw HID path delivers the controls. The
    // gate belongs to the microphone path; until that exists it is always open.
    bool inputGateClosed() const { return false; }

    // Main thread.
    void drainInput();
    void handleQueued(const QueuedInput& item);
    void handleInput(const GamepadInput& input, double timestamp);
    void connect(const GamepadDescription& description);
    void releaseReplaced(const GamepadDescription& previous);
    void disconnect();
    void handleButton(GamepadElement element, bool pressed);
    void handleLeftTrigger(float value);
    void handleRightTrigger(float value);
    void handleRawLeftTrigger(float value);
    void handleTouch(TouchFinger finger, float x, float y);
    void configureMotion(const GamepadDescription& description);
    void configureHaptics(const GamepadDescription& description);
    void setAdaptiveTriggers(const GamepadDescription& description);
    void readBattery();
    void refreshBattery();
    void applyBattery(const GamepadBattery& battery);
    void updateLight();
    void configurePulseTimer(CodexTaskState state);
    void emit(const ControllerEvent& event);

    GamepadBackend& backend_;
    MainQueue& mainQueue_;
    const Clock& clock_;
    Logger log_;

    std::optional<GamepadDescription> controller_;
    bool hapticEngine_ = false;
    bool started_ = false;
    TimerHandle pulseTimer_;
    TimerHandle batteryTimer_;
    double pulsePhase_ = 0;
    CodexTaskState displayedState_ = CodexTaskState::disconnected;
    bool leftTriggerActive_ = false;
    bool rightTriggerFired_ = false;
    bool primaryTouchActive_ = false;
    bool secondaryTouchActive_ = false;
    bool motionSensorsRequested_ = true;
    ControllerMotionNormalizer motionNormalizer_;

    std::unique_ptr<Listener> listener_;
    std::shared_ptr<HopChannel> hop_;
    // Descriptions of announced pads until their turn in the hop comes.
    std::mutex arrivalsMutex_;
    std::vector<GamepadDescription> arrivals_;

    Lifetime lifetime_;
};

}  // namespace jh
