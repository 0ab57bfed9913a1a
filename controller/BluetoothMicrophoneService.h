#pragma once
// The wireless DualSense microphone: Opus packets from the controller's Bluetooth input
// reports are decoded into 48 kHz audio, which a bridge stream plays into the published
// input "DualSense Microphone" for other applications to record. The service also counts
// packets and measures the input level for the dashboard and the microphone self-test,
// and can play a private test signal into the published input.

#include "controller/BluetoothOpusPipeline.h"
#include "controller/ProcessTapMicrophoneService.h"
#include "platform/AudioSystem.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "support/Generation.h"
#include "support/Published.h"
#include "support/Status.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace jh {

class BluetoothMicrophoneService {
public:
    static constexpr double noPacketCheckDelay = 1.25;
    static constexpr std::string_view offlineText = ProcessTapMicrophoneService::offlineText;
    static constexpr std::string_view readyText = "DualSense Microphone is ready";

    // All must outlive the service; `decodeQueue` is the serial queue labelled
    // `BluetoothOpusPipeline::queueLabel`. `logger` is any logger of the application;
    // the service logs under the category "bluetooth-microphone".
    BluetoothMicrophoneService(AudioSystem& audio, DualSenseMicrophonePublisherCoordinator& coordinator,
                               MainQueue& mainQueue, SerialQueue& decodeQueue, const Clock& clock, const Logger& logger);
    ~BluetoothMicrophoneService();
    BluetoothMicrophoneService(const BluetoothMicrophoneService&) = delete;
    BluetoothMicrophoneService& operator=(const BluetoothMicrophoneService&) = delete;

    Published<bool> isPublished{false};
    Published<bool> isCapturing{false};
    Published<float> inputLevel{0.0f};
    Published<float> peakInputLevel{0.0f};
    Published<long> receivedPacketCount{0};
    Published<long> decodedFrameCount{0};
    Published<std::string> lastResult{std::string(offlineText)};

    // Readies the bridge and publishes "DualSense Microphone". A failure carries the
    // text also left in `lastResult`.
    Status prepare();
    // Prepares, starts a fresh pipeline and accepts packets: success when the capture runs.
    Status startCapture();
    // Ends the capture and empties the pipeline; bridge and publication stay.
    void stopCapture();
    // Main thread: one microphone packet, valid only during the call. Copied into a
    // preallocated slot and decoded later; returns at once, without allocating unless
    // the decoder has fallen 64 packets behind.
    void ingest(std::span<const std::uint8_t> packet);
    // Undoes `prepare()`: stops a capture, withdraws the publication, stops the bridge.
    void tearDown();
    // A private 523.25 Hz signal into the published input for `duration` seconds.
    void playTestSignal(double duration);

    // Read-only views for the owner and tests.
    bool isBridgeRunning() const { return bridge_ && bridge_->isRunning(); }
    bool hasBridge() const { return bridge_ != nullptr; }
    std::optional<std::uint64_t> captureGeneration() const { return captureGeneration_; }
    BluetoothOpusPipeline& pipeline() { return *pipeline_; }
    ProcessTapMicrophoneService& publisher() { return publisher_; }

private:
    bool startSilentAudioBridge();
    bool recoverAudioBridge(const AudioStream* engine);
    void stopAudioBridge(bool clearPipeline);
    void apply(const BluetoothDecodeResult& result);
    AudioStatus openBridgeStream();

    AudioSystem& audio_;
    MainQueue& mainQueue_;
    Logger log_;
    ProcessTapMicrophoneService publisher_;
    std::unique_ptr<BluetoothOpusPipeline> pipeline_;
    std::unique_ptr<AudioStream> bridge_;
    std::optional<std::uint64_t> captureGeneration_;
    bool loggedFirstDecodedFrame_ = false;
    Lifetime lifetime_;
};

}  // namespace jh
