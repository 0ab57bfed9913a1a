/*
 * Runs the wireless microphone from packet to published input. The main thread hands packets to
 * the pipeline, which decodes them on its own queue into a ring that the bridge stream pulls from;
 * counts and levels come back through the main queue to apply(). Starting a capture first readies
 * the bridge and the publication, then resets the pipeline. Each capture has a generation number,
 * and packets, results and delayed checks carry it so that leftovers of an earlier capture are
 * ignored.
 */
#include "controller/BluetoothMicrophoneService.h"

namespace jh {

BluetoothMicrophoneService::BluetoothMicrophoneService(AudioSystem& audio,
                                                       DualSenseMicrophonePublisherCoordinator& coordinator,
                                                       MainQueue& mainQueue, SerialQueue& decodeQueue,
                                                       const Clock& clock, const Logger& logger)
    : audio_(audio),
      mainQueue_(mainQueue),
      log_(logger.withCategory("bluetooth-microphone")),
      publisher_(audio, coordinator) {
    // Results cross to the main thread at most once per metrics window.
    pipeline_ = std::make_unique<BluetoothOpusPipeline>(
        decodeQueue, clock, [this, weak = lifetime_.watch()](const BluetoothDecodeResult& result) {
            // The result is copied into the posted block, and the lifetime is checked only when
            // that block runs, so one still queued after the service is gone does nothing.
            mainQueue_.post([weak, this, result] {
                if (weak.lock()) apply(result);
            });
        });
}

BluetoothMicrophoneService::~BluetoothMicrophoneService() {
    // The bridge pulls the pipeline's ring: it goes first.
    bridge_.reset();
    pipeline_.reset();
}

AudioStatus BluetoothMicrophoneService::openBridgeStream() {
    AudioStatus status = audio_.ensurePublishedInput();
    if (!status.ok()) return status;
    // The render callback keeps this bare pointer, so the pipeline must outlive the bridge. That
    // is why the destructor resets the bridge first.
    MicrophonePCMRingBuffer* ring = &pipeline_->ring();
    auto stream = audio_.openBridge(
        [ring](std::size_t frames, std::span<const AudioBuffer> buffers) { ring->render(frames, buffers); },
        lifetime_.guard([this] {
            if (bridge_) recoverAudioBridge(bridge_.get());
        }),
        status);
    // A missing stream with a good status is turned into failure -1, so an ok result means that
    // bridge_ is set.
    if (!stream || !status.ok()) return status.ok() ? AudioStatus::failure(-1, "no stream") : status;
    bridge_ = std::move(stream);
    return status;
}

bool BluetoothMicrophoneService::startSilentAudioBridge() {
    const AudioStatus status = openBridgeStream();
    if (!status.ok()) {
        bridge_.reset();
        lastResult = "Could not start the audio bridge: " + status.description;
        return false;
    }
    return true;
}

// Tries the cheapest repair first: a running bridge is left alone, then the same stream is
// restarted, and only then is it replaced by a new one. A call for a stream that is no longer
// current changes nothing and just reports whether the present bridge runs.
bool BluetoothMicrophoneService::recoverAudioBridge(const AudioStream* engine) {
    if (!bridge_) return false;
    if (engine != bridge_.get()) return bridge_->isRunning();
    if (bridge_->isRunning()) return true;
    // The bus may have gone with the failure; bring it back before reconnecting.
    AudioStatus restarted = audio_.ensurePublishedInput();
    if (restarted.ok()) restarted = bridge_->restart();
    if (restarted.ok()) return true;
    stopAudioBridge(!isCapturing.get());  // a running capture keeps its buffered audio
    if (startSilentAudioBridge()) return true;
    // Replaces the text that startSilentAudioBridge() just left. If the restart failed with
    // "Timeout" and the new bridge with "Connection terminated", lastResult names "Timeout".
    lastResult = "Wireless microphone audio engine stopped: " + restarted.description;
    return false;
}

// The bridge goes before the pipeline is cleared, so no render callback pulls from the ring while
// it is emptied.
void BluetoothMicrophoneService::stopAudioBridge(bool clearPipeline) {
    if (bridge_) bridge_.reset();
    if (clearPipeline) pipeline_->clear();
}

Status BluetoothMicrophoneService::prepare() {
    // The bridge's helpers leave their reason in lastResult.
    if (bridge_) {
        // A running bridge is kept as it is, which lets prepare() be called again without
        // interrupting the audio. The publication below is still renewed on each call.
        if (!bridge_->isRunning() && !recoverAudioBridge(bridge_.get())) return Status::failure(lastResult.get());
    } else if (!startSilentAudioBridge()) {
        return Status::failure(lastResult.get());
    }
    if (publisher_.publish()) {
        isPublished = true;
        lastResult = publisher_.lastResult();
        return Status::success();
    }
    lastResult = publisher_.lastResult();
    stopAudioBridge(true);
    // Nothing is published any more: the claim is gone and the bridge stopped.
    isPublished = false;
    return Status::failure(lastResult.get());
}

Status BluetoothMicrophoneService::startCapture() {
    if (Status prepared = prepare(); !prepared) return prepared;
    const BluetoothPipelineSession session = pipeline_->reset();
    // Only the capture state is undone when there is no decoder. The bridge and the publication
    // made by prepare() stay up, as after stopCapture().
    if (session.decoderResult != 0) {
        captureGeneration_.reset();
        isCapturing = false;
        inputLevel = 0.0f;
        lastResult = withStatus("Could not create Opus decoder", session.decoderResult);
        return Status::failure(lastResult.get());
    }
    captureGeneration_ = session.generation;
    receivedPacketCount = 0L;
    decodedFrameCount = 0L;
    inputLevel = 0.0f;
    peakInputLevel = 0.0f;
    loggedFirstDecodedFrame_ = false;
    isCapturing = true;
    lastResult = std::string("Waiting for DualSense Bluetooth audio");
    log_.notice("Bluetooth microphone diagnostic capture started");
    const std::uint64_t generation = session.generation;
    mainQueue_.after(noPacketCheckDelay, lifetime_.guard([this, generation] {
        // The generation keeps the check of an earlier capture from writing its warning over a
        // newer one. The capture goes on after the warning, and the next decoded result replaces
        // the text.
        if (isCapturing.get() && captureGeneration_ == generation && receivedPacketCount.get() == 0)
            lastResult = std::string("No microphone packets yet — check the Bluetooth connection");
    }));
    return Status::success();
}

void BluetoothMicrophoneService::stopCapture() {
    if (isCapturing.get())
        log_.notice("Bluetooth microphone stopped; packets=%{public}ld decodedFrames=%{public}ld peak=%{public}f",
                    receivedPacketCount.get(), decodedFrameCount.get(), peakInputLevel.get());
    // With no generation set, results already posted to the main queue no longer match in apply(),
    // so the counts stay as they were logged.
    captureGeneration_.reset();
    isCapturing = false;
    pipeline_->clear();
    inputLevel = 0.0f;
    lastResult = std::string(isPublished.get() ? readyText : offlineText);
}

void BluetoothMicrophoneService::ingest(std::span<const std::uint8_t> packet) {
    if (!isCapturing.get() || packet.size() != BluetoothOpusPipeline::packetSize || !captureGeneration_) return;
    pipeline_->enqueue(packet, *captureGeneration_);
}

void BluetoothMicrophoneService::apply(const BluetoothDecodeResult& result) {
    if (!isCapturing.get() || captureGeneration_ != result.generation) return;
    // Results carry what was added since the previous one, not totals: a first result of 1 packet
    // and a second of 10 give 11. This happens before the error check, so an undecodable packet
    // still counts as received.
    receivedPacketCount = receivedPacketCount.get() + result.receivedPackets;
    decodedFrameCount = decodedFrameCount.get() + result.decodedFrames;
    inputLevel = result.level;
    peakInputLevel = std::max(peakInputLevel.get(), result.level);
    if (result.decodeError) {
        lastResult = withStatus("Opus decode failed", *result.decodeError);
        return;
    }
    if (result.decodedFrames > 0) {
        lastResult = std::string("Receiving DualSense Bluetooth microphone");
        if (!loggedFirstDecodedFrame_) {
            log_.notice("Decoded first Bluetooth microphone frame; level=%{public}f", result.level);
            loggedFirstDecodedFrame_ = true;
        }
    }
}

void BluetoothMicrophoneService::tearDown() {
    stopCapture();
    publisher_.unpublish();
    isPublished = false;
    stopAudioBridge(true);
    // The stop above said "ready" while still published; nothing is published now.
    lastResult = std::string(offlineText);
}

// Needs no capture. The tone leaves through the same ring as decoded audio, so it is heard only
// while a bridge pulls from it.
void BluetoothMicrophoneService::playTestSignal(double duration) {
    pipeline_->playTestTone(duration);
    lastResult = std::string("Playing a private test signal into DualSense Microphone");
}

}  // namespace jh
