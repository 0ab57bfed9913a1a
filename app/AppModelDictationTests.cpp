/*
 * Plays controller presses, releases and connection changes into a linked coordinator and checks
 * how Codex and universal dictation start, stop and fail. Time moves only when a test advances it,
 * which lets a test stop just before or just after a timer. Results are read from the model's
 * state and last action, the toast, the haptic cues and the keys the injector holds. Most cases
 * end by checking that no key is still held, since a shortcut left down would keep Codex
 * listening.
 */
#include "app/LinkedCoordinator.h"

#include <gtest/gtest.h>

#include <functional>

namespace jh::test {
namespace {

using I = ControllerInput;
using S = CodexTaskState;

// L2 and Triangle bound to Codex dictation.
struct Dictation : LinkedCoordinator {
    // Two controls are bound because they differ in what they may stop: Triangle ends a dictation
    // begun in the main window, L2 does not. A null transport stands for a pad that reported none.
    explicit Dictation(const char* transport = "USB") : LinkedCoordinator(transport) {
        bind(I::l2, MappedAction::codexDictation);
        bind(I::triangle, MappedAction::codexDictation);
    }
    // Dictation is what holds keys down in these tests, so a held key stands for the Codex
    // shortcut.
    bool shortcutHeld() const { return !injector.heldKeys().empty(); }
};

TEST(Dictation, L2HeldDictatesUntilItsRelease) {
    Dictation c;
    auto& m = c.m();
    c.press(I::l2);
    EXPECT_TRUE(m.pushToTalkActive.get());
    EXPECT_EQ(m.lastAction.get(), "Codex is listening");
    EXPECT_EQ(c.toast()->title(), "Codex is listening");
    EXPECT_EQ(c.toast()->detail(), "Using the selected DualSense Microphone input");
    EXPECT_EQ(m.currentState.get(), S::listening);
    EXPECT_TRUE(c.shortcutHeld());
    EXPECT_TRUE(c.audio.publishedInputExists());
    // Long enough for the hold check to have run: the last action now speaks of a release, not of
    // a tap.
    c.advance(0.34);
    EXPECT_EQ(m.lastAction.get(), "Release L2 to stop dictation");
    c.advance(0.66);
    c.release(I::l2);
    EXPECT_FALSE(m.pushToTalkActive.get());
    EXPECT_EQ(m.lastAction.get(), "Codex is transcribing");
    EXPECT_EQ(m.currentState.get(), S::processingVoice);
    EXPECT_TRUE(c.injector.nothingHeld());
    // The transcribing state lasts 1.2 seconds: it is still up at 1.19 and gone at 1.21.
    c.advance(1.19);
    EXPECT_EQ(m.currentState.get(), S::processingVoice);
    c.advance(0.02);
    EXPECT_EQ(m.currentState.get(), S::idle);
    // The whole list is compared, so a hold must not add the success cue that a tap gives.
    EXPECT_EQ(c.cues(), (std::vector<HapticCue>{HapticCue::listeningStarted, HapticCue::listeningStopped}));
}

TEST(Dictation, L2ReleasedAfterItsBindingChangedStillEndsTheHold) {
    Dictation c;
    c.press(I::l2);
    c.advance(0.5);
    ASSERT_TRUE(c.shortcutHeld());
    c.bind(I::l2, MappedAction::none);  // as when another profile comes to the front
    // The binding is now none, so this release can only find its way to the dictation through the
    // press that was recorded.
    c.release(I::l2);
    EXPECT_FALSE(c.m().pushToTalkActive.get());
    EXPECT_TRUE(c.injector.nothingHeld());
}

TEST(Dictation, L2ReleasedWhileTheTutorialIsUpStillEndsTheHold) {
    Dictation c;
    c.press(I::l2);
    c.advance(0.5);
    ASSERT_TRUE(c.shortcutHeld());
    // The tutorial comes up between the press and its release, and must not swallow the release.
    c.m().tutorial.offerIfNeeded();
    ASSERT_TRUE(c.m().tutorial.isPresented.get());
    c.release(I::l2);
    EXPECT_FALSE(c.m().pushToTalkActive.get());
    EXPECT_TRUE(c.injector.nothingHeld());
}

TEST(Dictation, AHandsFreeDictationEndsAtItsControlsNextPressWhateverItIsBoundToNow) {
    // The fixture does not bind the microphone button, yet a tap on it starts dictation as well.
    for (const I control : {I::l2, I::microphone}) {
        SCOPED_TRACE(caseName(control));
        Dictation c;
        c.tap(control);
        ASSERT_TRUE(c.m().pushToTalkActive.get());
        c.bind(control, MappedAction::systemDictation);  // as when another profile comes to the front
        c.press(control);
        EXPECT_FALSE(c.m().pushToTalkActive.get());
        EXPECT_TRUE(c.injector.nothingHeld());
        c.release(control);
        // Had the press or the release reached the new binding, the last action would speak of
        // system dictation, which this desktop does not have.
        EXPECT_EQ(c.m().lastAction.get(), "Codex is transcribing");
    }
}

TEST(Dictation, L2TappedRunsHandsFreeUntilTheNextPress) {
    Dictation c;
    auto& m = c.m();
    c.press(I::l2);
    // Shorter than the hold threshold, so the release counts as a tap and the dictation goes on.
    c.advance(0.2);
    c.release(I::l2);
    EXPECT_TRUE(m.pushToTalkActive.get());
    EXPECT_EQ(m.lastAction.get(), "Hands-free dictation · tap L2 to stop");
    EXPECT_EQ(c.toast()->detail(), "Tap L2 again to stop and insert");
    c.advance(1.0);  // the hold check of the first press finds a tap
    EXPECT_EQ(m.lastAction.get(), "Hands-free dictation · tap L2 to stop");
    c.press(I::l2);
    EXPECT_FALSE(m.pushToTalkActive.get());
    EXPECT_TRUE(c.injector.nothingHeld());
    // The release that belongs to the stopping press must neither start a dictation nor change the
    // last action.
    c.release(I::l2);
    EXPECT_FALSE(m.pushToTalkActive.get());
    EXPECT_EQ(m.lastAction.get(), "Codex is transcribing");
}

TEST(Dictation, TheMainWindowsDictationAndTheOtherControls) {
    Dictation c;
    auto& m = c.m();
    m.toggleVoiceCapture();
    EXPECT_EQ(c.toast()->title(), "Hands-free Codex dictation");
    c.tap(I::l2);  // an L2 press does not end a dictation it does not own
    EXPECT_TRUE(m.pushToTalkActive.get());
    c.press(I::triangle);  // another control bound to dictation toggles it off
    EXPECT_FALSE(m.pushToTalkActive.get());
    c.release(I::triangle);
    EXPECT_TRUE(c.injector.nothingHeld());

    // No time passes between press and release, so this is a tap and leaves a hands-free dictation
    // for the microphone button to end.
    c.press(I::triangle);
    c.release(I::triangle);
    EXPECT_TRUE(m.pushToTalkActive.get());
    m.handle(ControllerEvent::microphoneButton());
    EXPECT_FALSE(m.pushToTalkActive.get());
    EXPECT_TRUE(c.injector.nothingHeld());

    // These events carry on and off themselves, so the tap-or-hold rule plays no part and the off
    // event ends the dictation at once.
    m.handle(ControllerEvent::pushToTalk(true));
    EXPECT_TRUE(m.pushToTalkActive.get());
    m.handle(ControllerEvent::pushToTalk(false));
    EXPECT_FALSE(m.pushToTalkActive.get());
    EXPECT_TRUE(c.injector.nothingHeld());
}

TEST(Dictation, OverBluetoothTheStreamClosesBeforeTheShortcutIsReleased) {
    Dictation c("Bluetooth");
    auto& m = c.m();
    m.toggleVoiceCapture();
    ASSERT_TRUE(m.pushToTalkActive.get()) << m.lastAction.get();
    EXPECT_EQ(c.toast()->detail(), "Using the wireless DualSense Microphone input");
    // While the pad streams its microphone, its other input is shut out.
    EXPECT_TRUE(m.controller.isMicrophoneInputSuppressed());
    // Only the microphone button and the main window pass the closed gate.
    c.tap(I::triangle);
    EXPECT_TRUE(m.pushToTalkActive.get());
    m.handle(ControllerEvent::button(I::microphone, true));
    EXPECT_FALSE(m.pushToTalkActive.get());
    EXPECT_EQ(m.lastAction.get(), "Finishing Bluetooth dictation");
    EXPECT_TRUE(c.shortcutHeld());
    // Clears what was injected so far, so that the loop at the end sees only what came after the
    // stop.
    c.forgetOutput();
    c.tap(I::dpadUp);  // dropped during the drain
    // Neither starts a dictation nor cuts the drain short; it only says that one is being
    // finished.
    m.toggleVoiceCapture();
    EXPECT_EQ(m.lastAction.get(), "Finishing the current dictation");
    // The drain takes 0.16 seconds: the shortcut is still held at 0.15 and free at 0.17.
    c.advance(0.15);
    EXPECT_TRUE(c.shortcutHeld());
    c.advance(0.02);
    EXPECT_TRUE(c.injector.nothingHeld());
    EXPECT_EQ(m.lastAction.get(), "Codex is transcribing");
    EXPECT_FALSE(m.bluetoothMicrophone.isCapturing.get());
    // The D-pad tap must not have been saved up and played once the drain was over.
    for (const auto& line : c.injected()) EXPECT_EQ(line.find("dpadUp"), std::string::npos);
}

// Each row breaks a different step of the start: publishing the wired input, the wireless capture,
// the controller's stream and the shortcut. The later the step, the more has to be undone.
TEST(Dictation, AFailedStartLeavesNothingHeldOrPublished) {
    struct Row {
        const char* name;
        const char* transport;
        std::function<void(Dictation&)> arrange;
    };
    const std::vector<Row> rows{
        // Another process holds the microphone: neither publication can take it back.
        {"wired microphone", "USB",
         [](Dictation& c) {
             // Connecting may already have published the input. It is withdrawn so that the press
             // has to publish it again and meets the lock.
             c.m().audio.removeCodexMicrophone();
             c.microphoneLock.heldElsewhere = true;
         }},
        {"wireless capture", "Bluetooth",
         [](Dictation& c) {
             c.m().bluetoothMicrophone.tearDown();
             c.microphoneLock.heldElsewhere = true;
         }},
        {"controller stream", "Bluetooth", [](Dictation& c) { c.hid.failOutput(std::nullopt, -1, 100); }},
        {"shortcut", "USB",
         [](Dictation& c) {
             // Permission is taken away both in the injector and in the flag that the automation
             // keeps.
             c.injector.setTrusted(false);
             c.m().automation.accessibilityTrusted = false;
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Dictation c(row.transport);
        row.arrange(c);
        // What the connection published stays; the attempt adds nothing.
        const auto feed = c.audio.physicalFeed();
        const auto bridges = c.audio.runningBridgeCount();
        c.press(I::l2);
        EXPECT_FALSE(c.m().pushToTalkActive.get());
        EXPECT_EQ(c.toast()->title(), "Action unavailable");
        EXPECT_EQ(c.lastCue(), HapticCue::failure);
        EXPECT_NE(c.m().currentState.get(), S::listening);
        EXPECT_FALSE(c.m().bluetoothMicrophone.isCapturing.get());
        EXPECT_EQ(c.audio.physicalFeed(), feed);
        EXPECT_EQ(c.audio.runningBridgeCount(), bridges);
        // Held past the threshold and then released: neither the hold check nor the release may
        // revive a start that failed.
        c.advance(0.5);
        c.release(I::l2);
        EXPECT_FALSE(c.m().pushToTalkActive.get());
        EXPECT_TRUE(c.injector.nothingHeld());
    }
}

TEST(Dictation, UniversalDictationFailsCleanlyOnThisDesktop) {
    Dictation c;
    c.bind(I::l2, MappedAction::systemDictation);
    c.press(I::l2);
    EXPECT_EQ(c.toast()->title(), "Action unavailable");
    EXPECT_EQ(c.m().lastAction.get(), "System dictation is not available on this desktop");
    c.advance(0.5);
    c.release(I::l2);
    // The refused start left no dictation marked as running, so this press tries again and gets
    // the same answer instead of counting as a stop.
    c.press(I::l2);
    EXPECT_EQ(c.m().lastAction.get(), "System dictation is not available on this desktop");
    // Nothing was typed in its place: the refusal comes without a single injected key.
    EXPECT_TRUE(c.injected().empty());
    EXPECT_TRUE(c.injector.nothingHeld());
}

// Ends a held dictation from outside, with L2 still down: by losing the pad, by a change of
// transport or by closing the app. Each way must free the shortcut without waiting for the
// release.
TEST(Dictation, EndingPathsReleaseTheShortcut) {
    struct Row {
        const char* name;
        const char* transport;
        std::function<void(Dictation&)> end;
        // A null here means that the last action is not checked for that row.
        const char* lastAction;
    };
    const std::vector<Row> rows{
        {"a pad without a transport report leaves", nullptr, [](Dictation& c) { c.disconnect(); },
         "Controller connection changed; dictation stopped"},
        {"a USB pad leaves", "USB",
         [](Dictation& c) {
             c.hid.remove(1);
             c.disconnect();
         },
         "Controller connection changed; dictation stopped"},
        {"the pad comes back over Bluetooth", "USB",
         [](Dictation& c) { c.m().controller.onTransportChanged(ControllerTransport::bluetooth); },
         nullptr},
        {"shutdown", "USB", [](Dictation& c) { c.m().shutdown(); }, "JoyHarbor is closing; dictation stopped"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Dictation c(row.transport);
        c.press(I::l2);
        c.advance(0.5);
        ASSERT_TRUE(c.m().pushToTalkActive.get());
        row.end(c);
        c.settle();
        EXPECT_FALSE(c.m().pushToTalkActive.get());
        if (row.lastAction) {
            // Only the beginning is compared, so text that follows it does not matter.
            EXPECT_EQ(c.m().lastAction.get().substr(0, std::string(row.lastAction).size()), row.lastAction);
        }
        EXPECT_TRUE(c.log->contains("Cancelled dictation after transport change from"));
        // The release comes after the dictation has ended. Two seconds then outlast the drain and
        // the transcribing display together, 0.16 and 1.2, so a timer left over from either would
        // have fired.
        c.release(I::l2);
        c.advance(2.0);
        EXPECT_TRUE(c.injector.nothingHeld());
    }
}

}  // namespace
}  // namespace jh::test
