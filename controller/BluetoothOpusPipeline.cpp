/*
 * Takes Opus packets from a caller, decodes them on a serial queue, writes the samples into a ring
 * and reports counts, level and errors through a callback. enqueue parks a packet in a slot and
 * sees to it that a drain is queued; the drain feeds decode, which gathers the metrics. Each
 * packet carries a generation, and reset and clear both raise the pipeline's own, so packets from
 * an earlier session are dropped at decode. Decoder and metrics have no lock and rely on running
 * on the queue.
 */
#include "controller/BluetoothOpusPipeline.h"

#include <opus.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace jh {

float microphoneLevel(std::span<const float> samples) {
    if (samples.empty()) return 0;
    // Independent partial sums, so the additions need not wait for each other.
    std::array<double, 8> partial{};
    std::size_t i = 0;
    for (; i + partial.size() <= samples.size(); i += partial.size())
        for (std::size_t k = 0; k < partial.size(); ++k) partial[k] += static_cast<double>(samples[i + k]) * samples[i + k];
    double sum = 0;
    for (; i < samples.size(); ++i) sum += static_cast<double>(samples[i]) * samples[i];
    for (double p : partial) sum += p;
    const double rms = std::sqrt(sum / static_cast<double>(samples.size()));
    // Maps −60…0 dB to 0…1: an RMS of 0.1 is −20 dB and gives 40 / 60 ≈ 0.67. The floor of 1e-5
    // keeps silence away from log10(0); it stands for −100 dB, which the clamp turns into 0.
    const double level = (20.0 * std::log10(std::max(1e-5, rms)) + 60.0) / 60.0;
    return static_cast<float>(std::clamp(level, 0.0, 1.0));
}

BluetoothOpusPipeline::BluetoothOpusPipeline(SerialQueue& queue, const Clock& clock, Completion completion)
    : queue_(queue), clock_(clock), completion_(std::move(completion)) {}

BluetoothOpusPipeline::~BluetoothOpusPipeline() {
    // Everything queued before this runs first, so no drain outlives the pipeline.
    if (!queue_.sync([this] { clear(); })) clear();
    if (decoder_) opus_decoder_destroy(decoder_);
}

std::uint64_t BluetoothOpusPipeline::uptimeNanoseconds() const {
    const double seconds = clock_.uptime();
    // Converting a negative or NaN double to an unsigned integer is undefined, so both become 0.
    return seconds > 0 ? static_cast<std::uint64_t>(seconds * 1e9) : 0;
}

void BluetoothOpusPipeline::resetOnQueue() {
    ++generation_;
    if (decoder_) opus_decoder_destroy(decoder_);
    decoder_ = nullptr;
    ring_.reset();
    pendingPacketCount_ = 0;
    pendingDecodedFrameCount_ = 0;
    pendingLevel_ = 0;
    pendingDecodeError_.reset();
    totalPacketCount_ = 0;
    lastMetricsEmissionNanoseconds_ = 0;
}

BluetoothPipelineSession BluetoothOpusPipeline::reset() {
    BluetoothPipelineSession session;
    const auto work = [this, &session] {
        resetOnQueue();
        int status = 0;
        decoder_ = opus_decoder_create(48000, 1, &status);
        if (status != OPUS_OK && decoder_) {
            opus_decoder_destroy(decoder_);
            decoder_ = nullptr;
        }
        session = {generation_, static_cast<std::int32_t>(status)};
    };
    if (!queue_.sync(work)) work();  // a refused wait means we already are the queue's work
    return session;
}

void BluetoothOpusPipeline::clear() {
    if (queue_.isCurrent() || !queue_.sync([this] { resetOnQueue(); })) resetOnQueue();
}

bool BluetoothOpusPipeline::enqueue(std::span<const std::uint8_t> packet, std::uint64_t generation) {
    if (packet.size() != packetSize) return false;
    // The packet goes in before drainPending_ is set: a drain that has yet to clear the flag will
    // still find it, and otherwise this call queues a new one.
    slots_.push([&](Slot& slot) {
        slot.generation = generation;
        std::memcpy(slot.bytes.data(), packet.data(), packetSize);
    }, [] { return false; });
    // The task holds one pointer, which std::function keeps without allocating.
    if (!drainPending_.exchange(true, std::memory_order_acq_rel)) queue_.async([this] { drainSlots(); });
    return true;
}

void BluetoothOpusPipeline::drainSlots() {
    // Cleared before draining, so a packet pushed from now on queues another drain.
    drainPending_.exchange(false, std::memory_order_acq_rel);
    slots_.drain([this](const Slot& slot) { decode(slot.bytes, slot.generation); });
}

void BluetoothOpusPipeline::decode(std::span<const std::uint8_t> packet, std::uint64_t generation) {
    // A packet queued before a reset still has the old number and is dropped here without being
    // counted.
    if (generation != generation_ || !decoder_) return;
    std::array<float, framesPerPacket> pcm{};
    const int n = opus_decode_float(decoder_, packet.data(), static_cast<opus_int32>(packet.size()), pcm.data(),
                                    framesPerPacket, 0);
    float level = 0;
    if (n >= 1) {
        const std::span<const float> decoded(pcm.data(), static_cast<std::size_t>(n));
        ring_.write(decoded, n);
        level = microphoneLevel(decoded);
    }
    if (generation != generation_) return;
    ++pendingPacketCount_;
    ++totalPacketCount_;
    pendingLevel_ = std::max(pendingLevel_, level);
    if (n > 0) pendingDecodedFrameCount_ += n;
    if (n < 0) pendingDecodeError_ = n;

    const std::uint64_t now = uptimeNanoseconds();
    // The first packet after a reset reports at once. With packets exactly 10 ms apart, the next
    // report comes with packet 11 and covers the ten packets 2 to 11.
    if (totalPacketCount_ != 1 && now - lastMetricsEmissionNanoseconds_ < metricsEmissionIntervalNanoseconds) return;
    const BluetoothDecodeResult result{generation, pendingPacketCount_, pendingDecodedFrameCount_, pendingLevel_,
                                       pendingDecodeError_};
    // The window is closed before the callback runs, so a completion that resets the pipeline does
    // not have its fresh state overwritten afterwards.
    pendingPacketCount_ = 0;
    pendingDecodedFrameCount_ = 0;
    pendingLevel_ = 0;
    pendingDecodeError_.reset();
    lastMetricsEmissionNanoseconds_ = now;
    if (completion_) completion_(result);
}

}  // namespace jh
