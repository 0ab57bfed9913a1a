#pragma once
// The decoded wireless microphone between the decode queue (which writes) and the sound
// server's real-time thread (which renders). One lock guards everything; the render only
// tries it and plays silence when it is taken, so it never waits.

#include "platform/AudioSystem.h"

#include <array>
#include <cstddef>
#include <mutex>
#include <span>

namespace jh {

class MicrophonePCMRingBuffer {
public:
    static constexpr std::size_t capacity = 96000;   // 2 s of mono 48 kHz
    static constexpr std::size_t primeFrames = 2400;  // 50 ms before playback starts
    static constexpr std::size_t trimThreshold = capacity * 3 / 4;  // 1.5 s of backlog
    static constexpr std::size_t trimTo = 4800;                      // is cut back to 100 ms
    static constexpr float testToneStep = 0.06849326f;              // 2π × 523.25 Hz / 48 kHz
    static constexpr float testToneAmplitude = 0.16f;
    static constexpr double sampleRate = 48000;

    struct State {
        std::size_t readIndex = 0;
        std::size_t writeIndex = 0;
        std::size_t availableFrames = 0;
        bool isPrimed = false;
        std::size_t testToneFramesRemaining = 0;
        float testTonePhase = 0;
    };

    MicrophonePCMRingBuffer() = default;
    MicrophonePCMRingBuffer(const MicrophonePCMRingBuffer&) = delete;
    MicrophonePCMRingBuffer& operator=(const MicrophonePCMRingBuffer&) = delete;

    // Decode queue. Writes min(max(count, 0), samples.size()) samples, dropping the oldest
    // when full and cutting a backlog beyond 1.5 s back to the newest 100 ms.
    void write(std::span<const float> samples, long count);
    // Real-time thread: `frameCount` frames into every buffer; never blocks or allocates.
    void render(std::size_t frameCount, std::span<const AudioBuffer> buffers);
    // Any thread: a private 523.25 Hz test signal ahead of the buffered audio.
    void playTestTone(double duration);
    // Forgets indices, priming and the test tone (the storage is not zeroed).
    void reset();

    State state() const;
    // The ring's lock, for a caller that must hold it while something else happens.
    std::mutex& lock() { return lock_; }

private:
    static void writeFrame(std::span<const AudioBuffer> buffers, std::size_t frame, float sample);

    mutable std::mutex lock_;
    std::array<float, capacity> storage_{};
    State state_;
};

}  // namespace jh
