/*
 * Checks when controller input is held back around Bluetooth microphone and speaker use, and when
 * it is let through again. The fixture routes the link's microphone packets, control reports,
 * speaker results and transport changes into the guard and records what the guard calls back.
 * Tests then feed reports and step simulated time. Closing for use lasts while a stream runs;
 * closing for a drain ends once a control report has arrived and audio has been quiet long enough.
 * The drain checks run on the main queue, so a test must advance it before expecting the gate to
 * open.
 */
#include "controller/BluetoothMicrophoneInputGate.h"
#include "controller/DualSenseHIDTestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jh {
namespace {

using namespace jh::testing;

// The gate and the HID link wired as the controller service wires them.
struct GateTest : ::testing::Test, DualSenseHIDFixture {
    // Built on the link, queue, clock and logger of the fixture base. Bases are constructed before
    // members and destroyed after them, so these references hold for the guard's whole life.
    BluetoothAudioInputGuard guard{*hid, main, clock, logger};
    std::vector<std::string> lastInputs;
    std::vector<std::string> recoveries;
    // Filled only through recordCompletion(). An empty list after a tone means its completion was
    // dropped, and playToTheEnd() uses the first entry as its signal to stop.
    std::vector<std::string> completions;
    int flagResets = 0;
    int packetsForwarded = 0;
    HidDeviceId device = kNoHidDevice;

    GateTest() {
        hid->onBluetoothMicrophonePacket = [this](std::span<const std::uint8_t>) {
            guard.microphonePacketArrived();
            ++packetsForwarded;
        };
        // The report's value is ignored, because the guard needs only the fact that a control
        // report arrived.
        hid->onBluetoothControlReport = [this](float) { guard.controlReportArrived(); };
        hid->onBluetoothSpeakerResult = [this](const std::string& text) { guard.handleSpeakerResult(text); };
        hid->onTransportChanged = [this](ControllerTransport t) { guard.handleTransportChange(t); };
        guard.onLastInput = [this](const std::string& text) { lastInputs.push_back(text); };
        guard.onResetTriggerAndTouchFlags = [this] { ++flagResets; };
        guard.onBluetoothMicrophoneRecoveryRequired = [this](const std::string& text) { recoveries.push_back(text); };
    }

    void stateReport() { input(device, bluetoothStateReport(0)); }
    void packet() { input(device, bluetoothMicrophoneReport()); }
    // Moves the main queue's clock (the drain checks) to `t` seconds after `origin`.
    void at(double origin, double t) { main.advance(origin + t - clock.uptime()); }
    // Microphone-off stream reports sent since the last clear.
    std::size_t microphoneOffCommands() const {
        std::size_t n = 0;
        // All the conditions must hold together, so a 0x32 report with another length or other
        // marker bytes is not counted as a microphone-off command.
        for (const auto& r : sent())
            if (r.reportID() == 0x32 && r.bytes.size() == 142 && r.bytes[2] == 0x91 && r.bytes[4] == 0xFE) ++n;
        return n;
    }
    std::function<void(const std::string&)> recordCompletion() {
        return [this](const std::string& text) { completions.push_back(text); };
    }
    // Ticks until a completion is recorded or 2000 ticks have passed. Running out of ticks is not
    // a failure here, so callers must check completions themselves. An entry left from an earlier
    // tone would end the loop before its first tick.
    void playToTheEnd() {
        settle();
        for (int i = 0; i < 2000 && completions.empty(); ++i) tick();
    }
    bool gateOpen() const { return !guard.isMicrophoneInputSuppressed(); }
};

// ---- The gate on its own -------------------------------------------------------------

TEST(BluetoothMicrophoneInputGateAlone, FinishesOnlyWhenDrainingAfterAStateReportAndQuiet) {
    ManualClock clock;
    BluetoothMicrophoneInputGate gate(clock);
    EXPECT_FALSE(gate.isSuppressed());
    gate.markControlReport();  // open: not counted
    gate.closeForUse();
    gate.markControlReport();  // closed for use: not counted either
    clock.advance(1);
    // A full second without audio is not enough: a gate closed for use has to be closed for a
    // drain before it can finish.
    EXPECT_FALSE(gate.finishDrainIfQuiet(0.095));
    EXPECT_TRUE(gate.isSuppressed());

    gate.closeForDrain();
    clock.advance(1);
    EXPECT_FALSE(gate.finishDrainIfQuiet(0.095));  // no state report since the closing
    // The report and the packet share one instant, so the quiet time runs from here: 0.094 s is
    // still short of the 0.095 s bound, and one more millisecond reaches it.
    gate.markControlReport();
    gate.stampPacket();
    clock.advance(0.094);
    EXPECT_FALSE(gate.finishDrainIfQuiet(0.095));
    clock.advance(0.001);
    EXPECT_TRUE(gate.finishDrainIfQuiet(0.095));  // the bound is inclusive
    EXPECT_FALSE(gate.isSuppressed());
    EXPECT_FALSE(gate.isDraining());
    EXPECT_FALSE(gate.finishDrainIfQuiet(0.095));  // open now
}

// ---- Microphone and drain ------------------------------------------------------------

TEST_F(GateTest, MicrophoneOnClosesTheGateForUseAndAFailureReopensIt) {
    device = startBluetooth();
    EXPECT_TRUE(guard.setBluetoothMicrophoneCapture(true));
    EXPECT_TRUE(guard.isMicrophoneInputSuppressed());
    EXPECT_FALSE(guard.gate().isDraining());
    // Closing the gate also resets the trigger and touch flags, once for this switch-on.
    EXPECT_EQ(flagResets, 1);

    // From here output report 0x32 fails with code 9. The gate is already closed from the first
    // call, so this shows that a failed switch-on opens it rather than leaving input blocked
    // without a stream. The code comes back in the result text as eight hex digits.
    backend.failOutput(0x32, 9);
    EXPECT_FALSE(guard.setBluetoothMicrophoneCapture(true));
    EXPECT_TRUE(gateOpen());
    EXPECT_EQ(hid->lastBluetoothMicrophoneResult(), "Bluetooth microphone command failed (0x00000009)");
}

// Traces the drain's checks at 0.10, 0.25 and 0.50 s. The switch-off sends one command, the first
// two checks each resend it, giving 2 and then 3, and the last one sends nothing but asks for
// recovery. No state report is ever fed, so silence alone must not open the gate.
TEST_F(GateTest, WithoutAStateReportTheDrainFailsAtHalfASecond) {
    device = startBluetooth();
    ASSERT_TRUE(guard.setBluetoothMicrophoneCapture(true));
    const double t0 = clock.uptime();
    // Drops the reports of the switch-on, so the counts below start with the off command itself.
    backend.clearSentReports();
    EXPECT_TRUE(guard.setBluetoothMicrophoneCapture(false));
    EXPECT_TRUE(guard.gate().isDraining());
    EXPECT_EQ(microphoneOffCommands(), 1u);

    at(t0, 0.099);
    EXPECT_EQ(microphoneOffCommands(), 1u);
    at(t0, 0.10);
    EXPECT_EQ(microphoneOffCommands(), 2u);  // resent, gate untouched
    at(t0, 0.25);
    EXPECT_EQ(microphoneOffCommands(), 3u);
    at(t0, 0.499);
    EXPECT_TRUE(recoveries.empty());
    at(t0, 0.50);
    EXPECT_EQ(microphoneOffCommands(), 3u);  // the last check only reports
    EXPECT_EQ(recoveries, std::vector<std::string>{"Wireless microphone did not close safely; reconnect the controller"});
    EXPECT_TRUE(sink->contains("Wireless microphone did not close safely; reconnect the controller"));
    EXPECT_TRUE(guard.gate().isDraining());  // stays closed until something else opens it
    // Five more seconds would expose a check that kept repeating; the recovery must be asked for
    // once per drain.
    main.advance(5);
    EXPECT_EQ(recoveries.size(), 1u);
}

// The state report at 0.02 s meets one condition early, so from then on only the audio keeps the
// gate shut. The last packet comes at 0.12 s, which leaves the 0.25 s check as the first to see
// enough silence.
TEST_F(GateTest, AQuietStreamOpensTheGateAtTheQuarterSecondCheck) {
    device = startBluetooth();
    ASSERT_TRUE(guard.setBluetoothMicrophoneCapture(true));
    const int resetsBefore = flagResets;
    const double t0 = clock.uptime();
    backend.clearSentReports();
    guard.setBluetoothMicrophoneCapture(false);
    // Audio keeps coming every 10 ms until 0.12 s; a state report at 0.02 s.
    for (int k = 1; k <= 12; ++k) {
        // Time moves before the packet is fed, so the 0.10 s check runs while the newest packet is
        // the one from 0.09 s. That is only 10 ms of quiet, and the check resends instead of
        // opening.
        at(t0, 0.01 * k);
        if (k == 2) stateReport();
        packet();
        if (k == 10) {
            EXPECT_EQ(microphoneOffCommands(), 2u);  // the 0.10 check resent the off command
            EXPECT_TRUE(guard.isMicrophoneInputSuppressed());
        }
    }
    // Packets are still passed on while controller input is suppressed; the gate does not hold
    // back the audio.
    EXPECT_EQ(packetsForwarded, 12);
    // The silence has lasted long enough by now, yet the gate stays shut, because it opens at a
    // scheduled check and not at the moment the quiet time is reached.
    at(t0, 0.2499);
    EXPECT_TRUE(guard.isMicrophoneInputSuppressed());
    at(t0, 0.25);  // 0.13 s of silence
    EXPECT_TRUE(gateOpen());
    EXPECT_EQ(flagResets, resetsBefore + 1);
    EXPECT_TRUE(sink->contains("Bluetooth microphone stream closed and controller input resumed"));
    // Runs past the 0.50 s check, which must neither resend nor ask for recovery once the gate is
    // open.
    at(t0, 0.6);
    EXPECT_EQ(microphoneOffCommands(), 2u);
    EXPECT_TRUE(recoveries.empty());
}

TEST_F(GateTest, AStreamThatKeepsSendingAudioFailsTheDrain) {
    device = startBluetooth();
    ASSERT_TRUE(guard.setBluetoothMicrophoneCapture(true));
    const double t0 = clock.uptime();
    guard.setBluetoothMicrophoneCapture(false);
    stateReport();
    // Packets come every 50 ms from 0.01 to 0.46 s. The latest ones before the checks at 0.10,
    // 0.25 and 0.50 s are those of 0.06, 0.21 and 0.46 s, so each check sees just 40 ms of silence
    // and the drain runs out despite the state report.
    for (double t = 0.01; t < 0.50; t += 0.05) {
        at(t0, t);
        packet();
    }
    at(t0, 0.50);
    EXPECT_EQ(recoveries.size(), 1u);
    EXPECT_TRUE(guard.isMicrophoneInputSuppressed());
}

TEST_F(GateTest, ChecksOfAnOlderGenerationDoNothing) {
    device = startBluetooth();
    ASSERT_TRUE(guard.setBluetoothMicrophoneCapture(true));
    const double t0 = clock.uptime();
    guard.setBluetoothMicrophoneCapture(false);
    const auto offGeneration = guard.microphoneDrainGeneration();
    // At 0.05 s none of the drain's checks has run yet. They all fall due after the microphone is
    // back on, and only the raised generation tells them that their drain is over.
    at(t0, 0.05);
    ASSERT_TRUE(guard.setBluetoothMicrophoneCapture(true));  // back on within the half second
    EXPECT_GT(guard.microphoneDrainGeneration(), offGeneration);
    stateReport();
    backend.clearSentReports();
    // Passes every check time of the old drain. One that still acted would send an off command to
    // the live stream, ask for recovery or open the gate.
    at(t0, 1.0);
    EXPECT_EQ(microphoneOffCommands(), 0u);
    EXPECT_TRUE(recoveries.empty());
    EXPECT_TRUE(guard.isMicrophoneInputSuppressed());  // still closed for the live stream
    EXPECT_FALSE(guard.gate().isDraining());
}

TEST_F(GateTest, AnAttachOrATransportChangeOpensTheGateAndLapsesTheDrain) {
    device = startBluetooth();
    ASSERT_TRUE(guard.setBluetoothMicrophoneCapture(true));
    guard.setBluetoothMicrophoneCapture(false);
    backend.remove(device);
    main.runPending();  // the removal's transport report
    EXPECT_TRUE(gateOpen());
    backend.clearSentReports();
    // Covers the old drain's last check at 0.50 s, so a check that survived the removal would show
    // up as a recovery or a sent report.
    main.advance(1);
    EXPECT_TRUE(recoveries.empty());
    EXPECT_EQ(sent().size(), 0u);
}

TEST_F(GateTest, StopSwitchesAGatedStreamOffAndOpensWithoutDraining) {
    device = startBluetooth();
    ASSERT_TRUE(guard.setBluetoothMicrophoneCapture(true));
    backend.clearSentReports();
    // Sends the off command and opens the gate in the same call, with no state report or silence
    // needed. The second of waiting below shows that no later check resends it.
    guard.stop();
    EXPECT_EQ(microphoneOffCommands(), 1u);
    EXPECT_TRUE(gateOpen());
    main.advance(1);
    EXPECT_EQ(microphoneOffCommands(), 1u);
    EXPECT_TRUE(recoveries.empty());

    // With the gate open nothing is sent.
    backend.clearSentReports();
    guard.stop();
    EXPECT_EQ(sent().size(), 0u);
}

// ---- Speaker side --------------------------------------------------------------------

TEST_F(GateTest, ASpeakerToneWithTheGateOpenClosesItAndDrainsAfterTheResult) {
    device = startBluetooth();
    EXPECT_TRUE(guard.playBluetoothSpeakerTone(660, 0.03, 0.2f, recordCompletion()));
    EXPECT_TRUE(guard.isMicrophoneInputSuppressed());
    EXPECT_FALSE(guard.gate().isDraining());
    // Protection is active because the tone itself closed the gate. When the microphone already
    // holds it closed, the tone takes no protection and has nothing to release at its result.
    EXPECT_TRUE(guard.isSpeakerInputProtectionActive());
    EXPECT_EQ(flagResets, 1);

    // A second tone while this one plays is refused and its completion never runs.
    int secondCalled = 0;
    EXPECT_FALSE(guard.playBluetoothSpeakerTone(660, 0.03, 0.2f, [&](const std::string&) { ++secondCalled; }));
    EXPECT_EQ(lastInputs, std::vector<std::string>{"A controller speaker cue is already playing"});

    backend.clearSentReports();
    playToTheEnd();
    EXPECT_EQ(completions, std::vector<std::string>{"Controller speaker played over Bluetooth"});
    EXPECT_EQ(lastInputs.back(), "Controller speaker played over Bluetooth");
    EXPECT_EQ(secondCalled, 0);
    EXPECT_FALSE(guard.isSpeakerPlaybackActive());
    // Drained like a microphone switch-off, off command included, although the
    // microphone was never on.
    EXPECT_TRUE(guard.gate().isDraining());
    EXPECT_EQ(microphoneOffCommands(), 2u);  // the route restore's and the drain's
    // No microphone packet was fed, so the state report is what the drain still needs, and the
    // first check at 0.10 s can open the gate.
    stateReport();
    main.advance(0.10);
    EXPECT_TRUE(gateOpen());
}

TEST_F(GateTest, ASpeakerToneWhileTheMicrophoneStreamsLeavesTheGateToTheMicrophone) {
    device = startBluetooth();
    ASSERT_TRUE(guard.setBluetoothMicrophoneCapture(true));
    const int resets = flagResets;
    EXPECT_TRUE(guard.playBluetoothSpeakerTone(660, 0.03, 0.2f, recordCompletion()));
    EXPECT_FALSE(guard.isSpeakerInputProtectionActive());
    EXPECT_EQ(flagResets, resets);
    backend.clearSentReports();
    playToTheEnd();
    EXPECT_EQ(completions.size(), 1u);
    EXPECT_TRUE(guard.isMicrophoneInputSuppressed());
    EXPECT_FALSE(guard.gate().isDraining());
    // The end of the tone must send no off command at all, or it would cut the microphone stream
    // that was running before it.
    EXPECT_EQ(microphoneOffCommands(), 0u);
}

TEST_F(GateTest, AMicrophoneSwitchedOnDuringATonesPlaybackIsNotDrainedAtItsResult) {
    device = startBluetooth();
    // At 0.1 s this tone is longer than the 0.03 s ones elsewhere, so it is still playing after
    // settle() and one tick, when the microphone is switched on.
    EXPECT_TRUE(guard.playBluetoothSpeakerTone(660, 0.1, 0.2f, recordCompletion()));
    settle();
    tick();
    ASSERT_TRUE(guard.setBluetoothMicrophoneCapture(true));  // dictation starts mid-tone
    backend.clearSentReports();
    playToTheEnd();
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(microphoneOffCommands(), 0u);
    EXPECT_TRUE(hid->isMicrophoneCaptureActive());
    EXPECT_TRUE(guard.isMicrophoneInputSuppressed());
    EXPECT_FALSE(guard.gate().isDraining());
    main.advance(1);
    EXPECT_TRUE(recoveries.empty());
    EXPECT_TRUE(hid->isMicrophoneCaptureActive());
}

TEST_F(GateTest, AMicrophoneSwitchedOnAndOffAgainDuringATonesPlaybackDrainsAtItsResult) {
    device = startBluetooth();
    EXPECT_TRUE(guard.playBluetoothSpeakerTone(660, 0.1, 0.2f, recordCompletion()));
    settle();
    tick();
    ASSERT_TRUE(guard.setBluetoothMicrophoneCapture(true));
    // Starts a drain while the tone still plays. With the microphone off again when the result
    // comes, nothing else needs the gate, so the result has to drain it.
    guard.setBluetoothMicrophoneCapture(false);
    stateReport();
    playToTheEnd();
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_TRUE(guard.gate().isDraining());  // drained again, as after any Bluetooth tone
    // Fed after the result, this report meets the drain's condition whether or not the one sent
    // during the tone still counts.
    stateReport();
    main.advance(0.10);
    EXPECT_TRUE(gateOpen());
}

// On USB the call returns false, and that is the caller's only signal: even after settle() the
// completion has not run. The gate and the protection taken for the tone must both be released
// again.
TEST_F(GateTest, ARefusedToneReopensTheGateWithoutCallingTheCompletion) {
    device = attach("USB");
    hid->start();
    EXPECT_FALSE(guard.playBluetoothSpeakerTone(660, 0.1, 0.2f, recordCompletion()));
    EXPECT_TRUE(gateOpen());
    EXPECT_FALSE(guard.isSpeakerPlaybackActive());
    EXPECT_FALSE(guard.isSpeakerInputProtectionActive());
    EXPECT_EQ(hid->lastBluetoothSpeakerResult(), "DualSense is not connected over Bluetooth");
    settle();
    EXPECT_TRUE(completions.empty());
}

// The transport changes are handed to the guard directly, while the link itself still has its
// Bluetooth device. This separates what the guard does on a change from what the link does.
TEST_F(GateTest, ASpeakerResultAwayFromBluetoothOpensTheGate) {
    device = startBluetooth();
    EXPECT_TRUE(guard.playBluetoothSpeakerTone(660, 0.03, 0.2f, recordCompletion()));
    // The result arrives after the link reported another transport.
    guard.handleTransportChange(ControllerTransport::usb);
    EXPECT_TRUE(gateOpen());
    guard.playBluetoothSpeakerTone(660, 0.03, 0.2f, recordCompletion());
    guard.handleTransportChange(ControllerTransport::unknown);
    // Empties both records, so the checks below speak only of the late result.
    completions.clear();
    lastInputs.clear();
    // A late result with nothing to protect only reports.
    guard.handleSpeakerResult("Controller speaker played over Bluetooth");
    EXPECT_TRUE(gateOpen());
    EXPECT_EQ(lastInputs, std::vector<std::string>{"Controller speaker played over Bluetooth"});
    EXPECT_TRUE(completions.empty());  // dropped by the transport change, never called
}

TEST_F(GateTest, AToneLostToAnAttachDoesNotLeaveTheGateClosed) {
    device = startBluetooth();
    EXPECT_TRUE(guard.playBluetoothSpeakerTone(660, 0.05, 0.2f, recordCompletion()));
    backend.remove(device);
    device = attach("Bluetooth");  // replaced while encoding: the tone is dropped as stale
    // No completion is expected, so this runs through all its ticks, giving a stale result every
    // chance to appear.
    playToTheEnd();
    EXPECT_TRUE(completions.empty());
    EXPECT_TRUE(gateOpen());
    EXPECT_FALSE(guard.isSpeakerPlaybackActive());
    // Another device replacing the first over Bluetooth, mid-stream, likewise.
    EXPECT_TRUE(guard.playBluetoothSpeakerTone(660, 0.2, 0.2f, recordCompletion()));
    settle();
    tick();
    // The second device is attached without removing the first, so here no removal comes before
    // the replacement to end the tone.
    device = attach("Bluetooth");
    for (int i = 0; i < 40; ++i) tick();
    EXPECT_TRUE(completions.empty());
    EXPECT_TRUE(gateOpen());
    // A speaker still marked busy would refuse this tone, so its success shows that neither lost
    // tone left playback state behind.
    EXPECT_TRUE(guard.playBluetoothSpeakerTone(660, 0.03, 0.2f, recordCompletion()));
    playToTheEnd();
    EXPECT_EQ(completions.size(), 1u);
}

}  // namespace
}  // namespace jh
