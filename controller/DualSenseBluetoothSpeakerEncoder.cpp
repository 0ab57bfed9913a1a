/*
 * Turns a tone request into a list of 200-byte Opus packets for the DualSense speaker. A request
 * is queued, and on the queue makeToneFrames creates a fresh stereo encoder, configures it, then
 * fills and encodes one 10 ms block at a time. A libopus failure at any of those stages is thrown
 * as an encoding error carrying the status, and encodeTone catches it and hands it to the
 * completion in place of the frames. No encoder state passes from one tone to the next.
 */
#include "controller/DualSenseBluetoothSpeakerEncoder.h"

#include <opus.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

namespace jh {

namespace {

// The controller decodes exactly this stream; these are the libopus request numbers it
// was tuned with, kept as a check against a header that renumbers them.
static_assert(OPUS_APPLICATION_AUDIO == 2049);
static_assert(OPUS_SET_VBR_REQUEST == 4006);
static_assert(OPUS_SET_COMPLEXITY_REQUEST == 4010);
static_assert(OPUS_SET_EXPERT_FRAME_DURATION_REQUEST == 4040 && OPUS_FRAMESIZE_10_MS == 5003);
static_assert(OPUS_SET_BITRATE_REQUEST == 4002);

constexpr int channels = 2;
// Constant 160 kbit/s over 10 ms is exactly one 200-byte packet per frame.
constexpr opus_int32 bitRate = 160'000;
static_assert(bitRate / 8 / 100 == DualSenseBluetoothSpeakerEncoder::packetSize);
constexpr double shortestDuration = 0.01;
constexpr float loudestGain = 0.35f;

// Puts the libopus status in brackets after the text, so an encoding failure with status -1 reads
// "Could not encode Bluetooth speaker audio (-1)".
std::string describe(DualSenseBluetoothSpeakerEncodingError::Kind kind, std::int32_t status) {
    using Kind = DualSenseBluetoothSpeakerEncodingError::Kind;
    const char* text = "";
    switch (kind) {
        case Kind::encoderCreation: text = "Could not create the speaker encoder ("; break;
        case Kind::encoderConfiguration: text = "Could not configure the speaker encoder ("; break;
        case Kind::encoding: text = "Could not encode Bluetooth speaker audio ("; break;
    }
    return text + std::to_string(status) + ")";
}

struct EncoderDeleter {
    void operator()(OpusEncoder* encoder) const { opus_encoder_destroy(encoder); }
};
using EncoderPointer = std::unique_ptr<OpusEncoder, EncoderDeleter>;

}  // namespace

DualSenseBluetoothSpeakerEncodingError::DualSenseBluetoothSpeakerEncodingError(Kind kind, std::int32_t status)
    : std::runtime_error(describe(kind, status)), kind_(kind), status_(status) {}

void DualSenseBluetoothSpeakerEncoder::encodeTone(float frequency, double duration, float volume,
                                                  std::function<void(Result)> completion) {
    // The lambda copies its arguments and does not capture this, and makeToneFrames is static, so
    // a queued tone does not depend on the encoder object still existing.
    queue_.async([frequency, duration, volume, completion = std::move(completion)] {
        Result result = [&]() -> Result {
            try {
                return makeToneFrames(frequency, duration, volume);
            } catch (const DualSenseBluetoothSpeakerEncodingError& error) {
                return error;
            }
        }();
        // With an empty completion the tone is still encoded and its result dropped.
        if (completion) completion(std::move(result));
    });
}

DualSenseBluetoothSpeakerEncoder::Frames DualSenseBluetoothSpeakerEncoder::makeToneFrames(float frequency,
                                                                                          double duration,
                                                                                          float volume) {
    int status = OPUS_OK;
    EncoderPointer encoder(opus_encoder_create(sampleRate, channels, OPUS_APPLICATION_AUDIO, &status));
    if (!encoder) throw DualSenseBluetoothSpeakerEncodingError::encoderCreation(status);

    // The first refused setting ends the tone. Variable bit rate is switched off so that packets
    // keep the fixed size the speaker report needs.
    for (const auto& [request, value] : std::array<std::pair<int, opus_int32>, 4>{{
             {OPUS_SET_VBR_REQUEST, 0},
             {OPUS_SET_COMPLEXITY_REQUEST, 0},
             {OPUS_SET_EXPERT_FRAME_DURATION_REQUEST, OPUS_FRAMESIZE_10_MS},
             {OPUS_SET_BITRATE_REQUEST, bitRate},
         }}) {
        const int result = opus_encoder_ctl(encoder.get(), request, value);
        if (result != OPUS_OK) throw DualSenseBluetoothSpeakerEncodingError::encoderConfiguration(result);
    }

    // A duration that is not a number or infinite would make the sample count meaningless;
    // it plays as the shortest tone.
    const double seconds = std::isfinite(duration) ? std::max(duration, shortestDuration) : shortestDuration;
    const std::int64_t samples = std::max<std::int64_t>(static_cast<std::int64_t>(seconds * sampleRate), 1);
    // Rounds up to whole packets: 0.025 s is 1200 samples, which gives 3 tone packets, and 11 in
    // total with four silent ones on each side.
    const std::int64_t toneFrames = (samples + framesPerPacket - 1) / framesPerPacket;
    const std::int64_t totalFrames = toneFrames + 2 * silentFramesAround;

    // The volume is capped, not scaled: 0.2 stays 0.2, while 1.0 becomes 0.35.
    const float gain = volume <= 0 ? 0.0f : std::min(volume, loudestGain);
    // Each fade takes at most a third of the tone, so the two never overlap. The full lengths, 480
    // samples (10 ms) in and 720 (15 ms) out, apply from three times their own length; 1200
    // samples get 400 for each.
    const std::int64_t fadeIn = samples >= 1440 ? 480 : samples / 3;
    const std::int64_t fadeOut = samples >= 2160 ? 720 : samples / 3;
    const float twoPi = 2.0f * std::numbers::pi_v<float>;

    Frames frames;
    frames.reserve(static_cast<std::size_t>(totalFrames));
    std::array<float, framesPerPacket * channels> pcm;
    for (std::int64_t i = 0; i < totalFrames; ++i) {
        // The buffer is reused, so clearing it makes the surrounding packets silent and leaves
        // zeros after the tone's last sample.
        pcm.fill(0.0f);
        if (i >= silentFramesAround && i < silentFramesAround + toneFrames) {
            for (std::int64_t k = 0; k < framesPerPacket; ++k) {
                // Counts from the start of the tone, not of the packet, so the sine phase and the
                // fades run on smoothly across packet boundaries.
                const std::int64_t s = (i - silentFramesAround) * framesPerPacket + k;
                if (s >= samples) break;
                const float fs = static_cast<float>(s);
                const float in = fadeIn == 0 ? 1.0f : std::min(fs / static_cast<float>(fadeIn), 1.0f);
                const float out =
                    fadeOut == 0 ? 1.0f : std::min(static_cast<float>(samples - s) / static_cast<float>(fadeOut), 1.0f);
                const float value = std::sin(twoPi * frequency * fs / static_cast<float>(sampleRate)) * gain * in * out;
                pcm[static_cast<std::size_t>(2 * k)] = value;
                pcm[static_cast<std::size_t>(2 * k + 1)] = value;
            }
        }
        std::vector<std::uint8_t> packet(packetSize, 0);
        // The frame size counts samples per channel, so 480 here covers the 960 interleaved floats
        // in the buffer.
        const opus_int32 written =
            opus_encode_float(encoder.get(), pcm.data(), framesPerPacket, packet.data(), static_cast<opus_int32>(packetSize));
        if (written < 0) throw DualSenseBluetoothSpeakerEncodingError::encoding(written);
        // The speaker report always carries the whole 200 bytes.
        frames.push_back(std::move(packet));
    }
    return frames;
}

}  // namespace jh
