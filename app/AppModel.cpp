#include "app/AppModel.h"

#include <algorithm>
#include <cmath>

namespace jh {

namespace {

// The coordinator's own actions, each named once here so that the switch over them
// lists every case; the check below fails to compile until a new one has its row.
enum class OwnAction { none, previousTask, nextTask, controllerOverlay, deleteText };

struct OwnActionRow {
    MappedAction action;
    OwnAction value;
};

constexpr auto ownActions = std::to_array<OwnActionRow>({
    {MappedAction::none, OwnAction::none},
    {MappedAction::codexPreviousTask, OwnAction::previousTask},
    {MappedAction::codexNextTask, OwnAction::nextTask},
    {MappedAction::showControllerOverlay, OwnAction::controllerOverlay},
    {MappedAction::deleteTextWithConfirmation, OwnAction::deleteText},
});

// Each action of `kind` has exactly one row, and no other action has one.
template <typename Rows>
constexpr bool coversKind(const Rows& rows, ActionKind kind) {
    for (const auto& action : EnumTable<MappedAction>::rows) {
        std::size_t found = 0;
        for (const auto& row : rows) found += row.action == action.value ? 1 : 0;
        if (found != (action.kind == kind ? 1u : 0u)) return false;
    }
    return true;
}
static_assert(coversKind(ownActions, ActionKind::coordinator), "one row per action of the coordinator kind");

// Only for an action of the coordinator kind.
OwnAction ownAction(MappedAction action) {
    for (const auto& row : ownActions)
        if (row.action == action) return row.value;
    return OwnAction::none;
}

// The pointer law while the capture editor's window is up: the left stick only,
// never scrolling.
constexpr StickPointerSettings editorPointerSettings() {
    StickPointerSettings s;
    s.source = ControllerStick::left;
    s.speed = 1050;
    s.acceleration = 1.65;
    s.deadZone = 0.12;
    s.scrollSource = ControllerStick::off;
    s.scrollSpeed = 0;
    s.scrollAcceleration = 1.0;
    s.scrollDeadZone = 0.2;
    return s;
}

}  // namespace

// A held action: what its control's press does; what the release of a press it
// recorded does; and what it does run once, not held (a gesture, a layer key's tap).
// `button` is a click's mouse button. After the row's release (PressRouter::releaseHeld),
// and at a lost pad or the shutdown, what the entry says the press holds goes up: no
// row can forget a key or a button.
struct AppModel::HeldRow {
    MappedAction action;
    MouseButton button;
    void (*press)(AppModel&, ControllerInput, const HeldRow&);
    void (*release)(AppModel&, ControllerInput, const PressEntry&);
    void (*once)(AppModel&, const HeldRow&);
};

const AppModel::HeldRow& AppModel::heldRow(MappedAction action) {
    using M = MappedAction;
    using Row = HeldRow;
    // The dictations record their presses under their own owners and end by their own
    // rules; a row whose press records nothing has nothing to end.
    constexpr auto recordsNothing = [](AppModel&, ControllerInput, const PressEntry&) {};
    constexpr auto runByAutomation = [](AppModel& m, const Row& row) {
        m.finish(label(row.action), m.automation.run(row.action));
    };

    constexpr auto holdButton = [](AppModel& m, ControllerInput input, const Row& row) {
        m.presses_.record(input, PressEntry::held(row.action, row.button));
        m.pointer.setButton(row.button, true);
        m.setLastAction(label(row.action), " · hold and move to drag");
        m.controller.playHaptic(HapticCue::success);
    };
    constexpr auto releaseButton = [](AppModel& m, ControllerInput, const PressEntry& entry) {
        m.pointer.setButton(entry.button, false);
        m.setLastAction(label(entry.action), " release");
    };
    // The button itself goes up with every press that holds one (see letGo).
    constexpr auto click = [](AppModel& m, const Row& row) { m.click(row.action, row.button); };

    constexpr auto beginSelection = [](AppModel& m, ControllerInput input, const Row& row) {
        // The drag's button is the pointer's own: a lost pad or the shutdown stops it.
        if (m.beginScreenshotSelection(input)) m.presses_.record(input, PressEntry::held(row.action));
    };
    constexpr auto endSelection = [](AppModel& m, ControllerInput, const PressEntry&) {
        if (!m.pointer.isSelectingScreenshot.get()) return;
        m.pointer.endScreenshotSelection();
        m.setLastAction("Finishing screen capture");
        m.controller.playHaptic(HapticCue::complete);
    };

    constexpr auto openMeetingKey = [](AppModel& m, ControllerInput input, const Row& row) {
        if (const Status opened = m.automation.setMeetingPushToTalk(true)) {
            m.presses_.record(input, PressEntry::held(row.action, *m.automation.meetingKey()));
            m.setLastAction("Meeting push to talk");
            m.controller.playHaptic(HapticCue::success);
        } else {
            m.feedbackFailure(opened.error);
        }
    };
    constexpr auto closeMeetingKey = [](AppModel& m, ControllerInput input, const PressEntry& entry) {
        const Status muted = m.automation.setMeetingPushToTalk(false);
        if (muted) {
            m.setLastAction("Meeting microphone muted");
            return;
        }
        // The key is still down: its press stays recorded, so a lost pad or the
        // shutdown still lets it go, and so does the control's next press.
        m.presses_.record(input, entry);
        m.feedbackFailure(muted.error);
    };

    constexpr auto codexDictation = [](AppModel& m, ControllerInput input, const Row&) {
        if (input == ControllerInput::l2)
            m.handleHybridDictation(input, true);
        else if (m.pushToTalkActive.get())
            m.setPushToTalk(false, true, std::nullopt);
        else
            m.setPushToTalk(true, true, VoiceCaptureMode::toggle(input));
    };
    constexpr auto systemDictation = [](AppModel& m, ControllerInput input, const Row& row) {
        if (input == ControllerInput::l2)
            m.handleUniversalDictation(input, true);
        else
            m.execute(row.action, label(input));
    };

    static constexpr auto rows = std::to_array<Row>({
        {M::mouseLeftClick, MouseButton::left, holdButton, releaseButton, click},
        {M::mouseRightClick, MouseButton::right, holdButton, releaseButton, click},
        {M::mouseMiddleClick, MouseButton::center, holdButton, releaseButton, click},
        {M::screenshotSelection, MouseButton::left, beginSelection, endSelection, runByAutomation},
        {M::meetingPushToTalk, MouseButton::left, openMeetingKey, closeMeetingKey, runByAutomation},
        {M::codexDictation, MouseButton::left, codexDictation, recordsNothing,
         [](AppModel& m, const Row&) { m.toggleVoiceCapture(); }},
        {M::systemDictation, MouseButton::left, systemDictation, recordsNothing, runByAutomation},
    });
    static_assert(coversKind(rows, ActionKind::held), "one row per action of the held kind");
    for (const Row& row : rows)
        if (row.action == action) return row;
    return rows[0];  // only for an action of the held kind
}

AppModel::AppModel(AppPorts ports)
    : controller(ports.gamepadBackend, ports.hidBackend, ports.mainQueue, ports.controllerOutputQueue,
                 ports.speakerEncoderQueue, ports.clock, Logger(ports.logSink, std::string(kLogSubsystem), "app")),
      automation(ports.inputInjector, ports.workspace, ports.accessibilityTree, ports.confirmationAlert,
                 ports.mainQueue),
      taskMonitor(ports.mainQueue, ports.taskMonitorQueue, ports.processRunner, ports.fileReader, ports.clock,
                  ports.logSink, ports.taskDatabasePath, ports.taskDatabaseWatch),
      pointer(ports.inputInjector, ports.screenAreaCapture, ports.clipboard, ports.mainQueue, ports.clock),
      touchpad(ports.mainQueue, ports.clock),
      codexExtension(ports.workspace, ports.codexExtensionPaths),
      microphoneClaim(ports.microphoneLockFile),
      audio(ports.audioSystem, microphoneClaim, ports.mainQueue),
      bluetoothMicrophone(ports.audioSystem, microphoneClaim, ports.mainQueue, ports.microphoneDecodeQueue, ports.clock,
                          Logger(ports.logSink, std::string(kLogSubsystem), "app")),
      soundTheme(ports.settings, feedbackPreferenceKeys::soundTheme, SoundTheme::off),
      // Only a stored boolean can switch the haptics off; anything else we cannot
      // read keeps the default rather than silently muting the cues.
      statusHaptics(ports.settings, feedbackPreferenceKeys::statusHaptics, true),
      hud(ports.toastPanels, ports.screens, ports.mainQueue),
      screenCapturePreferences(ports.settings),
      screenshotEditor(screenCapturePreferences, ports.screenshotEditorWindows, ports.workspace,
                       {&ports.screenshotRenderer, &ports.clipboard, &ports.saveDialog}),
      tutorial(ports.settings),
      profiles(ports.settings, ports.workspace, ports.mainQueue, ports.logSink),
      shiftLayer(ports.settings),
      controllerOverlay(ports.mainQueue, ports.screens, ports.overlayPanels),
      ports_(std::move(ports)),
      logger_(ports_.logSink, std::string(kLogSubsystem), "app") {
    ports_.mainQueue.post(lifetime_.guard([this] { start(); }));
}

AppModel::~AppModel() = default;

// ---------------------------------------------------------------------------
// Start, state, shutdown

void AppModel::start() {
    if (started_) return;
    started_ = true;

    controller.onEvent = lifetime_.guard([this](const ControllerEvent& event) { handle(event); });
    controller.onBluetoothMicrophonePacket =
        lifetime_.guard([this](std::span<const std::uint8_t> packet) { bluetoothMicrophone.ingest(packet); });
    controller.onBluetoothMicrophoneRecoveryRequired =
        lifetime_.guard([this](const std::string& message) { feedbackFailure(message); });
    controller.onTransportChanged =
        lifetime_.guard([this](ControllerTransport transport) { controllerTransportChanged(transport); });
    touchpad.onPointerDelta = lifetime_.guard([this](double dx, double dy) { touchpadPointerDelta(dx, dy); });
    touchpad.onScrollDelta = lifetime_.guard([this](double dx, double dy) { pointer.scroll(dx, dy); });
    touchpad.onGesture = lifetime_.guard([this](TouchGesture gesture) { touchpadGesture(gesture); });
    pointer.onScreenshotCaptured = lifetime_.guard(
        [this](std::shared_ptr<const ScreenshotImage> image) { screenshotCaptured(image); });
    pointer.onScreenshotCaptureFailed = lifetime_.guard([this](const std::string& message) { feedbackFailure(message); });
    screenshotEditor.onDone = lifetime_.guard([this](bool copied) { screenshotEditorClosed(copied); });
    taskMonitor.onTasksChanged =
        lifetime_.guard([this](const std::vector<RecentCodexTask>& tasks) { tasksChanged(tasks); });
    // A pad that comes or goes later changes the state as well, not only the start.
    lastConnected_ = controller.isConnected.get();
    connectionObserver_ =
        controller.isConnected.observe(lifetime_.guard([this](const bool& connected) { controllerConnectionChanged(connected); }));

    cancellables_.add(profiles.activeKind.observe([this](const ProfileKind&) { updateMotionSensorRequest(); }));
    cancellables_.add(
        profiles.profiles.observe([this](const std::vector<ControllerProfile>&) { updateMotionSensorRequest(); }));
    updateMotionSensorRequest();

    automation.accessibilityTrusted = ports_.inputInjector.isTrusted();
    desktopAccessibilityOn = ports_.accessibilityTree.desktopAccessibility() == DesktopAccessibility::on;
    readApplicationMenuEntry();
    updateCustomizationTools();
    accessibilityObserver_ = ports_.workspace.observeOwnApplicationActivated(lifetime_.guard([this] {
        ports_.mainQueue.post(lifetime_.guard([this] {
            automation.accessibilityTrusted = ports_.inputInjector.isTrusted();
            profiles.refreshActiveProfile();
            shiftLayer.reloadExternalChanges();
        }));
    }));
    // Will-terminate is the toolkit's: the composition root calls shutdown().

    bluetoothMicrophone.tearDown();
    audio.refresh();
    if (audio.controllerAudioAvailable.get()) audio.ensureCodexMicrophone();

    controller.start();
    taskMonitor.start();
    updateState(CodexTaskState::idle);
    logger_.notice("JoyHarbor started; controllerAudio=%{bool}d accessibility=%{bool}d",
                   audio.controllerAudioAvailable.get(), automation.accessibilityTrusted.get());
    honourLaunchArguments();
}

void AppModel::updateState(CodexTaskState state) {
    currentState = controller.isConnected.get() ? state : CodexTaskState::disconnected;
    controller.setDisplayedState(currentState.get());
}

void AppModel::updateMotionSensorRequest() {
    const auto& list = profiles.profiles.get();
    const auto found = std::find_if(list.begin(), list.end(),
                                    [kind = profiles.activeKind.get()](const auto& p) { return p.kind == kind; });
    const bool requested = found == list.end() || found->gyro.enabled || gyroGameActive.get();
    controller.setMotionSensorsRequested(requested);
}

void AppModel::setGyroGameActive(bool active) {
    gyroGameActive = active;
    gyroEngine_ = GyroGestureEngine();
    updateMotionSensorRequest();
    if (active) setLastAction("Gyro mini-game active · normal motion actions paused");
}

void AppModel::controllerConnectionChanged(bool connected) {
    // Published notifies on every assignment; act on changes only.
    if (connected == lastConnected_) return;
    lastConnected_ = connected;
    updateAggregateState();
    if (connected) return;
    // Only a pad on the raw link reports its transport: one that leaves without a
    // report must not leave a control's dictation holding the Codex shortcut.
    if (pushToTalkActive.get() && voiceCaptureMode_ && voiceCaptureMode_->control)
        cancelActiveVoiceCapture(voiceCaptureTransport_.value_or(controller.transport.get()),
                                 "Controller connection changed");
    // A lost pad sends no releases: let go of everything its presses hold. What it
    // sent while an alert was open goes too, or a held-back press would take its
    // button down after the alert with no release left to come.
    deferredEvents_.clear();
    releaseHeldPresses();
    touchpad.cancel();
}

void AppModel::releaseHeldPresses() {
    // Each press is let go as its release would, but silently: a layer closes without
    // running a binding, switching a profile or sending a keystroke, and what a press
    // holds goes up. The switcher closes first, whether or not its click is still down.
    resetAppSwitcher();
    bool overlayOwned = false;
    presses_.releaseAll([this, &overlayOwned](ControllerInput input, const PressEntry& entry) {
        overlayOwned |= letGo(input, entry);
    });
    if (overlayOwned) controllerOverlay.hide();
    pointer.stop();  // a drag or a selection still under way
}

void AppModel::letGoOfHold(const PressEntry& entry) {
    switch (entry.hold) {
    case PressHold::mouseButton:
        pointer.setButton(entry.button, false);
        return;
    case PressHold::keyChord:
        if (automation.holdsKey(entry.chord)) automation.releaseKey(entry.chord);
        return;
    // A layer closes by its owner; the dictations end by their own rules.
    case PressHold::nothing:
    case PressHold::layer:
    case PressHold::dictation:
        return;
    }
}

bool AppModel::letGo(ControllerInput, const PressEntry& entry) {
    // What the press holds goes up, whoever took it.
    letGoOfHold(entry);
    switch (entry.owner) {
    case PressOwner::optionsLayer:
        return entry.hold == PressHold::layer && closeOptionsLayerSilently();
    case PressOwner::createLayer:
        return closeCreateLayerSilently();
    case PressOwner::none:
    case PressOwner::appSwitcher:
    case PressOwner::screenshotEditor:
    case PressOwner::tutorial:
    case PressOwner::heldBinding:
    case PressOwner::codexDictation:
    case PressOwner::systemDictation:
        return false;
    }
    return false;
}

void AppModel::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    voiceStopGeneration_.bump();
    universalDictationGate_.cancel();
    selfTestGeneration_.bump();
    microphoneDiagnosticGeneration_.bump();
    selfTestRunning = false;
    microphoneDiagnosticRunning = false;

    if (voiceStopPending_) {
        voiceStopPending_ = false;
        automation.stopDictation();
        if (controller.transport.get() == ControllerTransport::bluetooth) controller.setBluetoothMicrophoneCapture(false);
        bluetoothMicrophone.stopCapture();
    }
    if (pushToTalkActive.get())
        cancelActiveVoiceCapture(voiceCaptureTransport_.value_or(controller.transport.get()), "JoyHarbor is closing");
    if (universalDictationActive_) endUniversalDictation();
    // Nothing a press holds outlives the application; the switcher closes first.
    releaseHeldPresses();
    connectionObserver_.disconnect();
    controller.stop();
    bluetoothMicrophone.tearDown();
    audio.removeCodexMicrophone();
}

// ---------------------------------------------------------------------------
// Routing

bool AppModel::releasesHeldPress(const ControllerEvent& event) const {
    const auto* button = event.as<ControllerEvent::Button>();
    if (!button || button->pressed) return false;
    // Dropped while the microphone gate is closed, a layer's release would leave the
    // layer open, a held key or button would stay down, or that control's next release
    // would be swallowed.
    return presses_.owns(button->input);
}

void AppModel::handle(const ControllerEvent& event) {
    // A modal alert runs the main queue while it waits; what arrives then is for
    // after the alert, not for a coordinator halfway through an action.
    if (ports_.confirmationAlert.isOpen()) {
        const bool refused = deferredEvents_.push(event) == DeferredEventQueue::Admission::refused;
        if ((refused || deferredEvents_.pairsGivenUp() > 0) && !deferredOverflowLogged_) {
            deferredOverflowLogged_ = true;
            logger_.error("Dropped controller events while a confirmation was open");
        }
        return;
    }
    routeEvent(event);
}

void AppModel::drainDeferredEvents() {
    // Each event leaves the list before it runs: an alert it opens holds back what is
    // still waiting, and what arrives meanwhile queues behind that.
    while (!ports_.confirmationAlert.isOpen()) {
        const std::optional<ControllerEvent> event = deferredEvents_.pop();
        if (!event) break;
        routeEvent(*event);
    }
    if (deferredEvents_.empty()) deferredOverflowLogged_ = false;
}

void AppModel::routeEvent(const ControllerEvent& event) {
    // Releases of held presses always pass, so nothing stays down.
    if (!releasesHeldPress(event)) {
        if (selfTestRunning.get() || microphoneDiagnosticRunning.get() || voiceStopPending_) return;
        if (controller.isMicrophoneInputSuppressed() && !isVoiceStopEvent(event)) return;
    }

    switch (event.kind()) {
    case ControllerEventKind::button: {
        const auto& b = *event.as<ControllerEvent::Button>();
        handleButton(b.input, b.pressed, true);
        break;
    }
    case ControllerEventKind::stick: {
        const auto& s = *event.as<ControllerEvent::Stick>();
        handleStick(s.stick, s.x, s.y);
        break;
    }
    case ControllerEventKind::touch: {
        const auto& t = *event.as<ControllerEvent::Touch>();
        handleTouch(t.finger, t.x, t.y, t.active);
        break;
    }
    case ControllerEventKind::action: {
        const ControllerAction action = event.as<ControllerEvent::Action>()->action;
        finish(label(action), automation.run(action));
        break;
    }
    case ControllerEventKind::pushToTalk: {
        const bool on = event.as<ControllerEvent::PushToTalk>()->on;
        setPushToTalk(on, false, on ? std::optional(VoiceCaptureMode::hold(ControllerInput::l2)) : std::nullopt);
        break;
    }
    case ControllerEventKind::motion:
        handleMotion(event.as<ControllerEvent::Motion>()->sample);
        break;
    case ControllerEventKind::microphoneButton:
        if (pushToTalkActive.get())
            setPushToTalk(false, true, std::nullopt);
        else
            setPushToTalk(true, true, VoiceCaptureMode::toggle(ControllerInput::microphone));
        break;
    }
}

void AppModel::handleStick(ControllerStick stick, float x, float y) {
    // A hold layer takes its stick from the pointer: what the pointer last read of it
    // would otherwise go on moving or scrolling the whole time the layer is held. The
    // switcher rests both sticks when it opens.
    if (appSwitcherHold_.isActive) {
        if (stick != ControllerStick::right) return;
        if (const auto direction = appSwitcherStick_.update(x)) stepAppSwitcher(*direction);
        return;
    }
    if (screenshotEditorWindowVisible()) {
        static constexpr StickPointerSettings editor = editorPointerSettings();
        if (stick == ControllerStick::left) pointer.updateStick(stick, x, y, editor);
        return;
    }
    if (stick == ControllerStick::right && presses_.holdsLayer(PressOwner::createLayer)) {
        pointer.restStick(stick);
        handleReasoningStick(y);
        return;
    }
    if (stick == ControllerStick::left && presses_.holdsLayer(PressOwner::optionsLayer)) {
        pointer.restStick(stick);
        if (!optionsLayerActive_) {
            if (std::sqrt(double(x) * x + double(y) * y) < optionsLayerDeflection) return;
            activateOptionsLayer();
        }
        handleProfileWheelStick(x, y);
        return;
    }
    const StickPointerSettings& settings = activeProfile().pointer;
    pointer.updateStick(stick, x, y, settings);
    pointer.updateScrollStick(stick, x, y, settings);
}

void AppModel::handleTouch(TouchFinger finger, float x, float y, bool active) {
    if (appSwitcherHold_.isActive) return;
    const TouchpadSettings& settings = activeProfile().touchpad;
    // Copying the settings copies their gesture map: only when they changed.
    if (!(touchpad.settings == settings)) touchpad.settings = settings;
    touchpad.update(finger, x, y, active);
}

void AppModel::handleButton(ControllerInput input, bool pressed, bool allowAppSwitcherHold) {
    // A release goes to whatever took its press, whatever came up or closed and whatever
    // the control is bound to since: else Command, Space, a mouse button or the dictation
    // shortcut stays down, or Options swallows every button.
    if (!pressed) {
        if (const PressEntry owner = presses_.take(input); owner && releaseToOwner(input, owner)) return;
    } else if (const PressEntry stale = presses_.take(input)) {
        // A press still recorded whose release never came, or whose key refused to go
        // up: it is let go before its control's new press.
        if (letGo(input, stale)) controllerOverlay.hide();
    }
    if (screenshotEditorWindowVisible()) {
        if (pressed) {
            presses_.record(input, input == ControllerInput::cross
                                       ? PressEntry::mouse(PressOwner::screenshotEditor, MouseButton::left)
                                       : PressEntry::swallowed(PressOwner::screenshotEditor));
            if (input != ControllerInput::cross) {
                if (const auto action = screenshotEditor.handleControllerButton(input))
                    handleScreenshotEditorAction(*action);
                return;
            }
        }
        if (input == ControllerInput::cross) {
            pointer.setButton(MouseButton::left, pressed);
            if (pressed) controller.playHaptic(HapticCue::success);
        }
        return;
    }
    if (tutorial.isPresented.get()) {
        if (pressed) handleTutorialPress(input);
        return;
    }
    if (allowAppSwitcherHold && handleAppSwitcherHold(input, pressed)) return;
    // Their releases come back through the press table.
    if (input == ControllerInput::create) {
        if (pressed) {
            handleCreateButton(true);
            presses_.record(input, PressEntry::layer(PressOwner::createLayer));
        }
        return;
    }
    if (input == ControllerInput::options) {
        if (pressed) {
            handleOptionsButton(true);
            presses_.record(input, PressEntry::layer(PressOwner::optionsLayer));
        }
        return;
    }
    // Held Options swallows other presses, and later the releases of just those.
    if (pressed && presses_.holdsLayer(PressOwner::optionsLayer)) {
        optionsLayerUsed_ = true;
        presses_.record(input, PressEntry::swallowed(PressOwner::optionsLayer));
        return;
    }
    if (input == ControllerInput::l2 && universalDictationActive_) {
        handleUniversalDictation(ControllerInput::l2, pressed);
        return;
    }
    // And a hands-free dictation ends at the next press of the control that began it,
    // whatever that control is bound to now: nothing else on the pad would end it.
    if (pressed && pushToTalkActive.get() && voiceCaptureMode_ == VoiceCaptureMode::toggle(input)) {
        if (input == ControllerInput::l2)
            handleHybridDictation(input, true);
        else
            setPushToTalk(false, true, std::nullopt);
        return;
    }
    // A release that nothing took ends nothing: every held action records its press.
    if (pressed) handleBoundPress(input, activeProfile().action(input));
}

bool AppModel::releaseToOwner(ControllerInput input, const PressEntry& owner) {
    switch (owner.owner) {
    case PressOwner::none:
        return false;
    case PressOwner::screenshotEditor:
        // Cross was the editor's left button.
        if (owner.hold == PressHold::mouseButton) pointer.setButton(owner.button, false);
        return true;
    case PressOwner::tutorial:
        return true;
    case PressOwner::appSwitcher:
        // The click's release selects, replays a tap or ends the hold; a swallowed
        // press's release is swallowed too.
        if (owner.hold == PressHold::layer) handleAppSwitcherHold(input, false);
        return true;
    case PressOwner::optionsLayer:
        if (owner.hold == PressHold::layer) handleOptionsButton(false);
        return true;
    case PressOwner::createLayer:
        handleCreateButton(false);
        return true;
    case PressOwner::heldBinding:
        presses_.releaseHeld(
            input, owner,
            [this](ControllerInput released, const PressEntry& entry) {
                heldRow(entry.action).release(*this, released, entry);
            },
            [this](const PressEntry& entry) { letGoOfHold(entry); });
        return true;
    case PressOwner::codexDictation:
        handleHybridDictation(input, false);
        return true;
    case PressOwner::systemDictation:
        handleUniversalDictation(input, false);
        return true;
    }
    return false;
}

void AppModel::handleTutorialPress(ControllerInput input) {
    presses_.record(input, PressEntry::swallowed(PressOwner::tutorial));
    using I = ControllerInput;
    std::optional<QuickTutorialNavigationResult> result;
    bool skipped = false;
    switch (input) {
    case I::cross:
    case I::dpadRight:
    case I::r1:
    case I::options:
        result = tutorial.next();
        break;
    case I::dpadLeft:
    case I::l1:
        result = tutorial.previous();
        break;
    case I::circle:
        tutorial.skip();
        skipped = true;
        break;
    default:
        return;
    }
    if (skipped) {
        setLastAction("Tutorial skipped · replay it from Setup");
        controller.playHaptic(HapticCue::success);
    } else if (*result == QuickTutorialNavigationResult::completed) {
        setLastAction("Quick tutorial complete");
        controller.playHaptic(HapticCue::complete);
    } else {
        setLastAction("Tutorial · ", title(tutorial.currentStep.get()));
        controller.playHaptic(HapticCue::success);
    }
}

void AppModel::handleBoundPress(ControllerInput input, MappedAction action) {
    switch (kind(action)) {
    case ActionKind::keystroke:
    case ActionKind::automation:
    case ActionKind::coordinator:
        execute(action, label(input));
        return;
    case ActionKind::held: {
        const HeldRow& row = heldRow(action);
        row.press(*this, input, row);
        return;
    }
    }
}

bool AppModel::beginScreenshotSelection(ControllerInput input) {
    pointer.keepScreenshotOnClipboard = screenCapturePreferences.keepsCaptureOnClipboard();
    if (Status started = pointer.beginScreenshotSelection(); !started) {
        feedbackFailure(started.error);
        return false;
    }
    setLastAction("Drag with the left stick, then release ", label(input));
    hud.show("Select a screenshot area", "Move with the left stick · release to capture", ToastColors::blue);
    controller.playHaptic(HapticCue::success);
    return true;
}
// ---------------------------------------------------------------------------
// Actions and feedback

void AppModel::execute(MappedAction action, std::string_view source) {
    switch (kind(action)) {
    case ActionKind::keystroke:
    case ActionKind::automation:
        break;
    case ActionKind::coordinator:
        switch (ownAction(action)) {
        case OwnAction::none:
            setLastAction(source, " has no assigned action");
            return;
        case OwnAction::previousTask:
            selectAdjacentTask(-1);
            return;
        case OwnAction::nextTask:
            selectAdjacentTask(1);
            return;
        case OwnAction::controllerOverlay:
            showControllerContext();
            return;
        case OwnAction::deleteText:
            deleteTextWithConfirmation();
            return;
        }
        return;
    case ActionKind::held: {
        const HeldRow& row = heldRow(action);
        row.once(*this, row);
        return;
    }
    }
    finish(label(action), automation.run(action));
}

void AppModel::click(MappedAction action, MouseButton button) {
    // A button already held by a hold binding is only released.
    if (!pointer.buttonHeld(button)) pointer.setButton(button, true);
    if (pointer.buttonHeld(button)) pointer.setButton(button, false);
    setLastAction(label(action));
    hud.show(label(action), {}, color(currentState.get()));
    controller.playHaptic(HapticCue::success);
}

void AppModel::deleteTextWithConfirmation() {
    const DeletionResult deletion = automation.confirmDeleteFocusedText();
    setLastAction(deletion.text);
    switch (deletion.outcome) {
    case DeletionResult::Outcome::deleted:
        hud.show("Text deleted", {}, ToastColors::green);
        controller.playHaptic(HapticCue::complete);
        break;
    case DeletionResult::Outcome::cancelled:
        controller.playHaptic(HapticCue::success);
        break;
    case DeletionResult::Outcome::refused:
        feedbackFailure(deletion.text);
        break;
    }
    drainDeferredEvents();
}

void AppModel::finish(std::string_view label, const Status& outcome) {
    if (outcome) {
        setLastAction(label);
        hud.show(label, {}, color(currentState.get()));
        controller.playHaptic(HapticCue::success);
    } else {
        feedbackFailure(outcome.error);
    }
}

void AppModel::feedbackFailure(std::string_view message) {
    // The message may be a view of lastAction's own text: show it before replacing it.
    hud.show("Action unavailable", message, ToastColors::red);
    controller.playHaptic(HapticCue::failure);
    setLastAction(message);
}

void AppModel::setLastAction(std::string_view text) { setLastAction(text, {}); }

void AppModel::setLastAction(std::string_view text, std::string_view suffix) {
    // Joined in a buffer kept for it, then copied into the published text's own: once
    // both have held a long text, a new one allocates nothing.
    lastActionBuffer_.assign(text).append(suffix);
    lastAction = lastActionBuffer_;
}

void AppModel::sendCodexShortcut(KeyCode keyCode, EventFlags flags, std::string_view label) {
    finish(label, automation.key(keyCode, flags, true));
}

void AppModel::touchpadPointerDelta(double dx, double dy) {
    if (std::abs(dx) > touchpadPointerThreshold || std::abs(dy) > touchpadPointerThreshold)
        pointer.postPointerMove(dx, dy);
}

void AppModel::touchpadGesture(TouchGesture gesture) { execute(activeProfile().touchpad.action(gesture), label(gesture)); }

void AppModel::screenshotCaptured(const std::shared_ptr<const ScreenshotImage>& image) {
    pointer.stop();
    if (screenCapturePreferences.openEditorAfterCapture.get()) {
        presentScreenshotEditor(image);
        setLastAction(screenCapturePreferences.copyOriginalToClipboard.get() ? "Screenshot copied · editor open"
                                                                             : "Screenshot editor open");
        hud.show("Screen capture ready", "Edit with the controller or dismiss with Circle", ToastColors::cyan);
    } else {
        setLastAction("Screenshot copied to clipboard");
        hud.show("Screenshot copied", "Ready to paste", ToastColors::green);
    }
    controller.playHaptic(HapticCue::complete);
}

void AppModel::screenshotEditorClosed(bool copied) {
    if (copied) {
        setLastAction("Edited screenshot copied to clipboard");
        hud.show("Copied to clipboard", "The current image and markup are ready to paste", ToastColors::green);
        controller.playHaptic(HapticCue::complete);
    } else {
        setLastAction("Screenshot editor closed");
        hud.show("Screenshot editor closed", "The clipboard was not changed", ToastColors::gray);
        controller.playHaptic(HapticCue::success);
    }
}

}  // namespace jh
