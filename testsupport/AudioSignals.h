#pragma once
// Small signal helpers for audio tests: Opus packets the way the DualSense sends them
// (48 kHz mono, 10 ms, constant 56,800 b/s, so exactly 71 bytes), and measuring what came out.

#include <opus.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <stdexcept>
#include <vector>

namespace jh::testsupport {

using MicrophonePacket = std::array<std::uint8_t, 71>;

// `count` consecutive packets of a sine at `frequency` Hz and `amplitude`.
inline std::vector<MicrophonePacket> encodeMicrophoneTone(double frequency, std::size_t count, float amplitude = 0.5f) {
    int status = 0;
    OpusEncoder* encoder = opus_encoder_create(48000, 1, OPUS_APPLICATION_AUDIO, &status);
    if (status != OPUS_OK) throw std::runtime_error("opus_encoder_create failed");
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(56800));
    opus_encoder_ctl(encoder, OPUS_SET_VBR(0));
    std::vector<MicrophonePacket> packets(count);
    std::array<float, 480> pcm{};
    std::size_t sample = 0;
    for (auto& packet : packets) {
        for (float& s : pcm)
            s = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * static_cast<double>(sample++) / 48000.0));
        const int n = opus_encode_float(encoder, pcm.data(), 480, packet.data(), static_cast<opus_int32>(packet.size()));
        if (n != static_cast<int>(packet.size())) {
            opus_encoder_destroy(encoder);
            throw std::runtime_error("a packet is not 71 bytes: " + std::to_string(n));
        }
    }
    opus_encoder_destroy(encoder);
    return packets;
}

// Every `stride`-th sample from `offset`: one channel of interleaved audio.
inline std::vector<float> channel(std::span<const float> interleaved, std::size_t stride, std::size_t offset) {
    std::vector<float> out;
    for (std::size_t i = offset; i < interleaved.size(); i += stride) out.push_back(interleaved[i]);
    return out;
}

// The frequency of a tone from the median spacing of its rising zero crossings
// (interpolated), so that a dropout or a glitch in a recording does not move it; 0 when
// there are fewer than three crossings.
inline double dominantFrequency(std::span<const float> samples, double sampleRate) {
    std::vector<double> crossings;
    for (std::size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0)
            crossings.push_back(static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]));
    if (crossings.size() < 3) return 0;
    std::vector<double> periods;
    for (std::size_t i = 1; i < crossings.size(); ++i) periods.push_back(crossings[i] - crossings[i - 1]);
    std::nth_element(periods.begin(), periods.begin() + static_cast<long>(periods.size() / 2), periods.end());
    return sampleRate / periods[periods.size() / 2];
}

inline double rootMeanSquare(std::span<const float> samples) {
    if (samples.empty()) return 0;
    double sum = 0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

}  // namespace jh::testsupport
