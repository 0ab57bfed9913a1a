/*
 * Drives the application model through simulated devices, a simulated clock and recorded outputs,
 * and checks what a user would feel, see and hear. A typical test links a controller, clears what
 * was recorded, makes one change, advances the time and compares the toast, haptic cues, tones and
 * published values. Delays are tested from both sides, with one check just before a step is due
 * and one just after. Table rows each build a new coordinator, so nothing carries over from one
 * row to the next.
 */
#include "app/LinkedCoordinator.h"
#include "controller/DualSenseBluetoothSpeakerEncoder.h"
#include "controller/DualSenseReports.h"
#include "testsupport/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace jh::test {
namespace {

using S = CodexTaskState;

// Toasts are recorded with the panel's colour type, so expected colours are converted to it before
// they are compared.
PanelColor panelColor(RgbColor c) { return {c.red, c.green, c.blue, c.opacity}; }

// The id and the state are what most of these tests turn on; the default title serves wherever the
// text is not checked.
RecentCodexTask task(std::string id, S state, std::string title = "Fix the build") {
    RecentCodexTask t;
    t.id = std::move(id);
    t.title = std::move(title);
    t.state = state;
    return t;
}

using Linked = LinkedCoordinator;

// --- Task changes --------------------------------------------------------------------

TEST(TaskFeedback, ChangeTable) {
    // One change of a single task and what it should raise. With controller false the link is cut
    // before the change. The tones flag says whether a full sequence is expected or none.
    struct Row {
        S from, to;
        bool haptics;
        SoundTheme theme;
        bool controller;
        const char* title;  // null: no toast
        RgbColor colour;
        std::optional<HapticCue> haptic;
        bool tones;
    };
    const RgbColor completeGreen{0.05, 0.82, 0.35, 1};
    // The rows vary one thing after another: with haptics and sound off the toast still comes, a
    // return to thinking and an unchanged error stay quiet, and without a controller only the
    // toast is left.
    const std::vector<Row> rows{
        {S::thinking, S::complete, true, SoundTheme::playful, true, "Task complete", completeGreen, HapticCue::complete, true},
        {S::thinking, S::complete, false, SoundTheme::off, true, "Task complete", completeGreen, std::nullopt, false},
        {S::thinking, S::needsInput, true, SoundTheme::soft, true, "Task needs input", {1.0, 0.58, 0.05, 1},
         HapticCue::attention, true},
        {S::thinking, S::error, true, SoundTheme::arcade, true, "Task error", {1.0, 0.12, 0.12, 1}, HapticCue::failure, true},
        {S::complete, S::thinking, true, SoundTheme::playful, true, nullptr, {}, std::nullopt, false},
        {S::error, S::error, true, SoundTheme::playful, true, nullptr, {}, std::nullopt, false},
        {S::thinking, S::complete, true, SoundTheme::playful, false, "Task complete", completeGreen, std::nullopt, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.title ? row.title : "none") + " controller=" + std::to_string(row.controller));
        Linked c;
        c.m().statusHaptics = row.haptics;
        c.m().soundTheme = row.theme;
        // This first list only sets the state to compare with. The task is new in it, so it raises
        // nothing.
        c.tasks({task("a", row.from)});
        if (!row.controller) c.disconnect();
        c.forgetOutput();
        // Setting up, or cutting the link, may already have raised a toast. Quiet rows therefore
        // check that the title has not changed, not that there is no toast.
        const auto toastsBefore = c.toast() ? c.toast()->title() : std::string();
        // The title of 70 characters is longer than a toast shows: 63 of them remain and an
        // ellipsis takes the 64th place.
        c.tasks({task("a", row.to, std::string(70, 'x'))});
        // Long enough for a whole sequence to play out, so the count below is final.
        c.advance(2.0);
        if (row.title) {
            ASSERT_NE(c.toast(), nullptr);
            EXPECT_EQ(c.toast()->title(), row.title);
            EXPECT_EQ(c.toast()->detail(), std::string(63, 'x') + "…");
            EXPECT_EQ(c.toast()->color(), panelColor(row.colour));
        } else {
            EXPECT_EQ(c.toast() ? c.toast()->title() : std::string(), toastsBefore);
        }
        EXPECT_EQ(c.lastCue(), row.haptic);
        // For the quiet rows this falls through to the error cue, which does no harm: their tones
        // flag is false and the expected count is zero.
        const FeedbackSoundCue cue = row.to == S::complete     ? FeedbackSoundCue::complete
                                     : row.to == S::needsInput ? FeedbackSoundCue::needsInput
                                                               : FeedbackSoundCue::error;
        EXPECT_EQ(c.tones(), row.tones ? tones(row.theme, cue).size() : 0u);
        // Without a controller the shown state stays disconnected, whatever state the task has
        // reached.
        EXPECT_EQ(c.m().currentState.get(), row.controller ? row.to : S::disconnected);
    }
}

TEST(TaskFeedback, TwoChangesInOneUpdateOverUSBTheLaterSequenceTakesOver) {
    Linked c;
    c.m().soundTheme = SoundTheme::playful;
    c.tasks({task("a", S::thinking), task("b", S::thinking)});
    c.forgetOutput();
    // Both changes arrive in one call, and a is handled before b because it comes first in the
    // list.
    c.tasks({task("a", S::complete, "A"), task("b", S::error, "B")});
    c.advance(3.0);
    // The later toast replaces the earlier one, while both haptics are played. Only the sounds
    // compete for their turn.
    EXPECT_EQ(c.toast()->title(), "Task error");
    EXPECT_EQ(c.toast()->detail(), "B");
    EXPECT_EQ(c.cues(), (std::vector<HapticCue>{HapticCue::complete, HapticCue::failure}));
    // The first sequence's first tone had started; its later tones yield to the second.
    EXPECT_EQ(c.tones(), 1 + tones(SoundTheme::playful, FeedbackSoundCue::error).size());
}

TEST(TaskFeedback, OverBluetoothTheNewerSequenceStartsWhenTheOlderToneEnds) {
    using Frames = std::vector<std::vector<std::uint8_t>>;
    // The Opus frames of the speaker reports sent for an update, in order. Each tone is
    // encoded afresh, so a tone's frames are the same whatever played before it.
    const auto speakerFrames = [](std::vector<RecentCodexTask> before, std::vector<RecentCodexTask> after) {
        // Each call builds its own coordinator, so the three runs compared below cannot influence
        // one another.
        Linked c("Bluetooth", false);
        c.m().soundTheme = SoundTheme::playful;
        c.tasks(std::move(before));
        c.settle();
        // Drops the reports sent while linking and for the first list, so what remains belongs to
        // the update.
        c.hid.clearSentReports();
        c.tasks(std::move(after));
        // Five simulated seconds in steps of 0.01 s, to let the sequences finish before the
        // reports are collected.
        for (int i = 0; i < 500; ++i) c.advance(0.01);
        Frames frames;
        for (const auto& report : c.hid.sentReports()) {
            // The same list also holds reports of other kinds, which carry no sound.
            if (report.reportID() != DualSenseSpeakerReportLayout::reportID) continue;
            const auto frame = report.bytes.begin() + DualSenseSpeakerReportLayout::frame;
            frames.emplace_back(frame, frame + DualSenseSpeakerReportLayout::frameSize);
        }
        return frames;
    };
    // The two sequences are recorded alone first. They are the material from which the expected
    // recording of the combined run is put together.
    const Frames older = speakerFrames({task("a", S::thinking)}, {task("a", S::complete)});
    const Frames newer = speakerFrames({task("b", S::thinking)}, {task("b", S::needsInput)});
    const Frames both = speakerFrames({task("a", S::thinking), task("b", S::thinking)},
                                      {task("a", S::complete), task("b", S::needsInput)});
    // An empty recording would let the comparison pass without having shown that the newer
    // sequence plays.
    ASSERT_FALSE(newer.empty());

    // The older sequence's first tone whole (its silent lead-in and tail included), then
    // the whole newer sequence; none of the older sequence's later tones.
    using Encoder = DualSenseBluetoothSpeakerEncoder;
    const auto olderTones = tones(SoundTheme::playful, FeedbackSoundCue::complete);
    // With a single tone there would be nothing for the newer sequence to cut off.
    ASSERT_GT(olderTones.size(), 1u);
    const auto toneSamples = static_cast<std::size_t>(olderTones[0].duration * Encoder::sampleRate);
    // Rounds up to whole packets and adds the silent ones on both sides. For instance, 1000
    // samples at 480 per packet would give (1000 + 479) / 480 = 3 packets, the last one partly
    // filled.
    const std::size_t firstTone = (toneSamples + Encoder::framesPerPacket - 1) / Encoder::framesPerPacket +
                                  2 * Encoder::silentFramesAround;
    // Strictly less, so the older sequence really has frames beyond its first tone that must be
    // missing from the combined run.
    ASSERT_LT(firstTone, older.size());
    Frames expected(older.begin(), older.begin() + static_cast<long>(firstTone));
    expected.insert(expected.end(), newer.begin(), newer.end());
    EXPECT_EQ(both.size(), expected.size());
    // Given both ends, std::mismatch stops at the shorter sequence, so a difference in length also
    // shows, as one iterator not at its end. The offset in the message tells whether the fault
    // lies in the older tone or after it.
    const auto differs = std::mismatch(both.begin(), both.end(), expected.begin(), expected.end());
    EXPECT_TRUE(differs.first == both.end() && differs.second == expected.end())
        << "first differing frame: " << (differs.first - both.begin()) << " (the older tone has " << firstTone << ")";
}

// Takes one selection through the life of a list: the first task is chosen, the chosen task
// disappears, it comes back, the list empties and the controller goes.
TEST(TaskFeedback, SelectionFollowsTheListAndTheLightBarItsTask) {
    Linked c;
    auto& m = c.m();
    c.tasks({task("a", S::thinking), task("b", S::needsInput)});  // first poll: every task is new
    EXPECT_EQ(c.toast(), nullptr);
    // Nothing was selected before, so the first task is taken. The shown state is that of a,
    // although b needs input.
    EXPECT_EQ(m.selectedTaskID.get(), std::optional<std::string>("a"));
    EXPECT_EQ(m.currentState.get(), S::thinking);

    c.tasks({task("b", S::needsInput)});  // the selected task is gone
    EXPECT_EQ(m.selectedTaskID.get(), std::optional<std::string>("b"));
    EXPECT_EQ(m.currentState.get(), S::needsInput);
    // Task a left the list with the update before, and its remembered state went with it. Its
    // return as complete is therefore no change, and the selection stays with b.
    c.tasks({task("a", S::complete), task("b", S::needsInput)});  // back, but new: nothing raised
    EXPECT_EQ(c.toast(), nullptr);
    EXPECT_EQ(m.selectedTaskID.get(), std::optional<std::string>("b"));

    c.tasks({});
    EXPECT_EQ(m.selectedTaskID.get(), std::nullopt);
    // With no task left, the combined state of an empty list is shown.
    EXPECT_EQ(m.currentState.get(), S::idle);
    c.tasks({task("a", S::thinking)});
    c.disconnect();
    // The lost controller outweighs the thinking task.
    EXPECT_EQ(m.currentState.get(), S::disconnected);
}

TEST(TaskFeedback, SelectingAndStepping) {
    Linked c;
    auto& m = c.m();
    m.selectTask("nothing");  // not listed: nothing
    // The text from before the call is still there, which shows that an unknown identifier reports
    // nothing either.
    EXPECT_EQ(m.lastAction.get(), "Ready");
    // No tasks: the Codex app's own command runs (without permission, its failure).
    c.bind(ControllerInput::l1, MappedAction::codexPreviousTask);
    // Both the injector and the published flag are set, since the model keeps its own copy of the
    // permission and does not ask the injector each time.
    c.injector.setTrusted(false);
    m.automation.accessibilityTrusted = false;
    c.tap(ControllerInput::l1);
    EXPECT_EQ(c.toast()->title(), "Action unavailable");
    c.injector.setTrusted(true);
    m.automation.accessibilityTrusted = true;
    c.tap(ControllerInput::l1);
    EXPECT_EQ(m.lastAction.get(), "Previous task");

    c.tasks({task("a", S::thinking, "First  task"), task("b", S::complete, "Second")});
    // With tasks listed, the same button steps through them and no longer runs the app's command.
    c.tap(ControllerInput::l1);  // wraps to the last task
    EXPECT_EQ(m.selectedTaskID.get(), std::optional<std::string>("b"));
    EXPECT_EQ(m.lastAction.get(), "Selected · Second");
    EXPECT_EQ(c.toast()->title(), "Selected task");
    EXPECT_EQ(c.toast()->color(), panelColor(color(S::complete)));
    EXPECT_EQ(m.currentState.get(), S::complete);
    // A single link in all: the earlier taps ran a command and opened none, and this selection
    // opened one.
    EXPECT_EQ(c.workspace.openedLinks().size(), 1u);

    // From here on links are refused. The selection still moves to a, and the user is asked to
    // open the task by hand.
    c.workspace.setLinksAccepted(false);
    m.selectTask("a");
    EXPECT_EQ(m.selectedTaskID.get(), std::optional<std::string>("a"));
    EXPECT_EQ(m.lastAction.get(), "No Codex app opened the task: open Codex and choose it there yourself");
    EXPECT_EQ(c.toast()->title(), "Action unavailable");
    EXPECT_EQ(c.lastCue(), HapticCue::failure);
}

TEST(TaskFeedback, PreviewIsSilentWithTheThemeOffOrNoController) {
    Linked c;
    c.m().soundTheme = SoundTheme::off;
    // The preview plays the cue of a completed task, which has no tones under this theme.
    c.m().previewSoundTheme();
    c.advance(2.0);
    EXPECT_EQ(c.tones(), 0u);
    c.m().soundTheme = SoundTheme::soft;
    c.m().previewSoundTheme();
    c.advance(2.0);
    EXPECT_EQ(c.tones(), tones(SoundTheme::soft, FeedbackSoundCue::complete).size());
    c.disconnect();
    c.m().previewSoundTheme();
    c.advance(2.0);
    // The same total as before the link was cut, so the last preview added no tone.
    EXPECT_EQ(c.tones(), tones(SoundTheme::soft, FeedbackSoundCue::complete).size());
}

// --- Self-tests ------------------------------------------------------------------------

TEST(SelfTest, RefusalsAndTheUSBTimeline) {
    {
        // A plain coordinator has no controller attached. The block ends it before the linked one
        // is built.
        Coordinator c;
        c.build();
        c.m().runSelfTest();
        EXPECT_EQ(c.m().lastAction.get(), "Connect the DualSense before running the test");
        EXPECT_EQ(c.toast()->title(), "Action unavailable");
        c.m().runWirelessMicrophoneDiagnostic();
        EXPECT_EQ(c.m().lastAction.get(), "Connect the DualSense over Bluetooth before testing its mic");
    }
    Linked c("USB", false);
    auto& m = c.m();
    // A running dictation is what makes the self-test refuse. It is ended again below, with two
    // seconds allowed for it to wind down.
    m.toggleVoiceCapture();
    ASSERT_TRUE(m.pushToTalkActive.get());
    m.runSelfTest();
    EXPECT_EQ(m.lastAction.get(), "Finish the microphone session before running the self-test");
    m.toggleVoiceCapture();
    c.advance(2.0);

    c.forgetOutput();
    m.runSelfTest();
    EXPECT_TRUE(m.selfTestRunning.get());
    EXPECT_EQ(c.toast()->title(), "Safe DualSense self-test");
    c.tap(ControllerInput::dpadUp);  // dropped while the test runs
    EXPECT_TRUE(c.injected().empty());
    // The haptic step ends between 0.15 and 0.17 s. Without controller audio the tone step takes
    // no time, so the whole run ends with the haptic.
    c.queue.advance(0.15);
    EXPECT_TRUE(m.selfTestRunning.get());
    c.queue.advance(0.02);
    EXPECT_FALSE(m.selfTestRunning.get());
    // Without the wired controller audio there was no tone to play.
    EXPECT_EQ(m.lastAction.get(), "One haptic completed; speaker tone not available on this controller");
    EXPECT_EQ(c.toast()->title(), "Self-test complete");
    EXPECT_EQ(c.toast()->detail(), m.lastAction.get());
    // The haptic step shows up among the cues as a single success cue, and the end of the run adds
    // none of its own.
    EXPECT_EQ(c.cues(), std::vector<HapticCue>{HapticCue::success});
}

TEST(SelfTest, TheResultSaysWhichStepsRan) {
    // A pad without motors and a pad whose motors report an error both play nothing, but the first
    // is reported as unavailable and the second as failed.
    enum class Rumble { yes, no, fails };
    struct Row {
        Rumble rumble;
        const char* transport;  // the raw link; none: no speaker this program reaches
        bool controllerAudio;
        const char* lastAction;
        const char* detail;
    };
    // Each step is taken through ran, unavailable or failed where the set-up can bring that about.
    // A null detail means that the toast repeats the last action word for word.
    const Row rows[] = {
        {Rumble::yes, "USB", true, "Safe hardware self-test complete", "One haptic and one speaker tone completed"},
        {Rumble::no, "USB", true, "Haptic not available on this controller; one speaker tone completed", nullptr},
        {Rumble::fails, "USB", true, "Haptic failed (device busy); one speaker tone completed", nullptr},
        {Rumble::yes, "USB", false, "One haptic completed; speaker tone not available on this controller", nullptr},
        {Rumble::yes, nullptr, true, "One haptic completed; speaker tone not available on this controller", nullptr},
        {Rumble::no, "USB", false, "Haptic and speaker tone not available on this controller", nullptr},
        {Rumble::no, nullptr, false, "Haptic and speaker tone not available on this controller", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lastAction);
        Linked c(row.transport, row.controllerAudio);
        if (row.rumble == Rumble::no) {
            // The same pad, but without motors.
            c.gamepad.detach(*c.pad);
            GamepadDescription pad = SimGamepadBackend::dualSense();
            pad.hasHaptics = false;
            c.pad = c.gamepad.attach(pad);
            c.settle();
        }
        if (row.rumble == Rumble::fails) c.gamepad.playRumbleError = "device busy";
        c.forgetOutput();
        // Counted as a difference, so a tone from setting up would not be taken for the test tone.
        const std::size_t tonesBefore = c.tones();
        c.m().runSelfTest();
        c.advance(1.0);
        EXPECT_FALSE(c.m().selfTestRunning.get());
        EXPECT_EQ(c.m().lastAction.get(), row.lastAction);
        ASSERT_NE(c.toast(), nullptr);
        EXPECT_EQ(c.toast()->title(), "Self-test complete");
        EXPECT_EQ(c.toast()->detail(), row.detail ? row.detail : row.lastAction);
        // Red is kept for a step that failed. A controller that merely lacks a part ends in green.
        EXPECT_EQ(c.toast()->color(), panelColor(row.rumble == Rumble::fails ? ToastColors::red : ToastColors::green));
        // A wired tone needs both the link and the controller's audio, so the row without a link
        // gets none although its audio is marked as present.
        const bool toned = row.transport && row.controllerAudio;
        EXPECT_EQ(c.tones() - tonesBefore, toned ? 1u : 0u);
        // A refused rumble is not recorded as a cue, so the failing row expects none, just like
        // the one without motors.
        EXPECT_EQ(c.cues().size(), row.rumble == Rumble::yes ? 1u : 0u);
    }
}

TEST(SelfTest, WiredToneTakesATwentyTwoHundredthsStepAndATransportChangeCancels) {
    Linked c("USB", true);
    auto& m = c.m();
    m.runSelfTest();
    // The haptic is over by 0.17 s and the 0.22 s tone step has begun. It started after 0.15 s, so
    // it ends between 0.37 and 0.39 s, the two moments checked next.
    c.queue.advance(0.17);
    EXPECT_EQ(m.lastAction.get(), "Playing one controller speaker tone");
    c.queue.advance(0.20);
    EXPECT_TRUE(m.selfTestRunning.get());
    c.queue.advance(0.02);
    EXPECT_EQ(m.lastAction.get(), "Safe hardware self-test complete");

    m.runSelfTest();
    // Reports the transport that is already in use: the notice itself cancels the run, without any
    // comparison with the old link.
    m.controller.onTransportChanged(ControllerTransport::usb);
    EXPECT_FALSE(m.selfTestRunning.get());
    EXPECT_EQ(m.lastAction.get(), "Hardware self-test cancelled after connection change");
    // The cancelled run's callbacks would fall due within this second. An unchanged text shows
    // that they found their token stale.
    c.advance(1.0);
    EXPECT_EQ(m.lastAction.get(), "Hardware self-test cancelled after connection change");
}

TEST(SelfTest, ARefusedBluetoothToneDuringACueSaysSo) {
    Linked c("Bluetooth", false);
    auto& m = c.m();
    m.soundTheme = SoundTheme::arcade;
    m.previewSoundTheme();  // a cue's first tone is on the speaker
    m.runSelfTest();
    // By now the haptic has ended and the tone has been asked for, while the cue's first tone
    // still holds the speaker. The refusal ends the run at once.
    c.queue.advance(0.17);
    EXPECT_FALSE(m.selfTestRunning.get());
    // The reason names the cue and not the speaker's last result, which would describe some other
    // tone.
    EXPECT_EQ(m.lastAction.get(), "One haptic completed; speaker tone failed (A controller speaker cue is already playing)");
    EXPECT_EQ(c.toast()->title(), "Self-test complete");
    EXPECT_EQ(c.toast()->detail(), m.lastAction.get());
    EXPECT_EQ(c.toast()->color(), panelColor(ToastColors::red));
}

// --- Transport changes -----------------------------------------------------------------

TEST(TransportChange, PublishesExactlyTheFittingMicrophone) {
    // The wired and wireless flags say which microphone must be published after the change. At
    // most one of them is true in each row, since the two exclude each other.
    struct Row {
        const char* pad;  // the link at connect
        ControllerTransport to;
        bool wired, wireless;
        const char* lastAction;  // null: unchanged by the handler
    };
    const std::vector<Row> rows{
        {"USB", ControllerTransport::unknown, false, false, nullptr},
        {"USB", ControllerTransport::bluetooth, false, true, "Wireless DualSense Microphone is ready"},
        {"Bluetooth", ControllerTransport::usb, true, false, nullptr},
        {"Bluetooth", ControllerTransport::unknown, false, false, nullptr},
    };
    for (const auto& row : rows) {
        const std::string name = std::string(row.pad) + " to " + std::string(enumRow(row.to).name);
        SCOPED_TRACE(name);
        Linked c(row.pad, true);
        c.m().setGyroGameActive(false);  // a known lastAction before the change
        const std::string before = c.m().lastAction.get();
        // Calls the handler directly with the new transport. The simulated pad stays attached as
        // it was, so the test covers the handler's own work.
        c.m().controller.onTransportChanged(row.to);
        c.settle();
        EXPECT_EQ(c.m().audio.codexMicrophoneAvailable.get(), row.wired);
        EXPECT_EQ(c.m().bluetoothMicrophone.isPublished.get(), row.wireless);
        // Only a change to Bluetooth has something to announce here. In the other rows the text
        // from before the change must still stand.
        EXPECT_EQ(c.m().lastAction.get(), row.lastAction ? std::string(row.lastAction) : before);
        EXPECT_TRUE(c.log->contains("Controller transport changed to " + std::string(enumRow(row.to).name)));
    }
}

TEST(TransportChange, TheWirelessTestSurvivesOnlyBluetooth) {
    // The same run is interrupted by each transport in turn. Bluetooth is the link the test needs,
    // so being told of it again must not end the run.
    for (const auto to : {ControllerTransport::bluetooth, ControllerTransport::usb, ControllerTransport::unknown}) {
        SCOPED_TRACE(std::string(enumRow(to).name));
        Linked c("Bluetooth", false);
        auto& m = c.m();
        m.runWirelessMicrophoneDiagnostic();
        ASSERT_TRUE(m.microphoneDiagnosticRunning.get()) << m.lastAction.get();
        EXPECT_EQ(m.microphoneDiagnosticResult.get(), "Speak into the controller now…");
        c.forgetOutput();
        c.tap(ControllerInput::dpadUp);  // dropped while the test runs
        EXPECT_TRUE(c.injected().empty());
        m.controller.onTransportChanged(to);
        // The one value from which the expectations below follow.
        const bool survives = to == ControllerTransport::bluetooth;
        EXPECT_EQ(m.microphoneDiagnosticRunning.get(), survives);
        if (!survives) {
            EXPECT_EQ(m.lastAction.get(), "Wireless microphone test cancelled after disconnect");
        }
        // The two advances match the two stages of the run: three seconds of streaming, then 0.2 s
        // for the last packets.
        c.queue.advance(3.0);
        c.settle();
        c.queue.advance(0.2);
        c.settle();
        EXPECT_FALSE(m.microphoneDiagnosticRunning.get());
        // No packets arrived in the simulation: a run to its end fails, a cancelled one stays quiet.
        EXPECT_EQ(m.microphoneDiagnosticResult.get(), survives ? "Failed · no usable Bluetooth audio was received"
                                                               : "Speak into the controller now…");
        EXPECT_FALSE(m.bluetoothMicrophone.isCapturing.get());
    }
}

TEST(SelfTest, TheWirelessResultLine) {
    struct Row {
        long packets, frames;
        float peak;
        const char* result;
        const char* lastAction;  // null: the failure
    };
    // A level of 0.426 is shown as 43%, and silence still passes as 0%. Packets without a decoded
    // frame fail even with a level of 0.5.
    const std::vector<Row> rows{
        {120, 60, 0.426f, "Passed · 120 packets · voice peak 43%", "Wireless mic passed: 120 packets, peak 43%"},
        {3, 3, 0.0f, "Passed · 3 packets · voice peak 0%", "Wireless mic passed: 3 packets, peak 0%"},
        {7, 0, 0.5f, "Failed · no usable Bluetooth audio was received", nullptr},
        {0, 0, 0.0f, "Failed · no usable Bluetooth audio was received", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.result);
        Linked c("Bluetooth", false);
        auto& m = c.m();
        m.runWirelessMicrophoneDiagnostic();
        ASSERT_EQ(m.lastAction.get(), "Speak into the controller for three seconds");
        // Stops between the two stages: the controller has been told to end its stream, but the
        // counts are not read for another 0.2 s. Values set now are the ones the verdict uses.
        c.queue.advance(3.0);
        c.settle();
        // What the capture counted, as the wireless service publishes it.
        m.bluetoothMicrophone.receivedPacketCount = row.packets;
        m.bluetoothMicrophone.decodedFrameCount = row.frames;
        m.bluetoothMicrophone.peakInputLevel = row.peak;
        c.forgetOutput();
        c.queue.advance(0.2);
        EXPECT_FALSE(m.microphoneDiagnosticRunning.get());
        EXPECT_EQ(m.microphoneDiagnosticResult.get(), row.result);
        if (row.lastAction) {
            EXPECT_EQ(m.lastAction.get(), row.lastAction);
            EXPECT_EQ(c.toast()->title(), "Wireless microphone works");
            // Success shows a toast and stays free of haptics. The failure in the other branch is
            // felt as well.
            EXPECT_TRUE(c.cues().empty());
        } else {
            EXPECT_EQ(m.lastAction.get(), "No usable Bluetooth microphone audio was received");
            EXPECT_EQ(c.lastCue(), HapticCue::failure);
        }
    }
}

TEST(SelfTest, ShutdownCancelsBoth) {
    Linked c("Bluetooth", false);
    auto& m = c.m();
    m.runWirelessMicrophoneDiagnostic();
    m.shutdown();
    EXPECT_FALSE(m.microphoneDiagnosticRunning.get());
    // Longer than the 3.2 s of a whole run, so a verdict that was still pending would have been
    // written by now. The prompt is still there because none was.
    c.advance(4.0);
    EXPECT_EQ(m.microphoneDiagnosticResult.get(), "Speak into the controller now…");
}

TEST(Allocation, AMotionSampleAndADroppedEventAllocateNothing) {
    Linked c("Bluetooth", false);
    auto& m = c.m();
    // The simulated injector would otherwise store what it receives, and its allocations would be
    // counted as the model's.
    c.injector.setRecording(false);
    m.profiles.editingKind = m.profiles.activeKind.get();
    m.profiles.update(&GyroSettings::enabled, true);
    ControllerMotionSample sample = ControllerMotionSample::resting();
    // Warm-up: whatever the motion path allocates on first use is allocated before the counting
    // starts.
    for (int i = 0; i < 8; ++i) {
        sample.timestamp = 1 + 0.01 * i;
        m.handle(ControllerEvent::motion(sample));
    }
    // While input is suppressed for the microphone, a button press is dropped, which is the second
    // path measured. It too is taken once before the count.
    m.toggleVoiceCapture();  // closes the microphone gate
    ASSERT_TRUE(m.controller.isMicrophoneInputSuppressed());
    const auto press = ControllerEvent::button(ControllerInput::dpadUp, true);
    m.handle(press);
    testsupport::AllocationScope scope;
    for (int i = 0; i < 100; ++i) {
        // Continues after the warm-up's last timestamp of 1.07, so time keeps rising. The samples
        // run to 2.99.
        sample.timestamp = 2 + 0.01 * i;
        m.handle(ControllerEvent::motion(sample));
        m.handle(press);
    }
    EXPECT_EQ(scope.count(), 0u);
}

TEST(SelfTest, LaunchArgumentsRunTheTestsOnce) {
    Coordinator c;
    c.hid.attach(DualSenseHIDService::kVendorID, DualSenseHIDService::kProductID, std::string("Bluetooth"));
    c.gamepad.attach(SimGamepadBackend::dualSense());
    // The arguments stand in a different order from the one in which the tests run, to show that
    // the model's schedule decides and not the command line.
    auto& m = c.build({"joyharbor", "--wireless-mic-hardware-test", "--self-test", "--wireless-mic-self-test"});
    c.queue.advance(1.0);
    EXPECT_EQ(m.bluetoothMicrophone.lastResult.get(), "Playing a private test signal into DualSense Microphone");
    EXPECT_FALSE(m.selfTestRunning.get());
    // At two seconds both hardware tests fall due. The self-test goes first, so the microphone
    // test is turned away, with the refusal as the last action.
    c.queue.advance(1.0);
    EXPECT_TRUE(m.selfTestRunning.get());
    EXPECT_FALSE(m.microphoneDiagnosticRunning.get());
    EXPECT_EQ(m.lastAction.get(), "Finish the current test or dictation first");
}

// --- Setup actions ---------------------------------------------------------------------

TEST(SetupActions, AccessibilityIsAskedAndCheckedAgainASecondLater) {
    Linked c;
    auto& m = c.m();
    c.injector.setTrusted(false);
    // The request itself brings no permission, so a later change of the flag can come only from
    // the second look.
    c.injector.setPromptAnswer(false);
    m.automation.accessibilityTrusted = false;
    m.requestAccessibility();
    EXPECT_EQ(c.injector.promptCount(), 1);
    EXPECT_FALSE(m.automation.accessibilityTrusted.get());
    EXPECT_TRUE(c.workspace.openedLinks().empty());  // no permission pane on this desktop
    c.injector.setTrusted(true);  // granted meanwhile
    // The second look is due after one second: at 0.99 s the flag must still be false, at 1.01 s
    // it must be true.
    c.queue.advance(0.99);
    EXPECT_FALSE(m.automation.accessibilityTrusted.get());
    c.queue.advance(0.02);
    EXPECT_TRUE(m.automation.accessibilityTrusted.get());
}

// The desktop's accessibility switch is the user's: turned on when they ask for
// access, never by the start or a press, and a failure says why.
TEST(SetupActions, AskingForAccessibilityTurnsTheDesktopSwitchOn) {
    using DA = DesktopAccessibility;
    // Gives the switch's state before and after, and how many times turning it on was attempted.
    // An attempt counts even when it fails, as in the row without a reachable bus.
    struct Row {
        const char* name;
        DesktopAccessibility before;
        const char* refusal;  // null: the switch may be set
        DesktopAccessibility after;
        int enableRequests;
        const char* lastAction;
        const char* toastTitle;  // null: no toast
        const char* toastDetail;
    };
    const Row rows[] = {
        {"off", DA::off, nullptr, DA::on, 1, "Desktop accessibility is on: restart apps that were already open",
         "Desktop accessibility is on", "Restart apps that were already open"},
        {"already on", DA::on, nullptr, DA::on, 0, "Ready", nullptr, nullptr},
        {"no bus", DA::unreachable, nullptr, DA::unreachable, 1, "No accessibility bus is reachable", "Action unavailable",
         "No accessibility bus is reachable"},
        {"refused", DA::off, "Desktop accessibility could not be turned on: denied", DA::off, 1,
         "Desktop accessibility could not be turned on: denied", "Action unavailable",
         "Desktop accessibility could not be turned on: denied"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Linked c;
        c.tree.setDesktopAccessibility(row.before);
        if (row.refusal) c.tree.refuseEnabling(row.refusal);
        // A command is tried before access is asked for, and it fails in all rows. Together with
        // the start it must leave the switch untouched, which the count on the next line checks.
        EXPECT_FALSE(c.m().automation.run(MappedAction::codexApprove));
        EXPECT_EQ(c.tree.enableRequests(), 0) << "the start or a press turned the switch on";
        // Clears the failure text of that command, so the row with the switch already on can show
        // that the request wrote nothing.
        c.m().lastAction = std::string("Ready");
        const SimToastPanel* toastBefore = c.toast();
        const std::string detailBefore = toastBefore ? toastBefore->detail() : std::string();

        c.m().requestAccessibility();
        EXPECT_EQ(c.tree.desktopAccessibility(), row.after);
        EXPECT_EQ(c.tree.enableRequests(), row.enableRequests);
        EXPECT_EQ(c.m().lastAction.get(), row.lastAction);
        if (row.toastTitle) {
            ASSERT_NE(c.toast(), nullptr);
            EXPECT_EQ(c.toast()->title(), row.toastTitle);
            EXPECT_EQ(c.toast()->detail(), row.toastDetail);
        } else {
            // The same panel with the same text means no new toast. The detail is compared too,
            // since a panel could be used again for other text.
            EXPECT_EQ(c.toast(), toastBefore);
            EXPECT_EQ(c.toast() ? c.toast()->detail() : std::string(), detailBefore);
        }
    }
}

TEST(SetupActions, CodexMicrophoneSettingsAndThePrivacyLinks) {
    Linked c;
    auto& m = c.m();
    // Taken away first, so its presence after the call shows that opening the settings publishes
    // it again.
    m.audio.removeCodexMicrophone();
    m.openCodexMicrophoneSettings();
    EXPECT_TRUE(m.audio.codexMicrophoneAvailable.get());
    EXPECT_EQ(c.workspace.openedLinks(), std::vector<std::string>{"codex://settings"});
    EXPECT_EQ(m.lastAction.get(), "Choose DualSense Microphone in Codex Settings → General");
    m.openAudioCapturePrivacySettings();
    EXPECT_EQ(m.lastAction.get(), "No permission is needed for this on Linux");
    m.lastAction = std::string("Ready");
    m.openMicrophonePrivacySettings();
    EXPECT_EQ(m.lastAction.get(), "No permission is needed for this on Linux");
    // Still the one link to the settings: the two privacy actions only report and open nothing.
    EXPECT_EQ(c.workspace.openedLinks().size(), 1u);

    m.openBluetoothSettings();
    ASSERT_EQ(c.workspace.launches().size(), 1u);
    EXPECT_EQ(c.workspace.launches()[0].bundleIdentifier, "gnome-bluetooth-panel");
    c.workspace.setLaunchFailure("Could not launch the application");
    m.openBluetoothSettings();
    // The first call launched one application. With launches failing, the second call tries both,
    // and failed attempts are recorded too: 1 + 2 = 3.
    ASSERT_EQ(c.workspace.launches().size(), 3u);
    EXPECT_EQ(c.workspace.launches()[2].bundleIdentifier, "blueman-manager");
    EXPECT_EQ(m.lastAction.get(), "No Bluetooth settings application was found");
    EXPECT_EQ(c.toast()->title(), "Action unavailable");
}

// --- Motion ----------------------------------------------------------------------------

ControllerMotionSample shakeSample(double t, double magnitude) {
    ControllerMotionSample s = ControllerMotionSample::resting();
    s.accelerationX = magnitude;
    s.timestamp = t;
    return s;
}

TEST(Motion, TelemetryGesturesAndTheGame) {
    Linked c;
    auto& m = c.m();
    const auto motion = [&](const ControllerMotionSample& s) { m.handle(ControllerEvent::motion(s)); };

    motion(shakeSample(10.000, 0));
    motion(shakeSample(10.010, 0));
    // Telemetry is thinned out: the sample 0.010 s after the first is not published, the one 0.034
    // s after it is.
    EXPECT_EQ(m.gyroTelemetry.sample.get().timestamp, 10.000);
    motion(shakeSample(10.034, 0));
    EXPECT_EQ(m.gyroTelemetry.sample.get().timestamp, 10.034);

    // The built-in profiles bind a hard shake to the confirmed deletion.
    c.m().profiles.editingKind = m.profiles.activeKind.get();
    m.profiles.update(&GyroSettings::enabled, true);
    c.forgetOutput();
    // The acceleration runs 4, 0, -4, 0 and round again: odd steps rest and even steps change
    // direction. Three rounds take 0.22 s, which is enough to count as a shake.
    for (int i = 0; i < 12; ++i) motion(shakeSample(11 + 0.02 * i, i % 2 ? 0.0 : (i % 4 ? -4.0 : 4.0)));
    EXPECT_EQ(m.lastGyroGesture.get(), GyroGesture::shake);
    ASSERT_FALSE(c.cues().empty());
    EXPECT_EQ(c.cues().front(), HapticCue::attention);

    // In the game: telemetry only.
    m.lastGyroGesture = std::nullopt;
    m.setGyroGameActive(true);
    EXPECT_EQ(m.lastAction.get(), "Gyro mini-game active · normal motion actions paused");
    for (int i = 0; i < 12; ++i) motion(shakeSample(20 + 0.02 * i, i % 2 ? 0.0 : (i % 4 ? -4.0 : 4.0)));
    EXPECT_EQ(m.lastGyroGesture.get(), std::nullopt);
    // The samples come every 0.02 s, which is too close for each to be published, so every second
    // one is. The last published is therefore i = 10 at 20.20, not i = 11 at 20.22.
    EXPECT_DOUBLE_EQ(m.gyroTelemetry.sample.get().timestamp, 20.2);

    // Leaving the game with motion off releases the sensors.
    m.profiles.update(&GyroSettings::enabled, false);
    m.setGyroGameActive(false);
    EXPECT_FALSE(c.gamepad.sensorsActive(*c.pad));
}

TEST(Motion, AnUnboundTiltIsOnlyNamed) {
    Linked c;
    auto& m = c.m();
    m.profiles.editingKind = m.profiles.activeKind.get();
    m.profiles.update(&GyroSettings::enabled, true);
    c.forgetOutput();
    // The same leaning position for 40 samples, from 30.00 to 30.78, because this gesture has to
    // be held and not merely passed through.
    for (int i = 0; i < 40; ++i) {
        ControllerMotionSample s = ControllerMotionSample::resting();
        s.gravityX = -0.9;
        s.gravityZ = -0.3;
        s.timestamp = 30 + 0.02 * i;
        m.handle(ControllerEvent::motion(s));
    }
    EXPECT_EQ(m.lastGyroGesture.get(), GyroGesture::tiltLeft);
    // A recognised gesture without a binding is still named to the user, but it is not felt: no
    // cue follows.
    EXPECT_EQ(m.lastAction.get(), "Hold tilt left detected · no action assigned");
    EXPECT_TRUE(c.cues().empty());
}

}  // namespace
}  // namespace jh::test
