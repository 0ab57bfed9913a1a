#pragma once
// The application's single coordinator. It owns every long-lived service,
// publishes what the dashboard and the tray menu show, wires the services'
// callbacks to its own handlers, routes each controller event through the button
// layers to the active profile's action and reports every outcome through
// `lastAction`, the status toast and a haptic cue. Main thread only.
#include "app/AppPorts.h"
#include "app/ControllerActions.h"
#include "app/ControllerOverlayController.h"
#include "app/DeferredEventQueue.h"
#include "app/HUDController.h"
#include "app/PressRouter.h"
#include "app/QuickTutorial.h"
#include "app/TapOrHoldGate.h"
#include "automation/CodexAutomation.h"
#include "automation/CodexExtensionService.h"
#include "automation/CodexTaskMonitor.h"
#include "automation/PointerService.h"
#include "controller/AudioDeviceService.h"
#include "controller/BluetoothMicrophoneService.h"
#include "capture/ScreenCapturePreferences.h"
#include "capture/ScreenshotEditorController.h"
#include "controller/DualSenseControllerService.h"
#include "profiles/ControllerEvents.h"
#include "profiles/GyroModels.h"
#include "profiles/LayerGates.h"
#include "profiles/ProfileStore.h"
#include "profiles/ShiftLayerModels.h"
#include "profiles/TouchpadGestureEngine.h"
#include "support/Generation.h"
#include "support/Published.h"
#include "support/Signal.h"

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jh {

class AppModel {
public:
    // "--self-test", "--wireless-mic-self-test" and "--wireless-mic-hardware-test".
    static constexpr std::string_view selfTestArgument = "--self-test";
    static constexpr std::string_view wirelessMicrophoneSelfTestArgument = "--wireless-mic-self-test";
    static constexpr std::string_view wirelessMicrophoneHardwareTestArgument = "--wireless-mic-hardware-test";
    // Touchpad pointer deltas at or below this on both axes are dropped.
    static constexpr double touchpadPointerThreshold = 0.01;
    // The left-stick deflection that opens the Options layer's profile wheel.
    static constexpr double optionsLayerDeflection = 0.28;

    // Builds every service on the ports and schedules `start()` on the main queue.
    explicit AppModel(AppPorts ports);
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // --- Services, in the order they are built ---------------------------------------
    DualSenseControllerService controller;
    CodexAutomation automation;
    CodexTaskMonitor taskMonitor;
    PointerService pointer;
    TouchpadGestureEngine touchpad;
    CodexExtensionService codexExtension;
    GyroTelemetry gyroTelemetry{ControllerMotionSample::resting()};
    // The wired controller audio and the wireless microphone share one publisher claim.
    DualSenseMicrophonePublisherCoordinator microphoneClaim;
    AudioDeviceService audio;
    BluetoothMicrophoneService bluetoothMicrophone;

    // --- Published state ---------------------------------------------------------------
    Published<CodexTaskState> currentState{CodexTaskState::disconnected};  // written only by updateState
    Published<std::vector<RecentCodexTask>> recentTasks;
    Published<std::optional<std::string>> selectedTaskID;
    Published<std::string> lastAction{std::string("Ready")};
    Published<bool> pushToTalkActive{false};
    StoredSetting<SoundTheme> soundTheme;  // every assignment is stored
    StoredSetting<bool> statusHaptics;     // every assignment is stored
    Published<bool> selfTestRunning{false};
    Published<bool> microphoneDiagnosticRunning{false};
    Published<std::string> microphoneDiagnosticResult{std::string("Controller microphone has not been tested yet")};
    Published<std::string> installationResult{
        std::string("Start JoyHarbor from the application menu for the smoothest startup.")};
    // The entry the application menu shows for us runs this program; read at start and
    // after each install.
    Published<bool> inApplicationMenu{false};
    Published<std::optional<GyroGesture>> lastGyroGesture;
    Published<bool> gyroGameActive{false};
    // The desktop's accessibility switch is on (other applications' buttons can be
    // pressed); read at start and when access is requested.
    Published<bool> desktopAccessibilityOn{false};

    // --- Feedback ---------------------------------------------------------------------
    HUDController hud;

    // --- Stores, built after the feedback (the profile store already picks the
    // profile of the application in front) ------------------------------------------------
    ScreenCapturePreferences screenCapturePreferences;
    ScreenshotEditorController screenshotEditor;  // lives for the whole run; its windows come and go
    QuickTutorialStore tutorial;
    ProfileStore profiles;
    ShiftLayerStore shiftLayer;

    // --- Hold layers and overlays --------------------------------------------------
    ControllerOverlayController controllerOverlay;
    // The selected task as the overlays show it; none without a selected task.
    std::optional<ControllerOverlayTask> overlayTask() const;
    // For the dashboard and tests: the switcher is open; Options or Create is held.
    bool appSwitcherOpen() const { return appSwitcherHold_.isActive; }
    bool holdLayerPressed() const {
        return presses_.holdsLayer(PressOwner::optionsLayer) || presses_.holdsLayer(PressOwner::createLayer);
    }
    // Who owns the release of each control that is down.
    const PressRouter& presses() const { return presses_; }

    // --- Operations -------------------------------------------------------------------
    // Runs once; later calls return at once. Called through the main queue after
    // construction and by every appearance of the window or the tray menu.
    void start();
    bool isStarted() const { return started_; }

    // The one entry of controller events (the controller service's onEvent).
    void handle(const ControllerEvent& event);

    // A keystroke to the Codex app with result feedback (tray menu, dashboard).
    void sendCodexShortcut(KeyCode keyCode, EventFlags flags, std::string_view label);
    // The tray menu's "New Codex task": N with Command.
    void newCodexTask() { sendCodexShortcut(KeyCodes::n, KeyFlags::command, "New task"); }

    void setGyroGameActive(bool active);

    // The task feedback, the self-tests and dictation, as the tray menu and the window start them.
    void runSelfTest();
    void runWirelessMicrophoneDiagnostic();
    void toggleVoiceCapture();
    void selectTask(const std::string& taskIdentifier);

    // --- Task feedback, dictation, tests and setup actions ---------------------------
    // The listed task whose id is selected; null when none is.
    const RecentCodexTask* selectedTask() const;
    // The sound theme's "complete" cue; silent with the theme off or no controller.
    void previewSoundTheme();
    // Publishes the wireless microphone without capturing.
    void prepareBluetoothMicrophone();
    void requestAccessibility();
    // Whether controller actions reach the desktop: what Setup and the tutorial show.
    ControllerActionsReadiness controllerActions() const {
        return controllerActionsReadiness(automation.accessibilityTrusted.get(), desktopAccessibilityOn.get());
    }
    void installInApplications();
    void openCodexMicrophoneSettings();
    void openBluetoothSettings();
    void openAudioCapturePrivacySettings();
    void openMicrophonePrivacySettings();
    // The customization workspace folder in the file manager; the Codex app's skills;
    // a new Codex task holding the customization request.
    void showCustomizationFiles();
    void openCodexSkills();
    void sendCustomizationRequest(std::string_view request);

    // The termination sequence; runs once, on the application's will-terminate.
    void shutdown();

    std::size_t deferredEventCount() const { return deferredEvents_.size(); }

private:
    void updateState(CodexTaskState state);
    void readApplicationMenuEntry();
    void installIntoApplicationMenu();
    void updateMotionSensorRequest();
    void controllerConnectionChanged(bool connected);
    void releaseHeldPresses();
    // The key chord or mouse button `entry` records goes up, when it is still down.
    void letGoOfHold(const PressEntry& entry);
    // What `entry` holds goes up silently, as for a lost pad; true when it held the overlay's layer.
    bool letGo(ControllerInput input, const PressEntry& entry);
    bool releasesHeldPress(const ControllerEvent& event) const;
    bool releaseToOwner(ControllerInput input, const PressEntry& owner);
    void routeEvent(const ControllerEvent& event);
    void drainDeferredEvents();
    void handleStick(ControllerStick stick, float x, float y);
    void handleTouch(TouchFinger finger, float x, float y, bool active);
    void handleButton(ControllerInput input, bool pressed, bool allowAppSwitcherHold);
    void handleTutorialPress(ControllerInput input);
    // A held action's press, release, let-go and single run, one row per held action.
    struct HeldRow;
    static const HeldRow& heldRow(MappedAction action);
    void handleBoundPress(ControllerInput input, MappedAction action);
    bool beginScreenshotSelection(ControllerInput input);  // true when the selection began
    void execute(MappedAction action, std::string_view source);
    void click(MappedAction action, MouseButton button);
    void deleteTextWithConfirmation();
    void finish(std::string_view label, const Status& outcome);
    void feedbackFailure(std::string_view message);
    void setLastAction(std::string_view text);
    void setLastAction(std::string_view text, std::string_view suffix);
    void touchpadPointerDelta(double dx, double dy);
    void touchpadGesture(TouchGesture gesture);
    void screenshotCaptured(const std::shared_ptr<const ScreenshotImage>& image);
    void screenshotEditorClosed(bool copied);
    void handleScreenshotEditorAction(const ScreenshotEditorControllerAction& action);
    const ControllerProfile& activeProfile() const { return profiles.profileRef(profiles.activeKind.get()); }

    bool isVoiceStopEvent(const ControllerEvent& event) const;
    void setPushToTalk(bool on, bool handsFree, std::optional<VoiceCaptureMode> mode);
    void cancelActiveVoiceCapture(ControllerTransport capturedTransport, std::string_view reason);
    void handleHybridDictation(ControllerInput input, bool pressed);
    void handleUniversalDictation(ControllerInput input, bool pressed);
    // The threshold step of a dictation press: a press still pending then is a hold.
    void awaitTapOrHold(TapOrHoldGate& gate, PressOwner owner, ControllerInput input, Generation::Token press,
                        std::string_view stopText);
    bool handleAppSwitcherHold(ControllerInput input, bool pressed);
    void stepAppSwitcher(AppSwitcherStickDirection direction);
    void resetAppSwitcher();
    void handleCreateButton(bool pressed);
    void handleOptionsButton(bool pressed);
    void activateOptionsLayer();
    void handleProfileWheelStick(float x, float y);
    void handleReasoningStick(float y);
    void handleMotion(const ControllerMotionSample& sample);
    void selectAdjacentTask(int offset);
    void showControllerContext();
    void tasksChanged(const std::vector<RecentCodexTask>& tasks);
    void updateAggregateState();
    void controllerTransportChanged(ControllerTransport transport);
    void honourLaunchArguments();
    // An installed customization workspace gets this version's profile tools.
    void updateCustomizationTools();
    bool screenshotEditorWindowVisible() const;
    void presentScreenshotEditor(const std::shared_ptr<const ScreenshotImage>& image);

    // --- Task feedback, dictation, motion, transport and tests --------------------------
    void playFeedbackSound(FeedbackSoundCue cue);
    void playFeedbackTone(std::span<const FeedbackTone> tones, std::size_t index, Generation::Token generation);
    void bluetoothToneFinished(std::span<const FeedbackTone> tones, std::size_t index, Generation::Token generation);
    void nextFeedbackToneAfter(double pause, std::span<const FeedbackTone> tones, std::size_t index,
                               Generation::Token generation);
    void stopUniversalDictation(bool handsFree);
    Status endUniversalDictation();  // clears its state and toggles the desktop's dictation off
    void beginBluetoothVoiceStop();
    void stopVoiceCaptureResources(ControllerTransport transport);
    void showTranscribingState();
    bool failVoiceStart(ControllerTransport transport, std::string_view text);
    // What one step of the hardware self-test did; `reason` says why a step failed.
    struct SelfTestStep {
        enum class Outcome { ran, unavailable, failed };
        Outcome outcome = Outcome::ran;
        std::string reason;
    };
    void selfTestTone(Generation::Token generation, const SelfTestStep& haptic);
    void completeSelfTest(Generation::Token generation, const SelfTestStep& haptic, const SelfTestStep& tone);
    // The result of a self-test a step of which did not run: what ran and what did not.
    static std::string selfTestResult(const SelfTestStep& haptic, const SelfTestStep& tone);
    void completeWirelessMicrophoneDiagnostic(Generation::Token generation);
    // A control's codex:// link that no Codex app took: logged, and the failure toast
    // and last action say `instead`, what to do by hand.
    void codexLinkNotOpened(const Status& opened, std::string_view instead);
    void playWirelessTestSignal();
    // A feedback tone is playing on the Bluetooth speaker (the speaker takes one at a time).
    bool feedbackToneOnSpeaker_ = false;
    // A newer sequence waiting for the older sequence's tone to finish.
    struct WaitingToneSequence {
        std::span<const FeedbackTone> tones;
        Generation::Token generation = 0;
    };
    std::optional<WaitingToneSequence> waitingToneSequence_;

    AppPorts ports_;
    Logger logger_;  // "com.brivelton.joyharbor", "app"

    // --- Private state ----------------------------------------------------------------
    bool started_ = false;
    std::string lastActionBuffer_;  // where setLastAction joins its parts
    std::map<std::string, CodexTaskState> lastStates_;
    Connection accessibilityObserver_;
    Connection terminationObserver_;
    std::optional<VoiceCaptureMode> voiceCaptureMode_;
    std::optional<ControllerTransport> voiceCaptureTransport_;
    bool voiceStopPending_ = false;
    Generation voiceStopGeneration_;
    Generation selfTestGeneration_;
    Generation microphoneDiagnosticGeneration_;
    bool universalDictationActive_ = false;
    std::optional<VoiceCaptureMode> universalDictationMode_;
    // L2's tap-or-hold rule, one gate per dictation, on that dictation's mode.
    TapOrHoldGate codexDictationGate_{voiceCaptureMode_};
    TapOrHoldGate universalDictationGate_{universalDictationMode_};
    Generation soundGeneration_;
    // Every press something took, with what it holds, so that its release (or a lost pad,
    // or the shutdown) goes to that owner: the capture editor's and the tutorial's presses,
    // held mouse buttons, the layers' keys and the presses they swallowed, the meeting key
    // and a dictation held on L2.
    PressRouter presses_;
    AppSwitcherHoldGate appSwitcherHold_;
    AppSwitcherStickGate appSwitcherStick_;
    Generation appSwitcherSafetyGeneration_;
    // Options and Create are held while the press table records their layer presses.
    bool optionsLayerActive_ = false;
    bool optionsLayerUsed_ = false;
    Generation optionsGeneration_;
    RadialProfileSelector profileWheelSelector_{0.48f, 0.28f};
    bool createLayerUsed_ = false;
    bool reasoningControlOpen_ = false;
    bool reasoningControlReady_ = false;
    std::vector<ReasoningStep> pendingReasoningSteps_;
    Generation reasoningGeneration_;
    SteppedStickGate reasoningGate_{0.62f, 0.28f};
    // --- Hold layers
    void beginAppSwitcherHold();
    bool closeOptionsLayerSilently();
    bool closeCreateLayerSilently();
    GyroGestureEngine gyroEngine_;
    TelemetryRateLimiter telemetryRateLimiter_{1.0 / 30.0};
    ConnectionBag cancellables_;

    bool shutDown_ = false;
    Connection connectionObserver_;
    bool lastConnected_ = false;
    // Events that arrived while a confirmation alert was open, replayed after it.
    DeferredEventQueue deferredEvents_;
    bool deferredOverflowLogged_ = false;
    Lifetime lifetime_;  // last: callbacks and delayed steps see it go first
};

}  // namespace jh
