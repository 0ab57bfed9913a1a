#pragma once
// What the controller's microphone can do right now, worked out once from the
// model's values: the home page's microphone card and Setup's wireless step both
// read it, so they never disagree.

#include "profiles/ControllerEvents.h"

namespace jh {

class AppModel;

enum class MicrophoneState {
    listening,       // push-to-talk holds it
    testing,         // the three-second diagnostic runs
    bluetoothReady,  // "DualSense Microphone" is published over Bluetooth
    usbReady,        // the wired controller's audio device is there
    offline,         // none of these
};

struct ControllerMicrophoneInputs {
    bool pushToTalkActive = false;
    bool diagnosticRunning = false;
    ControllerFamily family = ControllerFamily::dualSense;
    ControllerTransport transport = ControllerTransport::unknown;
    bool bluetoothPublished = false;
    bool controllerAudioAvailable = false;
};

struct ControllerMicrophoneStatus {
    MicrophoneState state = MicrophoneState::offline;
    // "DualSense Microphone" is published: it can be chosen in Codex.
    bool wirelessAvailable = false;
    // A pad on Bluetooth whose microphone is not published yet.
    bool wirelessCanBePrepared = false;
    bool operator==(const ControllerMicrophoneStatus&) const = default;
};

// The first rule that holds gives the state: listening, testing, a DualSense on
// Bluetooth with its microphone published, a DualSense on USB with its audio
// device present, else offline.
ControllerMicrophoneStatus controllerMicrophoneStatus(const ControllerMicrophoneInputs& in);
// The same, read from the model.
ControllerMicrophoneStatus controllerMicrophoneStatus(const AppModel& model);

}  // namespace jh
