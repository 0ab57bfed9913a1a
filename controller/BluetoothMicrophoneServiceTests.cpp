/*
 * Drives the wireless microphone service on simulated queues, audio and lock file, with no real
 * threads or devices. A packet passes through the service, the decode queue and the main queue in
 * that order, and each queue moves only when a test runs it. This lets a test stop a capture
 * between decoding and reporting, or place a packet exactly at the edge of a metrics window.
 * Expectations are read from the service's published values, the pipeline's ring, the claim's lock
 * and the audio system's record of operations.
 */
#include "controller/BluetoothMicrophoneService.h"

#include "platform/sim/ManualClock.h"
#include "platform/sim/MemoryLogSink.h"
#include "platform/sim/SimAudioSystem.h"
#include "platform/sim/SimLockFile.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimSerialQueue.h"
#include "testsupport/AudioSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace jh {
namespace {

using testsupport::MicrophonePacket;

// The service is declared last and so destroyed first, while the queues, clock and audio system it
// refers to still exist.
struct WirelessFixture : ::testing::Test {
    ManualClock clock;
    SimMainQueue mainQueue{clock};
    SimSerialQueue decodeQueue{clock};
    SimAudioSystem audio{mainQueue};
    SimLockFile lockFile;
    DualSenseMicrophonePublisherCoordinator claim{lockFile};
    std::shared_ptr<MemoryLogSink> log = std::make_shared<MemoryLogSink>();
    std::unique_ptr<BluetoothMicrophoneService> service = std::make_unique<BluetoothMicrophoneService>(
        audio, claim, mainQueue, decodeQueue, clock, Logger(log, std::string(kLogSubsystem), "app"));

    // Hands a packet over, decodes it and applies what comes back, 10 ms apart.
    void feed(const MicrophonePacket& packet) {
        // The order matters: decoding must run before the main queue has a result to apply. The
        // clock moves last, so the first packet fed is timed at the present moment and the n-th
        // one (n − 1) × 10 ms later.
        service->ingest(packet);
        decodeQueue.runPending();
        mainQueue.runPending();
        clock.advance(0.010);
    }
    void feed(const std::vector<MicrophonePacket>& packets) {
        for (const auto& p : packets) feed(p);
    }
};

TEST_F(WirelessFixture, StartsOfflineAndTearsDownToOffline) {
    EXPECT_EQ(service->lastResult.get(), "Wireless microphone is offline");
    service->tearDown();  // as at start-up: nothing held, only the text is reset
    EXPECT_EQ(service->lastResult.get(), "Wireless microphone is offline");
    EXPECT_FALSE(lockFile.held);

    ASSERT_TRUE(service->prepare());
    EXPECT_TRUE(service->isPublished.get());
    EXPECT_EQ(service->lastResult.get(), "DualSense Microphone is available");
    EXPECT_EQ(audio.runningBridgeCount(), 1u);
    service->tearDown();
    EXPECT_FALSE(service->isPublished.get());
    EXPECT_FALSE(service->hasBridge());
    EXPECT_FALSE(lockFile.held);
    EXPECT_EQ(service->lastResult.get(), "Wireless microphone is offline");
    // Tearing down gives up the claim and the bridge, but the published input itself stays in the
    // audio system.
    EXPECT_TRUE(audio.publishedInputExists());
}

TEST_F(WirelessFixture, PreparingAgainKeepsTheBridgeAndPublishesAgain) {
    ASSERT_TRUE(service->prepare());
    audio.operations.clear();
    ASSERT_TRUE(service->prepare());
    // With the record cleared beforehand, an empty list shows that the second prepare() neither
    // rebuilt the input nor touched the running bridge.
    EXPECT_TRUE(audio.operations.empty());
    EXPECT_EQ(audio.runningBridgeCount(), 1u);
}

TEST_F(WirelessFixture, AFailedPublicationLeavesNothingPublished) {
    ASSERT_TRUE(service->prepare());
    // The bridge from the first call is still running, so prepare() skips opening one and the
    // failure comes from the publishing step. That step must then take down a bridge which was
    // working.
    audio.bridgePollsBeforeReady = -1;  // the bridge no longer reaches the bus
    EXPECT_FALSE(service->prepare());
    EXPECT_EQ(service->lastResult.get(), "Could not attach wireless audio to DualSense Microphone");
    EXPECT_FALSE(service->isPublished.get());
    EXPECT_FALSE(service->hasBridge());
    EXPECT_FALSE(lockFile.held);
    service->stopCapture();
    EXPECT_EQ(service->lastResult.get(), "Wireless microphone is offline");
}

TEST_F(WirelessFixture, TheWiredClaimRefusesThePublication) {
    // A second token from the same coordinator plays the other holder of the claim.
    const auto wired = claim.makeToken();
    ASSERT_TRUE(claim.acquire(wired));
    EXPECT_FALSE(service->startCapture());
    EXPECT_EQ(service->lastResult.get(), "DualSense Microphone is in use by the other controller app");
    EXPECT_FALSE(service->isCapturing.get());
    // prepare() opens the bridge before it asks for the claim, so the refusal has to close it
    // again.
    EXPECT_FALSE(service->hasBridge());
}

TEST_F(WirelessFixture, ABridgeThatCannotStartSaysWhy) {
    audio.bridgeFailure = AudioStatus::failure(6, "Connection terminated");
    EXPECT_FALSE(service->prepare());
    EXPECT_EQ(service->lastResult.get(), "Could not start the audio bridge: Connection terminated");
    // The bridge fails before publishing is tried, so the claim is never taken.
    EXPECT_FALSE(lockFile.held);
}

TEST_F(WirelessFixture, FirstPacketReportsAtOnceThenWindowsOf100Milliseconds) {
    ASSERT_TRUE(service->startCapture());
    EXPECT_EQ(service->lastResult.get(), "Waiting for DualSense Bluetooth audio");
    const auto packets = testsupport::encodeMicrophoneTone(1000, 12);
    feed(packets[0]);
    EXPECT_EQ(service->receivedPacketCount.get(), 1);
    // One packet holds 10 ms of audio, which is 480 frames at 48 kHz.
    EXPECT_EQ(service->decodedFrameCount.get(), 480);
    EXPECT_EQ(service->lastResult.get(), "Receiving DualSense Bluetooth microphone");
    EXPECT_TRUE(log->contains("Decoded first Bluetooth microphone frame; level="));
    // Packets 2–10 arrive 10–90 ms after the first report: coalesced, nothing reported.
    for (int i = 1; i < 10; ++i) feed(packets[static_cast<std::size_t>(i)]);
    EXPECT_EQ(service->receivedPacketCount.get(), 1);
    // Ten packets at 10 ms each have brought the clock to 100 ms after the first report. The extra
    // millisecond puts the eleventh at 101 ms, clearly past the window's edge.
    clock.advance(0.001);
    feed(packets[10]);  // just past 100 ms after the first report: the window closes with it
    // The second report brings packets 2 to 11, so 1 + 10 = 11.
    EXPECT_EQ(service->receivedPacketCount.get(), 11);
    EXPECT_EQ(service->decodedFrameCount.get(), 11 * 480);
    feed(packets[11]);
    EXPECT_EQ(service->receivedPacketCount.get(), 11);  // still pending when the capture stops
    service->stopCapture();
    EXPECT_EQ(service->lastResult.get(), "DualSense Microphone is ready");
    // Stopping keeps the totals on show and resets only the current level. The twelfth packet was
    // decoded but not yet reported, and it is dropped with the capture.
    EXPECT_EQ(service->receivedPacketCount.get(), 11);
    EXPECT_EQ(service->decodedFrameCount.get(), 11 * 480);
    EXPECT_GT(service->peakInputLevel.get(), 0.5f);
    EXPECT_EQ(service->inputLevel.get(), 0.0f);
    EXPECT_TRUE(log->contains("Bluetooth microphone stopped; packets=11 decodedFrames=5280 peak="));
}

TEST_F(WirelessFixture, PacketsOfAnotherLengthOrOutsideACaptureAreDropped) {
    const auto packets = testsupport::encodeMicrophoneTone(1000, 1);
    std::vector<std::uint8_t> bytes(packets[0].begin(), packets[0].end());
    ASSERT_TRUE(service->prepare());
    service->ingest(bytes);  // no capture
    EXPECT_EQ(decodeQueue.pendingCount(), 0u);
    ASSERT_TRUE(service->startCapture());
    // An empty packet and two lengths other than packetSize. The empty decode queue below shows
    // that ingest() turns them away before any work is queued.
    for (std::size_t size : {0u, 70u, 72u}) {
        std::vector<std::uint8_t> wrong(size, 0x11);
        service->ingest(wrong);
    }
    EXPECT_EQ(decodeQueue.pendingCount(), 0u);
    decodeQueue.runPending();
    mainQueue.runPending();
    EXPECT_EQ(service->receivedPacketCount.get(), 0);
    EXPECT_EQ(service->pipeline().ring().state().availableFrames, 0u);
}

TEST_F(WirelessFixture, AnUndecodablePacketIsCountedAndSaysSo) {
    ASSERT_TRUE(service->startCapture());
    MicrophonePacket garbage;
    garbage.fill(0xFF);
    feed(garbage);
    // -4 is the Opus library's code for an invalid packet. The packet still adds one to the
    // received count, because apply() adds the counts before it looks at the error.
    EXPECT_EQ(service->lastResult.get(), "Opus decode failed (-4)");
    EXPECT_EQ(service->receivedPacketCount.get(), 1);
    EXPECT_EQ(service->decodedFrameCount.get(), 0);
    EXPECT_EQ(service->inputLevel.get(), 0.0f);
}

TEST_F(WirelessFixture, LevelsOfAToneAndOfSilence) {
    ASSERT_TRUE(service->startCapture());
    // A sine of amplitude 0.5 is about −9 dBFS: (−9 + 60) / 60 ≈ 0.85, the loudest packet
    // of the window (the codec's first packet still ramps up).
    const auto tone = testsupport::encodeMicrophoneTone(1000, 11, 0.5f);
    // The first packet reports alone and the next nine are held back. After the extra millisecond
    // the last packet closes the window, so the level covers packets 2 to 11 and leaves out the
    // first.
    feed(std::vector(tone.begin(), tone.end() - 1));
    clock.advance(0.001);
    feed(tone.back());
    EXPECT_NEAR(service->inputLevel.get(), 0.85f, 0.02f);
    EXPECT_NEAR(service->peakInputLevel.get(), 0.85f, 0.02f);
    // Starts again without stopping first; the new capture must not inherit the peak of about
    // 0.85.
    ASSERT_TRUE(service->startCapture());
    feed(testsupport::encodeMicrophoneTone(1000, 1, 0.0f)[0]);
    EXPECT_EQ(service->inputLevel.get(), 0.0f);
    EXPECT_EQ(service->peakInputLevel.get(), 0.0f);  // a fresh capture starts from 0
    EXPECT_EQ(service->lastResult.get(), "Receiving DualSense Bluetooth microphone");
    // Full scale is 0 dBFS, so (0 + 60) / 60 = 1, the top of the range; the next line checks the
    // bottom, where −60 dBFS gives 0.
    EXPECT_EQ(microphoneLevel(std::vector<float>(480, 1.0f)), 1.0f);
    EXPECT_NEAR(microphoneLevel(std::vector<float>(480, 0.001f)), 0.0f, 1e-6f);  // −60 dBFS
}

TEST_F(WirelessFixture, StaleGenerationsChangeNothingAtEitherEnd) {
    const auto packets = testsupport::encodeMicrophoneTone(1000, 3);
    ASSERT_TRUE(service->startCapture());
    const auto first = *service->captureGeneration();

    // Decoded before a stop and restart: the result reaches the new capture and is ignored.
    service->ingest(packets[0]);
    // Only the decode queue runs, so the result is left waiting on the main queue while the
    // capture is stopped and started again.
    decodeQueue.runPending();
    service->stopCapture();
    ASSERT_TRUE(service->startCapture());
    mainQueue.runPending();
    EXPECT_EQ(service->receivedPacketCount.get(), 0);

    // Queued with the old generation: skipped on the decode queue without a trace.
    const auto scheduled = mainQueue.pendingCount();
    // Goes straight to the pipeline, since ingest() would stamp the packet with the current
    // generation.
    ASSERT_TRUE(service->pipeline().enqueue(packets[1], first));
    decodeQueue.runPending();
    // Compared with the earlier count and not with zero, because the no-packet checks of both
    // captures may still be waiting on this queue.
    EXPECT_EQ(mainQueue.pendingCount(), scheduled);  // no result posted
    EXPECT_EQ(service->pipeline().ring().state().availableFrames, 0u);

    // The current generation still goes through, and counts as the first packet.
    feed(packets[2]);
    EXPECT_EQ(service->receivedPacketCount.get(), 1);
}

TEST_F(WirelessFixture, TheNoPacketCheckBelongsToItsCapture) {
    ASSERT_TRUE(service->startCapture());
    mainQueue.advance(1.0);
    service->stopCapture();
    ASSERT_TRUE(service->startCapture());
    // The clock now stands at 1.3 s. The first capture's check was due at 1.25 s, while the second
    // capture began at 1.0 s and is not due until 2.25 s, which the next advance to 2.3 s passes.
    mainQueue.advance(0.3);  // the first capture's check falls due: not this capture's
    EXPECT_EQ(service->lastResult.get(), "Waiting for DualSense Bluetooth audio");
    mainQueue.advance(1.0);
    EXPECT_EQ(service->lastResult.get(), "No microphone packets yet — check the Bluetooth connection");
    EXPECT_TRUE(service->isCapturing.get());

    ASSERT_TRUE(service->startCapture());
    feed(testsupport::encodeMicrophoneTone(1000, 1)[0]);
    // The check falls due with one packet already counted, so it leaves the text alone.
    mainQueue.advance(1.25);
    EXPECT_EQ(service->lastResult.get(), "Receiving DualSense Bluetooth microphone");
}

TEST_F(WirelessFixture, TheBridgePlaysDecodedAudioAndTheTestSignal) {
    ASSERT_TRUE(service->startCapture());
    feed(testsupport::encodeMicrophoneTone(1000, 20));
    const auto decoded = audio.renderBridge(4800);
    const auto left = testsupport::channel(decoded, 2, 0);
    // The first 960 frames, 20 ms, are left out of the measurement, which keeps the codec's
    // ramp-up from blurring the frequency.
    EXPECT_NEAR(testsupport::dominantFrequency(std::span(left).subspan(960), 48000), 1000, 5);
    // The decoded audio is mono, and both output channels must carry the same samples.
    EXPECT_EQ(testsupport::channel(decoded, 2, 1), left);

    service->playTestSignal(0.1);
    EXPECT_EQ(service->lastResult.get(), "Playing a private test signal into DualSense Microphone");
    const auto signal = testsupport::channel(audio.renderBridge(4800), 2, 0);
    EXPECT_NEAR(testsupport::dominantFrequency(signal, 48000), 523.25, 1);
    // A sine's root mean square is its amplitude divided by √2, so an amplitude of 0.16 gives
    // about 0.113.
    EXPECT_NEAR(testsupport::rootMeanSquare(signal), 0.16 / std::sqrt(2.0), 0.005);
}

TEST_F(WirelessFixture, ALostBridgeRecoversWithoutEndingTheCapture) {
    ASSERT_TRUE(service->startCapture());
    feed(testsupport::encodeMicrophoneTone(1000, 10));
    const auto buffered = service->pipeline().ring().state().availableFrames;
    // Ten packets of 480 frames each. Nothing has been rendered yet, so all of them are still in
    // the ring.
    ASSERT_EQ(buffered, 4800u);

    // The bus is unloaded: the bridge fails rather than moving, and comes back on the rebuilt bus.
    audio.removePublishedInput();
    audio.operations.clear();
    // The failure reaches recoverAudioBridge() through the main queue. The list below shows the
    // lightest repair: the input is rebuilt first, then the same stream is restarted and no new
    // one is opened.
    mainQueue.runPending();
    EXPECT_EQ(audio.operations, (std::vector<std::string>{"ensure", "restart bridge"}));
    EXPECT_TRUE(service->isBridgeRunning());
    EXPECT_TRUE(service->prepare());

    // A restart that fails: a fresh bridge, and the capture keeps its buffered audio.
    audio.restartFailure = AudioStatus::failure(7, "Timeout");
    audio.failBridges();
    mainQueue.runPending();
    EXPECT_TRUE(service->isBridgeRunning());
    // Replacing the bridge normally clears the pipeline too. A running capture prevents that, so
    // the 4800 frames survive for the new stream to play.
    EXPECT_EQ(service->pipeline().ring().state().availableFrames, buffered);
    EXPECT_TRUE(service->isCapturing.get());

    // Neither a restart nor a fresh bridge.
    audio.bridgeFailure = AudioStatus::failure(6, "Connection terminated");
    audio.failBridges();
    mainQueue.runPending();
    // Both attempts failed, and the text gives the restart's reason, not the "Connection
    // terminated" of the replacement bridge.
    EXPECT_EQ(service->lastResult.get(), "Wireless microphone audio engine stopped: Timeout");
    EXPECT_FALSE(service->hasBridge());
}

}  // namespace
}  // namespace jh
