#pragma once
// While the DualSense's Bluetooth microphone streams, or a tone plays on its speaker
// over Bluetooth, the controller's game-controller input is suspended: the input gate
// is closed, the gamepad path drops every value where it was read, and the buttons and
// L2 come from the raw HID reports instead. Switching the audio off does not simply
// reopen the gate: a drain waits until the controller has sent a state report and no
// microphone audio has arrived for a while, repeating the microphone-off command in
// between, and asks for a reconnect when the stream will not quiet down.
//
// `BluetoothMicrophoneInputGate` is the lock-protected gate itself, read from any
// thread. `BluetoothAudioInputGuard` holds the controller service's microphone and
// speaker operations built on it (main thread); the controller service forwards its
// HID callbacks and its `stop()` to it.

#include "controller/DualSenseHIDService.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/MainQueue.h"
#include "profiles/ControllerEvents.h"
#include "support/Generation.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace jh {

class BluetoothMicrophoneInputGate {
public:
    // `clock` gives "now" in seconds of uptime; it must outlive the gate.
    explicit BluetoothMicrophoneInputGate(const Clock& clock) : clock_(clock) {}

    // Closed: gamepad-path input is dropped, raw HID buttons are forwarded.
    bool isSuppressed() const;
    // Closed by a switch-off and waiting for the stream to quiet down.
    bool isDraining() const;

    void closeForUse();
    void closeForDrain();
    void open();
    // A microphone packet arrived: the silence is measured from now.
    void stampPacket();
    // A Bluetooth state report arrived; counts only while draining.
    void markControlReport();
    // Opens the gate and returns true when it is draining, has seen a state report since
    // it closed, and no packet has arrived for `minimumSilence` seconds; else false.
    bool finishDrainIfQuiet(double minimumSilence);

private:
    const Clock& clock_;
    mutable std::mutex lock_;
    bool suppressed_ = false;
    bool draining_ = false;
    double lastAudioPacketTime_ = 0;  // the last packet, or the last closing
    bool sawControlReportAfterDrain_ = false;
};

class BluetoothAudioInputGuard {
public:
    static constexpr double kMinimumSilence = 0.095;
    static constexpr std::array<double, 3> kDrainCheckDelays{0.10, 0.25, 0.50};
    static constexpr std::string_view kRecoveryText = "Wireless microphone did not close safely; reconnect the controller";
    static constexpr std::string_view kAlreadyPlayingText = "A controller speaker cue is already playing";

    // `hid`, `mainQueue` and `clock` must outlive the guard. `logger` is the controller
    // service's own.
    BluetoothAudioInputGuard(DualSenseHIDService& hid, MainQueue& mainQueue, const Clock& clock, const Logger& logger);

    BluetoothAudioInputGuard(const BluetoothAudioInputGuard&) = delete;
    BluetoothAudioInputGuard& operator=(const BluetoothAudioInputGuard&) = delete;

    // --- Hooks into the controller service, assigned once ----------------------------
    // The gate closed for use or a drain finished: forget R2's fired flag and both touch
    // contacts, without release events (the raw path tracks L2 itself).
    std::function<void()> onResetTriggerAndTouchFlags;
    // A status text for `lastInput`.
    std::function<void(const std::string&)> onLastInput;
    // The last drain check failed; called with `kRecoveryText`.
    std::function<void(const std::string&)> onBluetoothMicrophoneRecoveryRequired;

    // --- The gate -------------------------------------------------------------------
    // Any thread.
    BluetoothMicrophoneInputGate& gate() { return gate_; }
    bool isMicrophoneInputSuppressed() const { return gate_.isSuppressed(); }

    // --- Operations (main thread) ----------------------------------------------------
    // Switches the Bluetooth microphone stream with the gate; the result is the HID
    // command's (its text explains a false).
    bool setBluetoothMicrophoneCapture(bool active);
    // Plays a tone on the speaker over Bluetooth; `completion` gets the result text later.
    // False (completion never called) when a tone plays already or the HID link refuses.
    bool playBluetoothSpeakerTone(float frequency, double duration, float volume,
                                  std::function<void(const std::string&)> completion);

    // --- The HID link's callbacks (main thread) --------------------------------------
    // Before the payload goes on to the owner.
    void microphonePacketArrived() { gate_.stampPacket(); }
    // Before the raw L2 handling.
    void controlReportArrived() { gate_.markControlReport(); }
    void handleSpeakerResult(const std::string& text);
    // Every transport report of the HID link, which comes at each attach and each
    // removal; before the controller service publishes the transport.
    void handleTransportChange(ControllerTransport transport);

    // The controller service's `stop()`, before it stops the HID link: lapses the drain,
    // forgets the speaker, switches a gated Bluetooth stream off and opens the gate.
    void stop();

    // --- Read-only views --------------------------------------------------------------
    bool isSpeakerPlaybackActive() const { return speakerPlaybackActive_; }
    bool isSpeakerInputProtectionActive() const { return speakerInputProtectionActive_; }
    Generation::Token microphoneDrainGeneration() const { return microphoneDrainGeneration_.current(); }

private:
    // Closes the gate for a drain, switches the stream off and schedules the checks;
    // returns whether the switch-off was accepted.
    bool drain();
    void scheduleMicrophoneDrainChecks(Generation::Token generation);
    void runDrainCheck(Generation::Token generation, std::size_t step);
    void forgetSpeaker();
    void resetTriggerAndTouchFlags();

    DualSenseHIDService& hid_;
    MainQueue& mainQueue_;
    Logger log_;
    BluetoothMicrophoneInputGate gate_;

    ControllerTransport transport_ = ControllerTransport::unknown;
    Generation microphoneDrainGeneration_;
    bool speakerInputProtectionActive_ = false;
    bool speakerPlaybackActive_ = false;
    std::function<void(const std::string&)> speakerCompletion_;
    // The last microphone command switched the stream on, and it worked.
    bool microphoneOn_ = false;

    Lifetime lifetime_;
};

}  // namespace jh
