/*
 * Drives `DualSenseHIDService` through its public calls and simulated input reports, then checks
 * the output reports byte for byte, the result texts, the log and the recorded callbacks. The
 * queues are simulated and run by hand: `settle()` works off what has been handed over, and
 * `tick()` moves the clock on by one 10 ms speaker frame. Many expected bytes contain a sequence
 * number, so they depend on how many reports earlier steps sent, starting with the microphone-off
 * command at attach. An extra command placed early in a test therefore shifts the numbers expected
 * later in it.
 */
#include "controller/DualSenseHIDService.h"
#include "controller/DualSenseHIDTestFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jh {
namespace {

using namespace jh::testing;

// Records every callback of the service.
struct HIDServiceTest : ::testing::Test, DualSenseHIDFixture {
    // Changes are kept in arrival order, so the tests can compare the order within one report as
    // well as the set of buttons.
    std::vector<std::pair<ControllerInput, bool>> buttons;
    std::vector<float> controlReports;
    std::vector<Bytes> packets;
    // Also the end marker for `playToTheEnd()`, which ticks only while this is empty.
    std::vector<std::string> speakerResults;
    std::vector<ControllerTransport> transports;

    // The callbacks are assigned before `start()`, because attaching reports the transport
    // synchronously and that first call would otherwise be missed. A microphone packet arrives as
    // a span, a mere view, so its bytes are copied to be compared after the callback has returned.
    HIDServiceTest() {
        hid->onRawButtonChanged = [this](ControllerInput input, bool pressed) { buttons.emplace_back(input, pressed); };
        hid->onBluetoothControlReport = [this](float l2) { controlReports.push_back(l2); };
        hid->onBluetoothMicrophonePacket = [this](std::span<const std::uint8_t> p) { packets.emplace_back(p.begin(), p.end()); };
        hid->onBluetoothSpeakerResult = [this](const std::string& text) { speakerResults.push_back(text); };
        hid->onTransportChanged = [this](ControllerTransport t) { transports.push_back(t); };
    }

    // Plays a tone and runs the encoder and the hop back, so the stream has begun.
    void playAndBegin(double duration = 0.03) {
        // A failed `ASSERT_TRUE` here leaves only this helper, not the calling test, which then
        // goes on without a stream.
        ASSERT_TRUE(hid->playBluetoothSpeakerTone(440, duration, 0.3f));
        settle();
    }
    // Ticks until a result text arrives, at most 2000 times, or 20 s of simulated playback.
    // Reaching the limit is not reported, so callers must check the outcome themselves. With an
    // old result still recorded it returns without a single tick: clear `speakerResults` before
    // waiting for a second stream.
    void playToTheEnd() {
        for (int i = 0; i < 2000 && speakerResults.empty(); ++i) tick();
    }
};

// ---- Transport and attach ------------------------------------------------------------

TEST(DualSenseTransportText, FollowsTheTransportRule) {
    // The rows cover a word inside longer text, lower case, a text with both words, a text with
    // neither, and no text at all.
    const std::vector<std::pair<std::optional<std::string>, ControllerTransport>> cases = {
        {"Bluetooth", ControllerTransport::bluetooth},
        {"via bluetooth low energy", ControllerTransport::bluetooth},
        {"Bluetooth over USB", ControllerTransport::bluetooth},  // Bluetooth is looked for first
        {"USB", ControllerTransport::usb},
        {"usb-c", ControllerTransport::usb},
        {"I2C", ControllerTransport::unknown},
        {"", ControllerTransport::unknown},
        {std::nullopt, ControllerTransport::unknown},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(transportFromText(text), expected) << text.value_or("(none)");
}

// The device is present before `start()`, so this also covers picking up a controller that was
// already connected.
TEST_F(HIDServiceTest, BluetoothAttachWritesTheInitialisationThenMicrophoneOff) {
    attach("Bluetooth");
    hid->start();

    EXPECT_EQ(transports, std::vector{ControllerTransport::bluetooth});
    const auto reports = sent();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].bytes, bytesOf(Protocol::audioInitializationReport(false, false)));
    // The first state report and the first stream report both carry sequence 0, but from separate
    // counters. The initialisation report takes no sequence, so it uses up neither.
    EXPECT_EQ(reports[1].bytes, bytesOf(Protocol::audioStateReport(0, false, false, true)));
    EXPECT_EQ(reports[2].bytes, bytesOf(Protocol::microphoneStreamReport(false, 0)));
    // The switch-off at attach goes through the same result text as a requested one, so the text
    // changes before the owner has given any command.
    EXPECT_EQ(hid->lastBluetoothMicrophoneResult(), "Bluetooth microphone stream closed");
    EXPECT_TRUE(sink->contains("DualSense HID attached over bluetooth"));
}

TEST_F(HIDServiceTest, UsbAttachLightsTheMicrophoneAndUnknownSendsNothing) {
    const HidDeviceId usb = attach("USB");
    hid->start();
    EXPECT_EQ(transports, std::vector{ControllerTransport::usb});
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].bytes, bytesOf(Protocol::microphoneLightReport(MicrophoneLEDState::on)));

    // A device without a transport text: neither the light nor any Bluetooth command.
    backend.clearSentReports();
    // The main queue is not run between the removal and the next attach, so the commands below are
    // tried while the removal's own transport report is still waiting.
    backend.remove(usb);
    attach("");
    EXPECT_EQ(hid->transport(), ControllerTransport::unknown);
    EXPECT_EQ(sent().size(), 0u);
    // Each command is refused before anything is written, which the last size check confirms. The
    // microphone and the speaker keep separate result texts, so both are read.
    EXPECT_FALSE(hid->setMicrophoneLED(MicrophoneLEDState::off));
    EXPECT_FALSE(hid->setBluetoothMicrophoneCapture(true));
    EXPECT_EQ(hid->lastBluetoothMicrophoneResult(), "DualSense is not connected over Bluetooth");
    EXPECT_FALSE(hid->playBluetoothSpeakerTone(440, 0.1, 0.2f));
    EXPECT_EQ(hid->lastBluetoothSpeakerResult(), "DualSense is not connected over Bluetooth");
    EXPECT_EQ(sent().size(), 0u);
}

TEST_F(HIDServiceTest, AFailedInitialisationIsLoggedAndRetriedBeforeTheFirstStream) {
    // A set failure is used up by the next report with that ID. The initialisation and the
    // microphone stream command both use 0x32; the initialisation goes first and takes the
    // failure, and the stream command after it succeeds.
    backend.failOutput(0x32, 0x0000001F);
    attach("Bluetooth");
    hid->start();
    EXPECT_TRUE(sink->contains("Bluetooth audio initialization failed: 0x0000001f"));
    // The microphone-off command still went out and landed in the result text.
    EXPECT_EQ(hid->lastBluetoothMicrophoneResult(), "Bluetooth microphone stream closed");

    backend.clearSentReports();
    playAndBegin();
    const auto first = sent();
    ASSERT_GE(first.size(), 2u);
    // The retry comes ahead of the route and is built for the stream about to start: its second
    // flag is true, where the attach sent false.
    EXPECT_EQ(first[0].bytes, bytesOf(Protocol::audioInitializationReport(false, true)));
    EXPECT_EQ(first[1].reportID(), 0x31);  // the route to the speaker
    playToTheEnd();

    // Accepted once: the next stream goes straight to the route.
    backend.clearSentReports();
    speakerResults.clear();
    playAndBegin();
    EXPECT_EQ(sent().front().reportID(), 0x31);
}

TEST_F(HIDServiceTest, AnotherDeviceReplacesTheFirstWithoutARemoval) {
    const HidDeviceId first = attach("Bluetooth");
    hid->start();
    input(first, bluetoothStateReport(0, kHatCentred, 0, 0x01));  // PS held
    // No removal comes first, so the attach itself has to close the old device, empty the pressed
    // set and report the new transport. The list below shows no `unknown` in between.
    const HidDeviceId second = attach("USB");

    EXPECT_EQ(hid->attachedDevice(), second);
    EXPECT_FALSE(backend.isOpen(first));
    EXPECT_TRUE(hid->rawPressedButtons().empty());
    EXPECT_EQ(transports, (std::vector{ControllerTransport::bluetooth, ControllerTransport::usb}));

    // Late reports of the departed device are not taken for the new one's.
    buttons.clear();
    backend.input(second, bluetoothStateReport(0, kHatCentred, 0, 0x01));  // reaches us as the second's
    // PS counts as a new press because the attach emptied the pressed set; had it still been held,
    // the same report would have changed nothing. It also shows that this report layout is decoded
    // while the transport is USB.
    EXPECT_EQ(buttons.size(), 1u);
    buttons.clear();
    backend.remove(second);
    // By now neither device is attached, so the Cross press in this report must not come through.
    backend.input(first, usbInputReport(kHatCentred | 0x20));
    EXPECT_TRUE(buttons.empty());
}

TEST_F(HIDServiceTest, RemovalReportsUnknownLaterAndKeepsThePressedButtons) {
    const HidDeviceId id = startBluetooth();
    input(id, bluetoothStateReport(0, kHatCentred | 0x20));  // Cross
    backend.remove(id);
    EXPECT_EQ(transports, std::vector{ControllerTransport::bluetooth});  // not yet: through the main queue
    main.runPending();
    EXPECT_EQ(transports, (std::vector{ControllerTransport::bluetooth, ControllerTransport::unknown}));
    EXPECT_EQ(hid->transport(), ControllerTransport::unknown);
    EXPECT_FALSE(hid->attachedDevice());
    // A removal leaves the pressed set alone, unlike the attach of another device, which empties
    // it. Code reading the set after a removal still sees the last known buttons.
    EXPECT_TRUE(hid->rawPressedButtons().contains(ControllerInput::cross));
}

TEST_F(HIDServiceTest, ARemovalFollowedAtOnceByAnAttachKeepsTheNewTransport) {
    // Plugging the cable in: the Bluetooth node goes and the USB one comes in one burst,
    // before the main queue has run the removal's report.
    const HidDeviceId id = startBluetooth();
    backend.remove(id);
    attach("USB");
    // The removal's report runs only here, after the USB attach. It must notice the new device and
    // do nothing, or it would replace `usb` with `unknown`.
    main.runPending();
    EXPECT_EQ(transports, (std::vector{ControllerTransport::bluetooth, ControllerTransport::usb}));
    EXPECT_EQ(hid->transport(), ControllerTransport::usb);
}

// ---- Input -------------------------------------------------------------------------

TEST_F(HIDServiceTest, BluetoothStateReportsGiveL2AndButtonChanges) {
    const HidDeviceId id = startBluetooth();
    // An L2 byte of 255 gives 255 / 255 = 1.0. One diagonal hat value presses two buttons,
    // reported as up, then right.
    input(id, bluetoothStateReport(255, 1));  // hat 1: up and right
    EXPECT_EQ(controlReports, std::vector{1.0f});
    EXPECT_EQ(buttons, (std::vector<std::pair<ControllerInput, bool>>{{ControllerInput::dpadUp, true},
                                                                      {ControllerInput::dpadRight, true}}));
    buttons.clear();
    // 51 / 255 = 0.2. The digital L2 bit must not appear as a raw button, so the only changes are
    // the two directions being released.
    input(id, bluetoothStateReport(51, kHatCentred, 0x04));  // centred; full digital L2 bit
    EXPECT_FLOAT_EQ(controlReports.back(), 0.2f);
    EXPECT_EQ(buttons, (std::vector<std::pair<ControllerInput, bool>>{{ControllerInput::dpadUp, false},
                                                                      {ControllerInput::dpadRight, false}}));
    buttons.clear();
    input(id, bluetoothStateReport(0));  // nothing changed: no button callback
    EXPECT_TRUE(buttons.empty());
    // The L2 callback fires for each state report, even one that changes no button, hence three
    // values from three reports.
    EXPECT_EQ(controlReports.size(), 3u);
}

TEST_F(HIDServiceTest, UsbReportsAreFramedByLengthAndNeverReadOverBluetooth) {
    const HidDeviceId usb = attach("USB");
    hid->start();
    struct Case {
        const char* name;
        Bytes report;
        bool expectCross;
    };
    // The low four bits of this byte hold the hat and 0x20 is Cross, so the hat is centred
    // explicitly to keep a direction from being pressed as well.
    Bytes withID = usbInputReport(kHatCentred | 0x20);  // buttons at 8, 9, 10
    Bytes withoutID(63, 0);
    withoutID[7] = kHatCentred | 0x20;                  // buttons at 7, 8, 9
    // Without the leading ID everything sits one byte earlier, so the length decides which offset
    // to read. The 9-byte row has 0x20 in every byte: Cross would show at whichever offset was
    // read, so it passes only if the short report is dropped.
    const std::vector<Case> cases = {
        {"64 bytes with the ID", withID, true},
        {"63 bytes without it", withoutID, true},
        {"9 bytes", Bytes(9, 0x20), false},
    };
    for (const auto& c : cases) {
        buttons.clear();
        // The ID is passed separately because the 63-byte buffer does not contain it.
        backend.input(usb, 0x01, c.report);
        EXPECT_EQ(hid->rawPressedButtons().contains(ControllerInput::cross), c.expectCross) << c.name;
        backend.input(usb, 0x01, usbInputReport());  // release between cases
    }

    // Over Bluetooth a report 0x01 has another layout: it must not press anything.
    backend.remove(usb);
    const HidDeviceId bt = attach("Bluetooth");
    buttons.clear();
    // Filled with 0xFF so that reading it at the USB offsets would turn up set button bits. The
    // next report does the same at full USB length, so length alone cannot be what rejects it.
    Bytes shortReport(10, 0xFF);
    shortReport[0] = 0x01;
    backend.input(bt, 0x01, shortReport);
    backend.input(bt, 0x01, usbInputReport(0x20, 0xFF, 0xFF));
    EXPECT_TRUE(buttons.empty());
    // Other IDs and empty buffers are ignored too.
    backend.input(bt, 0x05, Bytes(78, 0xFF));
    backend.input(bt, 0x31, Bytes{});
    EXPECT_TRUE(buttons.empty());
    EXPECT_TRUE(controlReports.empty());
}

TEST_F(HIDServiceTest, MicrophonePacketsArePassedOnAndOnlyTheFirstIsLogged) {
    const HidDeviceId id = startBluetooth();
    input(id, bluetoothMicrophoneReport(1));
    input(id, bluetoothMicrophoneReport(9));
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].size(), 71u);
    EXPECT_EQ(packets[0].front(), 1);
    EXPECT_EQ(packets[1].front(), 9);
    std::size_t logged = 0;
    // The comparison adds 1 for a match and 0 otherwise, so this counts the matching log entries.
    for (const auto& e : sink->entries) logged += e.message == "Received first Bluetooth microphone packet";
    EXPECT_EQ(logged, 1u);
    EXPECT_TRUE(controlReports.empty());  // audio reports carry no control frame
}

// ---- Microphone stream -------------------------------------------------------------

TEST_F(HIDServiceTest, MicrophoneCommandsAdvanceBothSequences) {
    startBluetooth();  // the attach's off command used sequence 0 of each
    // Asking twice for the same state is deliberate: the second call is not skipped as a repeat
    // but sends both reports again with the next sequences.
    ASSERT_TRUE(hid->setBluetoothMicrophoneCapture(true));
    ASSERT_TRUE(hid->setBluetoothMicrophoneCapture(true));
    const auto reports = sent();
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].bytes, bytesOf(Protocol::audioStateReport(1, true, false, true)));
    EXPECT_EQ(reports[1].bytes, bytesOf(Protocol::microphoneStreamReport(true, 1)));
    EXPECT_EQ(reports[2].bytes, bytesOf(Protocol::audioStateReport(2, true, false, true)));
    EXPECT_EQ(reports[3].bytes, bytesOf(Protocol::microphoneStreamReport(true, 2)));
    EXPECT_EQ(hid->lastBluetoothMicrophoneResult(), "Bluetooth microphone stream opened");
    // The log shows the counters after they have advanced: the second command was sent with
    // sequence 2, and both already stand at 3.
    EXPECT_TRUE(sink->contains("Bluetooth mic stream active=true; stateSeq=3 streamSeq=3"));
    EXPECT_TRUE(hid->isMicrophoneCaptureActive());
}

TEST_F(HIDServiceTest, FailedMicrophoneReportsRestoreTheFlag) {
    startBluetooth();
    // The stream report fails after the state report already went out.
    backend.failOutput(0x32, static_cast<std::int32_t>(0xE00002ED));
    EXPECT_FALSE(hid->setBluetoothMicrophoneCapture(true));
    EXPECT_EQ(hid->lastBluetoothMicrophoneResult(), "Bluetooth microphone command failed (0xe00002ed)");
    EXPECT_TRUE(sink->contains("Bluetooth mic command active=true failed: 0xe00002ed"));
    // The simulated backend records refused reports too, so the failed 0x32 is in the list.
    EXPECT_EQ(sentIDs(), (std::vector<std::uint8_t>{0x31, 0x32}));
    EXPECT_FALSE(hid->isMicrophoneCaptureActive());

    // The state report fails: no stream report at all.
    backend.clearSentReports();
    backend.failOutput(0x31, 5);
    EXPECT_FALSE(hid->setBluetoothMicrophoneCapture(true));
    EXPECT_EQ(hid->lastBluetoothMicrophoneResult(), "Bluetooth microphone state failed (0x00000005)");
    EXPECT_EQ(sentIDs(), std::vector<std::uint8_t>{0x31});
    EXPECT_FALSE(hid->isMicrophoneCaptureActive());

    // A switch-off that fails leaves the stream flagged on.
    ASSERT_TRUE(hid->setBluetoothMicrophoneCapture(true));
    backend.failOutput(0x32, 5);
    // A failure puts back the value from before the command, here true. Simply clearing the flag
    // would claim that the microphone is off although the stream was never closed.
    EXPECT_FALSE(hid->setBluetoothMicrophoneCapture(false));
    EXPECT_TRUE(hid->isMicrophoneCaptureActive());
}

// ---- Speaker -----------------------------------------------------------------------

TEST_F(HIDServiceTest, SpeakerFramesTakeOneTickMoreThanFramesAndEndWithTheRouteRestore) {
    startBluetooth();
    // True means only that the tone was accepted for encoding. No speaker report has been sent
    // yet, and the outcome comes later through the callback.
    EXPECT_TRUE(hid->playBluetoothSpeakerTone(440, 0.03, 0.3f));
    EXPECT_EQ(hid->lastBluetoothSpeakerResult(), "Encoding Bluetooth speaker audio");
    settle();  // encoded, handed back, begun; the first tick runs at once
    EXPECT_EQ(hid->lastBluetoothSpeakerResult(), "Streaming to controller speaker");
    // 0.03 s at 10 ms a frame is 3 tone frames, and 3 + 8 = 11.
    const std::size_t n = 11;  // 0.03 s: 3 tone frames inside 8 silent ones
    const double begun = clock.uptime();
    EXPECT_EQ(sentIDs(), (std::vector<std::uint8_t>{0x31, 0x36}));
    EXPECT_EQ(sent()[0].bytes, bytesOf(Protocol::audioStateReport(1, false, true, true)));

    // Starts at 1 because `settle()` already ran the first tick. Ticks 1 to 11 send one frame
    // each; the twelfth finds none left and finishes, so the loop ends at 12 = n + 1, with 11
    // intervals or 0.11 s on the clock.
    std::size_t ticks = 1;
    while (speakerResults.empty() && ticks < 100) {
        EXPECT_EQ(sentWithID(0x36), ticks) << "tick " << ticks;
        tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, n + 1);
    EXPECT_NEAR(clock.uptime() - begun, 0.010 * n, 1e-9);
    EXPECT_EQ(sentWithID(0x36), n);
    EXPECT_EQ(speakerResults, std::vector<std::string>{"Controller speaker played over Bluetooth"});
    EXPECT_EQ(hid->lastBluetoothSpeakerResult(), "Controller speaker played over Bluetooth");
    EXPECT_TRUE(sink->contains("Bluetooth speaker finished: Controller speaker played over Bluetooth"));

    const auto reports = sent();
    // One route report, the 11 frames, then two reports for the restore: the state report and the
    // stream-off.
    ASSERT_EQ(reports.size(), 1 + n + 2);
    // The speaker reports carry consecutive sequences and every frame in full.
    for (std::size_t i = 0; i < n; ++i) {
        const auto& r = reports[1 + i].bytes;
        ASSERT_EQ(r.size(), 398u);
        // The 4-bit report sequence sits in the upper half of byte 1, so frame 10 gives 0xA0. Byte
        // 10 holds the separate 8-bit packet sequence.
        EXPECT_EQ(r[1], (i & 0x0F) << 4);
        EXPECT_EQ(r[10], i);
        EXPECT_EQ(r[4], 0xFE);  // microphone off
    }
    // The state sequence was 0 at attach and 1 for the route, so the restore takes 2. The stream
    // sequence was used only at attach, so the stream-off takes 1.
    EXPECT_EQ(reports[n + 1].bytes, bytesOf(Protocol::audioStateReport(2, false, false, true)));
    EXPECT_EQ(reports[n + 2].bytes, bytesOf(Protocol::microphoneStreamReport(false, 1)));
    EXPECT_FALSE(hid->isSpeakerStreaming());
    tick();
    EXPECT_EQ(sent().size(), reports.size());  // the timer is gone
}

TEST_F(HIDServiceTest, WithTheMicrophoneStreamingTheRouteRestoreKeepsIt) {
    startBluetooth();
    ASSERT_TRUE(hid->setBluetoothMicrophoneCapture(true));
    backend.clearSentReports();
    playAndBegin();
    playToTheEnd();
    const auto reports = sent();
    // Switching the microphone on used state sequence 1, which leaves 2 for the route and 3 for
    // the restore. Both keep the microphone flag set; only the speaker flag changes.
    EXPECT_EQ(reports[0].bytes, bytesOf(Protocol::audioStateReport(2, true, true, true)));
    EXPECT_EQ(reports[1].bytes[4], 0xFF);  // the speaker reports say the microphone is on
    EXPECT_EQ(reports.back().bytes, bytesOf(Protocol::audioStateReport(3, true, false, true)));
    EXPECT_EQ(sentWithID(0x32), 0u);  // no stream-off while the microphone captures
}

TEST_F(HIDServiceTest, SequencesWrap) {
    startBluetooth();
    // 2.5 s is 250 tone frames plus the 8 silent ones. 258 is just enough to pass 256, where the
    // 8-bit packet sequence starts over.
    playAndBegin(2.5);  // 258 frames
    playToTheEnd();
    std::vector<SimHidBackend::SentReport> speaker;
    for (const auto& r : sent())
        if (r.reportID() == 0x36) speaker.push_back(r);
    ASSERT_EQ(speaker.size(), 258u);
    // Frame 15 gives 15 << 4 = 0xF0 and frame 16 is back at 0, while the packet sequence runs on
    // to 255.
    EXPECT_EQ(speaker[15].bytes[1], 0xF0);
    EXPECT_EQ(speaker[16].bytes[1], 0x00);
    EXPECT_EQ(speaker[255].bytes[10], 255);
    EXPECT_EQ(speaker[256].bytes[10], 0);
    // The state report sequence went 1 (route) and 2 (restore); after 16 commands it wraps.
    for (int i = 0; i < 13; ++i) ASSERT_TRUE(hid->setBluetoothMicrophoneCapture(false));
    backend.clearSentReports();
    ASSERT_TRUE(hid->setBluetoothMicrophoneCapture(false));
    // The 13 commands took state sequences 3 to 15, so this one starts again at 0.
    EXPECT_EQ(sent()[0].bytes[1], 0x00);
}

TEST_F(HIDServiceTest, SpeakerFailuresFinishWithTheirTexts) {
    struct Case {
        const char* name;
        std::uint8_t failingID;
        bool afterTheFirstFrame;
        std::string result;
        bool restoresRoute;
    };
    const std::vector<Case> cases = {
        {"initialisation", 0x32, false, "Bluetooth speaker initialization failed (0x00000007)", false},
        {"route", 0x31, false, "Bluetooth speaker route failed (0x00000007)", false},
        {"write", 0x36, true, "Bluetooth speaker write failed (0x00000007)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each row, so no leftover failure, sequence or initialisation state
        // reaches the next case.
        DualSenseHIDFixture f;
        std::vector<std::string> results;
        f.hid->onBluetoothSpeakerResult = [&](const std::string& text) { results.push_back(text); };
        f.backend.failOutput(0x32, 1);  // the attach's initialisation fails, so the stream retries it
        f.startBluetooth();
        ASSERT_TRUE(f.hid->playBluetoothSpeakerTone(440, 0.05, 0.2f));
        f.encoder.runPending();
        f.main.runPending();  // begun: the stream waits on the output queue
        // Set only after the stream has been handed to the output queue but before that queue
        // runs. Any earlier, and a 0x32 failure would hit the attach's reports instead of the
        // stream's own initialisation.
        if (!c.afterTheFirstFrame) f.backend.failOutput(c.failingID, 7);
        f.output.runPending();  // initialisation, route, first frame
        // The first frame has gone out, so the failure meets the second one on the next tick, with
        // the speaker route already in place and in need of restoring.
        if (c.afterTheFirstFrame) {
            f.backend.failOutput(c.failingID, 7);
            f.tick();
        }
        f.settle();
        EXPECT_EQ(results, std::vector<std::string>{c.result});
        EXPECT_EQ(f.hid->lastBluetoothSpeakerResult(), c.result);
        const auto reports = f.sent();
        // A restore shows as a final 0x31 and 0x32, the latter accepted. The size check comes
        // first because a failed initialisation stops the stream before the route, which can leave
        // fewer than two reports.
        const bool restored = reports.size() >= 2 && reports[reports.size() - 2].reportID() == 0x31 &&
                              reports.back().reportID() == 0x32 && reports.back().status == 0;
        EXPECT_EQ(restored, c.restoresRoute);
        EXPECT_FALSE(f.hid->isSpeakerStreaming());
    }
}

TEST_F(HIDServiceTest, RemovalMidStreamSendsNoRestoreAndNoResult) {
    const HidDeviceId id = startBluetooth();
    playAndBegin(0.2);
    tick();
    tick();
    const std::size_t before = sent().size();
    backend.remove(id);
    // 0.2 s makes 20 + 8 = 28 frames, so 40 ticks would carry a stream that was still alive past
    // its end and bring out its restore and result.
    for (int i = 0; i < 40; ++i) tick();
    EXPECT_EQ(sent().size(), before);
    EXPECT_TRUE(speakerResults.empty());
    // The text keeps its last state, since a removal drops the stream without finishing it.
    EXPECT_EQ(hid->lastBluetoothSpeakerResult(), "Streaming to controller speaker");
    EXPECT_EQ(transports.back(), ControllerTransport::unknown);
}

TEST_F(HIDServiceTest, ANewStreamCancelsTheOldOneSilently) {
    startBluetooth();
    playAndBegin(0.2);
    tick();
    // The first stream is still in progress, two frames into its 28, when this one takes over.
    playAndBegin(0.03);
    playToTheEnd();
    // More ticks than the first stream had frames left, so a second result from it would show up
    // here.
    for (int i = 0; i < 40; ++i) tick();
    EXPECT_EQ(speakerResults, std::vector<std::string>{"Controller speaker played over Bluetooth"});
}

TEST_F(HIDServiceTest, AnEncodingThatBecameStaleIsDroppedWithoutACallback) {
    const HidDeviceId first = startBluetooth();
    ASSERT_TRUE(hid->playBluetoothSpeakerTone(440, 0.05, 0.2f));
    // The encoded tone is still to come back when its device goes. The replacement is also on
    // Bluetooth, so checking the transport alone would not reveal that the tone belongs to the
    // departed device.
    backend.remove(first);
    attach("Bluetooth");  // a new device while the tone was encoding
    backend.clearSentReports();
    settle();
    for (int i = 0; i < 20; ++i) tick();
    EXPECT_TRUE(speakerResults.empty());
    EXPECT_EQ(sentWithID(0x36), 0u);
    // No stream began, so the text never moved on from the encoding stage.
    EXPECT_EQ(hid->lastBluetoothSpeakerResult(), "Encoding Bluetooth speaker audio");
}

// ---- Stop --------------------------------------------------------------------------

TEST_F(HIDServiceTest, StopOverBluetoothEndsTheStreamWithTheRouteRestoreAndNoCallback) {
    startBluetooth();
    ASSERT_TRUE(hid->setBluetoothMicrophoneCapture(true));
    playAndBegin(0.2);
    backend.clearSentReports();
    // Cleared so that the check after `stop()` shows that stopping reports no transport change,
    // not even `unknown`.
    transports.clear();
    hid->stop();
    settle();
    // Route restore (the microphone still captures: no stream-off), then the microphone off.
    EXPECT_EQ(sentIDs(), (std::vector<std::uint8_t>{0x31, 0x31, 0x32}));
    EXPECT_EQ(sent()[0].bytes[3 + 7], 0x09);  // the route back from the speaker
    EXPECT_TRUE(speakerResults.empty());
    EXPECT_TRUE(transports.empty());
    EXPECT_FALSE(backend.isStarted());
    EXPECT_FALSE(hid->attachedDevice());
    EXPECT_EQ(hid->transport(), ControllerTransport::unknown);
    hid->stop();  // no effect
    // The second `stop()` returns before it reaches the backend, so the count stays at 1.
    EXPECT_EQ(backend.stopCalls, 1);

    // Started again, it attaches what is present afresh.
    hid->start();
    EXPECT_EQ(transports, std::vector{ControllerTransport::bluetooth});
}

TEST_F(HIDServiceTest, DestroyingTheServiceStopsIt) {
    startBluetooth();
    playAndBegin(0.2);
    hid.reset();
    // Runs whatever was still queued when the service went away; none of it may call back into the
    // destroyed object. The 30 ticks also outlast the 28 frames of the tone.
    settle();
    for (int i = 0; i < 30; ++i) tick();
    EXPECT_FALSE(backend.isStarted());
    EXPECT_TRUE(speakerResults.empty());
}

// ---- The kernel's microphone-button toggle -----------------------------------------

TEST_F(HIDServiceTest, AMicrophoneButtonPressReassertsTheMicrophoneState) {
    const HidDeviceId id = startBluetooth();
    ASSERT_TRUE(hid->setBluetoothMicrophoneCapture(true));
    backend.clearSentReports();
    // The owner reacts within the press (here: nothing), then the state goes out again.
    input(id, bluetoothStateReport(0, kHatCentred, 0, 0x04));
    settle();
    EXPECT_EQ(buttons, (std::vector<std::pair<ControllerInput, bool>>{{ControllerInput::microphone, true}}));
    ASSERT_EQ(sent().size(), 1u);
    // Only the state report is repeated, with no 0x32 stream command. Sequence 2 follows the
    // attach (0) and the switch-on (1).
    EXPECT_EQ(sent()[0].bytes, bytesOf(Protocol::audioStateReport(2, true, false, true)));
    // A release, or any other button, sends nothing.
    input(id, bluetoothStateReport(0, kHatCentred | 0x20, 0, 0));
    settle();
    EXPECT_EQ(sent().size(), 1u);

    // Whatever the press switched is what goes out again.
    hid->onRawButtonChanged = [this](ControllerInput input, bool pressed) {
        if (input == ControllerInput::microphone && pressed) hid->setBluetoothMicrophoneCapture(false);
    };
    backend.clearSentReports();
    input(id, bluetoothStateReport(0, kHatCentred, 0, 0x04));
    settle();
    // The first two reports are the switch-off made inside the callback, with state sequence 3.
    // The repeat follows with 4 and the microphone flag false, so it must read the state after the
    // callback has run; sent earlier, it would switch the microphone back on.
    ASSERT_EQ(sentIDs(), (std::vector<std::uint8_t>{0x31, 0x32, 0x31}));
    EXPECT_EQ(sent()[2].bytes, bytesOf(Protocol::audioStateReport(4, false, false, true)));
}

TEST_F(HIDServiceTest, AMicrophoneButtonPressOverUsbReassertsTheLightWithTheMicrophoneUnmuted) {
    const HidDeviceId id = attach("USB");
    hid->start();
    // Attaching over USB had lit the microphone, so choosing `off` shows that the press repeats
    // the last requested light and not the one from the attach.
    ASSERT_TRUE(hid->setMicrophoneLED(MicrophoneLEDState::off));
    backend.clearSentReports();
    input(id, usbInputReport(kHatCentred, 0, 0x04));
    // Checked without `settle()`: over USB the light is written during the input report itself,
    // whereas the Bluetooth repeat goes through the output queue.
    ASSERT_EQ(sent().size(), 1u);
    auto expected = bytesOf(Protocol::microphoneLightReport(MicrophoneLEDState::off));
    expected[2] |= 0x02;  // power-save control applies: the microphone mute bit (byte 10) is clear
    EXPECT_EQ(sent()[0].bytes, expected);
    EXPECT_EQ(sent()[0].bytes[10], 0);
    input(id, usbInputReport());
    EXPECT_EQ(sent().size(), 1u);
}
}  // namespace
}  // namespace jh
