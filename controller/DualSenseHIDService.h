#pragma once
// The raw HID link to a Sony DualSense, beside the game-controller backend that
// reads the same controller: it learns the transport (USB or Bluetooth), reads the
// button bytes and the L2 byte of the input reports (the controls while the
// game-controller path is gated off), extracts the Bluetooth microphone's Opus
// packets, lights the microphone light over USB, and sends the Bluetooth audio
// commands and the speaker frames.
//
// Threads: everything public runs on the main thread, except `setMicrophoneLED`,
// which writes on the caller's thread. Every Bluetooth output report goes out on the
// serial output queue, which also runs the 10 ms speaker frame timer and owns the
// sequences, the audio flags and the speaker stream: the operations named `...Locked`
// run only there, and the main thread touches that state only inside a `sync`.

#include "controller/DualSenseBluetoothSpeakerEncoder.h"
#include "controller/DualSenseReports.h"
#include "platform/HidBackend.h"
#include "platform/Logger.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "profiles/ControllerEvents.h"
#include "profiles/InputMappingModels.h"
#include "support/Generation.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jh {

// The transport named by a device's "Transport" text: any text containing "Bluetooth" is
// Bluetooth, else any containing "USB" is USB (both case-insensitive); anything else, or
// no text at all, is unknown.
ControllerTransport transportFromText(const std::optional<std::string>& text);

class DualSenseHIDService final : private HidListener {
public:
    static constexpr std::uint16_t kVendorID = 0x054C;   // Sony
    static constexpr std::uint16_t kProductID = 0x0CE6;  // DualSense
    // Label of the queue the composition root makes for the output queue (user-interactive).
    static constexpr const char* outputQueueLabel = "com.brivelton.joyharbor.dualsense-output";
    static constexpr std::size_t reportBufferSize = 1024;
    static constexpr double speakerFrameInterval = 0.010;

    // `backend` and both queues must outlive the service. `outputQueue` carries every
    // Bluetooth output report and the speaker timer; `encoderQueue` is the speaker
    // encoder's. Nothing starts until `start()`.
    DualSenseHIDService(HidBackend& backend, MainQueue& mainQueue, SerialQueue& outputQueue,
                        SerialQueue& encoderQueue, const Logger& logger);
    // Stops, then waits for the output queue's work already handed over.
    ~DualSenseHIDService() override;

    DualSenseHIDService(const DualSenseHIDService&) = delete;
    DualSenseHIDService& operator=(const DualSenseHIDService&) = delete;

    // --- Callbacks, assigned once by the owner ------------------------------------
    // One raw button changed; synchronously from the input report.
    std::function<void(ControllerInput, bool)> onRawButtonChanged;
    // A Bluetooth state report arrived; the argument is its L2 byte / 255.
    std::function<void(float)> onBluetoothControlReport;
    // One 71-byte microphone Opus payload; synchronously from the input report.
    std::function<void(std::span<const std::uint8_t>)> onBluetoothMicrophonePacket;
    // The final result text of a speaker playback; later, through the main queue.
    std::function<void(const std::string&)> onBluetoothSpeakerResult;
    // The attached device or its transport changed: synchronously at attach, later
    // (through the main queue) with `unknown` at removal, unless a device has been
    // attached by then.
    std::function<void(ControllerTransport)> onTransportChanged;

    // --- Lifecycle ----------------------------------------------------------------
    // Watches for the DualSense and attaches one already present. No effect when started.
    void start();
    // Ends the stream and the link without any callback. No effect when not started.
    void stop();

    // --- Commands -----------------------------------------------------------------
    // USB only: false without a device or over another transport.
    bool setMicrophoneLED(MicrophoneLEDState state);
    // Bluetooth only; the result text explains a false.
    bool setBluetoothMicrophoneCapture(bool active);
    // Bluetooth only; the outcome arrives later through `onBluetoothSpeakerResult`.
    bool playBluetoothSpeakerTone(float frequency, double duration, float volume);

    const std::string& lastBluetoothMicrophoneResult() const { return lastBluetoothMicrophoneResult_; }
    const std::string& lastBluetoothSpeakerResult() const { return lastBluetoothSpeakerResult_; }

    // --- Read-only views ------------------------------------------------------------
    bool isStarted() const { return started_; }
    ControllerTransport transport() const { return transport_; }
    std::optional<HidDeviceId> attachedDevice() const;
    RawButtonSet rawPressedButtons() const { return rawPressedButtons_; }
    // These wait for the output queue, which owns the values.
    bool isMicrophoneCaptureActive();
    bool isSpeakerStreaming();

private:
    using Frames = DualSenseBluetoothSpeakerEncoder::Frames;

    // HidListener (main thread).
    void hidDeviceAttached(const HidDeviceInfo& device) override;
    void hidDeviceRemoved(HidDeviceId id) override;
    void hidInputReport(HidDeviceId id, std::uint8_t reportID, std::span<const std::uint8_t> report) override;

    // Main thread.
    void attach(const HidDeviceInfo& device);
    void receivedInput(std::uint8_t reportID, std::span<const std::uint8_t> report);
    void emitRawButtonChanges(RawButtonSet decoded);
    void reassertMicrophoneAfterButtonPress();
    void handleEncodedTone(std::uint64_t generation, HidDeviceId device,
                           const std::shared_ptr<DualSenseBluetoothSpeakerEncoder::Result>& result);
    void beginBluetoothSpeakerFrames(std::shared_ptr<Frames> frames, HidDeviceId device);
    // Runs `task` on the output queue and waits; false when the queue refused it.
    bool onOutputQueue(const std::function<void()>& task);

    // Output queue.
    std::int32_t sendStateReportLocked(HidDeviceId device, bool microphoneActive, bool speakerActive);
    std::int32_t sendMicrophoneStreamReportLocked(HidDeviceId device, bool active);
    void startBluetoothSpeakerLocked(std::shared_ptr<Frames> frames, HidDeviceId device);
    void sendNextBluetoothSpeakerFrameLocked(HidDeviceId device);
    void finishBluetoothSpeakerLocked(const std::string& text, HidDeviceId device, bool restoreRoute);
    void cancelBluetoothSpeakerLocked(bool routeOff, HidDeviceId device);
    void teardownSpeakerStreamLocked();
    void restoreRouteLocked(HidDeviceId device);
    bool speakerTimerRunningLocked() const;
    std::int32_t send(HidDeviceId device, std::span<const std::uint8_t> report);

    HidBackend& backend_;
    MainQueue& mainQueue_;
    SerialQueue& outputQueue_;
    Logger log_;

    // Main thread.
    bool started_ = false;
    HidDeviceId device_ = kNoHidDevice;
    ControllerTransport transport_ = ControllerTransport::unknown;
    // Allocated with the service; every input report is copied here once.
    std::unique_ptr<std::array<std::uint8_t, reportBufferSize>> reportBuffer_;
    RawButtonSet rawPressedButtons_;
    int receivedAudioPacketCount_ = 0;
    Generation speakerRequestGeneration_;
    // The light last asked for over USB, re-sent after a microphone-button press.
    std::optional<MicrophoneLEDState> microphoneLED_;
    std::string lastBluetoothMicrophoneResult_ = "Not started";
    std::string lastBluetoothSpeakerResult_ = "Not started";

    // Output queue.
    std::uint8_t stateReportSequence_ = 0;       // 4 bits
    std::uint8_t microphoneReportSequence_ = 0;  // 4 bits
    std::uint8_t speakerReportSequence_ = 0;     // 4 bits
    std::uint8_t speakerPacketSequence_ = 0;     // 8 bits
    TimerHandle speakerTimer_;
    std::shared_ptr<Frames> speakerFrames_;
    std::size_t speakerFrameIndex_ = 0;
    bool microphoneCaptureActive_ = false;
    bool bluetoothAudioInitialized_ = false;

    DualSenseBluetoothSpeakerEncoder speakerEncoder_;
    Lifetime lifetime_;
};

// A failure status as the texts show it: "0x%08x".
std::string formatHidStatus(std::int32_t status);

}  // namespace jh
