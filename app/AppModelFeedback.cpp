// Task selection and task-state feedback with the tone sequencer, transport
// changes, the hardware self-tests and the setup page's actions.
#include "app/AppModel.h"
#include "app/ApplicationMenuEntry.h"

#include <algorithm>
#include <cmath>
#include <cctype>

namespace jh {

namespace {

// What one task change raises: a haptic, a toast in this colour and a sound. The title is only a
// view, so it must point at text that outlives the toast call. The literals in feedbackFor do.
struct TaskChangeFeedback {
    HapticCue haptic;
    std::string_view title;
    RgbColor colour;
    FeedbackSoundCue cue;
};

// The three states that want the user's eye get feedback. The rest give nullopt, which
// tasksChanged takes as silence, so a task going from complete back to thinking raises nothing.
std::optional<TaskChangeFeedback> feedbackFor(CodexTaskState state) {
    switch (state) {
    case CodexTaskState::complete:
        return TaskChangeFeedback{HapticCue::complete, "Task complete", {0.05, 0.82, 0.35, 1}, FeedbackSoundCue::complete};
    case CodexTaskState::needsInput:
        return TaskChangeFeedback{HapticCue::attention, "Task needs input", {1.0, 0.58, 0.05, 1},
                                  FeedbackSoundCue::needsInput};
    case CodexTaskState::error:
        return TaskChangeFeedback{HapticCue::failure, "Task error", {1.0, 0.12, 0.12, 1}, FeedbackSoundCue::error};
    default:
        return std::nullopt;
    }
}

// The test tone of the self-test.
constexpr float testToneFrequency = 660;
// In seconds. The wired self-test waits a fixed 0.22 s for this tone, so a longer tone needs a
// longer wait there.
constexpr double testToneDuration = 0.1;
constexpr float testToneVolume = 0.07f;

// The Bluetooth speaker reports its end as text, not as a status, so the self-test reads success
// from the word "played" in any letter case. Rewording that text changes the test's outcome. The
// lambda takes unsigned char because std::tolower is undefined for negative char values, which
// UTF-8 bytes can be.
bool containsPlayed(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("played") != std::string::npos;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tasks

const RecentCodexTask* AppModel::selectedTask() const {
    // The result points into the list held by recentTasks, so it must not be kept across an
    // assignment to that list. It is null both without a selection and when the selected id is not
    // listed.
    const auto& id = selectedTaskID.get();
    if (!id) return nullptr;
    const auto& tasks = recentTasks.get();
    const auto found = std::find_if(tasks.begin(), tasks.end(), [&](const RecentCodexTask& t) { return t.id == *id; });
    return found == tasks.end() ? nullptr : &*found;
}

// Takes a new task list. The order matters: the old states are set aside, then list, selection and
// remembered states are replaced, and feedback comes last, when the model already agrees with the
// new list.
void AppModel::tasksChanged(const std::vector<RecentCodexTask>& tasks) {
    // A moved-from map is valid but its content is unspecified, hence the clear() before it is
    // filled again.
    const std::map<std::string, CodexTaskState> previous = std::move(lastStates_);
    recentTasks = tasks;
    const auto& id = selectedTaskID.get();
    const bool stillListed =
        id && std::any_of(tasks.begin(), tasks.end(), [&](const RecentCodexTask& t) { return t.id == *id; });
    // A selection that has left the list falls back to the first task, or to none when the list is
    // empty. This precedes updateAggregateState, which looks the selected task up.
    if (!stillListed) selectedTaskID = tasks.empty() ? std::nullopt : std::optional(tasks.front().id);
    lastStates_.clear();
    for (const auto& task : tasks) lastStates_.emplace(task.id, task.state);  // the first occurrence wins
    updateAggregateState();

    for (const auto& task : tasks) {
        const auto old = previous.find(task.id);
        // A task without an earlier state is new, so the first list after the start is silent, and
        // so is a task that left the list and came back. With "a" going from thinking to complete,
        // old is thinking and the code goes on to the feedback.
        if (old == previous.end() || old->second == task.state) continue;
        const auto feedback = feedbackFor(task.state);
        if (!feedback) continue;
        if (statusHaptics.get()) controller.playHaptic(feedback->haptic);
        hud.show(feedback->title, RecentCodexTask::oneLineTitle(task.title), feedback->colour);
        // Each cue makes the sequence before it stale. When two tasks change in one update, both
        // haptics are requested, but the sound of the later task in the list takes over.
        playFeedbackSound(feedback->cue);
    }
}

// The selected task's own state decides, even when another task is in a more urgent one. The
// states are combined only when no listed task is selected.
void AppModel::updateAggregateState() {
    if (pushToTalkActive.get() || voiceStopPending_) return;  // dictation owns the light bar
    if (const RecentCodexTask* task = selectedTask()) {
        updateState(task->state);
        return;
    }
    // tasksChanged leaves a selection whenever the list has entries, so after it this part runs
    // for an empty list, which the tests expect to give idle.
    const auto& tasks = recentTasks.get();
    std::vector<CodexTaskState> states;
    states.reserve(tasks.size());
    for (const auto& task : tasks) states.push_back(task.state);
    updateState(aggregateTaskState(states));
}

// The selection is local and is made before the Codex app is asked to open the thread, so it
// stands even when opening fails. An identifier that is not listed changes nothing.
void AppModel::selectTask(const std::string& taskIdentifier) {
    const auto& tasks = recentTasks.get();
    const auto found =
        std::find_if(tasks.begin(), tasks.end(), [&](const RecentCodexTask& t) { return t.id == taskIdentifier; });
    if (found == tasks.end()) return;
    // A copy, because the title and state are still needed after openThread, and the iterator is
    // valid only as long as recentTasks keeps its list.
    const RecentCodexTask task = *found;
    selectedTaskID = taskIdentifier;
    updateAggregateState();
    if (const Status opened = automation.openThread(taskIdentifier)) {
        const std::string title = RecentCodexTask::oneLineTitle(task.title);
        setLastAction("Selected · ", title);
        hud.show("Selected task", title, color(task.state));
        // Status converts to true on success. The two branches below tell failures apart: a link
        // could be formed but was not opened, or the identifier gives no link at all.
        controller.playHaptic(HapticCue::success);
    } else if (CodexAutomation::threadLink(taskIdentifier)) {
        codexLinkNotOpened(opened, "No Codex app opened the task: open Codex and choose it there yourself");
    } else {
        feedbackFailure(opened.error);  // an identifier no link can carry
    }
}

void AppModel::selectAdjacentTask(int offset) {
    // With tasks a and b and a selected, offset -1 wraps round to b. Without an adjacent task, as
    // with an empty list, the Codex app's own previous or next command runs instead. That fallback
    // looks at the sign of the offset alone.
    if (const auto id = TaskSelection::adjacentID(recentTasks.get(), selectedTaskID.get(), offset)) {
        selectTask(*id);
        return;
    }
    finish(offset < 0 ? "Previous task" : "Next task",
           automation.run(offset < 0 ? MappedAction::codexPreviousTask : MappedAction::codexNextTask));
}

// ---------------------------------------------------------------------------
// Sounds

void AppModel::previewSoundTheme() { playFeedbackSound(FeedbackSoundCue::complete); }

// The bump makes the sequence already under way stale, so two cues do not interleave. An empty
// tone list or a missing controller returns before the bump and leaves a running sequence alone.
void AppModel::playFeedbackSound(FeedbackSoundCue cue) {
    const auto list = tones(soundTheme.get(), cue);
    if (list.empty() || !controller.isConnected.get()) return;
    playFeedbackTone(list, 0, soundGeneration_.bump());
}

// Plays one tone and arranges for the next, so a sequence is a chain of callbacks and not a loop.
// The span travels through those callbacks, so the tones it views must outlive the sequence.
void AppModel::playFeedbackTone(std::span<const FeedbackTone> list, std::size_t index, Generation::Token generation) {
    // Ends the chain, either because a newer cue holds the current token or because the last tone
    // is done: for three tones the call with index 3 stops here.
    if (!soundGeneration_.isCurrent(generation) || index >= list.size()) return;
    const FeedbackTone& tone = list[index];
    switch (controller.transport.get()) {
    case ControllerTransport::bluetooth:
        // The speaker takes one tone at a time: a newer sequence starts when the older
        // sequence's tone ends, instead of being refused and silenced with it.
        if (feedbackToneOnSpeaker_) {
            // There is one waiting place. A third cue arriving during the same tone replaces the
            // second, so only the newest is played afterwards.
            waitingToneSequence_ = WaitingToneSequence{list, generation};
            return;
        }
        // The flag is set only when the speaker accepts the tone; on a refusal the sequence ends
        // here. The completion clears the flag, so it has to arrive after this call has returned.
        if (controller.playBluetoothSpeakerTone(
                tone.frequency, tone.duration, tone.volume,
                lifetime_.guard([this, list, index, generation](const std::string&) {
                    bluetoothToneFinished(list, index, generation);
                })))
            feedbackToneOnSpeaker_ = true;
        return;
    case ControllerTransport::usb:
        if (!audio.playControllerTone(tone.frequency, tone.duration, tone.volume)) return;
        // Wired playback gives no completion callback here, so the tone's own length is waited out
        // first and its pause after that. A tone of 0.10 s with a pause of 0.05 s puts the next
        // start at about 0.15 s.
        ports_.mainQueue.after(tone.duration, lifetime_.guard([this, list, index, generation] {
            nextFeedbackToneAfter(list[index].pauseAfter, list, index, generation);
        }));
        return;
    case ControllerTransport::unknown:
        return;
    }
}

void AppModel::bluetoothToneFinished(std::span<const FeedbackTone> list, std::size_t index,
                                     Generation::Token generation) {
    // Cleared before anything else: playFeedbackTone would otherwise find the speaker busy and put
    // the waiting sequence back to wait for a completion that is not coming.
    feedbackToneOnSpeaker_ = false;
    // The exchange empties the waiting place before the sequence starts. The finished sequence is
    // dropped with its remaining tones, and the waiting one starts from its first tone under its
    // own token.
    if (auto waiting = std::exchange(waitingToneSequence_, std::nullopt)) {
        playFeedbackTone(waiting->tones, 0, waiting->generation);
        return;
    }
    nextFeedbackToneAfter(list[index].pauseAfter, list, index, generation);
}

// The token is checked when the pause is over, not when it begins, so a cue raised during the
// pause still ends this sequence.
void AppModel::nextFeedbackToneAfter(double pause, std::span<const FeedbackTone> list, std::size_t index,
                                     Generation::Token generation) {
    ports_.mainQueue.after(pause, lifetime_.guard([this, list, index, generation] {
        playFeedbackTone(list, index + 1, generation);
    }));
}

// ---------------------------------------------------------------------------
// Transport changes

void AppModel::controllerTransportChanged(ControllerTransport transport) {
    // The controller service drops its speaker playback with the old link, and with it
    // the completion this model waits for: the speaker is free again.
    feedbackToneOnSpeaker_ = false;
    // A sequence left waiting here would be picked up by the next tone to finish, in place of the
    // tone that should follow it.
    waitingToneSequence_.reset();
    resetAppSwitcher();
    // Only losing the controller ends universal dictation. A switch between USB and Bluetooth lets
    // it go on.
    if (transport == ControllerTransport::unknown && universalDictationActive_) {
        endUniversalDictation();
        setLastAction("Controller disconnected · dictation stopped");
    }
    // Any transport notice cancels the self-test, even one naming the transport already in use.
    // The bump is needed besides the flag: a new run sets the flag again, and only the token then
    // tells the old run's callbacks from the new one's.
    if (selfTestRunning.get()) {
        selfTestGeneration_.bump();
        selfTestRunning = false;
        setLastAction("Hardware self-test cancelled after connection change");
    }
    // The wireless test depends on Bluetooth alone, so a repeated Bluetooth notice lets it
    // continue. The result text keeps its prompt, since a cancelled run has no verdict.
    if (transport != ControllerTransport::bluetooth && microphoneDiagnosticRunning.get()) {
        microphoneDiagnosticGeneration_.bump();
        microphoneDiagnosticRunning = false;
        bluetoothMicrophone.stopCapture();
        setLastAction("Wireless microphone test cancelled after disconnect");
    }
    // A dictation belongs to the link it was started on. That remembered link is what gets
    // cancelled, because the controller may already be on another one.
    if (pushToTalkActive.get() && voiceCaptureTransport_ && *voiceCaptureTransport_ != transport)
        cancelActiveVoiceCapture(*voiceCaptureTransport_, "Controller connection changed");

    // Swaps the published microphone to fit the link: wired for USB, wireless for Bluetooth, none
    // without a controller. The sessions that depended on the old link are ended above, before
    // their microphone is taken away here.
    switch (transport) {
    case ControllerTransport::usb:
        bluetoothMicrophone.tearDown();
        // The refresh comes first so that the availability read on the next line describes the
        // link that has just come up.
        audio.refresh();
        if (audio.controllerAudioAvailable.get()) audio.ensureCodexMicrophone();
        break;
    case ControllerTransport::bluetooth:
        audio.removeCodexMicrophone();
        if (const Status prepared = bluetoothMicrophone.prepare())
            setLastAction("Wireless DualSense Microphone is ready");
        else
            setLastAction(prepared.error);
        break;
    case ControllerTransport::unknown:
        bluetoothMicrophone.tearDown();
        audio.removeCodexMicrophone();
        break;
    }
    logger_.notice("Controller transport changed to %{public}s", enumRow(transport).name);
}

// ---------------------------------------------------------------------------
// Self-tests

void AppModel::runSelfTest() {
    // The run is a chain: the haptic's completion leads to selfTestTone, which leads to
    // completeSelfTest. A second request during a run is ignored without a message, while the
    // other refusals tell the user why.
    if (selfTestRunning.get()) return;
    if (!controller.isConnected.get()) {
        feedbackFailure("Connect the DualSense before running the test");
        return;
    }
    if (pushToTalkActive.get() || voiceStopPending_ || microphoneDiagnosticRunning.get()) {
        feedbackFailure("Finish the microphone session before running the self-test");
        return;
    }
    const Generation::Token g = selfTestGeneration_.bump();
    selfTestRunning = true;
    // Ends pointer movement and touches already under way, so that they do not run on into the
    // test.
    pointer.stop();
    touchpad.cancel();
    setLastAction("Testing one haptic, then one speaker tone");
    hud.show("Safe DualSense self-test", "One gentle haptic · one short tone", ToastColors::cyan);

    controller.runSafeHapticSelfTest(lifetime_.guard([this, g](const Status& played) {
        // The flag stops a callback whose run was cancelled or has ended; the token stops one
        // whose run was cancelled and followed by another.
        if (!selfTestRunning.get() || !selfTestGeneration_.isCurrent(g)) return;
        using O = SelfTestStep::Outcome;
        // A default step means it ran. A haptic error counts as failed only if the controller has
        // motors; without them the step is unavailable. Either way the tone is still tried, so the
        // result covers both steps.
        selfTestTone(g, played                  ? SelfTestStep{}
                        : controller.hasRumble() ? SelfTestStep{O::failed, played.error}
                                                 : SelfTestStep{O::unavailable, {}});
    }));
}

// Carries the haptic's outcome along to completeSelfTest, which each path reaches, at once or from
// a later callback. A path that returned without it would leave selfTestRunning set and block
// later runs.
void AppModel::selfTestTone(Generation::Token g, const SelfTestStep& haptic) {
    using O = SelfTestStep::Outcome;
    switch (controller.transport.get()) {
    case ControllerTransport::bluetooth: {
        setLastAction("Playing one Bluetooth speaker tone");
        const bool started = controller.playBluetoothSpeakerTone(
            testToneFrequency, testToneDuration, testToneVolume,
            lifetime_.guard([this, g, haptic](const std::string& text) {
                completeSelfTest(g, haptic, containsPlayed(text) ? SelfTestStep{} : SelfTestStep{O::failed, text});
            }));
        if (!started) {
            // The speaker refuses while a feedback cue plays; its own last result
            // would still describe that cue.
            completeSelfTest(g, haptic,
                             {O::failed, feedbackToneOnSpeaker_ ? std::string("A controller speaker cue is already playing")
                                                                : controller.hidService().lastBluetoothSpeakerResult()});
        }
        return;
    }
    case ControllerTransport::usb:
        if (audio.controllerAudioAvailable.get()) {
            setLastAction("Playing one controller speaker tone");
            if (!audio.playControllerTone(testToneFrequency, testToneDuration, testToneVolume)) {
                completeSelfTest(g, haptic, {O::failed, audio.lastAudioResult.get()});
                return;
            }
            // The 0.1 s tone is over well within this wait. Nothing reports its end on this path,
            // so a tone that was started counts as completed.
            ports_.mainQueue.after(0.22, lifetime_.guard([this, g, haptic] { completeSelfTest(g, haptic, {}); }));
            return;
        }
        break;
    case ControllerTransport::unknown:
        break;
    }
    // No speaker this program can reach on this controller.
    completeSelfTest(g, haptic, {O::unavailable, {}});
}

// Joins both steps into one line, for example "One haptic completed; speaker tone not available on
// this controller". When both are unavailable, a single sentence replaces the two halves.
std::string AppModel::selfTestResult(const SelfTestStep& haptic, const SelfTestStep& tone) {
    using O = SelfTestStep::Outcome;
    if (haptic.outcome == O::unavailable && tone.outcome == O::unavailable)
        return "Haptic and speaker tone not available on this controller";
    std::string text;
    switch (haptic.outcome) {
    case O::ran: text = "One haptic completed"; break;
    case O::unavailable: text = "Haptic not available on this controller"; break;
    case O::failed: text = "Haptic failed (" + haptic.reason + ")"; break;
    }
    switch (tone.outcome) {
    case O::ran: text += "; one speaker tone completed"; break;
    case O::unavailable: text += "; speaker tone not available on this controller"; break;
    case O::failed: text += "; speaker tone failed (" + tone.reason + ")"; break;
    }
    return text;
}

void AppModel::completeSelfTest(Generation::Token generation, const SelfTestStep& haptic, const SelfTestStep& tone) {
    // Checked again because the tone takes time, and a transport change or a new run may have come
    // in between.
    if (!selfTestRunning.get() || !selfTestGeneration_.isCurrent(generation)) return;
    selfTestRunning = false;
    using O = SelfTestStep::Outcome;
    if (haptic.outcome == O::ran && tone.outcome == O::ran) {
        setLastAction("Safe hardware self-test complete");
        hud.show("Self-test complete", "One haptic and one speaker tone completed", ToastColors::green);
    } else {
        // A step the controller lacks is no fault of the run; a step that failed is.
        const bool failed = haptic.outcome == O::failed || tone.outcome == O::failed;
        const std::string result = selfTestResult(haptic, tone);
        setLastAction(result);
        hud.show("Self-test complete", result, failed ? ToastColors::red : ToastColors::green);
    }
    // Sets the shown state from the tasks again now that the run is over.
    updateAggregateState();
}

void AppModel::runWirelessMicrophoneDiagnostic() {
    // Runs in stages: capture starts here, the controller streams for three seconds, and the
    // verdict falls 0.2 s later. A second request during a run is ignored silently.
    if (microphoneDiagnosticRunning.get()) return;
    if (controller.transport.get() != ControllerTransport::bluetooth) {
        feedbackFailure("Connect the DualSense over Bluetooth before testing its mic");
        return;
    }
    if (pushToTalkActive.get() || voiceStopPending_ || selfTestRunning.get()) {
        feedbackFailure("Finish the current test or dictation first");
        return;
    }
    const Generation::Token g = microphoneDiagnosticGeneration_.bump();
    microphoneDiagnosticRunning = true;
    microphoneDiagnosticResult = std::string("Speak into the controller now…");
    pointer.stop();
    touchpad.cancel();
    audio.removeCodexMicrophone();
    // The receiving side starts before the controller streams, so the first packets find a
    // listener. Nothing else has been started yet, so a failure needs only the flag cleared.
    if (const Status capturing = bluetoothMicrophone.startCapture(); !capturing) {
        microphoneDiagnosticRunning = false;
        feedbackFailure(capturing.error);
        return;
    }
    // Here the capture is already running and has to be stopped again on failure.
    if (const Status streaming = controller.setBluetoothMicrophoneCapture(true); !streaming) {
        bluetoothMicrophone.stopCapture();
        microphoneDiagnosticRunning = false;
        feedbackFailure(streaming.error);
        return;
    }
    setLastAction("Speak into the controller for three seconds");
    hud.show("Testing wireless microphone", "Speak now · no Codex actions will be triggered", ToastColors::cyan);
    // The controller stops streaming first and the capture stays open for another 0.2 s, so
    // packets still on their way can be decoded before the counts are read.
    ports_.mainQueue.after(3.0, lifetime_.guard([this, g] {
        if (!microphoneDiagnosticRunning.get() || !microphoneDiagnosticGeneration_.isCurrent(g)) return;
        controller.setBluetoothMicrophoneCapture(false);
        ports_.mainQueue.after(0.2, lifetime_.guard([this, g] { completeWirelessMicrophoneDiagnostic(g); }));
    }));
}

void AppModel::completeWirelessMicrophoneDiagnostic(Generation::Token generation) {
    if (!microphoneDiagnosticRunning.get() || !microphoneDiagnosticGeneration_.isCurrent(generation)) return;
    // Read before stopCapture, so the verdict does not depend on what stopping does to the
    // counters.
    const long packets = bluetoothMicrophone.receivedPacketCount.get();
    const long frames = bluetoothMicrophone.decodedFrameCount.get();
    const float peakLevel = bluetoothMicrophone.peakInputLevel.get();
    bluetoothMicrophone.stopCapture();
    microphoneDiagnosticRunning = false;
    // Packets alone are not enough: 7 packets with 0 decoded frames fail. The level is not judged,
    // so 3 packets and 3 frames at peak 0 pass as "0%".
    if (packets < 1 || frames < 1) {
        microphoneDiagnosticResult = std::string("Failed · no usable Bluetooth audio was received");
        feedbackFailure("No usable Bluetooth microphone audio was received");
        return;
    }
    // Turns the level into a whole percentage, rounded to nearest: 0.426 gives 42.6 and is shown
    // as 43.
    const long peak = std::lround(double(peakLevel) * 100.0);
    const std::string n = std::to_string(packets);
    const std::string p = std::to_string(peak);
    microphoneDiagnosticResult = "Passed · " + n + " packets · voice peak " + p + "%";
    setLastAction("Wireless mic passed: " + n + " packets, peak " + p + "%");
    hud.show("Wireless microphone works", n + " packets decoded · peak " + p + "%", ToastColors::green);
}

void AppModel::honourLaunchArguments() {
    // An argument must match as a whole, and its place on the command line does not matter. The
    // delays below set the order in which the tests start.
    const auto given = [this](std::string_view argument) {
        return std::find(ports_.arguments.begin(), ports_.arguments.end(), argument) != ports_.arguments.end();
    };
    // In this order, so that with both due at once the self-test goes first.
    if (given(selfTestArgument)) ports_.mainQueue.after(2.0, lifetime_.guard([this] { runSelfTest(); }));
    // Due a second before the other two, so the test signal has been asked for by the time either
    // of them starts.
    if (given(wirelessMicrophoneSelfTestArgument))
        ports_.mainQueue.after(1.0, lifetime_.guard([this] { playWirelessTestSignal(); }));
    if (given(wirelessMicrophoneHardwareTestArgument))
        ports_.mainQueue.after(2.0, lifetime_.guard([this] { runWirelessMicrophoneDiagnostic(); }));
}

void AppModel::playWirelessTestSignal() {
    audio.removeCodexMicrophone();
    // The signal is played only if the wireless microphone could be prepared. A failure raises no
    // message from here.
    if (bluetoothMicrophone.prepare()) bluetoothMicrophone.playTestSignal(15);
}

// ---------------------------------------------------------------------------
// Setup actions

void AppModel::requestAccessibility() {
    // On X11 the trust answer is whether synthetic input reaches the server; there is
    // no permission pane to open.
    automation.requestAccessibility();
    // Presses need the desktop's accessibility switch. It is the user's own setting,
    // so it is turned on here, when they ask for access, and nowhere else.
    AccessibilityTree& tree = ports_.accessibilityTree;
    // Any answer but on leads to an attempt, including an unreachable bus, because the attempt
    // supplies the reason shown to the user.
    if (tree.desktopAccessibility() != DesktopAccessibility::on) {
        if (const Status enabled = tree.enableDesktopAccessibility(); !enabled) {
            feedbackFailure(enabled.error);
        } else {
            // Toolkits read the switch as they start.
            setLastAction("Desktop accessibility is on: restart apps that were already open");
            hud.show("Desktop accessibility is on", "Restart apps that were already open", ToastColors::green);
        }
    }
    // Asked afresh instead of being derived from the attempt, so the setup page shows what the
    // desktop reports.
    desktopAccessibilityOn = tree.desktopAccessibility() == DesktopAccessibility::on;
    // Access may be granted after the request has returned, so the answer is read once more a
    // second later.
    ports_.mainQueue.after(1.0, lifetime_.guard([this] { automation.accessibilityTrusted = ports_.inputInjector.isTrusted(); }));
}

namespace {

// Both paths start with a slash because they are appended directly to a data folder's path.
constexpr std::string_view menuEntryName = "/applications/joyharbor.desktop";
constexpr std::string_view menuIconName = "/icons/hicolor/scalable/apps/joyharbor.svg";

}  // namespace

void AppModel::readApplicationMenuEntry() {
    // The menu shows the user's own entry over a shared one of the same name.
    ApplicationMenu& menu = ports_.applicationMenu;
    std::vector<std::string> folders;
    // The user's folder goes first because the first folder holding an entry decides. Without a
    // user folder only the shared ones are searched.
    if (const auto userFolder = menu.userDataFolder()) folders.push_back(*userFolder);
    for (std::string& folder : menu.systemDataFolders()) folders.push_back(std::move(folder));
    for (const std::string& folder : folders) {
        const std::string path = folder + std::string(menuEntryName);
        if (!menu.exists(path)) continue;
        // An entry that cannot be read, names no program or names another one gives false. The
        // search still stops, since this is the entry that hides those in the later folders.
        const auto entry = menu.read(path);
        const auto program = entry ? desktopEntryProgram(*entry) : std::nullopt;
        inApplicationMenu = program && menu.isThisProgram(*program);
        return;
    }
    inApplicationMenu = false;
}

// The state is read back after the attempt, so it is right whether the entry was added, was there
// before or could not be written.
void AppModel::installInApplications() {
    installIntoApplicationMenu();
    readApplicationMenuEntry();
}

void AppModel::installIntoApplicationMenu() {
    // The application menu stands for Applications: an entry in a shared data folder
    // is an installation, one in the user's folder a copy we never overwrite.
    ApplicationMenu& menu = ports_.applicationMenu;
    for (const std::string& folder : menu.systemDataFolders()) {
        if (menu.exists(folder + std::string(menuEntryName))) {
            installationResult = std::string("JoyHarbor is already installed.");
            return;
        }
    }
    const auto userFolder = menu.userDataFolder();
    if (!userFolder) {
        installationResult = std::string("Could not add JoyHarbor to the application menu: neither XDG_DATA_HOME nor HOME names a folder");
        return;
    }
    const std::string applications = *userFolder + "/applications";
    const std::string destination = *userFolder + std::string(menuEntryName);
    // Only the entry's existence is checked. What it launches is judged afterwards by
    // readApplicationMenuEntry.
    if (menu.exists(destination)) {
        installationResult = std::string("JoyHarbor is already in your application menu.");
        ports_.workspace.openLink(fileLink(applications));
        return;
    }
    // The icon goes first, so the entry never names an icon the theme lacks.
    const auto executable = menu.executablePath();
    const auto icon = menu.icon();
    // The first obstacle decides the reason shown: no program path, then no icon, then a failed
    // icon write. The entry itself is written only if none of them occurred.
    Status written = !executable ? Status::failure("the running program's path cannot be read")
                     : !icon     ? Status::failure("the program's icon joyharbor.svg was not found")
                                 : menu.writeAtomically(*userFolder + std::string(menuIconName), *icon);
    if (written) written = menu.writeAtomically(destination, applicationMenuEntry(*executable));
    installationResult = written ? std::string("Added to the application menu. You can keep this window open.")
                                 : "Could not add JoyHarbor to the application menu: " + written.error;
    // The folder is opened after a failed write too, with the reason left in installationResult.
    ports_.workspace.openLink(fileLink(applications));
}

void AppModel::openCodexMicrophoneSettings() {
    // The microphone fitting the link is published before the settings open, so that it is there
    // to be chosen. Without a controller the settings still open.
    switch (controller.transport.get()) {
    case ControllerTransport::bluetooth:
        bluetoothMicrophone.prepare();
        break;
    case ControllerTransport::usb:
        audio.refresh();
        if (audio.controllerAudioAvailable.get()) audio.ensureCodexMicrophone();
        break;
    case ControllerTransport::unknown:
        break;
    }
    if (const Status opened = automation.openSettings(); !opened) {
        codexLinkNotOpened(opened, "No Codex app opened its settings: open Codex Settings → General and choose "
                                   "DualSense Microphone yourself");
        return;
    }
    setLastAction("Choose DualSense Microphone in Codex Settings → General");
}

void AppModel::openBluetoothSettings() {
    // The desktop's Bluetooth panel, else the stand-alone manager.
    for (const std::string_view entry : {"gnome-bluetooth-panel", "blueman-manager"}) {
        // The first application that launches ends the search, so the failure below is reached
        // only when both have refused.
        if (ports_.workspace.launchApplication(entry, {})) return;
    }
    feedbackFailure("No Bluetooth settings application was found");
}

// X11 and PulseAudio grant screen capture and microphones to every application.
void AppModel::openAudioCapturePrivacySettings() { setLastAction("No permission is needed for this on Linux"); }
void AppModel::openMicrophonePrivacySettings() { setLastAction("No permission is needed for this on Linux"); }

}  // namespace jh
