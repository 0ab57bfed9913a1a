#pragma once
// Turns the DualSense's Bluetooth microphone packets into audio in the ring buffer. The
// main thread copies each packet into a preallocated slot; the decode queue decodes it
// into 480 mono floats, writes them into the ring and gathers level metrics, which it
// reports at most once per 100 ms window (and for the first packet after a reset).

#include "controller/MicrophonePCMRingBuffer.h"
#include "platform/Clock.h"
#include "platform/SerialQueue.h"
#include "support/HandOffRing.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>

struct OpusDecoder;

namespace jh {

struct BluetoothPipelineSession {
    std::uint64_t generation = 0;
    std::int32_t decoderResult = 0;  // the codec's status of creating the decoder; 0 = success
};

struct BluetoothDecodeResult {
    std::uint64_t generation = 0;
    long receivedPackets = 0;
    long decodedFrames = 0;
    float level = 0;
    std::optional<std::int32_t> decodeError;  // the window's latest negative codec result
};

class BluetoothOpusPipeline {
public:
    static constexpr const char* queueLabel = "com.brivelton.joyharbor.bluetooth-microphone-decode";
    static constexpr std::size_t packetSize = 71;
    static constexpr int framesPerPacket = 480;  // 10 ms at 48 kHz
    static constexpr std::uint64_t metricsEmissionIntervalNanoseconds = 100'000'000;
    // Packets waiting for the decoder: 640 ms of audio, far more than a decode takes.
    // Beyond that they spill into a list (which allocates) rather than being lost.
    static constexpr std::size_t slotCount = 64;

    using Completion = std::function<void(const BluetoothDecodeResult&)>;

    // `queue` is the decode queue and `clock` gives uptime; both must outlive the
    // pipeline. `completion` runs on the decode queue whenever a metrics window closes.
    BluetoothOpusPipeline(SerialQueue& queue, const Clock& clock, Completion completion);
    // Waits for the work already handed to the queue.
    ~BluetoothOpusPipeline();
    BluetoothOpusPipeline(const BluetoothOpusPipeline&) = delete;
    BluetoothOpusPipeline& operator=(const BluetoothOpusPipeline&) = delete;

    // On the decode queue, waited for: a new generation, an empty ring, fresh metrics and
    // a new decoder.
    BluetoothPipelineSession reset();
    // The same without a decoder afterwards.
    void clear();
    // Main thread: copies a 71-byte packet into a free slot and has the decode queue take
    // it, without allocating while a slot is free. False, with nothing queued, for
    // another length.
    bool enqueue(std::span<const std::uint8_t> packet, std::uint64_t generation);
    // Any thread.
    void playTestTone(double duration) { ring_.playTestTone(duration); }

    // The decode step for one packet, on the calling thread (the decode queue's work).
    void decode(std::span<const std::uint8_t> packet, std::uint64_t generation);

    MicrophonePCMRingBuffer& ring() { return ring_; }

private:
    struct Slot {
        std::uint64_t generation = 0;
        std::array<std::uint8_t, packetSize> bytes{};
    };

    void drainSlots();
    void resetOnQueue();
    std::uint64_t uptimeNanoseconds() const;

    SerialQueue& queue_;
    const Clock& clock_;
    Completion completion_;
    MicrophonePCMRingBuffer ring_;

    // Hand-off from the main thread. At most one drain is queued at a time, so a burst
    // of packets costs one hand-over to the queue.
    HandOffRing<Slot, WhenFull::spill> slots_{slotCount};
    std::atomic<bool> drainPending_{false};

    // Decode-queue state.
    OpusDecoder* decoder_ = nullptr;
    std::uint64_t generation_ = 0;
    long pendingPacketCount_ = 0;
    long pendingDecodedFrameCount_ = 0;
    float pendingLevel_ = 0;
    std::optional<std::int32_t> pendingDecodeError_;
    long totalPacketCount_ = 0;
    std::uint64_t lastMetricsEmissionNanoseconds_ = 0;
};

// The level of decoded samples: −60 dBFS and below read 0, full scale reads 1.
float microphoneLevel(std::span<const float> samples);

}  // namespace jh
