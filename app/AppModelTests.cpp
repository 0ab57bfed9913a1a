/*
 * Drives a whole AppModel over simulated ports and checks what a user would notice: the
 * last-action line, the toast, the rumble cue, and the keys and buttons that reached the desktop.
 * Controller events go straight into the model through the Coordinator's press, release and handle
 * calls, and time moves when a test advances the manual clock or the queue. The shared fixture
 * builds the model, plugs a pad in, fixes the Codex profile and then clears the recorded output.
 * Tests that need stored settings, trust or a pad in place before the start make their own
 * Coordinator, because build() also runs the start.
 */
#include "app/AppModelTestFixture.h"
#include "testsupport/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <set>

namespace jh::test {
namespace {

using I = ControllerInput;
using A = MappedAction;

// Turns a palette colour into the panel's own type, opacity included, so that a toast's colour can
// be compared with the constant or task state it should come from.
PanelColor panelColor(RgbColor c) { return {c.red, c.green, c.blue, c.opacity}; }

// A started model with a pad connected and the Codex profile held active. Automatic switching is
// off, so the Claude window that the Coordinator puts in front does not change the bindings under
// a test.
class AppModelTest : public ::testing::Test {
public:
    // The model already exists here, since m's initializer runs before this body. The output is
    // cleared last, so pulses or input caused by connecting do not count as a test's own. This
    // clears the rumble calls and the injector's log, not the toast, the last action or the
    // activation requests.
    AppModelTest() {
        c.connect();
        c.useProfile(ProfileKind::codex);
        c.forgetOutput();
    }
    // Must stay declared above m: members are initialised in order of declaration, and m is made
    // by calling build() on this object, which also owns the model m refers to.
    Coordinator c;
    AppModel& m = c.build();
};

// --- Start ---------------------------------------------------------------------------

TEST(AppModelStart, RunsOnceFromTheQueueAndAgainChangesNothing) {
    Coordinator c;
    // Made by hand rather than with build(), which would run the queue at once and hide the moment
    // when the model exists but has not started.
    c.model = std::make_unique<AppModel>(c.ports());
    EXPECT_FALSE(c.m().isStarted());
    EXPECT_EQ(c.gamepad.startCalls, 0);
    c.queue.runPending();
    EXPECT_TRUE(c.m().isStarted());
    // Direct calls after the queued start must return without effect: the backend still counts one
    // start and the log holds one start line.
    c.m().start();
    c.m().start();
    EXPECT_EQ(c.gamepad.startCalls, 1);
    std::size_t started = 0;
    // rfind with position 0 matches only at the beginning of the message, so this counts the lines
    // that start with the text; each comparison adds 0 or 1.
    for (const auto& e : c.log->entries) started += e.message.rfind("JoyHarbor started;", 0) == 0;
    EXPECT_EQ(started, 1u);
    EXPECT_TRUE(c.log->contains("JoyHarbor started; controllerAudio=false accessibility=true"));
}

TEST(AppModelStart, StateFollowsTheControllerAtStartAndLater) {
    Coordinator c;
    c.build();
    EXPECT_EQ(c.m().currentState.get(), CodexTaskState::disconnected);
    c.connect();
    EXPECT_EQ(c.m().currentState.get(), CodexTaskState::idle);
    c.disconnect();
    EXPECT_EQ(c.m().currentState.get(), CodexTaskState::disconnected);

    Coordinator withPad;
    // This pad is attached before there is a model, so the start itself has to find it; the first
    // half of the test covers a pad that arrives later.
    withPad.gamepad.attach(SimGamepadBackend::dualSense());
    withPad.build();
    EXPECT_EQ(withPad.m().currentState.get(), CodexTaskState::idle);
    // The model's state and the one the controller service shows are held apart, so both are
    // checked.
    EXPECT_EQ(withPad.m().controller.displayedState(), CodexTaskState::idle);
}

TEST(AppModelStart, SoundThemeReadsOnlyExactCaseNames) {
    struct Case {
        const char* what;
        // Without a value the key is never written, which is a different case from a stored value
        // that cannot be read as a theme.
        std::optional<SettingValue> stored;
        SoundTheme expected;
    };
    const Case cases[] = {
        {"absent", std::nullopt, SoundTheme::off},
        {"a theme", SettingValue(std::string("arcade")), SoundTheme::arcade},
        {"capitalised", SettingValue(std::string("Arcade")), SoundTheme::off},
        {"no theme", SettingValue(std::string("loud")), SoundTheme::off},
        {"not text", SettingValue(std::int64_t{2}), SoundTheme::off},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // A fresh Coordinator for each row, with the value stored before build(), so that the
        // theme checked is the one found at the start.
        Coordinator c;
        if (row.stored) c.settings.set(feedbackPreferenceKeys::soundTheme, *row.stored);
        EXPECT_EQ(c.build().soundTheme.get(), row.expected);
    }

    Coordinator c;
    AppModel& m = c.build();
    m.soundTheme = SoundTheme::soft;
    // The key is spelled out here, while the rows above use the constant: a changed constant would
    // lose the themes users have already stored, and this line would notice. The value is the
    // theme's case name.
    EXPECT_EQ(c.settings.getString("soundTheme.v2"), "soft");
    EXPECT_EQ(m.soundTheme.get(), SoundTheme::soft);
}

TEST(AppModelStart, StatusHapticsOffOnlyForAStoredNo) {
    struct Case {
        const char* what;
        std::optional<SettingValue> stored;
        bool expected;
    };
    // The fallback is on, unlike the sound theme's, which is off. An integer zero is not taken for
    // a stored no: just a real boolean false silences the cues.
    const Case cases[] = {
        {"absent", std::nullopt, true},
        {"stored no", SettingValue(false), false},
        {"stored yes", SettingValue(true), true},
        // Values we cannot read as a boolean keep the cues on.
        {"text", SettingValue(std::string("no")), true},
        {"integer zero", SettingValue(std::int64_t{0}), true},
        {"data", SettingValue(SettingData{"\x00"}), true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        Coordinator c;
        // Stored before build(), because the preference is checked as it stands right after the
        // start.
        if (row.stored) c.settings.set(feedbackPreferenceKeys::statusHaptics, *row.stored);
        EXPECT_EQ(c.build().statusHaptics.get(), row.expected);
    }

    Coordinator c;
    AppModel& m = c.build();
    m.statusHaptics = false;
    EXPECT_EQ(c.settings.getBool("statusHaptics"), false);
    EXPECT_FALSE(m.statusHaptics.get());
}

TEST(AppModelStart, InitialStateAndStoredPreferences) {
    Coordinator c;
    // Both preferences start at the opposite of their defaults, then both are changed through the
    // model, so a setter that wrote to the wrong key would show in the store below.
    c.settings.setString("soundTheme.v2", "arcade");
    c.settings.setBool("statusHaptics", false);
    AppModel& m = c.build();
    EXPECT_EQ(m.lastAction.get(), "Ready");
    EXPECT_EQ(m.soundTheme.get(), SoundTheme::arcade);
    EXPECT_FALSE(m.statusHaptics.get());
    EXPECT_EQ(m.microphoneDiagnosticResult.get(), "Controller microphone has not been tested yet");
    EXPECT_EQ(m.installationResult.get(), "Start JoyHarbor from the application menu for the smoothest startup.");
    m.soundTheme = SoundTheme::soft;
    m.statusHaptics = true;
    EXPECT_EQ(c.settings.getString("soundTheme.v2"), "soft");
    EXPECT_EQ(c.settings.getBool("statusHaptics"), true);

    Coordinator unknown;
    unknown.settings.setString("soundTheme.v2", "Arcade");
    EXPECT_EQ(unknown.build().soundTheme.get(), SoundTheme::off);
    EXPECT_TRUE(unknown.m().statusHaptics.get());
}

TEST(AppModelStart, MotionSensorsFollowTheActiveProfileAndTheGame) {
    Coordinator c;
    c.build();
    c.useProfile(ProfileKind::codex);
    struct Row {
        bool gyroEnabled;
        bool gameActive;
        bool requested;
    };
    // The sensors are wanted when either the profile or the game needs them. The steps share one
    // model, so they also test the changes between rows: from the second to the third, the game
    // comes on and the profile's motion goes off, and the request has to stay.
    for (const Row row : {Row{false, false, false}, Row{true, false, true}, Row{false, true, true}, Row{true, true, true}}) {
        c.m().setGyroGameActive(row.gameActive);
        c.m().profiles.update(&GyroSettings::enabled, row.gyroEnabled);
        EXPECT_EQ(c.m().controller.motionSensorsRequested(), row.requested)
            << "gyro " << row.gyroEnabled << " game " << row.gameActive;
    }
    // The last row leaves the game active, so its message is still the latest; the profile edit
    // made after it in the loop must not replace it.
    EXPECT_EQ(c.m().lastAction.get(), "Gyro mini-game active · normal motion actions paused");
}

TEST(AppModelStart, BecomingActiveRereadsTrustAndProfiles) {
    Coordinator c;
    // Trust is refused before the start and granted after it. The model keeps its own copy of the
    // answer, so the grant shows once the application becomes active and asks again.
    c.injector.setTrusted(false);
    AppModel& m = c.build();
    EXPECT_FALSE(m.automation.accessibilityTrusted.get());
    c.injector.setTrusted(true);
    // useProfile() is not called in this test, so automatic switching is not turned off and the
    // profile can follow the application in front.
    c.workspace.setFrontmostBundleIdentifier("com.openai.codex", Coordinator::codexPid);
    c.workspace.announceOwnApplicationActivated();
    // Lets the work queued by the announcement run before the checks.
    c.queue.runPending();
    EXPECT_TRUE(m.automation.accessibilityTrusted.get());
    EXPECT_EQ(m.profiles.activeKind.get(), ProfileKind::codex);
}

// --- The road of one press -----------------------------------------------------------

TEST_F(AppModelTest, DpadUpInTheCodexProfileSendsToCodex) {
    c.forgetOutput();
    c.tap(I::dpadUp);
    // Claude is in front in this fixture, so sending to Codex has to ask the desktop to bring
    // Codex's process forward as well as press the key.
    EXPECT_EQ(c.workspace.activationRequests().back(), Coordinator::codexPid);
    // A tap is a press and a release, yet there is one key-down and one key-up: the press sends
    // both, and the control's release adds nothing.
    EXPECT_EQ(c.injected(), (std::vector<std::string>{"down 36", "up 36"}));
    EXPECT_EQ(m.lastAction.get(), "Codex · Send");
    ASSERT_NE(c.toast(), nullptr);
    EXPECT_EQ(c.toast()->title(), "Codex · Send");
    EXPECT_EQ(c.toast()->detail(), "");
    // A successful send takes its colour from the task state, idle here because a pad is connected
    // and no task is running; failures use a fixed red instead.
    EXPECT_EQ(c.toast()->color(), panelColor(color(CodexTaskState::idle)));
    // The full list is compared, not just the last cue, so a second pulse on the release would
    // fail the test.
    EXPECT_EQ(c.cues(), std::vector<HapticCue>{HapticCue::success});
}

TEST_F(AppModelTest, FailuresGiveTheReasonInRed) {
    struct Row {
        const char* name;
        std::function<void(Coordinator&)> act;
        std::string reason;
    };
    const std::vector<Row> rows{
        {"keystroke without permission",
         [](Coordinator& c) { c.tap(I::dpadUp); }, "Accessibility permission is required for controller actions"},
        {"New Codex task without permission",
         [](Coordinator& c) { c.m().newCodexTask(); }, "Accessibility permission is required for controller actions"},
        {"palette action event",
         [](Coordinator& c) { c.m().handle(ControllerEvent::action(ControllerAction::approve)); },
         "Accessibility permission is required for controller actions"},
    };
    for (const auto& row : rows) {
        // Both places that hold the permission are set: the injector's answer and the model's copy
        // of it. Changing the injector alone would leave the copy at its old value until the next
        // reading.
        c.injector.setTrusted(false);
        m.automation.accessibilityTrusted = false;
        // The rows share one model, so the earlier cues are dropped here and the failure cue
        // checked below has to come from this row's act.
        c.forgetOutput();
        row.act(c);
        EXPECT_EQ(m.lastAction.get(), row.reason) << row.name;
        ASSERT_NE(c.toast(), nullptr);
        EXPECT_EQ(c.toast()->title(), "Action unavailable") << row.name;
        EXPECT_EQ(c.toast()->detail(), row.reason) << row.name;
        EXPECT_EQ(c.toast()->color(), panelColor(ToastColors::red)) << row.name;
        EXPECT_EQ(c.lastCue(), HapticCue::failure) << row.name;
        // The refusal comes before any input is sent, so no key is left half pressed.
        EXPECT_TRUE(c.injected().empty()) << row.name;
    }
}

TEST_F(AppModelTest, NewCodexTaskSendsCommandN) {
    m.newCodexTask();
    // The modifier is named on both lines: the key goes up with Command still part of the stroke,
    // and there is no separate entry for Command itself.
    EXPECT_EQ(c.injected(), (std::vector<std::string>{"down 45 command", "up 45 command"}));
    EXPECT_EQ(m.lastAction.get(), "New task");
}

TEST_F(AppModelTest, UnboundControlSaysSoWithoutToastOrHaptic) {
    c.bind(I::square, A::none);
    c.tap(I::square);
    EXPECT_EQ(m.lastAction.get(), "Square has no assigned action");
    // Null as long as no toast has been shown, so this also covers the release half of the tap.
    EXPECT_EQ(c.toast(), nullptr);
    EXPECT_TRUE(c.cues().empty());
}

TEST_F(AppModelTest, HeldLeftClickDragsUntilItsRelease) {
    // Pressed without a release, unlike tap(), so that the stick moves while the button is down.
    c.press(I::cross);  // the Codex profile binds it to the left click
    EXPECT_EQ(m.lastAction.get(), "Mouse · Left click · hold and move to drag");
    EXPECT_TRUE(m.pointer.buttonHeld(MouseButton::left));
    m.handle(ControllerEvent::stick(ControllerStick::left, 0.9f, 0));
    // Stick events set a deflection and a timer turns it into movement, so without this advance
    // there would be no drag to find in the log.
    c.queue.advance(0.1);
    EXPECT_TRUE(c.injector.heldButtons().count(MouseButton::left));
    bool dragged = false;
    for (const auto& line : c.injected()) dragged |= line.find("drag") != std::string::npos;
    EXPECT_TRUE(dragged);
    c.release(I::cross);
    EXPECT_EQ(m.lastAction.get(), "Mouse · Left click release");
    EXPECT_TRUE(c.injector.heldButtons().empty());
    // One cue for the whole gesture, played at the press; the release stays silent.
    EXPECT_EQ(c.cues(), std::vector<HapticCue>{HapticCue::success});
}

TEST_F(AppModelTest, ClickBindingFromAGestureClicksOnce) {
    // A tap on the touchpad is bound to the left click: down and up at once.
    m.profiles.editingKind = ProfileKind::codex;
    m.profiles.setGestureAction(A::mouseRightClick, TouchGesture::oneFingerTap);
    m.handle(ControllerEvent::touch(TouchFinger::primary, 0.5f, 0.5f, true));
    // The finger stays on one spot for 0.05 s, short and still enough to count as a tap.
    c.clock.advance(0.05);
    m.handle(ControllerEvent::touch(TouchFinger::primary, 0.5f, 0.5f, false));
    c.queue.runPending();
    EXPECT_EQ(m.lastAction.get(), "Mouse · Right click");
    // A gesture has no later release that could free a button, so the click has to let go by
    // itself within the same action.
    EXPECT_TRUE(c.injector.heldButtons().empty());
    EXPECT_EQ(c.toast()->title(), "Mouse · Right click");
}

// --- Drop rules ------------------------------------------------------------------------

TEST_F(AppModelTest, DropRulesLetReleasesOfHeldPressesThrough) {
    struct Row {
        const char* name;
        // Sets the flag alone, without running a real test, so the drop rule is checked apart from
        // whatever the test itself would do.
        std::function<void(AppModel&)> block;
    };
    // Stand-ins for the owners of the controller: a test, a microphone test.
    const std::vector<Row> rows{
        {"self-test", [](AppModel& m) { m.selfTestRunning = true; }},
        {"microphone test", [](AppModel& m) { m.microphoneDiagnosticRunning = true; }},
    };
    for (const auto& row : rows) {
        // Pressed before the block begins. The click is therefore held by the time events start
        // being dropped, and its release has to be told apart from the release of Up, whose press
        // was itself dropped.
        c.press(I::cross);
        row.block(m);
        c.tap(I::dpadUp);  // dropped: a press and a release of nothing held
        EXPECT_TRUE(m.pointer.buttonHeld(MouseButton::left)) << row.name;
        c.release(I::cross);  // passes: it frees the held button
        EXPECT_FALSE(m.pointer.buttonHeld(MouseButton::left)) << row.name;
        EXPECT_EQ(m.lastAction.get(), "Mouse · Left click release") << row.name;
        // Key code 36 is what Up sends in this profile, so its absence shows that the tap was
        // dropped and not merely delayed past the release of Cross.
        for (const auto& line : c.injected()) EXPECT_EQ(line.find("36"), std::string::npos) << row.name;
        // Both flags are cleared whichever one the row set, and the log is emptied, since the next
        // row uses the same model and searches the log again.
        m.selfTestRunning = false;
        m.microphoneDiagnosticRunning = false;
        c.forgetOutput();
    }
}

TEST_F(AppModelTest, HeldReleaseFreesItsButtonEvenWhileTheTutorialShows) {
    c.press(I::cross);
    m.tutorial.offerIfNeeded();
    c.release(I::cross);
    EXPECT_FALSE(m.pointer.buttonHeld(MouseButton::left));
    // A press of Cross would move the tutorial from welcome to pairController. The release belongs
    // to a press made before the tutorial came up, so it frees the button and leaves the step
    // alone.
    EXPECT_EQ(m.tutorial.currentStep.get(), QuickTutorialStep::welcome);
}

// --- Tutorial --------------------------------------------------------------------------

TEST_F(AppModelTest, TutorialTakesPressesAndSwallowsTheirReleases) {
    m.tutorial.offerIfNeeded();
    struct Row {
        ControllerInput input;
        QuickTutorialStep step;
        std::string lastAction;
    };
    // The rows run in order, each from the step the last one reached: Cross goes from welcome to
    // pairController, Right on to permissions, L1 back to pairController. Square moves nothing and
    // leaves the last-action text as it was.
    const std::vector<Row> rows{
        {I::cross, QuickTutorialStep::pairController, "Tutorial · " + std::string(title(QuickTutorialStep::pairController))},
        {I::dpadRight, QuickTutorialStep::permissions, "Tutorial · " + std::string(title(QuickTutorialStep::permissions))},
        {I::l1, QuickTutorialStep::pairController, "Tutorial · " + std::string(title(QuickTutorialStep::pairController))},
        {I::square, QuickTutorialStep::pairController, "Tutorial · " + std::string(title(QuickTutorialStep::pairController))},
    };
    for (const auto& row : rows) {
        c.tap(row.input);
        EXPECT_EQ(m.tutorial.currentStep.get(), row.step) << label(row.input);
        EXPECT_EQ(m.lastAction.get(), row.lastAction) << label(row.input);
    }
    EXPECT_TRUE(c.injected().empty());
    // A press taken while it showed keeps its release after it closed.
    c.press(I::dpadUp);
    // Circle skips the tutorial while Up is still held down.
    c.tap(I::circle);
    EXPECT_FALSE(m.tutorial.isPresented.get());
    EXPECT_EQ(m.lastAction.get(), "Tutorial skipped · replay it from Setup");
    // If this release reached the normal bindings, the last action or the injected log would
    // change; both have to stay as the skip left them.
    c.release(I::dpadUp);
    EXPECT_EQ(m.lastAction.get(), "Tutorial skipped · replay it from Setup");
    EXPECT_TRUE(c.injected().empty());
    EXPECT_EQ(c.lastCue(), HapticCue::success);
}

TEST_F(AppModelTest, TutorialCompletesFromItsLastStep) {
    // Put straight on the last step, so that one forward press finishes the tutorial instead of
    // moving to another step.
    m.tutorial.currentStep = QuickTutorialStep::ready;
    m.tutorial.isPresented = true;
    c.tap(I::r1);
    EXPECT_EQ(m.lastAction.get(), "Quick tutorial complete");
    EXPECT_TRUE(m.tutorial.hasCompleted.get());
    EXPECT_EQ(c.lastCue(), HapticCue::complete);
}

// --- Deletion --------------------------------------------------------------------------

class DeletionTest : public AppModelTest {
public:
    // Runs after the base fixture is ready and after field has been made by its own initializer,
    // so both can be used here. The binding goes into the Codex profile that the base made active.
    DeletionTest() {
        field->set("AXRole", "AXTextField").set("AXValue", "draft");
        field->setValueSettable(true);
        c.tree.setFocusedElement(field);
        c.bind(I::square, A::deleteTextWithConfirmation);
    }
    // Belongs to Claude's process, the application in front. The accessibility tree gets this same
    // object, so a test can change the text later through field.
    std::shared_ptr<SimAccessibilityElement> field = std::make_shared<SimAccessibilityElement>(Coordinator::claudePid);
};

TEST_F(DeletionTest, Outcomes) {
    struct Row {
        const char* name;
        std::function<void(DeletionTest&)> setup;
        std::string lastAction;
        std::string toastTitle;  // empty: none
        HapticCue cue;
    };
    // Cancelling is a choice and not a failure, so it gives the success cue and no toast, while an
    // empty field counts as an action that could not be done.
    const std::vector<Row> rows{
        {"confirmed", [](DeletionTest& t) { t.c.alert.setAnswer(ConfirmationAnswer::confirmed); }, "Text deleted",
         "Text deleted", HapticCue::complete},
        {"cancelled", [](DeletionTest& t) { t.c.alert.setAnswer(ConfirmationAnswer::cancelled); }, "Delete cancelled",
         "", HapticCue::success},
        {"empty field", [](DeletionTest& t) { t.field->set("AXValue", ""); }, "The focused text field is already empty",
         "Action unavailable", HapticCue::failure},
    };
    for (const auto& row : rows) {
        // Set again for each row because a confirmed deletion may have emptied the field; the last
        // row's setup then empties it on purpose.
        field->set("AXValue", "draft");
        row.setup(*this);
        // A toast panel stays once it has been made, so a null check cannot show that this row
        // raised none. Counting how often it was brought to the front before and after the tap
        // can.
        const int toastsBefore = c.toast() ? c.toast()->frontOrders() : 0;
        c.forgetOutput();
        c.tap(I::square);
        EXPECT_EQ(m.lastAction.get(), row.lastAction) << row.name;
        EXPECT_EQ(c.lastCue(), row.cue) << row.name;
        const int toastsAfter = c.toast() ? c.toast()->frontOrders() : 0;
        if (row.toastTitle.empty()) {
            EXPECT_EQ(toastsAfter, toastsBefore) << row.name;
        } else {
            EXPECT_EQ(c.toast()->title(), row.toastTitle) << row.name;
        }
    }
}

TEST_F(DeletionTest, EventsDuringTheAlertWaitUntilItCloses) {
    c.alert.setAnswer(ConfirmationAnswer::cancelled);
    std::string lastActionSeenInAlert;
    // Runs inside the press of Square below, while the model is still waiting for the answer. The
    // tap therefore enters handle() a second time from within the first call and has to be held
    // back.
    c.alert.whileOpen = [&] {
        c.tap(I::dpadUp);
        lastActionSeenInAlert = m.lastAction.get();
        EXPECT_TRUE(c.injected().empty());
    };
    c.press(I::square);
    // Checked straight after press() returns, with no queue run between: the held-back events have
    // already been replayed by then.
    EXPECT_EQ(m.deferredEventCount(), 0u);
    EXPECT_EQ(m.lastAction.get(), "Codex · Send");  // replayed after the alert
    EXPECT_NE(lastActionSeenInAlert, "Codex · Send");
    EXPECT_EQ(c.injected(), (std::vector<std::string>{"down 36", "up 36"}));
}

TEST_F(DeletionTest, AReplayedDeletionHoldsBackOnlyWhatFollowsIt) {
    int alerts = 0;
    c.alert.whileOpen = [&] {
        // The callback runs for the second alert too. Without this return each alert would ask for
        // another deletion and the test would never end.
        if (++alerts > 1) return;
        c.tap(I::square);  // a second deletion, replayed after this alert
        c.tap(I::dpadUp);
    };
    c.tap(I::square);
    // First alert: Square and Up are held back. The replayed Square opens the second alert, and Up
    // has to wait for that one as well. The result is two alerts, nothing left waiting, and a
    // single key stroke for Up.
    EXPECT_EQ(c.alert.requests().size(), 2u);
    EXPECT_EQ(m.deferredEventCount(), 0u);
    EXPECT_EQ(c.injected(), (std::vector<std::string>{"down 36", "up 36"}));
}

// --- Screen capture --------------------------------------------------------------------

TEST_F(AppModelTest, SelectionStartsOrIsRefused) {
    c.press(I::r2);  // bound to the screen-area selection
    EXPECT_EQ(m.lastAction.get(), "Drag with the left stick, then release R2");
    EXPECT_EQ(c.toast()->title(), "Select a screenshot area");
    EXPECT_EQ(c.toast()->detail(), "Move with the left stick · release to capture");
    EXPECT_EQ(c.toast()->color(), panelColor(ToastColors::blue));
    EXPECT_TRUE(m.pointer.isSelectingScreenshot.get());
    c.release(I::r2);
    EXPECT_EQ(m.lastAction.get(), "Finishing screen capture");
    EXPECT_EQ(c.lastCue(), HapticCue::complete);

    // Ends the first selection, so that the next press of R2 starts from nothing.
    m.pointer.stop();
    // A tool that cannot open says why; without trust the permission is the reason,
    // whatever the tool would have said.
    c.capture.setFailure("Could not take the pointer and keyboard for the screen capture");
    c.press(I::r2);
    EXPECT_EQ(m.lastAction.get(), "Could not take the pointer and keyboard for the screen capture");
    EXPECT_EQ(c.toast()->title(), "Action unavailable");
    EXPECT_EQ(c.toast()->detail(), "Could not take the pointer and keyboard for the screen capture");
    EXPECT_EQ(c.lastCue(), HapticCue::failure);
    // A refused start must not leave the pointer in selection mode, or the stick would go on
    // drawing an area that does not exist.
    EXPECT_FALSE(m.pointer.isSelectingScreenshot.get());

    // R2 has to go up before it can be pressed anew for the case without permission.
    c.release(I::r2);
    c.injector.setTrusted(false);
    m.automation.accessibilityTrusted = false;
    c.press(I::r2);
    EXPECT_EQ(m.lastAction.get(), "Accessibility is required for screenshot selection");
    EXPECT_EQ(c.toast()->title(), "Action unavailable");
    EXPECT_EQ(c.lastCue(), HapticCue::failure);
}

TEST_F(AppModelTest, CaptureWithTheEditorOffIsCopied) {
    m.screenCapturePreferences.openEditorAfterCapture = false;
    // Calling an empty std::function throws, so the test stops here if the model has not installed
    // its handler.
    ASSERT_TRUE(m.pointer.onScreenshotCaptured);
    // Called directly, as a finished capture would call it. An image without pixels is enough,
    // because what is checked is the report to the user.
    m.pointer.onScreenshotCaptured(std::make_shared<ScreenshotImage>());
    EXPECT_EQ(m.lastAction.get(), "Screenshot copied to clipboard");
    EXPECT_EQ(c.toast()->title(), "Screenshot copied");
    EXPECT_EQ(c.toast()->detail(), "Ready to paste");
    EXPECT_EQ(c.toast()->color(), panelColor(ToastColors::green));
    EXPECT_EQ(c.lastCue(), HapticCue::complete);
}

// --- Mends -----------------------------------------------------------------------------

TEST_F(AppModelTest, ShutdownLetsGoOfEverythingHeld) {
    c.press(I::cross);
    c.bind(I::square, A::meetingPushToTalk);
    c.press(I::square);
    m.handle(ControllerEvent::stick(ControllerStick::left, 0.9f, 0));
    // Makes sure that something really is held first; otherwise the checks after the shutdown
    // would pass without proving anything.
    ASSERT_TRUE(m.automation.meetingPushToTalkHeld());
    ASSERT_FALSE(c.injector.nothingHeld());
    m.shutdown();
    EXPECT_TRUE(c.injector.nothingHeld());
    EXPECT_FALSE(m.automation.meetingPushToTalkHeld());
    EXPECT_FALSE(m.pointer.pointerTimerRunning());
    EXPECT_EQ(c.gamepad.stopCalls, 1);
    // Its release, arriving late, finds nothing to free.
    c.release(I::cross);
    // A button that went up at the shutdown must not be pressed or counted again because its own
    // release comes later.
    EXPECT_TRUE(c.injector.nothingHeld());
}

TEST_F(AppModelTest, DisconnectLetsGoOfEverythingItsPressesHeld) {
    c.press(I::cross);
    c.bind(I::square, A::meetingPushToTalk);
    c.press(I::square);
    m.handle(ControllerEvent::stick(ControllerStick::left, 0.9f, 0));
    m.tutorial.offerIfNeeded();
    // The release of this press never arrives, because the pad is lost first. The tutorial's note
    // to swallow it has to be dropped with everything else.
    c.press(I::triangle);  // captured by the tutorial
    m.tutorial.skip();
    c.disconnect();
    EXPECT_EQ(m.currentState.get(), CodexTaskState::disconnected);
    EXPECT_TRUE(c.injector.nothingHeld());
    EXPECT_FALSE(m.pointer.pointerTimerRunning());
    // The forgotten capture no longer swallows the next release of Triangle.
    c.connect();
    EXPECT_EQ(m.currentState.get(), CodexTaskState::idle);
    c.forgetOutput();
    c.press(I::triangle);
    // Triangle has a binding in the Codex profile, so a press that gets through leaves something
    // in the log.
    EXPECT_FALSE(c.injected().empty());
}

// The editor and the tutorial take every press, but the meeting key held before they
// came up still goes up at its control's release.
TEST(AppModelHeld, MeetingKeyHeldBeforeTheEditorOrTutorialGoesUpAtItsRelease) {
    struct Surface {
        // Brings the surface up on the given Coordinator after the meeting key is already down.
        const char* name;
        std::function<void(Coordinator&)> up;
    };
    const std::vector<Surface> surfaces{
        {"tutorial", [](Coordinator& c) { c.m().tutorial.offerIfNeeded(); }},
        {"editor",
         [](Coordinator& c) {
             auto image = std::make_shared<ScreenshotImage>();
             image->pixelWidth = image->pixelHeight = 4;
             // Four bytes for each of the 4 × 4 pixels, 64 in all, so the buffer agrees with the
             // size declared above.
             image->rgba.assign(4 * 4 * 4, 0x7f);
             c.m().pointer.onScreenshotCaptured(image);
             // Inside a lambda, a failed ASSERT leaves just the lambda: the test goes on to the
             // release, with the failure recorded.
             ASSERT_TRUE(c.editorWindows.windows.back()->visible);
         }},
    };
    for (const auto& surface : surfaces) {
        SCOPED_TRACE(surface.name);
        Coordinator c;
        c.build();
        c.connect();
        c.useProfile(ProfileKind::codex);
        c.bind(I::square, A::meetingPushToTalk);
        c.press(I::square);
        ASSERT_TRUE(c.m().automation.meetingPushToTalkHeld());
        surface.up(c);
        c.release(I::square);
        EXPECT_FALSE(c.m().automation.meetingPushToTalkHeld());
        EXPECT_TRUE(c.injector.nothingHeld());
    }
}

TEST_F(AppModelTest, MeetingKeyReleasePassesTheDropRules) {
    c.bind(I::square, A::meetingPushToTalk);
    c.press(I::square);
    EXPECT_EQ(m.lastAction.get(), "Meeting push to talk");
    // Set after the press, so the release is the first event that meets the drop rule.
    m.selfTestRunning = true;
    c.release(I::square);
    EXPECT_FALSE(m.automation.meetingPushToTalkHeld());
    // The text changes too, so the release went through the action's normal end and did not merely
    // let the key up.
    EXPECT_EQ(m.lastAction.get(), "Meeting microphone muted");
}

// Every held action, its control pressed and then the pad lost or the program shut
// down with no release: nothing it took stays down, whatever the action holds.
TEST(AppModelHeld, EveryHeldActionLetsGoOfWhatItHoldsOnALostPadAndAtShutdown) {
    struct End {
        const char* name;
        void (*run)(Coordinator&);
    };
    const End ends[] = {
        {"lost pad", [](Coordinator& c) { c.disconnect(); }},
        {"shutdown", [](Coordinator& c) { c.m().shutdown(); }},
    };
    // Collects the actions that really had something down before the end came. Without it, an
    // action that never held anything would pass all the checks below.
    std::set<MappedAction> heldSomething;
    for (const auto& action : EnumTable<MappedAction>::rows) {
        // The rows come from the action table, so a new held action is tested without a change
        // here. If it holds a key or button on this desktop, it must also be added to the holders
        // set at the end.
        if (action.kind != ActionKind::held) continue;
        for (const End& end : ends) {
            SCOPED_TRACE(std::string(action.name) + ", " + end.name);
            Coordinator c;
            c.build();
            c.connect();
            c.useProfile(ProfileKind::codex);
            // L2, where the dictations hold their shortcut for as long as it is down.
            c.bind(I::l2, action.value);
            c.press(I::l2);
            c.queue.advance(1.0);  // past the tap-or-hold threshold and a selection's drag delay
            // Asked before the pad is lost or the model shut down, as nothing should be down
            // afterwards.
            if (!c.injector.nothingHeld()) heldSomething.insert(action.value);
            end.run(c);
            EXPECT_TRUE(c.injector.heldKeys().empty());
            EXPECT_TRUE(c.injector.heldButtons().empty());
            EXPECT_FALSE(c.m().automation.meetingPushToTalkHeld());
            EXPECT_FALSE(c.m().automation.dictationShortcutHeld());
        }
    }
    // Each action that holds anything on this desktop did hold it above (the desktop's
    // own dictation has no shortcut here).
    const std::set<MappedAction> holders{A::codexDictation,   A::meetingPushToTalk,   A::mouseLeftClick,
                                         A::mouseRightClick,  A::mouseMiddleClick,    A::screenshotSelection};
    EXPECT_EQ(heldSomething, holders);
}

// A meeting key whose key-up fails is still down: its press stays recorded rather
// than forgotten, so the lost pad's let-go still finds it.
TEST_F(AppModelTest, AMeetingKeyWhoseReleaseFailsStaysRecorded) {
    c.bind(I::square, A::meetingPushToTalk);
    c.press(I::square);
    // Set after the press, so the key went down normally and just its way up fails.
    c.injector.failKeyCode(KeyCodes::space);
    c.release(I::square);
    EXPECT_TRUE(m.automation.meetingPushToTalkHeld());
    EXPECT_FALSE(c.injector.heldKeys().empty());
    // Works again before the pad is lost, so the second attempt to let go can succeed; that
    // attempt happens because the press was still recorded.
    c.injector.restoreKeyCode(KeyCodes::space);
    c.disconnect();
    EXPECT_FALSE(m.automation.meetingPushToTalkHeld());
    EXPECT_TRUE(c.injector.nothingHeld());
}

// Every held action, its control pressed and released: nothing it took stays down,
// on L2 (where the dictations hold) and on Square, whatever the row's own release
// does. The hands-free toggles named here stay on past the release, as they are
// meant to, and end at the control's next press.
TEST(AppModelHeld, EveryHeldActionLetsGoAtItsControlsRelease) {
    // The same action behaves differently by control: on L2 Codex dictation lasts as long as the
    // control is down, on Square a press starts it and the next press ends it.
    const std::set<std::pair<MappedAction, ControllerInput>> toggles{{A::codexDictation, I::square}};
    std::set<MappedAction> heldSomething;
    for (const auto& action : EnumTable<MappedAction>::rows) {
        if (action.kind != ActionKind::held) continue;
        for (const I input : {I::l2, I::square}) {
            SCOPED_TRACE(std::string(action.name) + " on " + std::string(label(input)));
            Coordinator c;
            c.build();
            c.connect();
            c.useProfile(ProfileKind::codex);
            c.bind(input, action.value);
            c.press(input);
            c.queue.advance(1.0);  // past the tap-or-hold threshold and a selection's drag delay
            if (!c.injector.nothingHeld()) heldSomething.insert(action.value);
            c.release(input);
            // Gives anything that is let go by a timer, and not in the release itself, the time to
            // finish before the checks.
            c.queue.advance(1.0);
            // The toggle has to be still active after its release, and the second press ends it,
            // so the common checks below hold for it as well.
            if (toggles.count({action.value, input})) {
                EXPECT_TRUE(c.m().pushToTalkActive.get());
                c.press(input);
                c.release(input);
                c.queue.advance(1.0);
                EXPECT_FALSE(c.m().pushToTalkActive.get());
            }
            EXPECT_TRUE(c.injector.heldKeys().empty());
            EXPECT_TRUE(c.injector.heldButtons().empty());
            EXPECT_FALSE(c.m().automation.meetingPushToTalkHeld());
            EXPECT_FALSE(c.m().automation.dictationShortcutHeld());
            EXPECT_FALSE(c.m().pointer.isSelectingScreenshot.get());
        }
    }
    // The same six as in the test of the lost pad and the shutdown; an action counts here if it
    // held something on either control.
    const std::set<MappedAction> holders{A::codexDictation,  A::meetingPushToTalk, A::mouseLeftClick,
                                         A::mouseRightClick, A::mouseMiddleClick,  A::screenshotSelection};
    EXPECT_EQ(heldSomething, holders);
}

// The meeting key goes up as it went down: Option+Space held with Teams in front is
// let go with Option, by its release and by a lost pad, whatever is in front by then.
TEST(AppModelHeld, TheMeetingKeyIsLetGoAsItWentDown) {
    for (const bool lostPad : {false, true}) {
        SCOPED_TRACE(lostPad ? "lost pad" : "release");
        Coordinator c;
        // In front before the press, so the key goes down in the form that Teams takes, with
        // Option.
        c.workspace.setFrontmostBundleIdentifier("com.microsoft.teams2", 11);
        c.build();
        c.connect();
        c.useProfile(ProfileKind::codex);
        c.bind(I::square, A::meetingPushToTalk);
        c.forgetOutput();
        c.press(I::square);
        // The application in front changes while the key is down. A release that worked the key
        // out afresh from it could leave out Option, so the model has to use what it pressed.
        c.workspace.setFrontmostBundleIdentifier("us.zoom.xos", 12);
        if (lostPad)
            c.disconnect();
        else
            c.release(I::square);
        // The output was cleared just before the press, so these two lines are everything sent,
        // and both ways of letting go must give the same pair.
        EXPECT_EQ(c.injected(), (std::vector<std::string>{"down 49 option", "up 49 option"}));
        EXPECT_FALSE(c.m().automation.meetingPushToTalkHeld());
    }
}

// --- Allocation ------------------------------------------------------------------------

TEST_F(AppModelTest, StickAndTouchRoutesAllocateNothing) {
    // The recording injector would store a line of text for each movement, and those allocations
    // would be counted as the model's.
    c.injector.setRecording(false);
    const std::vector<ControllerEvent> events{
        ControllerEvent::stick(ControllerStick::left, 0.6f, 0.2f),
        ControllerEvent::stick(ControllerStick::right, 0.1f, 0.7f),
        ControllerEvent::touch(TouchFinger::primary, 0.3f, 0.4f, true),
        ControllerEvent::touch(TouchFinger::primary, 0.35f, 0.42f, true),
    };
    // The first events may allocate while timers start and settings are copied, so they are
    // handled, and the timers given 0.1 s, before counting begins.
    for (const auto& event : events) m.handle(event);  // warm: timers running, settings copied
    c.queue.advance(0.1);
    testsupport::AllocationScope scope;
    // The queue does not move inside the counted part, so what is measured is handle() alone: 50
    // rounds of four events, 200 calls, without a single allocation.
    for (int i = 0; i < 50; ++i)
        for (const auto& event : events) m.handle(event);
    EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
}  // namespace jh::test
