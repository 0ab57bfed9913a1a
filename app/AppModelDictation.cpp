// Codex dictation (the Codex shortcut held while the controller's microphone feeds
// the published input) and universal dictation (the desktop's own), with the
// tap-or-hold rule on L2.
#include "app/AppModel.h"

namespace jh {

namespace {

// Seconds between closing the Bluetooth stream and releasing the shortcut, in which audio already
// received can still reach Codex.
constexpr double bluetoothDrainDelay = 0.16;
// Seconds the transcribing state stays up before the aggregate state takes over. It is a fixed
// display time: nothing here waits for Codex to finish.
constexpr double transcribingDisplay = 1.2;
constexpr RgbColor whiteColour{1, 1, 1, 1};

RgbColor listeningColour() { return color(CodexTaskState::listening); }

}  // namespace

// Starts or ends a hands-free dictation. While a Bluetooth dictation drains, pushToTalkActive is
// already false, so this call would look like a start, which setPushToTalk drops without a word;
// the check on top tells the user instead.
void AppModel::toggleVoiceCapture() {
    if (voiceStopPending_) {
        setLastAction("Finishing the current dictation");
        return;
    }
    const bool start = !pushToTalkActive.get();
    // A start from here names no control, so in isVoiceStopEvent only the microphone button
    // matches it. A stop needs no mode.
    setPushToTalk(start, true, start ? std::optional(VoiceCaptureMode::toggle(std::nullopt)) : std::nullopt);
}

void AppModel::prepareBluetoothMicrophone() {
    // The wired input is withdrawn first, so that the two publications do not stand side by side.
    audio.removeCodexMicrophone();
    if (const Status prepared = bluetoothMicrophone.prepare())
        setLastAction("Wireless DualSense Microphone is ready");
    else
        feedbackFailure(prepared.error);
}

// Tells whether an event ends the running dictation, judged by the mode it runs in and not by the
// button's present binding. With L2 as the control, its release counts while the mode is pending
// or hold, and its next press counts once the mode is toggle.
bool AppModel::isVoiceStopEvent(const ControllerEvent& event) const {
    if (!pushToTalkActive.get() || !voiceCaptureMode_) return false;
    const auto* button = event.as<ControllerEvent::Button>();
    if (!button) return false;
    // The microphone button's press stops a dictation whichever control began it.
    if (button->input == ControllerInput::microphone && button->pressed) return true;
    const VoiceCaptureMode& mode = *voiceCaptureMode_;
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

// The common way out of a start that failed at some step. The teardown is the same for each step,
// so it also stops things that were never started, and those calls must bear that. The aggregate
// state is worked out last, when the model no longer counts as dictating.
bool AppModel::failVoiceStart(ControllerTransport transport, std::string_view text) {
    const std::string message(text);  // the text may belong to a service reset below
    pushToTalkActive = false;
    voiceCaptureMode_.reset();
    voiceCaptureTransport_.reset();
    stopVoiceCaptureResources(transport);
    feedbackFailure(message);
    updateAggregateState();
    return false;
}

// Starts or ends Codex dictation. A start prepares the input for the transport, then holds the
// shortcut, and only then records the dictation. A stop clears the record first, then releases the
// shortcut at once or after the Bluetooth drain. A request for the state already in force, or one
// made during a drain, does nothing, so a second start cannot replace the mode of the first.
void AppModel::setPushToTalk(bool on, bool handsFree, std::optional<VoiceCaptureMode> mode) {
    if (voiceStopPending_ || on == pushToTalkActive.get()) return;
    if (on) {
        pointer.stop();
        touchpad.cancel();
        const ControllerTransport t = controller.transport.get();
        switch (t) {
        case ControllerTransport::usb:
            // Without controller audio nothing is published, and the start goes on to the
            // shortcut.
            if (audio.controllerAudioAvailable.get()) {
                setLastAction("Preparing DualSense microphone");
                if (const Status ensured = audio.ensureCodexMicrophone(); !ensured) {
                    failVoiceStart(t, ensured.error);
                    return;
                }
            }
            break;
        case ControllerTransport::bluetooth:
            setLastAction("Preparing Bluetooth DualSense microphone");
            audio.removeCodexMicrophone();
            if (const Status capturing = bluetoothMicrophone.startCapture(); !capturing) {
                failVoiceStart(t, capturing.error);
                return;
            }
            // The pad is asked to stream only once the capture has started and can receive. If it
            // refuses, the capture is taken down again.
            if (const Status streaming = controller.setBluetoothMicrophoneCapture(true); !streaming) {
                bluetoothMicrophone.stopCapture();
                failVoiceStart(t, streaming.error);
                return;
            }
            break;
        case ControllerTransport::unknown:
            break;
        }
        // The shortcut comes after the input, so that Codex does not begin to listen before its
        // microphone is prepared.
        if (const Status held = automation.startDictation(); !held) {
            failVoiceStart(t, held.error);
            return;
        }
        // No step from here on refuses the start. The transport is kept because the pad may be
        // connected another way by the time the dictation ends.
        voiceCaptureTransport_ = t;
        voiceCaptureMode_ = mode.value_or(VoiceCaptureMode::toggle(std::nullopt));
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
            detail = "Using the microphone selected in Codex";
            break;
        }
        controller.playHaptic(HapticCue::listeningStarted);
        playFeedbackSound(FeedbackSoundCue::listeningStarted);
        setLastAction("Codex is listening");
        hud.show(handsFree ? "Hands-free Codex dictation" : "Codex is listening", detail, listeningColour());
        return;
    }

    const ControllerTransport t = voiceCaptureTransport_.value_or(controller.transport.get());
    pushToTalkActive = false;
    voiceCaptureMode_.reset();
    voiceCaptureTransport_.reset();
    controller.playHaptic(HapticCue::listeningStopped);
    playFeedbackSound(FeedbackSoundCue::listeningStopped);
    // The drain needs a stream that is still there: begun on Bluetooth, still on Bluetooth and
    // still capturing. Otherwise the shortcut is released at once.
    if (t == ControllerTransport::bluetooth && controller.transport.get() == ControllerTransport::bluetooth &&
        bluetoothMicrophone.isCapturing.get()) {
        beginBluetoothVoiceStop();
        return;
    }
    const Status released = automation.stopDictation();
    stopVoiceCaptureResources(t);
    if (released) {
        showTranscribingState();
    } else {
        feedbackFailure(released.error);
        updateAggregateState();
    }
}

// Ends a Bluetooth dictation in two steps, with the drain delay between them. Until the timer
// fires, voiceStopPending_ makes setPushToTalk turn down starts and stops, so no new dictation can
// take hold of the shortcut that the timer is about to release.
void AppModel::beginBluetoothVoiceStop() {
    const Generation::Token g = voiceStopGeneration_.bump();
    voiceStopPending_ = true;
    // The stream closes while the shortcut is still held, so Codex hears the last words.
    controller.setBluetoothMicrophoneCapture(false);
    setLastAction("Finishing Bluetooth dictation");
    ports_.mainQueue.after(bluetoothDrainDelay, lifetime_.guard([this, g] {
        // A timer whose drain is already settled, or has been followed by a newer one, must not
        // release the shortcut.
        if (!voiceStopPending_ || !voiceStopGeneration_.isCurrent(g)) return;
        voiceStopPending_ = false;
        const Status released = automation.stopDictation();
        // The capture outlasts the shortcut, so that the input is not taken away while Codex still
        // listens.
        bluetoothMicrophone.stopCapture();
        if (released) {
            showTranscribingState();
        } else {
            feedbackFailure(released.error);
            updateAggregateState();
        }
    }));
}

// Undoes the input side of a dictation and leaves the shortcut to the caller. The transport is the
// one the dictation used. The pad is addressed only if it is still connected that way, while the
// host's own Bluetooth capture is stopped in either case.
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

// Ends a dictation at once, without the drain, the cues or the transcribing display of a normal
// stop. The transport is the one the input ran on, not the one connected now. The reason opens the
// last action: "JoyHarbor is closing" gives "JoyHarbor is closing; dictation stopped", or ends
// with the automation's error if the shortcut could not be released.
void AppModel::cancelActiveVoiceCapture(ControllerTransport capturedTransport, std::string_view reason) {
    if (!pushToTalkActive.get()) return;
    const std::string why(reason);
    pushToTalkActive = false;
    voiceCaptureMode_.reset();
    voiceCaptureTransport_.reset();
    stopVoiceCaptureResources(capturedTransport);
    const Status stopped = automation.stopDictation();
    if (stopped)
        setLastAction(why, "; dictation stopped");
    else
        setLastAction(why + "; ", stopped.error);
    updateAggregateState();
    logger_.error("Cancelled dictation after transport change from %{public}s; automationStopped=%{bool,public}d",
                 enumRow(capturedTransport).name, stopped.ok);
}

// Decides after the threshold whether a press has become a hold. An earlier release has dropped
// the ownership, and a newer press has its own token, so the timer of an old press changes
// nothing. The gate and the text are used after this call returns: the gate must live as long as
// the model, and the text must be permanent, like the literals passed here.
void AppModel::awaitTapOrHold(TapOrHoldGate& gate, PressOwner owner, ControllerInput input, Generation::Token press,
                              std::string_view stopText) {
    ports_.mainQueue.after(TapOrHoldGate::threshold, lifetime_.guard([this, &gate, owner, input, press, stopText] {
        if (presses_.isOwnedBy(input, owner) && gate.promote(press, input))
            setLastAction(std::string("Release ").append(label(input)), stopText);
    }));
}

// A press starts dictation at once, before it is known to be a tap or a hold. The release then
// ends it if the hold was reached, or leaves it running hands-free until a later press.
void AppModel::handleHybridDictation(ControllerInput input, bool pressed) {
    const std::string_view name = label(input);
    if (pressed) {
        presses_.record(input, PressEntry::dictation(PressOwner::codexDictation));
        const Generation::Token press = codexDictationGate_.press();
        if (pushToTalkActive.get()) {
            // A press during a running dictation does not start another; it ends the running one
            // if the gate lets this control do so.
            if (codexDictationGate_.stopsToggle(input)) setPushToTalk(false, true, std::nullopt);
            return;
        }
        setPushToTalk(true, false, VoiceCaptureMode::pendingTapOrHold(input));
        awaitTapOrHold(codexDictationGate_, PressOwner::codexDictation, input, press, " to stop dictation");
        return;
    }
    // Ownership goes first, so that a hold check still waiting finds the press gone.
    presses_.forget(input, PressOwner::codexDictation);
    switch (codexDictationGate_.release(input)) {
    case TapOrHoldGate::Release::tap:
        setLastAction(std::string("Hands-free dictation · tap ").append(name), " to stop");
        hud.show("Hands-free Codex dictation", std::string("Tap ").append(name).append(" again to stop and insert"),
                 listeningColour());
        controller.playHaptic(HapticCue::success);
        break;
    case TapOrHoldGate::Release::hold:
        setPushToTalk(false, false, std::nullopt);
        break;
    case TapOrHoldGate::Release::ignored:
        break;
    }
}

// Follows the rule of handleHybridDictation for the desktop's dictation. One and the same toggle
// starts and ends that, so universalDictationActive_ alone tells which of the two the next call
// means.
void AppModel::handleUniversalDictation(ControllerInput input, bool pressed) {
    const std::string_view name = label(input);
    if (pressed) {
        presses_.record(input, PressEntry::dictation(PressOwner::systemDictation));
        const Generation::Token press = universalDictationGate_.press();
        if (universalDictationActive_) {
            if (universalDictationGate_.stopsToggle(input)) stopUniversalDictation(true);
            return;
        }
        if (const Status toggled = automation.toggleSystemDictation(); !toggled) {
            // The gate has not begun and no hold check is queued, so the next press simply tries
            // again.
            feedbackFailure(toggled.error);
            return;
        }
        universalDictationActive_ = true;
        universalDictationGate_.begin(input);
        setLastAction("Dictating into the focused text field");
        hud.show("Universal dictation", "Speak now · release after holding, or tap again to stop", listeningColour());
        controller.playHaptic(HapticCue::success);
        awaitTapOrHold(universalDictationGate_, PressOwner::systemDictation, input, press,
                       " to stop universal dictation");
        return;
    }
    presses_.forget(input, PressOwner::systemDictation);
    switch (universalDictationGate_.release(input)) {
    case TapOrHoldGate::Release::tap:
        setLastAction(std::string("Hands-free dictation · tap ").append(name), " to stop");
        hud.show("Hands-free dictation", std::string("Tap ").append(name).append(" again to stop"), listeningColour());
        controller.playHaptic(HapticCue::success);
        break;
    case TapOrHoldGate::Release::hold:
        stopUniversalDictation(false);
        break;
    case TapOrHoldGate::Release::ignored:
        break;
    }
}

// Clears the record before the toggle and whatever the toggle answers, so the next press counts as
// a start. Call it only while the dictation runs: otherwise the toggle would start one.
Status AppModel::endUniversalDictation() {
    universalDictationActive_ = false;
    universalDictationMode_.reset();
    presses_.forget(ControllerInput::l2, PressOwner::systemDictation);
    universalDictationGate_.cancel();
    return automation.toggleSystemDictation();
}

void AppModel::stopUniversalDictation(bool handsFree) {
    if (const Status stopped = endUniversalDictation()) {
        setLastAction("Dictation finished in the focused text field");
        hud.show(handsFree ? "Dictation stopped" : "Dictation complete", "Text inserted into the focused field",
                 ToastColors::green);
        controller.playHaptic(HapticCue::complete);
    } else {
        feedbackFailure(stopped.error);
    }
}

}  // namespace jh
