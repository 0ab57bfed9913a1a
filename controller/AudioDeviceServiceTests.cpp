/*
 * Runs the wired audio service against a simulated audio system, lock file and main queue, and
 * checks the tone generator on its own. The microphone tests follow the claim together with the
 * feed: both must be present after a successful publish, and both gone after a failure or a
 * removal. The tone tests compare single samples with an unfaded sine, then use the manual clock
 * to show which delayed stop ends which tone. Failures are injected through fields of the
 * simulation before the call under test, and the status text tells which step refused.
 */
#include "controller/AudioDeviceService.h"

#include "platform/sim/ManualClock.h"
#include "platform/sim/SimAudioSystem.h"
#include "platform/sim/SimLockFile.h"
#include "platform/sim/SimMainQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace jh {
namespace {

constexpr const char* kController = "DualSense Wireless Controller";

// The members are built in dependency order: the queue needs the clock, the audio system needs the
// queue, and the claim needs the lock file. Tests that build a service from `claim` can make
// further tokens from it to play a competing holder.
struct WiredFixture : ::testing::Test {
    ManualClock clock;
    SimMainQueue mainQueue{clock};
    SimAudioSystem audio{mainQueue};
    SimLockFile lockFile;
    DualSenseMicrophonePublisherCoordinator claim{lockFile};

    void addController(AudioOutputFormat speaker = {48000, 2}) {
        audio.addDevice({"alsa_input.usb-Sony_DualSense", kController, AudioDirection::input});
        audio.addDevice({"alsa_output.usb-Sony_DualSense", kController, AudioDirection::output}, speaker);
    }
};

// Ties three results to one device list: what the constructor's refresh shows, what a publish
// attempt reports, and whether the claim is held afterwards. The last case gives excluded
// identifiers the controller's exact name, so the identifier check alone has to reject them.
TEST_F(WiredFixture, FindsTheControllerByNameAndNeverThePublishedInput) {
    struct Case {
        const char* name;
        std::vector<AudioDevice> devices;
        bool available;
        const char* shownName;
        const char* ensureText;
    };
    const Case cases[] = {
        {"nothing attached", {{"alsa_input.pci", "Built-in Audio", AudioDirection::input}}, false, "Not detected",
         "Controller microphone unavailable"},
        {"only a speaker: audio is there, the microphone is not",
         {{"alsa_output.usb", "DualSense Wireless Controller Analog Stereo", AudioDirection::output}}, true,
         "DualSense Wireless Controller Analog Stereo", "Controller microphone unavailable"},
        {"the name matches in any case",
         {{"alsa_input.usb", "dualsense WIRELESS controller Mono", AudioDirection::input}}, true,
         "dualsense WIRELESS controller Mono", "DualSense Microphone is available to Codex"},
        {"the published input and the earlier forms are never the controller",
         {{"com.brivelton.joyharbor.controller-microphone", "DualSense Wireless Controller", AudioDirection::input},
          {"com.brivelton.quenmoor.dualsense-microphone", "DualSense Wireless Controller", AudioDirection::input},
          {"com.brivelton.quenmoor.dualsense-microphone.bluetooth", "DualSense Wireless Controller",
           AudioDirection::input}},
         false, "Not detected", "Controller microphone unavailable"},
    };
    // Each case gets its own audio system, lock file and coordinator, because a successful publish
    // keeps its claim and feed and would otherwise affect the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAudioSystem sim{mainQueue};
        for (const auto& d : c.devices) sim.addDevice(d);
        SimLockFile file;
        DualSenseMicrophonePublisherCoordinator coordinator{file};
        AudioDeviceService service(sim, coordinator, mainQueue);
        EXPECT_EQ(service.controllerAudioAvailable.get(), c.available);
        EXPECT_EQ(service.controllerAudioName.get(), c.shownName);
        const bool attached = service.ensureCodexMicrophone().ok;
        EXPECT_EQ(service.lastAudioResult.get(), c.ensureText);
        EXPECT_EQ(service.codexMicrophoneAvailable.get(), attached);
        // The claim must be kept exactly when the microphone was attached; a failed attempt may
        // not go on blocking other holders.
        EXPECT_EQ(coordinator.isOwner(service.microphoneOwnershipToken()), attached);
    }
}

TEST_F(WiredFixture, PublishesRepublishesAndRemovesTheControllerMicrophone) {
    addController();
    AudioDeviceService service(audio, claim, mainQueue);
    EXPECT_EQ(service.controllerAudioName.get(), kController);
    ASSERT_TRUE(service.ensureCodexMicrophone());
    EXPECT_EQ(service.lastAudioResult.get(), "DualSense Microphone is available to Codex");
    EXPECT_EQ(audio.physicalFeed(), "alsa_input.usb-Sony_DualSense");
    ASSERT_TRUE(service.ensureCodexMicrophone());  // re-attach: still the one feed
    EXPECT_EQ(audio.physicalFeed(), "alsa_input.usb-Sony_DualSense");

    service.removeCodexMicrophone();
    // Removal takes out the feed and gives up the lock, but the published input itself stays, as
    // the last check of this test shows.
    EXPECT_FALSE(audio.physicalFeed());
    EXPECT_FALSE(service.codexMicrophoneAvailable.get());
    EXPECT_FALSE(lockFile.held);
    EXPECT_EQ(service.lastAudioResult.get(), "DualSense Microphone is available to Codex");  // untouched
    EXPECT_TRUE(audio.publishedInputExists());
}

// A second token of the same coordinator holds the claim, so publishing stops at its first step.
// Removal must then neither touch the audio system nor release the other token's claim.
TEST_F(WiredFixture, RemovingWithoutTheClaimOnlyResetsItsOwnFields) {
    addController();
    AudioDeviceService service(audio, claim, mainQueue);
    const auto wireless = claim.makeToken();
    ASSERT_TRUE(claim.acquire(wireless));
    EXPECT_FALSE(service.ensureCodexMicrophone());
    EXPECT_EQ(service.lastAudioResult.get(), "DualSense Microphone is in use by the other controller app");
    EXPECT_FALSE(service.codexMicrophoneAvailable.get());
    // The log is cleared so that the check after the removal sees just what the removal did.
    audio.operations.clear();
    service.removeCodexMicrophone();
    EXPECT_TRUE(audio.operations.empty());
    EXPECT_TRUE(claim.isOwner(wireless));
}

TEST_F(WiredFixture, AFailedAttachTakesTheFeedOutBeforeReleasingTheClaim) {
    addController();
    AudioDeviceService service(audio, claim, mainQueue);
    // With -1 the simulated feed does not become ready, so the attach gives up after the 50 pauses
    // checked below.
    audio.physicalPollsBeforeReady = -1;
    EXPECT_FALSE(service.ensureCodexMicrophone());
    EXPECT_EQ(service.lastAudioResult.get(), "Could not attach the controller microphone");
    EXPECT_EQ(audio.pollPauses(), 50u);
    EXPECT_FALSE(audio.physicalFeed());  // the controller does not feed the input unclaimed
    EXPECT_FALSE(claim.isOwner(service.microphoneOwnershipToken()));
    EXPECT_FALSE(service.codexMicrophoneAvailable.get());
}

TEST_F(WiredFixture, APublishedInputThatCannotBeMadeReleasesTheClaim) {
    addController();
    AudioDeviceService service(audio, claim, mainQueue);
    // The failure comes after the claim was acquired but before any attach, so there is a claim to
    // release and no feed to take out. The status text carries the code 6, not the description.
    audio.ensureFailure = AudioStatus::failure(6, "Connection terminated");
    EXPECT_FALSE(service.ensureCodexMicrophone());
    EXPECT_EQ(service.lastAudioResult.get(), "Could not publish DualSense Microphone (6)");
    EXPECT_FALSE(lockFile.held);
}

TEST(ControllerToneBuffer, ChannelsFramesAndFades) {
    const auto stereo = makeControllerToneBuffer(660, 0.1, 0.07f, {48000, 2});
    ASSERT_TRUE(stereo);
    // 48000 × 0.1 gives 4800 frames; two interleaved channels make 9600 samples.
    EXPECT_EQ(stereo->frames, 4800u);
    EXPECT_EQ(stereo->channels, 2);
    ASSERT_EQ(stereo->samples.size(), 9600u);
    // Uses the same float arithmetic as the generator, without the fades, so the comparison can be
    // as tight as 1e-6.
    const auto plain = [](float f, std::size_t j) {
        return std::sin(2.0f * std::numbers::pi_v<float> * f * static_cast<float>(j) / 48000.0f) * 0.07f;
    };
    // Gain against the unfaded sine: a 420-frame fade-in, an 850-frame fade-out.
    struct Point { std::size_t frame; float gain; };
    // The points sit on both sides of the fade edges. At frame 3949, 4800 - 3949 = 851 frames
    // remain, so the fade-out is still capped at 1; at 4375 there are 425 left, which is half of
    // 850; at 4799 there is one.
    for (const Point p : {Point{0, 0}, {105, 0.25f}, {210, 0.5f}, {419, 419.0f / 420}, {420, 1}, {3949, 1},
                          {4375, 425.0f / 850}, {4799, 1.0f / 850}}) {
        SCOPED_TRACE(p.frame);
        EXPECT_NEAR(stereo->samples[2 * p.frame], plain(660, p.frame) * p.gain, 1e-6f);
        // The second channel is the odd sample of each pair, at 660 × 1.25 = 825 Hz.
        EXPECT_NEAR(stereo->samples[2 * p.frame + 1], plain(825, p.frame) * p.gain, 1e-6f);
    }

    struct Case {
        const char* name;
        AudioOutputFormat format;
        double duration;
        int channels;  // 0: no tone
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rejected durations probe each limit: 0.00001 s is 0.48 of a frame, and 4294967296 /
    // 48000 s aims at the first frame count that no longer fits in 32 bits. A value that is not a
    // number fails the finite check, since comparisons with it would not catch it.
    const Case cases[] = {
        {"mono", {44100, 1}, 0.1, 1},
        {"more than two channels", {48000, 6}, 0.1, 2},
        {"no channels", {48000, 0}, 0.1, 0},
        {"no rate", {0, 2}, 0.1, 0},
        {"rate not a number", {nan, 2}, 0.1, 0},
        {"duration not a number", {48000, 2}, nan, 0},
        {"negative duration", {48000, 2}, -0.1, 0},
        {"below one frame", {48000, 2}, 0.00001, 0},
        {"beyond 32 bits of frames", {48000, 2}, 4294967296.0 / 48000.0, 0},
        {"infinite", {48000, 2}, std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tone = makeControllerToneBuffer(440, c.duration, 0.1f, c.format);
        // An empty result is mapped to 0 channels, so one comparison covers both refusals and
        // tones.
        EXPECT_EQ(tone ? tone->channels : 0, c.channels);
        // One channel sounds the requested frequency itself, in the output's rate.
        if (tone && c.channels == 1) {
            // The tone has 4410 frames. Frame 1000 lies past the 420-frame fade-in and has 3410
            // frames left, more than 850, so its gain is 1 and the plain sine applies.
            EXPECT_NEAR(tone->samples[1000], std::sin(2.0f * std::numbers::pi_v<float> * 440.0f * 1000.0f / 44100.0f) * 0.1f, 1e-6f);
        }
    }
}

// The cases follow the order of the steps in `playControllerTone`: find the speaker, ask its
// format, build the samples, open the stream. Each one passes the earlier steps and fails at its
// own, except the last, which succeeds.
TEST_F(WiredFixture, ToneFailuresSayWhy) {
    struct Case {
        const char* name;
        bool speaker;
        AudioOutputFormat format;
        double duration;
        std::optional<AudioStatus> formatFailure, playFailure;
        const char* text;
    };
    // The two unsupported-format rows reach the same text by different ways: no channels, and a
    // duration of -1 s, which gives -48000 frames.
    const Case cases[] = {
        {"no speaker", false, {48000, 2}, 0.1, {}, {}, "Controller speaker unavailable"},
        {"the speaker cannot be asked", true, {48000, 2}, 0.1, AudioStatus::failure(5, "No such entity"), {},
         "Speaker selection failed (5)"},
        {"a speaker without channels", true, {48000, 0}, 0.1, {}, {}, "Unsupported controller speaker format"},
        {"a duration without frames", true, {48000, 2}, -1, {}, {}, "Unsupported controller speaker format"},
        {"the stream is refused", true, {48000, 2}, 0.1, {}, AudioStatus::failure(3, "Invalid argument"),
         "Speaker error: Invalid argument"},
        {"played", true, {48000, 2}, 0.1, {}, {}, "Controller speaker played"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimAudioSystem sim{mainQueue};
        if (c.speaker) sim.addDevice({"alsa_output.usb", kController, AudioDirection::output}, c.format);
        // Set before the tone is requested; an empty optional leaves that step working.
        sim.formatFailure = c.formatFailure;
        sim.playFailure = c.playFailure;
        AudioDeviceService service(sim, claim, mainQueue);
        // The return value must agree with the text: true for the played case and false for the
        // others.
        EXPECT_EQ(service.playControllerTone(660, c.duration, 0.07f), std::string(c.text) == "Controller speaker played");
        EXPECT_EQ(service.lastAudioResult.get(), c.text);
    }
}

// On the manual clock the first tone starts at 0 and its stop is due at 0.3 s. The second starts
// at 0.25 s, with its stop due at 0.55 s. The checks at 0.35 s and 0.55 s fall after each of
// these.
TEST_F(WiredFixture, AToneStopsItselfButNeverTheToneThatFollowedIt) {
    addController({48000, 1});
    AudioDeviceService service(audio, claim, mainQueue);
    ASSERT_TRUE(service.playControllerTone(523, 0.2, 0.1f));
    ASSERT_EQ(audio.playedBuffers().size(), 1u);
    EXPECT_EQ(audio.playedBuffers()[0].format, (AudioOutputFormat{48000, 1}));
    // 48000 × 0.2 gives 9600 frames, and with one channel that is also the number of samples.
    EXPECT_EQ(audio.playedBuffers()[0].samples.size(), 9600u);

    mainQueue.advance(0.25);  // a pause of 0.05 s, shorter than the 0.1 s stop margin
    ASSERT_TRUE(service.playControllerTone(659, 0.2, 0.1f));
    EXPECT_EQ(audio.playingBufferCount(), 1u);  // the first tone was stopped by the second
    mainQueue.advance(0.1);                     // the first tone's delayed stop falls due
    // The first stop has run by now, but its token is out of date since the second call bumped the
    // generation. Without that comparison it would cut the second tone off after 0.1 s.
    EXPECT_TRUE(service.isTonePlaying());
    EXPECT_EQ(audio.playingBufferCount(), 1u);
    mainQueue.advance(0.2);  // the second's own stop
    EXPECT_FALSE(service.isTonePlaying());
    EXPECT_EQ(audio.playingBufferCount(), 0u);
}

}  // namespace
}  // namespace jh
