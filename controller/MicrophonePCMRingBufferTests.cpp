/*
 * Runs the ring through scripted writes and renders and compares what comes out with numbered
 * samples, so a lost, repeated or misplaced frame shows up as a wrong value. In the table test a
 * script runs on a fresh ring, the resulting state is compared, and an optional check may then
 * consume samples. Two separate tests give render several buffers at once, to pin down how it
 * treats their sizes and channel counts.
 */
#include "controller/MicrophonePCMRingBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

namespace jh {
namespace {

using Ring = MicrophonePCMRingBuffer;

// Samples numbered from `first`, so what comes out tells where it came from.
std::vector<float> numbered(std::size_t count, float first = 1) {
    // Floats hold whole numbers exactly up to 2^24, so even the largest value used here, 102,000,
    // can be compared with EXPECT_EQ.
    std::vector<float> v(count);
    std::iota(v.begin(), v.end(), first);
    return v;
}

// 150 packets of 480 make 72,000 frames, exactly trimThreshold and so not cut; one more makes
// 72,480 and is.
void writePackets(Ring& ring, int packets) {
    const auto pcm = numbered(480);
    for (int i = 0; i < packets; ++i) ring.write(pcm, 480);
}

// Renders `frames` stereo frames; returns the left channel (after checking the right equals it).
std::vector<float> render(Ring& ring, std::size_t frames) {
    // The filler is neither silence nor a numbered sample, so a frame that render left unwritten
    // cannot pass for either.
    std::vector<float> out(frames * 2, -7.0f);
    const AudioBuffer buffer{2, out.size() * sizeof(float), out.data()};
    ring.render(frames, std::span<const AudioBuffer>(&buffer, 1));
    std::vector<float> left;
    for (std::size_t i = 0; i < frames; ++i) {
        EXPECT_EQ(out[2 * i], out[2 * i + 1]);
        left.push_back(out[2 * i]);
    }
    return left;
}

std::size_t nonZero(const std::vector<float>& v) {
    return static_cast<std::size_t>(std::count_if(v.begin(), v.end(), [](float s) { return s != 0; }));
}

struct RingCase {
    const char* name;
    std::function<void(Ring&)> script;
    std::size_t availableFrames;
    bool primed;
    std::function<void(Ring&)> check = [](Ring&) {};
};

TEST(MicrophonePCMRingBuffer, EdgeCases) {
    const RingCase cases[] = {
        {"150 packets stay buffered", [](Ring& r) { writePackets(r, 150); }, 72000, false},
        {"the 151st packet cuts back to the newest 100 ms", [](Ring& r) { writePackets(r, 151); }, 4800, false},
        {"one write beyond the capacity drops the oldest, then cuts back",
         [](Ring& r) { r.write(numbered(100000), 100000); }, 4800, false,
         [](Ring& r) {
             // Exactly the newest 4,800 samples come out, oldest first.
             r.render(0, {});
             // The 4,800 kept frames are above primeFrames, so playback starts with the first of
             // them: 100,000 - 4,800 + 1 = 95,201.
             const auto out = render(r, 4800);
             EXPECT_EQ(out.front(), 95201.0f);
             EXPECT_EQ(out.back(), 100000.0f);
         }},
        {"a write across the end of the storage keeps the order",
         [](Ring& r) {
             r.write(numbered(72000), 72000);
             // Leaves 1,000 frames and the ring primed, so the next write brings the total to
             // 31,000, well under the trim threshold.
             render(r, 71000);
             r.write(numbered(30000, 72001), 30000);  // wraps past sample 96,000
         },
         31000, true,
         [](Ring& r) {
             const auto out = render(r, 31000);
             for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], static_cast<float>(71001 + i)) << i;
         }},
        {"a negative count writes nothing", [](Ring& r) { r.write(numbered(10), -3); }, 0, false},
        {"a count beyond the samples writes only the samples", [](Ring& r) { r.write(numbered(10), 500); }, 10, false},
        {"2,399 frames play silence and stay",
         [](Ring& r) {
             r.write(numbered(2399), 2399);
             EXPECT_EQ(nonZero(render(r, 512)), 0u);
         },
         2399, false},
        {"2,400 frames play, then silence until 2,400 more",
         [](Ring& r) {
             r.write(numbered(2400), 2400);
             const auto out = render(r, 3000);
             EXPECT_EQ(out[0], 1.0f);
             EXPECT_EQ(out[2399], 2400.0f);
             EXPECT_EQ(nonZero(out), 2400u);
             // One frame short of priming again, so the render below plays silence and all 2,399
             // stay buffered.
             r.write(numbered(2399), 2399);
             EXPECT_EQ(nonZero(render(r, 100)), 0u);
         },
         2399, false},
        {"playing the last buffered frame unprimes",
         [](Ring& r) {
             r.write(numbered(2500), 2500);
             // Priming ends with the frame that empties the ring, not with the next one that finds
             // it empty.
             render(r, 2500);
         },
         0, false},
        {"a test tone of 15 s lasts 720,000 frames",
         [](Ring& r) { r.playTestTone(15); }, 0, false,
         [](Ring& r) { EXPECT_EQ(r.state().testToneFramesRemaining, 720000u); }},
        {"a negative test tone gives none",
         [](Ring& r) { r.playTestTone(-1); }, 0, false,
         [](Ring& r) { EXPECT_EQ(r.state().testToneFramesRemaining, 0u); }},
        {"a test tone neither consumes nor plays buffered audio",
         [](Ring& r) {
             r.write(numbered(3000, 100), 3000);
             r.playTestTone(0.01);  // 480 frames
             // The ring primes while the tone plays, which is why the first buffered sample
             // follows it without a gap.
             const auto out = render(r, 480);
             // The ring adds the step to its phase frame by frame while this multiplies, so
             // rounding differs and a tolerance is needed.
             for (std::size_t i = 0; i < out.size(); ++i)
                 EXPECT_NEAR(out[i], std::sin(static_cast<float>(i) * Ring::testToneStep) * 0.16f, 1e-4f) << i;
             EXPECT_EQ(render(r, 1).front(), 100.0f);  // the buffered audio follows the tone
         },
         2999, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The ring carries 96,000 floats inside itself, a lot to put on a stack.
        auto ring = std::make_unique<Ring>();
        c.script(*ring);
        EXPECT_EQ(ring->state().availableFrames, c.availableFrames);
        EXPECT_EQ(ring->state().isPrimed, c.primed);
        c.check(*ring);
    }
}

TEST(MicrophonePCMRingBuffer, RenderWhileTheLockIsHeldZeroesEveryBufferWhole) {
    auto ring = std::make_unique<Ring>();
    ring->write(numbered(5000), 5000);
    ring->playTestTone(1);
    std::vector<float> stereo(64, 9.0f), mono(40, 9.0f);  // mono is larger than 32 frames say
    // These are a stereo buffer, one with a channel count of 0 and a null pointer with a size.
    // mono has 40 floats where 32 frames would fill only 32, so clearing by frame count would
    // leave eight 9s behind.
    const AudioBuffer buffers[] = {{2, stereo.size() * sizeof(float), stereo.data()},
                                   {0, mono.size() * sizeof(float), mono.data()},
                                   {1, 128, nullptr}};
    {
        std::lock_guard held(ring->lock());
        ring->render(32, buffers);
    }
    EXPECT_EQ(nonZero(stereo), 0u);
    EXPECT_EQ(nonZero(mono), 0u);
    // Nothing was consumed.
    EXPECT_EQ(ring->state().availableFrames, 5000u);
    EXPECT_EQ(ring->state().testToneFramesRemaining, 48000u);
}

TEST(MicrophonePCMRingBuffer, RenderFillsEveryChannelOfEveryBufferAndStaysInsideSmallOnes) {
    auto ring = std::make_unique<Ring>();
    ring->write(numbered(2400), 2400);
    std::vector<float> mono(4, -1.0f), three(12, -1.0f), small(3, -1.0f);
    const AudioBuffer buffers[] = {{0, mono.size() * sizeof(float), mono.data()},
                                   {3, three.size() * sizeof(float), three.data()},
                                   {2, small.size() * sizeof(float), small.data()}};
    // A channel count of 0 is filled as one channel. In small, frame 0 ends at byte 8 of 12 and is
    // written, while frame 1 would end at byte 16 and is skipped.
    ring->render(4, buffers);
    EXPECT_EQ(mono, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(three, (std::vector<float>{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}));
    // A buffer holding fewer frames than asked gets the frames that fit, nothing past its end.
    EXPECT_EQ(small, (std::vector<float>{1, 1, -1}));
}

}  // namespace
}  // namespace jh
