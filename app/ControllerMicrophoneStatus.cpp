/*
 * Boils a handful of model values down to one microphone state and two wireless flags. The model
 * overload only copies the current values into the plain inputs and hands them to the first
 * overload, which holds all the rules.
 */
#include "app/ControllerMicrophoneStatus.h"

#include "app/AppModel.h"

namespace jh {

ControllerMicrophoneStatus controllerMicrophoneStatus(const ControllerMicrophoneInputs& in) {
    const bool dualSense = in.family == ControllerFamily::dualSense;
    // The family counts for the state only: another pad on Bluetooth with a published microphone
    // gets wirelessAvailable, yet never bluetoothReady.
    const bool bluetooth = dualSense && in.transport == ControllerTransport::bluetooth;
    ControllerMicrophoneStatus out;
    // The accessory follows the published input and the link, whatever the family:
    // the wireless path does not depend on what the pad says it is.
    out.wirelessAvailable = in.bluetoothPublished;
    out.wirelessCanBePrepared = !in.bluetoothPublished && in.transport == ControllerTransport::bluetooth;
    if (in.pushToTalkActive) out.state = MicrophoneState::listening;
    else if (in.diagnosticRunning) out.state = MicrophoneState::testing;
    else if (bluetooth && in.bluetoothPublished) out.state = MicrophoneState::bluetoothReady;
    else if (dualSense && in.transport == ControllerTransport::usb && in.controllerAudioAvailable)
        out.state = MicrophoneState::usbReady;
    return out;
}

ControllerMicrophoneStatus controllerMicrophoneStatus(const AppModel& model) {
    // Filled by position, so the order must follow the struct's fields; swapped bools would still
    // compile.
    return controllerMicrophoneStatus({model.pushToTalkActive.get(), model.microphoneDiagnosticRunning.get(),
                                       model.controller.controllerFamily.get(), model.controller.transport.get(),
                                       model.bluetoothMicrophone.isPublished.get(),
                                       model.audio.controllerAudioAvailable.get()});
}

}  // namespace jh
