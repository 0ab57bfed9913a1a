#include "controller/BluetoothMicrophoneInputGate.h"

#include <utility>

namespace jh {

// --- The gate (any thread) -------------------------------------------------------------

bool BluetoothMicrophoneInputGate::isSuppressed() const {
    std::lock_guard guard(lock_);
    return suppressed_;
}

bool BluetoothMicrophoneInputGate::isDraining() const {
    std::lock_guard guard(lock_);
    return draining_;
}

void BluetoothMicrophoneInputGate::closeForUse() {
    std::lock_guard guard(lock_);
    suppressed_ = true;
    draining_ = false;
    lastAudioPacketTime_ = clock_.uptime();
    sawControlReportAfterDrain_ = false;
}

void BluetoothMicrophoneInputGate::closeForDrain() {
    std::lock_guard guard(lock_);
    suppressed_ = true;
    draining_ = true;
    lastAudioPacketTime_ = clock_.uptime();
    sawControlReportAfterDrain_ = false;
}

void BluetoothMicrophoneInputGate::open() {
    std::lock_guard guard(lock_);
    suppressed_ = false;
    draining_ = false;
    sawControlReportAfterDrain_ = false;
}

void BluetoothMicrophoneInputGate::stampPacket() {
    std::lock_guard guard(lock_);
    lastAudioPacketTime_ = clock_.uptime();
}

void BluetoothMicrophoneInputGate::markControlReport() {
    std::lock_guard guard(lock_);
    if (draining_) sawControlReportAfterDrain_ = true;
}

bool BluetoothMicrophoneInputGate::finishDrainIfQuiet(double minimumSilence) {
    std::lock_guard guard(lock_);
    if (!suppressed_ || !draining_ || !sawControlReportAfterDrain_) return false;
    if (clock_.uptime() - lastAudioPacketTime_ < minimumSilence) return false;
    suppressed_ = false;
    draining_ = false;
    sawControlReportAfterDrain_ = false;
    return true;
}

// --- The guard (main thread) -------------------------------------------------------------

BluetoothAudioInputGuard::BluetoothAudioInputGuard(DualSenseHIDService& hid, MainQueue& mainQueue, const Clock& clock,
                                                   const Logger& logger)
    : hid_(hid), mainQueue_(mainQueue), log_(logger), gate_(clock) {}

void BluetoothAudioInputGuard::resetTriggerAndTouchFlags() {
    if (onResetTriggerAndTouchFlags) onResetTriggerAndTouchFlags();
}

bool BluetoothAudioInputGuard::setBluetoothMicrophoneCapture(bool active) {
    if (active) {
        microphoneDrainGeneration_.bump();  // pending drain checks lapse
        resetTriggerAndTouchFlags();
        gate_.closeForUse();
        if (hid_.setBluetoothMicrophoneCapture(true)) {
            microphoneOn_ = true;
            return true;
        }
        gate_.open();
        return false;
    }
    microphoneOn_ = false;
    return drain();
}

bool BluetoothAudioInputGuard::drain() {
    const auto generation = microphoneDrainGeneration_.bump();
    gate_.closeForDrain();
    const bool sent = hid_.setBluetoothMicrophoneCapture(false);
    // A refused switch-off still drains: the checks send it again.
    scheduleMicrophoneDrainChecks(generation);
    return sent;
}

void BluetoothAudioInputGuard::scheduleMicrophoneDrainChecks(Generation::Token generation) {
    for (std::size_t step = 0; step < kDrainCheckDelays.size(); ++step)
        mainQueue_.after(kDrainCheckDelays[step],
                         lifetime_.guard([this, generation, step] { runDrainCheck(generation, step); }));
}

void BluetoothAudioInputGuard::runDrainCheck(Generation::Token generation, std::size_t step) {
    if (!microphoneDrainGeneration_.isCurrent(generation) || !gate_.isSuppressed()) return;
    if (gate_.finishDrainIfQuiet(kMinimumSilence)) {
        resetTriggerAndTouchFlags();
        log_.notice("Bluetooth microphone stream closed and controller input resumed");
        return;
    }
    if (step + 1 < kDrainCheckDelays.size()) {
        // The gate stays as it is; only the command goes out again.
        (void)hid_.setBluetoothMicrophoneCapture(false);
        return;
    }
    const std::string text(kRecoveryText);
    log_.error("%{public}s", text);
    if (onBluetoothMicrophoneRecoveryRequired) onBluetoothMicrophoneRecoveryRequired(text);
}

bool BluetoothAudioInputGuard::playBluetoothSpeakerTone(float frequency, double duration, float volume,
                                                        std::function<void(const std::string&)> completion) {
    if (speakerPlaybackActive_) {
        if (onLastInput) onLastInput(std::string(kAlreadyPlayingText));
        return false;
    }
    speakerPlaybackActive_ = true;
    speakerCompletion_ = std::move(completion);
    // With the microphone streaming the gate is closed already and stays the microphone's.
    if (!gate_.isSuppressed()) {
        resetTriggerAndTouchFlags();
        gate_.closeForUse();
        speakerInputProtectionActive_ = true;
    }
    if (hid_.playBluetoothSpeakerTone(frequency, duration, volume)) return true;
    if (speakerInputProtectionActive_) {
        speakerInputProtectionActive_ = false;
        gate_.open();
    }
    speakerPlaybackActive_ = false;
    speakerCompletion_ = nullptr;  // dropped without a call: the refusal is the answer
    return false;
}

void BluetoothAudioInputGuard::handleSpeakerResult(const std::string& text) {
    speakerPlaybackActive_ = false;
    if (speakerInputProtectionActive_) {
        speakerInputProtectionActive_ = false;
        if (transport_ != ControllerTransport::bluetooth) {
            gate_.open();
        } else if (!microphoneOn_) {
            (void)drain();
        }
        // With the microphone switched on during the tone the gate now belongs to the
        // live stream: draining here would switch the dictation's microphone off. Its
        // own switch-off drains later.
    }
    if (onLastInput) onLastInput(text);
    auto completion = std::exchange(speakerCompletion_, nullptr);
    if (completion) completion(text);
}

void BluetoothAudioInputGuard::forgetSpeaker() {
    speakerInputProtectionActive_ = false;
    speakerPlaybackActive_ = false;
    speakerCompletion_ = nullptr;  // dropped without a call
}

void BluetoothAudioInputGuard::handleTransportChange(ControllerTransport transport) {
    // Every attach starts the link afresh (the HID link has dropped any stream and any
    // pending tone), so a Bluetooth attach reopens the gate too; otherwise a tone lost to
    // the attach would leave the gate closed and every controller event dropped.
    microphoneDrainGeneration_.bump();
    forgetSpeaker();
    microphoneOn_ = false;
    gate_.open();
    transport_ = transport;
}

void BluetoothAudioInputGuard::stop() {
    microphoneDrainGeneration_.bump();
    forgetSpeaker();
    if (transport_ == ControllerTransport::bluetooth && gate_.isSuppressed())
        (void)hid_.setBluetoothMicrophoneCapture(false);
    microphoneOn_ = false;
    gate_.open();
}

}  // namespace jh
