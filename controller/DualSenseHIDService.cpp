/*
 * Connects to a DualSense through a HID backend, turns its input reports into button changes and
 * microphone packets, and sends the reports for the microphone light, microphone capture and
 * speaker sound. Two threads share the work. The main thread owns the attached device, its
 * transport and the callbacks; the output queue owns the report sequences, the capture flag and
 * the speaker stream, and methods ending in Locked run there. Main-thread code therefore passes
 * the device id along as a copy, and results come back as posts to the main queue. Request
 * generations and lifetime guards drop answers that arrive too late.
 */
#include "controller/DualSenseHIDService.h"

#include "support/Unicode.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace jh {

namespace {

using Protocol = DualSenseBluetoothAudioProtocol;

}  // namespace

// Bluetooth is looked for first, so a text naming both transports counts as Bluetooth. A missing
// or unfamiliar text gives unknown, which enables neither the USB nor the Bluetooth commands.
ControllerTransport transportFromText(const std::optional<std::string>& text) {
    if (!text) return ControllerTransport::unknown;
    if (containsCaseInsensitive(*text, "Bluetooth")) return ControllerTransport::bluetooth;
    if (containsCaseInsensitive(*text, "USB")) return ControllerTransport::usb;
    return ControllerTransport::unknown;
}

// Prints the bits of the status, so a negative value stays readable: -1 becomes 0xffffffff. That
// is ten characters and the terminator, which fits the buffer.
std::string formatHidStatus(std::int32_t status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(static_cast<std::uint32_t>(status)));
    return text;
}

// --- Lifecycle ----------------------------------------------------------------------

DualSenseHIDService::DualSenseHIDService(HidBackend& backend, MainQueue& mainQueue, SerialQueue& outputQueue,
                                         SerialQueue& encoderQueue, const Logger& logger)
    : backend_(backend),
      mainQueue_(mainQueue),
      outputQueue_(outputQueue),
      log_(logger.withCategory("dualsense-hid")),
      reportBuffer_(std::make_unique<std::array<std::uint8_t, reportBufferSize>>()),
      speakerEncoder_(encoderQueue) {
    reportBuffer_->fill(0);
}

DualSenseHIDService::~DualSenseHIDService() {
    stop();
    // Work already on the output queue may still hold `this`; let it finish first.
    if (!outputQueue_.isCurrent()) (void)outputQueue_.sync([] {});
}

void DualSenseHIDService::start() {
    if (started_) return;
    // Set before attach() can run the transport callback, so a stop() called from that callback is
    // not ignored as "not started".
    started_ = true;
    const auto present = backend_.start(kVendorID, kProductID, *this);
    // One device is served at a time: of those already present the first is taken, and later ones
    // come in through hidDeviceAttached().
    if (!present.empty()) attach(present.front());
}

// The order matters: the speaker route and the microphone stream are switched off while the device
// is still open, then it is closed, and the fields are cleared last because the commands before
// still need them. No transport callback is made from here.
void DualSenseHIDService::stop() {
    if (!started_) return;
    // A tone still being encoded becomes stale, so its answer starts nothing later.
    speakerRequestGeneration_.bump();
    const bool bluetooth = transport_ == ControllerTransport::bluetooth;
    const HidDeviceId device = device_;
    onOutputQueue([this, bluetooth, device] { cancelBluetoothSpeakerLocked(bluetooth, device); });
    if (bluetooth && device != kNoHidDevice) setBluetoothMicrophoneCapture(false);
    if (device != kNoHidDevice) backend_.close(device);
    backend_.stop();
    started_ = false;
    device_ = kNoHidDevice;
    transport_ = ControllerTransport::unknown;
    rawPressedButtons_ = RawButtonSet();
}

std::optional<HidDeviceId> DualSenseHIDService::attachedDevice() const {
    if (device_ == kNoHidDevice) return std::nullopt;
    return device_;
}

// The flag belongs to the output queue, so it is read there. The caller waits for work queued
// earlier, and gets false if the queue refuses.
bool DualSenseHIDService::isMicrophoneCaptureActive() {
    bool active = false;
    onOutputQueue([this, &active] { active = microphoneCaptureActive_; });
    return active;
}

bool DualSenseHIDService::isSpeakerStreaming() {
    bool streaming = false;
    onOutputQueue([this, &streaming] { streaming = speakerTimerRunningLocked(); });
    return streaming;
}

// Blocks until the task has run, which is why callers may capture their local variables by
// reference. If the queue refuses, the task never ran, so callers must give those variables a
// value that fits that case beforehand.
bool DualSenseHIDService::onOutputQueue(const std::function<void()>& task) {
    if (outputQueue_.sync(task)) return true;
    log_.error("DualSense output queue refused work");
    return false;
}

// --- Attach and removal (main thread) ---------------------------------------------

void DualSenseHIDService::hidDeviceAttached(const HidDeviceInfo& device) { attach(device); }

void DualSenseHIDService::attach(const HidDeviceInfo& device) {
    // A device that is reported twice is set up once; running the rest again would reset its
    // sequences and cut off a running stream.
    if (device.id == device_) return;
    speakerRequestGeneration_.bump();  // a pending encoder answer lapses
    // The new device starts with fresh sequences and no assumed audio state. The old stream is
    // dropped without restoring the route, since its device is about to be closed.
    onOutputQueue([this] {
        cancelBluetoothSpeakerLocked(false, kNoHidDevice);
        microphoneCaptureActive_ = false;
        bluetoothAudioInitialized_ = false;
        stateReportSequence_ = 0;
        microphoneReportSequence_ = 0;
        speakerReportSequence_ = 0;
        speakerPacketSequence_ = 0;
    });
    // A replaced device stops reporting to us; it never had a removal.
    if (device_ != kNoHidDevice) backend_.close(device_);
    device_ = device.id;
    transport_ = transportFromText(device.transport);
    // Starting from nothing pressed means a button already held on the new device is reported as a
    // press with its first report.
    rawPressedButtons_ = RawButtonSet();
    receivedAudioPacketCount_ = 0;
    // Until a light state is chosen for this device there is none to send again after a button
    // press.
    microphoneLED_.reset();
    log_.notice("DualSense HID attached over %{public}s", caseName(transport_));

    // Opened before anyone hears of the device, so a command sent from the transport
    // callback already reaches it.
    const Status opened = backend_.open(device.id);
    // A failed open does not undo the attach: the device stays current, and later commands report
    // their own status.
    if (!opened.ok) log_.error("DualSense HID could not be opened: %{public}s", opened.error);

    if (onTransportChanged) onTransportChanged(transport_);
    if (device_ != device.id) return;  // the callback moved on (stopped, or replaced the device)

    if (transport_ == ControllerTransport::bluetooth) {
        // Starts as accepted because a refusing queue already logs its own error, and `ran` keeps
        // that case out of the message below.
        std::int32_t status = HidBackend::kAccepted;
        const HidDeviceId id = device_;
        const bool ran = onOutputQueue([this, id, &status] {
            const auto report = Protocol::audioInitializationReport(false, false);
            status = send(id, report);
            // A failure is remembered here, and startBluetoothSpeakerLocked() then repeats the
            // initialization before the first tone.
            bluetoothAudioInitialized_ = status == HidBackend::kAccepted;
        });
        if (ran && status != HidBackend::kAccepted)
            log_.error("Bluetooth audio initialization failed: %{public}s", formatHidStatus(status));
        // Puts the controller's microphone stream into a known off state.
        setBluetoothMicrophoneCapture(false);
    } else {
        // Has an effect over USB alone; for an unknown transport the call returns false without
        // sending.
        setMicrophoneLED(MicrophoneLEDState::on);
    }
}

void DualSenseHIDService::hidDeviceRemoved(HidDeviceId id) {
    // The first test matters when nothing is attached, because device_ then equals kNoHidDevice
    // and would match.
    if (id == kNoHidDevice || id != device_) return;
    speakerRequestGeneration_.bump();
    // No route is restored here, as the device is gone and could not receive the reports.
    onOutputQueue([this] {
        cancelBluetoothSpeakerLocked(false, kNoHidDevice);
        microphoneCaptureActive_ = false;
        bluetoothAudioInitialized_ = false;
    });
    backend_.close(id);
    // Cleared at once although the callback is posted for later, so reports still arriving from
    // this device are dropped from now on.
    device_ = kNoHidDevice;
    transport_ = ControllerTransport::unknown;
    microphoneLED_.reset();
    // `rawPressedButtons_` keeps its content until the next attach.
    mainQueue_.post(lifetime_.guard([this] {
        // A device attached meanwhile (a cable plugged in: the Bluetooth node goes and the
        // USB one comes in one burst) has reported its own transport already; a late
        // "unknown" would override it while the device is attached.
        if (device_ != kNoHidDevice) return;
        if (onTransportChanged) onTransportChanged(ControllerTransport::unknown);
    }));
}

// --- Input (main thread) ------------------------------------------------------------

void DualSenseHIDService::hidInputReport(HidDeviceId id, std::uint8_t reportID, std::span<const std::uint8_t> report) {
    if (id == kNoHidDevice || id != device_) return;  // late report of a departed device
    receivedInput(reportID, report);
}

void DualSenseHIDService::receivedInput(std::uint8_t reportID, std::span<const std::uint8_t> report) {
    if (report.empty()) return;
    // Longer reports are cut to the buffer size; the decoders see only the bytes copied and the
    // true length, never leftovers of an earlier, longer report.
    const std::size_t length = std::min(report.size(), reportBufferSize);
    std::copy_n(report.begin(), length, reportBuffer_->begin());
    const std::span<const std::uint8_t> bytes(reportBuffer_->data(), length);

    // Tested first, because a report carrying microphone sound is used up here and must not go on
    // to be read as buttons.
    if (const auto payload = Protocol::microphoneOpusPayload(reportID, bytes)) {
        // The counter starts again with each attached device, so the notice appears once per
        // attachment and not per packet.
        if (++receivedAudioPacketCount_ == 1) log_.notice("Received first Bluetooth microphone packet");
        if (onBluetoothMicrophonePacket) onBluetoothMicrophonePacket(*payload);
        return;
    }
    if (reportID == DualSenseBluetoothInputLayout::reportID) {
        const auto frame = Protocol::bluetoothControlFrame(reportID, bytes);
        // A report that does not decode changes nothing, so buttons already held stay held.
        if (!frame) return;
        // Sent for every decoded frame, before its button changes and even when there are none.
        // The trigger byte is scaled to 0 to 1, so 51 becomes 0.2 and 255 becomes 1.
        if (onBluetoothControlReport) onBluetoothControlReport(static_cast<float>(frame->leftTrigger) / 255.0f);
        emitRawButtonChanges(decodedButtons(frame->buttons0, frame->buttons1, frame->buttons2));
        return;
    }
    // Never over Bluetooth: there report 0x01 has another layout.
    if (const auto buttons = Protocol::usbInputButtons(reportID, bytes, transport_))
        emitRawButtonChanges(decodedButtons(buttons->buttons0, buttons->buttons1, buttons->buttons2));
}

// Reports just the differences from the last set. With Cross held and a report showing only
// Circle, both are in the difference: Cross goes out as released and Circle as pressed. Several
// changes in one report follow the order of the enum, not the order in which they were pressed.
void DualSenseHIDService::emitRawButtonChanges(RawButtonSet decoded) {
    const RawButtonSet changed = rawPressedButtons_.symmetricDifference(decoded);
    if (changed.empty()) return;
    // Stored before the callbacks run: one of them may stop the service, which clears this set,
    // and writing it afterwards would bring the old buttons back.
    rawPressedButtons_ = decoded;
    const HidDeviceId device = device_;
    for (ControllerInput input : allCases<ControllerInput>()) {
        if (!changed.contains(input)) continue;
        if (onRawButtonChanged) onRawButtonChanged(input, decoded.contains(input));
    }
    // Needed for the press and not the release, and skipped if a callback has meanwhile removed or
    // replaced the device.
    if (changed.contains(ControllerInput::microphone) && decoded.contains(ControllerInput::microphone) &&
        device_ == device)
        reassertMicrophoneAfterButtonPress();
}

// The kernel's DualSense driver stays bound beside hidraw and answers every press of the
// microphone button by toggling the controller's hardware microphone mute and its light.
// Here that button is a dictation control, so right after each press the state we want is
// sent again, after whatever the press itself started.
void DualSenseHIDService::reassertMicrophoneAfterButtonPress() {
    const HidDeviceId device = device_;
    if (device == kNoHidDevice) return;
    if (transport_ == ControllerTransport::bluetooth) {
        // Not waited for, so input handling is not held up. Capture and speaker state are read
        // when the task runs, because they belong to this queue and may change before then.
        outputQueue_.async([this, alive = lifetime_.watch(), device] {
            if (alive.expired()) return;
            (void)sendStateReportLocked(device, microphoneCaptureActive_, speakerTimerRunningLocked());
        });
    } else if (transport_ == ControllerTransport::usb && microphoneLED_) {
        // The light as it was, with the hardware microphone mute the press set cleared.
        const auto report = Protocol::unmutedMicrophoneLightReport(*microphoneLED_);
        (void)backend_.sendOutputReport(device, report);
    }
}

// --- Commands -----------------------------------------------------------------------

bool DualSenseHIDService::setMicrophoneLED(MicrophoneLEDState state) {
    if (device_ == kNoHidDevice || transport_ != ControllerTransport::usb) return false;
    // Kept even if the send fails, since this is the light to send again after each press of the
    // microphone button.
    microphoneLED_ = state;
    const auto report = Protocol::microphoneLightReport(state);
    return backend_.sendOutputReport(device_, report) == HidBackend::kAccepted;
}

// Sends two reports, first the audio state and then the stream command, in one task so that no
// other output comes between them. The capture flag stays changed only if both are accepted, and
// lastBluetoothMicrophoneResult_ describes the outcome either way.
bool DualSenseHIDService::setBluetoothMicrophoneCapture(bool active) {
    if (device_ == kNoHidDevice || transport_ != ControllerTransport::bluetooth) {
        lastBluetoothMicrophoneResult_ = "DualSense is not connected over Bluetooth";
        return false;
    }
    // A refused hand-off counts as a failed state report.
    std::int32_t stateStatus = -1;
    std::int32_t streamStatus = -1;
    std::uint8_t stateSequence = 0;
    std::uint8_t streamSequence = 0;
    const HidDeviceId device = device_;
    onOutputQueue([&, this] {
        // Remembered so that a refused report puts the flag back, which speaker frames and later
        // state reports read.
        const bool previous = microphoneCaptureActive_;
        microphoneCaptureActive_ = active;
        stateStatus = sendStateReportLocked(device, active, speakerTimerRunningLocked());
        if (stateStatus != HidBackend::kAccepted) {
            microphoneCaptureActive_ = previous;
            // The stream command is not sent after a failed state report, so it takes over that
            // status.
            streamStatus = stateStatus;
        } else {
            streamStatus = sendMicrophoneStreamReportLocked(device, active);
            if (streamStatus != HidBackend::kAccepted) microphoneCaptureActive_ = previous;
        }
        // The counters have moved on with each send, so the log shows the numbers the next reports
        // will use.
        stateSequence = stateReportSequence_;
        streamSequence = microphoneReportSequence_;
    });

    if (stateStatus != HidBackend::kAccepted) {
        // When the queue refused, the status is still -1 and the text ends in 0xffffffff.
        lastBluetoothMicrophoneResult_ = "Bluetooth microphone state failed (" + formatHidStatus(stateStatus) + ")";
        return false;
    }
    if (streamStatus != HidBackend::kAccepted) {
        const std::string status = formatHidStatus(streamStatus);
        lastBluetoothMicrophoneResult_ = "Bluetooth microphone command failed (" + status + ")";
        log_.error("Bluetooth mic command active=%{bool,public}d failed: %{public}s", active, status);
        return false;
    }
    lastBluetoothMicrophoneResult_ = active ? "Bluetooth microphone stream opened" : "Bluetooth microphone stream closed";
    log_.notice("Bluetooth mic stream active=%{bool,public}d; stateSeq=%{public}hhu streamSeq=%{public}hhu", active,
                stateSequence, streamSequence);
    return true;
}

// Returns true once encoding has been requested, not when sound is heard; the outcome arrives
// through onBluetoothSpeakerResult. A newer call outdates the older one, so of two quick calls
// only the second tone is started.
bool DualSenseHIDService::playBluetoothSpeakerTone(float frequency, double duration, float volume) {
    if (device_ == kNoHidDevice || transport_ != ControllerTransport::bluetooth) {
        lastBluetoothSpeakerResult_ = "DualSense is not connected over Bluetooth";
        return false;
    }
    const std::uint64_t generation = speakerRequestGeneration_.bump();
    const HidDeviceId device = device_;
    lastBluetoothSpeakerResult_ = "Encoding Bluetooth speaker audio";
    // The encoder's callback runs on another queue, perhaps after the service is gone, so it holds
    // the queue pointer and a guarded call instead of reading members through `this`.
    MainQueue* main = &mainQueue_;
    auto onMain = lifetime_.guard([this, generation, device](
                                      const std::shared_ptr<DualSenseBluetoothSpeakerEncoder::Result>& result) {
        handleEncodedTone(generation, device, result);
    });
    speakerEncoder_.encodeTone(frequency, duration, volume,
                               [main, onMain](DualSenseBluetoothSpeakerEncoder::Result result) mutable {
                                   // Encoder queue: hand the answer to the main thread untouched.
                                   auto shared = std::make_shared<DualSenseBluetoothSpeakerEncoder::Result>(
                                       std::move(result));
                                   // The result is shared, so copying these closures does not copy
                                   // the encoded frames.
                                   main->post([onMain, shared]() mutable { onMain(shared); });
                               });
    return true;
}

void DualSenseHIDService::handleEncodedTone(std::uint64_t generation, HidDeviceId device,
                                            const std::shared_ptr<DualSenseBluetoothSpeakerEncoder::Result>& result) {
    // The answer counts only for the latest request and the same device, still attached over
    // Bluetooth; an attach, removal or stop in between has raised the generation.
    if (!speakerRequestGeneration_.isCurrent(generation) || device_ != device ||
        transport_ != ControllerTransport::bluetooth)
        return;  // stale: no callback at all
    if (const auto* error = std::get_if<DualSenseBluetoothSpeakerEncodingError>(result.get())) {
        lastBluetoothSpeakerResult_ = error->description();
        if (onBluetoothSpeakerResult) onBluetoothSpeakerResult(lastBluetoothSpeakerResult_);
        return;
    }
    // Moves the frames out of the shared result, which nobody reads after this.
    auto frames = std::make_shared<Frames>(std::move(std::get<Frames>(*result)));
    beginBluetoothSpeakerFrames(std::move(frames), device);
}

void DualSenseHIDService::beginBluetoothSpeakerFrames(std::shared_ptr<Frames> frames, HidDeviceId device) {
    // Caught here because an empty stream would reach its end at the first tick and report that it
    // had played.
    if (frames->empty()) {
        lastBluetoothSpeakerResult_ = "Bluetooth speaker audio was empty";
        if (onBluetoothSpeakerResult) onBluetoothSpeakerResult(lastBluetoothSpeakerResult_);
        return;
    }
    lastBluetoothSpeakerResult_ = "Streaming to controller speaker";
    outputQueue_.async([this, alive = lifetime_.watch(), frames = std::move(frames), device]() mutable {
        if (alive.expired()) return;
        startBluetoothSpeakerLocked(std::move(frames), device);
    });
}

// --- Output queue -------------------------------------------------------------------

std::int32_t DualSenseHIDService::send(HidDeviceId device, std::span<const std::uint8_t> report) {
    return backend_.sendOutputReport(device, report);
}

std::int32_t DualSenseHIDService::sendStateReportLocked(HidDeviceId device, bool microphoneActive, bool speakerActive) {
    const auto report = Protocol::audioStateReport(stateReportSequence_, microphoneActive, speakerActive, true);
    // Moves on whether or not the send succeeds, so a number used in a failed report is not used
    // again.
    stateReportSequence_ = Protocol::nextReportSequence(stateReportSequence_);
    return send(device, report);
}

// Counts with its own sequence, separate from that of the state reports.
std::int32_t DualSenseHIDService::sendMicrophoneStreamReportLocked(HidDeviceId device, bool active) {
    const auto report = Protocol::microphoneStreamReport(active, microphoneReportSequence_);
    microphoneReportSequence_ = Protocol::nextReportSequence(microphoneReportSequence_);
    return send(device, report);
}

// True from the moment the timer is created until the stream is torn down, so state reports sent
// in between keep the speaker route on.
bool DualSenseHIDService::speakerTimerRunningLocked() const {
    return speakerTimer_.isValid() && !speakerTimer_.isCancelled();
}

void DualSenseHIDService::startBluetoothSpeakerLocked(std::shared_ptr<Frames> frames, HidDeviceId device) {
    cancelBluetoothSpeakerLocked(false, kNoHidDevice);  // an earlier stream ends silently

    // Usually done at attach; this makes up for an initialization that failed there.
    if (!bluetoothAudioInitialized_) {
        const auto report = Protocol::audioInitializationReport(microphoneCaptureActive_, true);
        const std::int32_t status = send(device, report);
        if (status != HidBackend::kAccepted) {
            // No route to restore yet, as the speaker has not been switched on at this point.
            finishBluetoothSpeakerLocked("Bluetooth speaker initialization failed (" + formatHidStatus(status) + ")",
                                         device, false);
            return;
        }
        bluetoothAudioInitialized_ = true;
    }

    // The speaker is passed as active outright: the timer does not exist yet, so asking for its
    // state would give false and route the sound away.
    const std::int32_t route = sendStateReportLocked(device, microphoneCaptureActive_, true);
    if (route != HidBackend::kAccepted) {
        finishBluetoothSpeakerLocked("Bluetooth speaker route failed (" + formatHidStatus(route) + ")", device, false);
        return;
    }

    speakerFrames_ = std::move(frames);
    speakerFrameIndex_ = 0;
    // The first tick comes without delay and each one sends a single frame, so the frames leave at
    // the pace at which they are played.
    speakerTimer_ = outputQueue_.every(0, speakerFrameInterval, [this, alive = lifetime_.watch(), device] {
        if (alive.expired()) return;
        sendNextBluetoothSpeakerFrameLocked(device);
    });
}

void DualSenseHIDService::sendNextBluetoothSpeakerFrameLocked(HidDeviceId device) {
    if (!speakerFrames_) return;  // a tick that raced a cancel
    // The end is noticed one tick after the last frame: three frames go out on ticks one to three,
    // and the fourth finishes. The last frame thus gets its full interval before the route is
    // switched back.
    if (speakerFrameIndex_ >= speakerFrames_->size()) {
        finishBluetoothSpeakerLocked("Controller speaker played over Bluetooth", device, true);
        return;
    }
    const auto& frame = (*speakerFrames_)[speakerFrameIndex_];
    const auto report =
        Protocol::speakerAudioReport(frame, speakerReportSequence_, speakerPacketSequence_, microphoneCaptureActive_);
    // A frame that cannot be packed ends the whole stream; the sequences have not moved, since
    // nothing was sent.
    if (!report) {
        finishBluetoothSpeakerLocked("Bluetooth speaker frame had the wrong size", device, true);
        return;
    }
    speakerReportSequence_ = Protocol::nextReportSequence(speakerReportSequence_);
    speakerPacketSequence_ = Protocol::nextPacketSequence(speakerPacketSequence_);
    const std::int32_t status = send(device, *report);
    // One refused write ends the stream, with no retry and no skipping to the next frame.
    if (status != HidBackend::kAccepted) {
        finishBluetoothSpeakerLocked("Bluetooth speaker write failed (" + formatHidStatus(status) + ")", device, true);
        return;
    }
    ++speakerFrameIndex_;
}

// Also called when nothing is playing. With the frames gone, a tick that was already due finds
// nothing to send, and the speaker no longer counts as running.
void DualSenseHIDService::teardownSpeakerStreamLocked() {
    speakerTimer_.cancel();
    speakerTimer_ = TimerHandle();
    speakerFrames_.reset();
    speakerFrameIndex_ = 0;
}

void DualSenseHIDService::restoreRouteLocked(HidDeviceId device) {
    // Results ignored: there is nothing left to report them to.
    (void)sendStateReportLocked(device, microphoneCaptureActive_, false);
    // While the microphone is capturing its stream is left alone, so the end of a tone does not
    // cut off a recording.
    if (!microphoneCaptureActive_) (void)sendMicrophoneStreamReportLocked(device, false);
}

// Ends a stream that has something to report. It may run inside the timer's own tick, and it tears
// the stream down before restoring the route.
void DualSenseHIDService::finishBluetoothSpeakerLocked(const std::string& text, HidDeviceId device,
                                                       bool restoreRoute) {
    teardownSpeakerStreamLocked();
    if (restoreRoute) restoreRouteLocked(device);
    log_.notice("Bluetooth speaker finished: %{public}s", text);
    // The result text and the callback belong to the main thread, so they are posted there; the
    // guard drops them if the service is gone by then.
    mainQueue_.post(lifetime_.guard([this, text] {
        lastBluetoothSpeakerResult_ = text;
        if (onBluetoothSpeakerResult) onBluetoothSpeakerResult(text);
    }));
}

// Ends a stream without telling anyone, unlike finishBluetoothSpeakerLocked(). Callers pass false
// and no device when the old one is gone or being replaced, and ask for the route to be restored
// only when stopping over Bluetooth.
void DualSenseHIDService::cancelBluetoothSpeakerLocked(bool routeOff, HidDeviceId device) {
    teardownSpeakerStreamLocked();
    if (routeOff && device != kNoHidDevice) restoreRouteLocked(device);
}

}  // namespace jh
