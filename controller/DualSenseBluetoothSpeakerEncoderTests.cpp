/*
 * Exercises the speaker tone encoder from request to audible result: a tone goes in through
 * encodeTone on a simulated serial queue, and the Opus frames that come out are counted, decoded
 * again with libopus and measured. Encoding happens only when a test runs the queue, so each test
 * decides when results arrive. encode() turns the completion into a return value, frames() unwraps
 * its success case, and the static helpers work on the decoded left channel. The last test needs
 * no queue and checks the error descriptions alone.
 */
#include "controller/DualSenseBluetoothSpeakerEncoder.h"

#include <gtest/gtest.h>
#include <opus.h>

#include <cmath>
#include <limits>
#include <optional>

#include "platform/sim/ManualClock.h"
#include "platform/sim/SimSerialQueue.h"

namespace jh {
namespace {

class SpeakerEncoderTest : public testing::Test {
protected:
    // Encodes one tone on the fake queue and returns what the completion received.
    DualSenseBluetoothSpeakerEncoder::Result encode(float frequency, double duration, float volume) {
        std::optional<DualSenseBluetoothSpeakerEncoder::Result> result;
        // Capturing the local by reference works because the queue is run below, before this
        // function returns.
        encoder.encodeTone(frequency, duration, volume, [&](DualSenseBluetoothSpeakerEncoder::Result r) {
            EXPECT_TRUE(queue.isCurrent());
            result = std::move(r);
        });
        EXPECT_FALSE(result.has_value()) << "encodeTone must return before encoding";
        queue.runPending();
        EXPECT_TRUE(result.has_value());
        // A missing result has already failed the check above; the default value only avoids
        // reading an empty optional.
        return result ? std::move(*result) : DualSenseBluetoothSpeakerEncoder::Result{};
    }

    DualSenseBluetoothSpeakerEncoder::Frames frames(float frequency, double duration, float volume) {
        auto result = encode(frequency, duration, volume);
        // An encoding error is recorded without ending the test, so the caller carries on with no
        // frames.
        if (auto* error = std::get_if<DualSenseBluetoothSpeakerEncodingError>(&result)) {
            ADD_FAILURE() << error->what();
            return {};
        }
        return std::get<DualSenseBluetoothSpeakerEncoder::Frames>(std::move(result));
    }

    // Left channel of the frames decoded back with libopus.
    static std::vector<float> decodeLeft(const DualSenseBluetoothSpeakerEncoder::Frames& frames) {
        int status = 0;
        OpusDecoder* decoder = opus_decoder_create(48000, 2, &status);
        EXPECT_NE(decoder, nullptr);
        std::vector<float> left;
        // Room for one 10 ms frame: 480 samples at 48 kHz for each of two interleaved channels.
        std::vector<float> pcm(480 * 2);
        // One decoder takes the frames in order, since Opus carries state from each frame into the
        // next.
        for (const auto& frame : frames) {
            const int n = opus_decode_float(decoder, frame.data(), static_cast<opus_int32>(frame.size()), pcm.data(),
                                            480, 0);
            EXPECT_EQ(n, 480);
            // Even indices hold the left channel. A negative n is a libopus error and adds no
            // samples, which leaves the result short.
            for (int k = 0; k < n; ++k) left.push_back(pcm[static_cast<std::size_t>(2 * k)]);
        }
        opus_decoder_destroy(decoder);
        return left;
    }

    // Needs from < to <= s.size(); an empty range would divide zero by zero.
    static double rms(const std::vector<float>& s, std::size_t from, std::size_t to) {
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
        return std::sqrt(sum / double(to - from));
    }

    static float peak(const std::vector<float>& s) {
        float p = 0;
        for (float v : s) p = std::max(p, std::abs(v));
        return p;
    }

    // Frequency from the rising zero crossings inside [from, to).
    static double zeroCrossingFrequency(const std::vector<float>& s, std::size_t from, std::size_t to) {
        std::optional<double> first;
        double last = 0;
        int crossings = 0;
        for (std::size_t i = from + 1; i < to; ++i) {
            if (s[i - 1] < 0 && s[i] >= 0) {
                // Interpolates between the two samples: -0.1 followed by 0.3 crosses a quarter of
                // the way, at i - 1 + 0.25. The condition above keeps the divisor positive.
                const double at = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
                if (!first) first = at;
                else ++crossings;
                last = at;
            }
        }
        // The first crossing only marks the start, so `crossings` counts whole periods. Crossings
        // at 100, 148 and 196 give 2 * 48000 / 96 = 1000 Hz; fewer than two give 0.
        return first && crossings > 0 ? crossings * 48000.0 / (last - *first) : 0.0;
    }

    // Declaration order matters: the queue is built on the clock and the encoder on the queue, and
    // destruction runs the other way.
    ManualClock clock;
    SimSerialQueue queue{clock};
    DualSenseBluetoothSpeakerEncoder encoder{queue};
};

// The expected counts round the duration up to whole 10 ms frames, with at least one, then add
// eight: 0.045 s is 4.5 frames, so 5 + 8 = 13.
TEST_F(SpeakerEncoderTest, FrameCountsAreToneFramesPlusEightSilentOnesAllOf200Bytes) {
    struct Case {
        double duration;
        std::size_t frames;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {0.0, 9}, {-1.0, 9}, {0.01, 9}, {0.1, 18}, {0.045, 13}, {0.03, 11}, {0.025, 11}, {0.0105, 10},
        // Not finite: the shortest tone, never an endless or undefined length.
        {nan, 9}, {inf, 9}, {-inf, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "duration " << c.duration);
        const auto result = frames(440, c.duration, 0.3f);
        EXPECT_EQ(result.size(), c.frames);
        for (const auto& frame : result) EXPECT_EQ(frame.size(), 200u);
    }
}

TEST_F(SpeakerEncoderTest, DecodesBackToTheRequestedToneBetweenSilentPadding) {
    for (float frequency : {440.0f, 1000.0f, 2500.0f}) {
        SCOPED_TRACE(testing::Message() << frequency << " Hz");
        const auto pcm = decodeLeft(frames(frequency, 0.1, 0.3f));
        // Fatal on purpose: the measurements below index up to sample 8,640 and would read past a
        // shorter buffer.
        ASSERT_EQ(pcm.size(), 18u * 480u);
        // Four silent frames lead; the decoder's delay only pushes the tone later.
        EXPECT_LT(rms(pcm, 0, 4 * 480), 1e-3);
        // The tone (4,800 samples from 1,920, plus the codec's delay) is over well before
        // the last two frames.
        EXPECT_LT(rms(pcm, 16 * 480, 18 * 480), 1e-3);
        // Between the fades, a steady tone at the requested pitch.
        const double measured = zeroCrossingFrequency(pcm, 3000, 6000);
        EXPECT_NEAR(measured, frequency, frequency * 0.01);
        // A sine peaking at 0.3 has an RMS of about 0.212; the factor 0.8 lowers the bound to
        // about 0.17 to allow for codec loss.
        EXPECT_GT(rms(pcm, 3000, 6000), 0.3 / std::sqrt(2.0) * 0.8);
    }
}

TEST_F(SpeakerEncoderTest, VolumeIsClampedToTheSpeakersSafeRange) {
    struct Case {
        float volume;
        float expectedPeak;
    };
    for (const auto& c : {Case{0.5f, 0.35f}, Case{0.2f, 0.2f}, Case{-1.0f, 0.0f}, Case{0.0f, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume);
        const auto encoded = frames(440, 0.1, c.volume);
        EXPECT_EQ(encoded.size(), 18u);  // a silent tone is still fully encoded
        const auto pcm = decodeLeft(encoded);
        // The tolerance absorbs lossy coding yet still tells the 0.35 ceiling from an unclamped
        // 0.5.
        EXPECT_NEAR(peak(pcm), c.expectedPeak, 0.03);
    }
}

TEST_F(SpeakerEncoderTest, TonesAreEncodedInRequestOrderOnTheQueue) {
    std::vector<std::size_t> sizes;
    // Each duration gives a different frame count, so the sizes reveal the order of completion.
    for (double duration : {0.1, 0.01, 0.045})
        encoder.encodeTone(440, duration, 0.3f, [&](DualSenseBluetoothSpeakerEncoder::Result r) {
            sizes.push_back(std::get<DualSenseBluetoothSpeakerEncoder::Frames>(r).size());
        });
    EXPECT_TRUE(sizes.empty());
    EXPECT_EQ(queue.runPending(), 3u);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{18, 9, 13}));
}

TEST(SpeakerEncodingError, DescriptionsCarryTheSignedStatus) {
    using E = DualSenseBluetoothSpeakerEncodingError;
    struct Case {
        E error;
        E::Kind kind;
        const char* text;
    };
    const std::vector<Case> cases = {
        {E::encoderCreation(-3), E::Kind::encoderCreation, "Could not create the speaker encoder (-3)"},
        {E::encoderConfiguration(-1), E::Kind::encoderConfiguration, "Could not configure the speaker encoder (-1)"},
        {E::encoding(-2), E::Kind::encoding, "Could not encode Bluetooth speaker audio (-2)"},
        {E::encoding(7), E::Kind::encoding, "Could not encode Bluetooth speaker audio (7)"},
    };
    for (const auto& c : cases) {
        // what() is compared as text; EXPECT_EQ on two C strings would compare their pointers.
        EXPECT_STREQ(c.error.what(), c.text);
        EXPECT_EQ(c.error.description(), c.text);
        EXPECT_EQ(c.error.kind(), c.kind);
    }
}

}  // namespace
}  // namespace jh
