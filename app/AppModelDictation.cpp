// Codex dictation (the Codex shortcut held while the controller's microphone feeds
// the published input) and universal dictation (the desktop's own), with the
// tap-or-hold rule on L2.
#include "app/AppModel.h"

namespace jh {

namespace {

constexpr double tapOrHoldThreshold = 0.34;
constexpr double bluetoothDrainDelay = 0.16;
constexpr double transcribingDisplay = 1.2;
constexpr RgbColor whiteColour{1, 1, 1, 1};

RgbColor listeningColour() { return color(CodexTaskState::listening); }

}  // namespace

void AppModel::toggleVoiceCapture() {
    if (voiceStopPending) {
        setLastAction("Finishing the current dictation");
        return;
    }
    const bool start = !pushToTalkActive.get();
    setPushToTalk(start, true, start ? std::optional(VoiceCaptureMode::toggle(std::nullopt)) : std::nullopt);
}

void AppModel::prepareBluetoothMicrophone() {
    audio.removeCodexMicrophone();
    if (bluetoothMicrophone.prepare()) {
        setLastAction("Wireless DualSense Microphone is ready");
    } else {
        const std::string result = bluetoothMicrophone.lastResult.get();
        feedbackFailure(result);
    }
}

bool AppModel::isVoiceStopEvent(const ControllerEvent& event) const {
    if (!pushToTalkActive.get() || !voiceCaptureMode) return false;
    const auto* button = event.as<ControllerEvent::Button>();
    if (!button) return false;
    if (button->input == ControllerInput::microphone && button->pressed) return true;
    const VoiceCaptureMode& mode = *voiceCaptureMode;
    if (mode.control != button->input) return false;
    switch (mode.kind) {
    case VoiceCaptureMode::Kind::pendingTapOrHold:
    case VoiceCaptureMode::Kind::hold:
        return !button->pressed;
    case VoiceCaptureMode::Kind::toggle:
        return button->pressed;
    }
    return false;
}

bool AppModel::failVoiceStart(ControllerTransport transport, std::string_view text) {
    const std::string message(text);  // the text may belong to a service reset below
    pushToTalkActive = false;
    voiceCaptureMode.reset();
    voiceCaptureTransport.reset();
    stopVoiceCaptureResources(transport);
    feedbackFailure(message);
    updateAggregateState();
    return false;
}

void AppModel::setPushToTalk(bool on, bool handsFree, std::optional<VoiceCaptureMode> mode) {
    if (voiceStopPending || on == pushToTalkActive.get()) return;
    if (on) {
        pointer.stop();
        touchpad.cancel();
        const ControllerTransport t = controller.transport.get();
        switch (t) {
        case ControllerTransport::usb:
            if (audio.controllerAudioAvailable.get()) {
                setLastAction("Preparing DualSense microphone");
                if (!audio.ensureCodexMicrophone()) {
                    failVoiceStart(t, audio.lastAudioResult.get());
                    return;
                }
            }
            break;
        case ControllerTransport::bluetooth:
            setLastAction("Preparing Bluetooth DualSense microphone");
            audio.removeCodexMicrophone();
            if (!bluetoothMicrophone.startCapture()) {
                failVoiceStart(t, bluetoothMicrophone.lastResult.get());
                return;
            }
            if (!controller.setBluetoothMicrophoneCapture(true)) {
                bluetoothMicrophone.stopCapture();
                failVoiceStart(t, controller.hidService().lastBluetoothMicrophoneResult());
                return;
            }
            break;
        case ControllerTransport::unknown:
            break;
        }
        if (!automation.startDictation()) {
            failVoiceStart(t, automation.lastResult.get());
            return;
        }
        voiceCaptureTransport = t;
        voiceCaptureMode = mode.value_or(VoiceCaptureMode::toggle(std::nullopt));
        pushToTalkActive = true;
        updateState(CodexTaskState::listening);
        std::string_view detail;
        switch (t) {
        case ControllerTransport::usb:
            controller.hidService().setMicrophoneLED(MicrophoneLEDState::off);
            detail = "Using the selected DualSense Microphone input";
            break;
        case ControllerTransport::bluetooth:
            detail = "Using the wireless DualSense Microphone input";
            break;
        case ControllerTransport::unknown:
            detail = "Using Codex's selected Mac microphone";
            break;
        }
        controller.playHaptic(HapticCue::listeningStarted);
        playFeedbackSound(FeedbackSoundCue::listeningStarted);
        setLastAction("Codex is listening");
        hud.show(handsFree ? "Hands-free Codex dictation" : "Codex is listening", detail, listeningColour());
        return;
    }

    const ControllerTransport t = voiceCaptureTransport.value_or(controller.transport.get());
    pushToTalkActive = false;
    voiceCaptureMode.reset();
    voiceCaptureTransport.reset();
    controller.playHaptic(HapticCue::listeningStopped);
    playFeedbackSound(FeedbackSoundCue::listeningStopped);
    if (t == ControllerTransport::bluetooth && controller.transport.get() == ControllerTransport::bluetooth &&
        bluetoothMicrophone.isCapturing.get()) {
        beginBluetoothVoiceStop();
        return;
    }
    const bool released = automation.stopDictation();
    stopVoiceCaptureResources(t);
    if (released) {
        showTranscribingState();
    } else {
        const std::string result = automation.lastResult.get();
        feedbackFailure(result);
        updateAggregateState();
    }
}

void AppModel::beginBluetoothVoiceStop() {
    const Generation::Token g = voiceStopGeneration.bump();
    voiceStopPending = true;
    // The stream closes while the shortcut is still held, so Codex hears the last words.
    controller.setBluetoothMicrophoneCapture(false);
    setLastAction("Finishing Bluetooth dictation");
    ports_.mainQueue.after(bluetoothDrainDelay, lifetime_.guard([this, g] {
        if (!voiceStopPending || !voiceStopGeneration.isCurrent(g)) return;
        voiceStopPending = false;
        const bool released = automation.stopDictation();
        bluetoothMicrophone.stopCapture();
        if (released) {
            showTranscribingState();
        } else {
            const std::string result = automation.lastResult.get();
            feedbackFailure(result);
            updateAggregateState();
        }
    }));
}

void AppModel::stopVoiceCaptureResources(ControllerTransport transport) {
    switch (transport) {
    case ControllerTransport::usb:
        if (controller.transport.get() == ControllerTransport::usb)
            controller.hidService().setMicrophoneLED(MicrophoneLEDState::on);
        break;
    case ControllerTransport::bluetooth:
        if (controller.transport.get() == ControllerTransport::bluetooth) controller.setBluetoothMicrophoneCapture(false);
        bluetoothMicrophone.stopCapture();
        break;
    case ControllerTransport::unknown:
        break;
    }
}

void AppModel::showTranscribingState() {
    updateState(CodexTaskState::processingVoice);
    setLastAction("Codex is transcribing");
    hud.show("Codex is transcribing", "Using Codex's native transcription", whiteColour);
    // No generation: the aggregate leaves the light alone while a new dictation runs.
    ports_.mainQueue.after(transcribingDisplay, lifetime_.guard([this] { updateAggregateState(); }));
}

void AppModel::cancelActiveVoiceCapture(ControllerTransport capturedTransport, std::string_view reason) {
    if (!pushToTalkActive.get()) return;
    const std::string why(reason);
    pushToTalkActive = false;
    voiceCaptureMode.reset();
    voiceCaptureTransport.reset();
    stopVoiceCaptureResources(capturedTransport);
    const bool stopped = automation.stopDictation();
    if (stopped)
        setLastAction(why, "; dictation stopped");
    else
        setLastAction(why + "; ", automation.lastResult.get());
    updateAggregateState();
    logger.error("Cancelled dictation after transport change from %{public}s; automationStopped=%{bool,public}d",
                 enumRow(capturedTransport).name, stopped);
}

void AppModel::handleHybridDictation(ControllerInput input, bool pressed) {
    const std::string_view name = label(input);
    if (pressed) {
        presses_.record(input, PressEntry::dictation(PressOwner::codexDictation));
        const Generation::Token g = hybridDictationGeneration.bump();
        if (pushToTalkActive.get()) {
            if (voiceCaptureMode == VoiceCaptureMode::toggle(input)) setPushToTalk(false, true, std::nullopt);
            return;
        }
        setPushToTalk(true, false, VoiceCaptureMode::pendingTapOrHold(input));
        ports_.mainQueue.after(tapOrHoldThreshold, lifetime_.guard([this, g, input] {
            if (!presses_.isOwnedBy(input, PressOwner::codexDictation) || !hybridDictationGeneration.isCurrent(g) ||
                voiceCaptureMode != VoiceCaptureMode::pendingTapOrHold(input))
                return;
            voiceCaptureMode = VoiceCaptureMode::hold(input);
            setLastAction(std::string("Release ").append(label(input)), " to stop dictation");
        }));
        return;
    }
    presses_.forget(input, PressOwner::codexDictation);
    hybridDictationGeneration.bump();
    if (voiceCaptureMode == VoiceCaptureMode::pendingTapOrHold(input)) {
        voiceCaptureMode = VoiceCaptureMode::toggle(input);
        setLastAction(std::string("Hands-free dictation · tap ").append(name), " to stop");
        hud.show("Hands-free Codex dictation", std::string("Tap ").append(name).append(" again to stop and insert"),
                 listeningColour());
        controller.playHaptic(HapticCue::success);
    } else if (voiceCaptureMode == VoiceCaptureMode::hold(input)) {
        setPushToTalk(false, false, std::nullopt);
    }
}

void AppModel::handleUniversalDictation(ControllerInput input, bool pressed) {
    const std::string_view name = label(input);
    if (pressed) {
        presses_.record(input, PressEntry::dictation(PressOwner::systemDictation));
        const Generation::Token g = universalDictationGeneration.bump();
        if (universalDictationActive) {
            if (universalDictationMode == VoiceCaptureMode::toggle(input)) stopUniversalDictation(true);
            return;
        }
        if (!automation.toggleSystemDictation()) {
            const std::string result = automation.lastResult.get();
            feedbackFailure(result);
            return;
        }
        universalDictationActive = true;
        universalDictationMode = VoiceCaptureMode::pendingTapOrHold(input);
        setLastAction("Dictating into the focused text field");
        hud.show("Universal dictation", "Speak now · release after holding, or tap again to stop", listeningColour());
        controller.playHaptic(HapticCue::success);
        ports_.mainQueue.after(tapOrHoldThreshold, lifetime_.guard([this, g, input] {
            if (!presses_.isOwnedBy(input, PressOwner::systemDictation) || !universalDictationGeneration.isCurrent(g) ||
                universalDictationMode != VoiceCaptureMode::pendingTapOrHold(input))
                return;
            universalDictationMode = VoiceCaptureMode::hold(input);
            setLastAction(std::string("Release ").append(label(input)), " to stop universal dictation");
        }));
        return;
    }
    presses_.forget(input, PressOwner::systemDictation);
    universalDictationGeneration.bump();
    if (!universalDictationMode) return;
    if (universalDictationMode == VoiceCaptureMode::pendingTapOrHold(input)) {
        universalDictationMode = VoiceCaptureMode::toggle(input);
        setLastAction(std::string("Hands-free dictation · tap ").append(name), " to stop");
        hud.show("Hands-free dictation", std::string("Tap ").append(name).append(" again to stop"), listeningColour());
        controller.playHaptic(HapticCue::success);
    } else if (universalDictationMode->kind == VoiceCaptureMode::Kind::hold) {
        stopUniversalDictation(false);
    }
}

bool AppModel::endUniversalDictation() {
    universalDictationActive = false;
    universalDictationMode.reset();
    presses_.forget(ControllerInput::l2, PressOwner::systemDictation);
    universalDictationGeneration.bump();
    return automation.toggleSystemDictation();
}

void AppModel::stopUniversalDictation(bool handsFree) {
    if (endUniversalDictation()) {
        setLastAction("Dictation finished in the focused text field");
        hud.show(handsFree ? "Dictation stopped" : "Dictation complete", "Text inserted into the focused field",
                 ToastColors::green);
        controller.playHaptic(HapticCue::complete);
    } else {
        const std::string result = automation.lastResult.get();
        feedbackFailure(result);
    }
}

}  // namespace jh
