/*
 * Exercises the claim on the published input and the wireless publishing service against simulated
 * audio, lock file, clock and main queue, so no sound server is needed. The first test walks one
 * coordinator through a table of steps. The later ones call `publish` and `unpublish`, then
 * compare the result text, the claim and the simulated audio system's log of operations. That log
 * keeps growing, so it is cleared after setup to leave just the calls under test.
 */
#include "controller/ProcessTapMicrophoneService.h"

#include "platform/sim/ManualClock.h"
#include "platform/sim/SimAudioSystem.h"
#include "platform/sim/SimLockFile.h"
#include "platform/sim/SimMainQueue.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace jh {
namespace {

// The rows share one coordinator and one lock file, so each starts from the state the previous one
// left; inserting or moving a row changes what the later ones must expect.
TEST(DualSenseMicrophonePublisherCoordinator, ClaimTableOverTwoTokens) {
    SimLockFile lockFile;
    DualSenseMicrophonePublisherCoordinator claim(lockFile);
    const auto a = claim.makeToken();
    const auto b = claim.makeToken();
    ASSERT_NE(a, b);

    // The last three leave the coordinator alone and change how the lock file behaves.
    // `fileCannotBeMade` is not undone, so a row that needs a working lock must come before it.
    enum class Op { acquire, release, otherProcessTakes, otherProcessLeaves, fileCannotBeMade };
    struct Step {
        Op op;
        DualSenseMicrophonePublisherCoordinator::Token token;
        // Must be set in an `acquire` row, where it is dereferenced unchecked.
        std::optional<bool> result;  // of an acquire
        std::optional<DualSenseMicrophonePublisherCoordinator::Token> owner;
        // This process's own lock: it stays false while another process holds the file.
        bool fileLocked;
    };
    const Step steps[] = {
        {Op::acquire, a, true, a, true},
        {Op::acquire, a, true, a, true},    // a repeated claim succeeds at once
        {Op::acquire, b, false, a, true},   // another token is refused
        {Op::release, b, {}, a, true},      // a non-owner's release changes nothing
        {Op::release, a, {}, {}, false},
        {Op::release, a, {}, {}, false},    // releasing twice is harmless
        {Op::acquire, b, true, b, true},
        {Op::release, b, {}, {}, false},
        {Op::otherProcessTakes, 0, {}, {}, false},
        {Op::acquire, a, false, {}, false}, // another process holds the file
        {Op::otherProcessLeaves, 0, {}, {}, false},
        {Op::fileCannotBeMade, 0, {}, {}, false},
        {Op::acquire, b, false, {}, false},
    };
    int index = 0;
    for (const auto& s : steps) {
        // Counts from 0, so a failure traced as 9 is the row where another process holds the file.
        SCOPED_TRACE(index++);
        switch (s.op) {
        case Op::acquire: EXPECT_EQ(claim.acquire(s.token), *s.result); break;
        case Op::release: claim.release(s.token); break;
        case Op::otherProcessTakes: lockFile.heldElsewhere = true; break;
        case Op::otherProcessLeaves: lockFile.heldElsewhere = false; break;
        case Op::fileCannotBeMade: lockFile.cannotCreate = true; break;
        }
        // An empty `owner` equals neither token, so `{}` expects both checks to be false.
        EXPECT_EQ(claim.isOwner(a), s.owner == a);
        EXPECT_EQ(claim.isOwner(b), s.owner == b);
        EXPECT_EQ(lockFile.held, s.fileLocked);
    }
}

// Member order matters: each object borrows ones declared above it, and `bridge`, declared last,
// is destroyed before the audio system it came from.
struct PublisherFixture : ::testing::Test {
    ManualClock clock;
    SimMainQueue mainQueue{clock};
    SimAudioSystem audio{mainQueue};
    SimLockFile lockFile;
    DualSenseMicrophonePublisherCoordinator claim{lockFile};
    ProcessTapMicrophoneService publisher{audio, claim};
    std::unique_ptr<AudioStream> bridge;

    // The bus must exist before a bridge can play into it. A failed ASSERT here leaves just this
    // helper, and the calling test runs on.
    void openBridge() {
        AudioStatus status;
        ASSERT_TRUE(audio.ensurePublishedInput().ok());
        bridge = audio.openBridge([](std::size_t, std::span<const AudioBuffer>) {}, [] {}, status);
        ASSERT_TRUE(bridge);
        audio.operations.clear();
    }
};

TEST_F(PublisherFixture, PublishingTwiceReusesEverythingAndChangesNothing) {
    openBridge();
    audio.addDevice({"usb-mic", "DualSense Wireless Controller", AudioDirection::input});
    ASSERT_TRUE(audio.fillFromInput("usb-mic").ok());  // a loopback left by an earlier run
    audio.operations.clear();

    ASSERT_TRUE(publisher.publish());
    EXPECT_EQ(publisher.lastResult(), "DualSense Microphone is available");
    EXPECT_EQ(audio.operations, (std::vector<std::string>{"ensure", "empty"}));
    EXPECT_FALSE(audio.physicalFeed());
    EXPECT_TRUE(claim.isOwner(publisher.ownershipToken()));

    audio.operations.clear();
    ASSERT_TRUE(publisher.publish());
    // A repeated publish must not ensure or empty again.
    EXPECT_TRUE(audio.operations.empty());
}

TEST_F(PublisherFixture, TheWiredPathsClaimRefusesUntilReleased) {
    openBridge();
    const auto wired = claim.makeToken();
    ASSERT_TRUE(claim.acquire(wired));
    EXPECT_FALSE(publisher.publish());
    EXPECT_EQ(publisher.lastResult(), "DualSense Microphone is in use by the other controller app");
    // The claim is settled before any audio call, so a refused publisher cannot disturb the feed
    // of the path that holds it.
    EXPECT_TRUE(audio.operations.empty());
    claim.release(wired);
    EXPECT_TRUE(publisher.publish());
}

TEST_F(PublisherFixture, FailuresReleaseTheClaimWithTheirText) {
    struct Case {
        const char* name;
        std::optional<AudioStatus> ensureFailure;
        // Readiness checks that fail before the bridge flows; -1 means it never does. With 50
        // polls 0.010 s apart, 49 still succeeds after 49 pauses, while -1 gives up after 50,
        // about 0.5 s.
        int bridgePolls;
        const char* text;
        std::size_t pauses;
    };
    const Case cases[] = {
        {"the bus cannot be made", AudioStatus::failure(9, "Connection refused"), 0,
         "Could not publish DualSense Microphone (9)", 0},
        {"the bridge never flows (about 0.5 s of polls)", std::nullopt, -1,
         "Could not attach wireless audio to DualSense Microphone", 50},
        {"the bridge flows on the last poll", std::nullopt, 49, "DualSense Microphone is available", 49},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock2;
        SimMainQueue main2{clock2};
        SimAudioSystem audio2{main2};
        SimLockFile lock2;
        DualSenseMicrophonePublisherCoordinator claim2{lock2};
        ProcessTapMicrophoneService p{audio2, claim2};
        ASSERT_TRUE(audio2.ensurePublishedInput().ok());
        AudioStatus status;
        // Kept in a variable although it is not read again, because destroying the stream stops
        // it.
        auto stream = audio2.openBridge([](std::size_t, std::span<const AudioBuffer>) {}, [] {}, status);
        // Set after the setup's own ensure call, so that the failure strikes inside `publish`.
        audio2.ensureFailure = c.ensureFailure;
        audio2.bridgePollsBeforeReady = c.bridgePolls;
        const bool ok = p.publish();
        EXPECT_EQ(ok, std::string(c.text) == "DualSense Microphone is available");
        EXPECT_EQ(p.lastResult(), c.text);
        EXPECT_EQ(claim2.isOwner(p.ownershipToken()), ok);
        EXPECT_EQ(lock2.held, ok);
        EXPECT_EQ(audio2.pollPauses(), c.pauses);
    }
}

TEST_F(PublisherFixture, UnpublishEmptiesOnlyWhenOwner) {
    publisher.unpublish();
    // The text changes even though nothing was claimed, but the audio system is left alone.
    EXPECT_EQ(publisher.lastResult(), "Wireless microphone is offline");
    EXPECT_TRUE(audio.operations.empty());

    openBridge();
    ASSERT_TRUE(publisher.publish());
    audio.operations.clear();
    publisher.unpublish();
    EXPECT_EQ(audio.operations, (std::vector<std::string>{"empty"}));
    EXPECT_FALSE(claim.isOwner(publisher.ownershipToken()));
    EXPECT_FALSE(lockFile.held);
    EXPECT_TRUE(audio.publishedInputExists());  // withdrawing never removes the device
}

}  // namespace
}  // namespace jh
