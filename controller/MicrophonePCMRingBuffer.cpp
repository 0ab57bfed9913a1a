/*
 * Samples are copied in whole runs by write and taken out one frame at a time by render, which
 * offers the same value to each channel of the buffers it is passed. The two meet in storage_ and
 * state_, where availableFrames fixes how far behind the write index reading starts. After a reset
 * or after running dry, playback stays silent until enough frames have gathered, while a test tone
 * sounds at once and leaves the buffered samples where they are.
 */
#include "controller/MicrophonePCMRingBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace jh {

void MicrophonePCMRingBuffer::write(std::span<const float> samples, long count) {
    // The clamp to zero comes before the cast, since a negative count turned unsigned would be
    // huge and pass as the full span.
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(count, 0L)), samples.size());
    std::lock_guard guard(lock_);
    State& s = state_;
    // As if stored one by one, dropping the oldest when full: the read index always sits
    // `availableFrames` behind the write index, so only the newest `capacity` samples
    // land, in at most two copies.
    const std::size_t kept = std::min(n, capacity);
    // Skips the slots of samples that would be overwritten anyway: writing 100,000 from index 0
    // keeps 96,000, starts at 4,000 and wraps to finish at 3,999.
    std::size_t at = (s.writeIndex + (n - kept)) % capacity;
    const float* from = samples.data() + (n - kept);
    for (std::size_t left = kept; left > 0;) {
        const std::size_t chunk = std::min(left, capacity - at);
        std::memcpy(&storage_[at], from, chunk * sizeof(float));
        from += chunk;
        left -= chunk;
        at = (at + chunk) % capacity;
    }
    s.writeIndex = (s.writeIndex + n) % capacity;
    s.availableFrames = std::min(s.availableFrames + n, capacity);
    // Adding capacity first keeps the unsigned subtraction from wrapping: write index 6,000 with
    // 31,000 available gives 71,000.
    s.readIndex = (s.writeIndex + capacity - s.availableFrames) % capacity;
    if (s.availableFrames > trimThreshold) {
        s.readIndex = (s.readIndex + s.availableFrames - trimTo) % capacity;
        s.availableFrames = trimTo;
    }
}

void MicrophonePCMRingBuffer::writeFrame(std::span<const AudioBuffer> buffers, std::size_t frame, float sample) {
    for (const AudioBuffer& buffer : buffers) {
        if (!buffer.data) continue;
        const std::size_t channels = buffer.channels > 0 ? static_cast<std::size_t>(buffer.channels) : 1;
        const std::size_t first = frame * channels;
        // Never past the end of a buffer smaller than the frame count says.
        if ((first + channels) * sizeof(float) > buffer.byteSize) continue;
        float* out = static_cast<float*>(buffer.data) + first;
        for (std::size_t c = 0; c < channels; ++c) out[c] = sample;
    }
}

void MicrophonePCMRingBuffer::render(std::size_t frameCount, std::span<const AudioBuffer> buffers) {
    std::unique_lock guard(lock_, std::try_to_lock);
    if (!guard.owns_lock()) {
        for (const AudioBuffer& buffer : buffers)
            if (buffer.data) std::memset(buffer.data, 0, buffer.byteSize);
        return;
    }
    State& s = state_;
    // No write can land during the loop because the lock is held, so testing this once per call is
    // enough.
    if (!s.isPrimed && s.availableFrames >= primeFrames) s.isPrimed = true;
    for (std::size_t i = 0; i < frameCount; ++i) {
        float sample = 0;
        if (s.testToneFramesRemaining >= 1) {
            sample = std::sin(s.testTonePhase) * testToneAmplitude;
            s.testTonePhase += testToneStep;
            --s.testToneFramesRemaining;
            if (s.isPrimed && s.availableFrames == 0) s.isPrimed = false;
        } else if (s.isPrimed) {
            if (s.availableFrames >= 1) {
                sample = storage_[s.readIndex];
                s.readIndex = s.readIndex + 1 == capacity ? 0 : s.readIndex + 1;
                --s.availableFrames;
            }
            // Once dry, wait for a fresh 50 ms before playing again.
            if (s.availableFrames == 0) s.isPrimed = false;
        }
        writeFrame(buffers, i, sample);
    }
}

void MicrophonePCMRingBuffer::playTestTone(double duration) {
    const double frames = duration * sampleRate;
    std::size_t remaining = 0;
    // A negative, sub-frame or NaN duration fails this test and leaves zero frames, which also
    // stops a tone already sounding.
    if (frames >= 1) {
        // Capped before the cast, because converting a double too large for size_t is undefined.
        remaining = frames >= static_cast<double>(std::numeric_limits<std::size_t>::max() / 2)
                        ? std::numeric_limits<std::size_t>::max() / 2
                        : static_cast<std::size_t>(frames);
    }
    std::lock_guard guard(lock_);
    state_.testToneFramesRemaining = remaining;
    state_.testTonePhase = 0;
}

void MicrophonePCMRingBuffer::reset() {
    std::lock_guard guard(lock_);
    state_ = State{};
}

MicrophonePCMRingBuffer::State MicrophonePCMRingBuffer::state() const {
    std::lock_guard guard(lock_);
    return state_;
}

}  // namespace jh
