#pragma once
// The one long-lived object through which the application reads a game
// controller: it follows the attached pad, turns each of its value changes into a
// ControllerEvent delivered on the main thread, keeps the state the dashboard
// shows, and drives the pad's outputs (haptic cues, light bar, adaptive triggers,
// battery polling, motion sensors). It owns the raw HID link to a DualSense and the
// Bluetooth microphone's input gate: while the gate is closed the pad's own values
// are dropped where they are read and the buttons and L2 come from the raw reports.

#include "controller/BluetoothMicrophoneInputGate.h"
#include "controller/ControllerOutput.h"
#include "controller/DualSenseHIDService.h"
#include "platform/Clock.h"
#include "platform/GamepadBackend.h"
#include "platform/HidBackend.h"
#include "platform/Logger.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "platform/Wake.h"
#include "profiles/ControllerEvents.h"
#include "profiles/GyroModels.h"
#include "support/Generation.h"
#include "support/HandOffRing.h"
#include "support/Published.h"
#include "support/Status.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jh {

// An analog trigger read as a button: it presses at or above `press` and releases at or
// below `release`; values in between, and values that are no number, keep its state.
class TriggerHysteresis {
public:
    enum class Edge : std::uint8_t { none, pressed, released };

    constexpr TriggerHysteresis(float press, float release) : press_(press), release_(release) {}

    constexpr Edge update(float value) {
        if (value >= press_ && !pressed_) {
            pressed_ = true;
            return Edge::pressed;
        }
        if (value <= release_ && pressed_) {
            pressed_ = false;
            return Edge::released;
        }
        return Edge::none;
    }
    // Forgets a press without a release edge.
    constexpr void reset() { pressed_ = false; }

private:
    float press_;
    float release_;
    bool pressed_ = false;
};

class DualSenseControllerService {
public:
    // The backends and queues must outlive the service. `outputQueue` carries the raw HID
    // link's output reports and speaker timer, `encoderQueue` the speaker encoder's work.
    // Nothing starts until `start()`.
    DualSenseControllerService(GamepadBackend& backend, HidBackend& hidBackend, MainQueue& mainQueue,
                               SerialQueue& outputQueue, SerialQueue& encoderQueue, const Clock& clock,
                               const Logger& logger);
    ~DualSenseControllerService();

    DualSenseControllerService(const DualSenseControllerService&) = delete;
    DualSenseControllerService& operator=(const DualSenseControllerService&) = delete;

    // --- Published state (main thread) ------------------------------------------
    Published<bool> isConnected{false};
    // 0…1; none while no level is reported (no pad, no battery, or a wired pad that gives none).
    Published<std::optional<float>> batteryLevel;
    Published<std::string> batteryState{std::string("Unknown")};
    Published<std::string> lastInput{std::string("Waiting for controller")};
    Published<ControllerTransport> transport{ControllerTransport::unknown};
    Published<ControllerFamily> controllerFamily{ControllerFamily::dualSense};
    Published<std::string> controllerName{std::string("DualSense")};
    Published<bool> motionAvailable{false};

    // --- Callbacks, assigned once by the owner ------------------------------------
    // Every input event, always on the main thread and never from inside a backend call.
    std::function<void(const ControllerEvent&)> onEvent;
    // The Bluetooth microphone path's results: one Opus payload, synchronously from the
    // raw input report; a stream that would not close.
    std::function<void(std::span<const std::uint8_t>)> onBluetoothMicrophonePacket;
    std::function<void(const std::string&)> onBluetoothMicrophoneRecoveryRequired;
    // The raw HID link's transport changed.
    std::function<void(ControllerTransport)> onTransportChanged;

    // --- Lifecycle ----------------------------------------------------------------
    // Starts the raw HID link, begins discovery and connects the first suitable pad
    // already attached. Runs once until `stop()`.
    void start();
    // Ends what `start()` began (the microphone gate opened first, then the HID link and
    // discovery stopped) and disconnects; `start()` may run again afterwards.
    void stop();

    // The raw HID link, for the USB microphone light and the Bluetooth result texts.
    DualSenseHIDService& hidService() { return hidService_; }
    const DualSenseHIDService& hidService() const { return hidService_; }

    // --- Output (main thread) -----------------------------------------------------
    void playHaptic(HapticCue cue);
    void setDisplayedState(CodexTaskState state);
    void setMotionSensorsRequested(bool requested);
    // Plays `success` and completes 0.16 s later with whether it played (why not, else);
    // without a controller it completes at once, failed.
    void runSafeHapticSelfTest(std::function<void(const Status&)> completion);
    // Whether the connected pad rumbles at all; false without one.
    bool hasRumble() const { return controller_ && hapticEngine_; }

    // --- Bluetooth microphone and speaker (main thread) -----------------------------
    // Switches the Bluetooth microphone stream with the input gate; the result is the HID
    // command's, a failure carrying `hidService().lastBluetoothMicrophoneResult()`.
    Status setBluetoothMicrophoneCapture(bool active);
    // Plays a tone on the controller's speaker over Bluetooth; `completion` gets the result
    // text later. False, and the completion never called, when a tone plays already or the
    // HID link refuses (`hidService().lastBluetoothSpeakerResult()` says why).
    bool playBluetoothSpeakerTone(float frequency, double duration, float volume,
                                  std::function<void(const std::string&)> completion);
    // The gate is closed: the owner ignores every event but the one that ends dictation.
    bool isMicrophoneInputSuppressed() const { return audioGuard_.isMicrophoneInputSuppressed(); }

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

    // One backend report on its way to the main thread. The raw HID path rides the same
    // hop, so its controls reach the owner in order with the pad's and never from inside
    // the HID link's input callback.
    struct QueuedInput {
        enum class Kind : std::uint8_t { input, attached, detached, rawButton, rawLeftTrigger };
        Kind kind = Kind::input;
        GamepadInput input;   // `input.device` names the pad for the first three kinds
        double timestamp = 0;  // uptime when a motion reading was taken
        // rawButton: this input, pressed in `input.pressed`; rawLeftTrigger: L2 in `input.x`.
        ControllerInput rawInput = ControllerInput::cross;
    };
    // About a second of a DualSense's full report rate.
    static constexpr std::size_t kHopCapacity = 1024;
    // The backend's listener must never block: a full ring spills.
    using InputHop = HandOffRing<QueuedInput, WhenFull::spill>;

private:
    class Listener;

    // Backend thread.
    void backendConnected(const GamepadDescription& description);
    void backendDisconnected(GamepadId id);
    void backendInput(const GamepadInput& input);
    void backendHapticsFailed(GamepadId id, const std::string& reason);
    void enqueue(const QueuedInput& item);
    // The Bluetooth microphone's input gate, read under its lock on any thread: while
    // closed, gamepad-path values are dropped where they were read and the raw HID path
    // delivers the controls.
    bool inputGateClosed() const { return audioGuard_.isMicrophoneInputSuppressed(); }

    // Once, at construction.
    void wireHidService();
    void wireAudioGuard();
    // The raw HID link (main thread); each reads the gate before the hop.
    // A control read from the raw reports. Outside the gate only the microphone button
    // counts (the gamepad path delivers the others).
    void handleRawButton(ControllerInput input, bool pressed);
    // L2 from a Bluetooth state report; counts only while the gate is closed.
    void handleRawControlReport(float leftTrigger);
    void handleTransportChange(ControllerTransport newTransport);

    // Main thread.
    void drainInput();
    void handleQueued(const QueuedInput& item);
    void handleInput(const GamepadInput& input, double timestamp);
    void deliverRawButton(ControllerInput input, bool pressed);
    void connect(const GamepadDescription& description);
    void releaseReplaced(const GamepadDescription& previous);
    void disconnect();
    void handleButton(GamepadElement element, bool pressed);
    void handleLeftTrigger(float value);
    void handleRightTrigger(float value);
    void handleRawLeftTrigger(float value);
    // Emits the trigger's edge, if any; a press shows `pressName` in lastInput unless it is empty.
    void handleTrigger(TriggerHysteresis& trigger, ControllerInput input, float value, std::string_view pressName);
    // Forgets trigger and touch edges without release events.
    enum class Edges : std::uint8_t { all, allButLeftTrigger };
    void forgetEdges(Edges which);
    void handleTouch(TouchFinger finger, float x, float y);
    void configureMotion(const GamepadDescription& description);
    void configureHaptics(const GamepadDescription& description);
    void setAdaptiveTriggers(const GamepadDescription& description);
    // Plays a cue's rumble; why not, when it cannot.
    Status rumble(HapticCue cue);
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
    // The guard is declared after the link it commands, so it goes first.
    DualSenseHIDService hidService_;
    BluetoothAudioInputGuard audioGuard_;

    std::optional<GamepadDescription> controller_;
    bool hapticEngine_ = false;
    bool started_ = false;
    TimerHandle pulseTimer_;
    TimerHandle batteryTimer_;
    double pulsePhase_ = 0;
    CodexTaskState displayedState_ = CodexTaskState::disconnected;
    TriggerHysteresis leftTrigger_{kLeftTriggerPress, kLeftTriggerRelease};
    TriggerHysteresis rightTrigger_{kRightTriggerPress, kRightTriggerRelease};
    bool primaryTouchActive_ = false;
    bool secondaryTouchActive_ = false;
    bool motionSensorsRequested_ = true;
    ControllerMotionNormalizer motionNormalizer_;

    std::unique_ptr<Listener> listener_;
    InputHop hop_{kHopCapacity};
    Wake hopWake_;  // drains `hop_`
    // Descriptions of announced pads until their turn in the hop comes.
    std::mutex arrivalsMutex_;
    std::vector<GamepadDescription> arrivals_;

    Lifetime lifetime_;
};

}  // namespace jh
