#include "app/ControllerMicrophoneStatus.h"

#include "app/AppModel.h"

namespace jh {

ControllerMicrophoneStatus controllerMicrophoneStatus(const ControllerMicrophoneInputs& in) {
    const bool dualSense = in.family == ControllerFamily::dualSense;
    const bool bluetooth = dualSense && in.transport == ControllerTransport::bluetooth;
    ControllerMicrophoneStatus out;
    out.wirelessAvailable = bluetooth && in.bluetoothPublished;
    out.wirelessCanBePrepared = bluetooth && !in.bluetoothPublished;
    if (in.pushToTalkActive) out.state = MicrophoneState::listening;
    else if (in.diagnosticRunning) out.state = MicrophoneState::testing;
    else if (out.wirelessAvailable) out.state = MicrophoneState::bluetoothReady;
    else if (dualSense && in.transport == ControllerTransport::usb && in.controllerAudioAvailable)
        out.state = MicrophoneState::usbReady;
    return out;
}

ControllerMicrophoneStatus controllerMicrophoneStatus(const AppModel& model) {
    return controllerMicrophoneStatus({model.pushToTalkActive.get(), model.microphoneDiagnosticRunning.get(),
                                       model.controller.controllerFamily.get(), model.controller.transport.get(),
                                       model.bluetoothMicrophone.isPublished.get(),
                                       model.audio.controllerAudioAvailable.get()});
}

}  // namespace jh
