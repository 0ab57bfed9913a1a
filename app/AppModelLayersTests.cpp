/*
 * Plays button presses, stick readings and elapsed time into a coordinator with a simulated pad
 * and input injector, then compares the posted keystrokes, last action, toasts and overlay with
 * what each hold layer should produce. Time moves only when a test advances the queue, so tests
 * can stop just before or just after a delay. Most expectations read the injector's log through a
 * helper that also empties it, which makes the order of those calls part of each test.
 * Table-driven tests mostly build a new coordinator for each case, so a failure set up in one does
 * not reach the next.
 */
#include "app/LinkedCoordinator.h"
#include "controller/DualSenseHIDTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <variant>

namespace jh::test {
namespace {

using I = ControllerInput;
using A = MappedAction;
using Log = std::vector<std::string>;

// A connected pad on the Codex profile, the output forgotten.
struct Rig {
    Rig() {
        c.connect();
        c.useProfile(ProfileKind::codex);
        c.forgetOutput();
    }
    Coordinator c;
    // Bound to the model that c builds, so c has to stay declared before it: members are
    // initialised in declaration order, and the constructor body runs after both.
    AppModel& m = c.build();

    void stick(ControllerStick s, float x, float y) { m.handle(ControllerEvent::stick(s, x, y)); }
    void advance(double seconds) { c.queue.advance(seconds); }
    // Returns what was posted since the last call and empties the log. A bare take() in a test is
    // therefore there to drop output the next expectation should not see.
    Log take() {
        Log out = c.injected();
        c.injector.clear();
        return out;
    }
};

// Taking Rig as a base lets a test use c, m and the helpers directly, while table tests can also
// create separate Rig objects for their cases.
class LayersTest : public ::testing::Test, public Rig {};

// Key 55, the Command modifier, goes down without coming up, because the switcher stays open as
// long as it is held. The key 48 pair after it is the first move to the next application.
const Log openSwitcher{"down 55 command", "down 48 command", "up 48 command"};
const Log nextApp{"down 48 command", "up 48 command"};
// Going back is the same key with shift added; the modifier itself is not pressed again.
const Log previousApp{"down 48 shift+command", "up 48 shift+command"};
// The cancel key is sent while Command is still down, and Command goes up last. The tests expect
// this same sequence from Circle, from the timeout and from a disconnect.
const Log cancelSwitcher{"down 53 command", "up 53 command", "up 55"};

// --- Application switcher ------------------------------------------------------------

TEST_F(LayersTest, TouchpadTapReplaysItsBindingAtTheRelease) {
    c.bind(I::touchpadClick, A::mouseLeftClick);
    c.press(I::touchpadClick);
    // Short of the hold delay, so the click is still only armed and nothing may be posted yet.
    // Other tests advance 0.3 s, which is past the delay.
    advance(0.2);
    EXPECT_TRUE(take().empty());
    c.release(I::touchpadClick);
    const Log log = take();
    ASSERT_EQ(log.size(), 2u);
    // rfind with position 0 can match only at the start of the string, so this compares the prefix
    // and ignores whatever follows it in the log line.
    EXPECT_EQ(log[0].rfind("button left down", 0), 0u);
    EXPECT_EQ(log[1].rfind("button left up", 0), 0u);
    advance(1);  // the stale hold check does nothing
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(c.injector.nothingHeld());
}

TEST_F(LayersTest, HoldOpensStepsAndSelects) {
    c.press(I::touchpadClick);
    c.tap(I::cross);  // armed: swallowed
    advance(0.3);
    EXPECT_EQ(take(), openSwitcher);
    EXPECT_EQ(m.lastAction.get(), "App switcher · release touchpad to select");
    EXPECT_EQ(c.toast()->title(), "App switcher");
    EXPECT_EQ(c.toast()->detail(), "Right stick or D-pad to move · Circle cancels");
    EXPECT_TRUE(m.automation.appSwitcherModifierHeld());

    c.tap(I::dpadRight);
    EXPECT_EQ(take(), nextApp);
    EXPECT_EQ(m.lastAction.get(), "App switcher · next application");
    stick(ControllerStick::right, 0.9f, 0);
    stick(ControllerStick::right, 1.0f, 0);  // still deflected: one step only
    EXPECT_EQ(take(), nextApp);
    // Passing through the centre re-arms the stick, so the deflection to the other side counts as
    // a new step.
    stick(ControllerStick::right, 0, 0);
    stick(ControllerStick::right, -0.9f, 0);
    EXPECT_EQ(take(), previousApp);
    c.tap(I::dpadLeft);
    EXPECT_EQ(take(), previousApp);
    EXPECT_EQ(m.lastAction.get(), "App switcher · previous application");
    stick(ControllerStick::left, 1, 1);  // the left stick moves no pointer meanwhile
    EXPECT_TRUE(take().empty());

    // Selecting posts no further key: letting Command go is what picks the highlighted
    // application.
    c.release(I::touchpadClick);
    EXPECT_EQ(take(), (Log{"up 55"}));
    EXPECT_EQ(m.lastAction.get(), "Application selected");
    EXPECT_TRUE(c.injector.nothingHeld());
    advance(10);  // the safety close of this opening does nothing
    EXPECT_TRUE(take().empty());
}

TEST_F(LayersTest, CircleCancelsAndEightSecondsCloseSafely) {
    c.press(I::touchpadClick);
    advance(0.3);
    take();
    c.tap(I::circle);
    EXPECT_EQ(take(), cancelSwitcher);
    EXPECT_EQ(m.lastAction.get(), "App switcher cancelled");
    EXPECT_EQ(c.toast()->title(), "App switcher cancelled");
    EXPECT_EQ(c.toast()->detail(), "");
    // Circle has already ended the layer, so the touchpad release that follows must neither select
    // nor replay the click's binding.
    c.release(I::touchpadClick);
    EXPECT_TRUE(take().empty());

    c.press(I::touchpadClick);
    advance(0.3);
    c.tap(I::dpadRight);  // steps do not restart the safety close
    take();
    // The opening came between 0.2 and 0.3 s after the press. This stops 8.2 s after the press,
    // not yet eight seconds from the opening; the next 0.2 s reach 8.4 s and pass it.
    advance(7.9);
    EXPECT_TRUE(take().empty());
    advance(0.2);
    EXPECT_EQ(take(), cancelSwitcher);
    EXPECT_EQ(m.lastAction.get(), "App switcher timed out safely");
    EXPECT_EQ(c.toast()->title(), "App switcher closed");
    EXPECT_EQ(c.lastCue(), HapticCue::attention);
    // The timeout closed the layer while the touchpad was still down. Its release is still the
    // layer's own and leaves the timeout message in place.
    c.release(I::touchpadClick);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(m.lastAction.get(), "App switcher timed out safely");
    EXPECT_TRUE(c.injector.nothingHeld());
}

// Every automation failure ends the layer with Command released.
TEST_F(LayersTest, AutomationFailuresResetAndRelease) {
    // Each case brings the switcher to a different failing call; the loop then makes the same
    // checks for all of them.
    struct Case {
        const char* name;
        std::function<void(Rig&)> fail;
    };
    const std::vector<Case> cases{
        {"opening Tab", [](Rig& t) {
             // Set before the press, so Command goes down and the key after it fails, which leaves
             // a modifier that has to be released again.
             t.c.injector.failKeyCode(48);
             t.c.press(I::touchpadClick);
             t.advance(0.3);
         }},
        {"step", [](Rig& t) {
             t.c.press(I::touchpadClick);
             t.advance(0.3);
             // Set after a successful opening, so the failure hits the step alone.
             t.c.injector.failKeyCode(48);
             t.c.tap(I::dpadRight);
         }},
        {"reverse by stick", [](Rig& t) {
             t.c.press(I::touchpadClick);
             t.advance(0.3);
             t.c.injector.failKeyCode(48);
             t.stick(ControllerStick::right, -1, 0);
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // A new rig for each case, since the key code set to fail would otherwise still fail in
        // the next one.
        Rig t;
        k.fail(t);
        EXPECT_EQ(t.c.toast()->title(), "Action unavailable");
        EXPECT_EQ(t.c.toast()->detail(), "Unable to create keyboard event");
        EXPECT_FALSE(t.m.automation.appSwitcherModifierHeld());
        EXPECT_TRUE(t.c.injector.nothingHeld());
        // The layer is closed: the release selects nothing, D-pad runs its binding again.
        t.c.release(I::touchpadClick);
        // Longer than the eight-second timer. If the failure had left the layer active, the
        // timeout message would show up in the check below.
        t.advance(9);
        EXPECT_NE(t.m.lastAction.get(), "Application selected");
        EXPECT_NE(t.m.lastAction.get(), "App switcher timed out safely");
    }
}

TEST_F(LayersTest, FailedSelectReportsTheAutomationsText) {
    c.press(I::touchpadClick);
    advance(0.3);
    // Armed only once the switcher is open, so the opening succeeds and it is the release of
    // Command that fails.
    c.injector.failKeyCode(55);
    c.release(I::touchpadClick);
    EXPECT_EQ(m.lastAction.get(), "Could not close app switcher");
    EXPECT_EQ(c.toast()->title(), "Action unavailable");
    // Even when the key event could not be made, the automation no longer counts the modifier as
    // held.
    EXPECT_FALSE(m.automation.appSwitcherModifierHeld());
}

// --- Releases the layers never took --------------------------------------------------

TEST_F(LayersTest, LayersPassReleasesOfEarlierPressesAndSwallowOnlyTheirOwn) {
    c.bind(I::l1, A::meetingPushToTalk);
    struct Case {
        const char* name;
        std::function<void(Rig&)> open, close;
    };
    const std::vector<Case> cases{
        {"switcher armed", [](Rig& t) { t.c.press(I::touchpadClick); },
         [](Rig& t) { t.c.release(I::touchpadClick); }},
        {"switcher open", [](Rig& t) { t.c.press(I::touchpadClick); t.advance(0.3); },
         [](Rig& t) { t.c.release(I::touchpadClick); }},
        {"options", [](Rig& t) { t.c.press(I::options); t.advance(0.3); },
         [](Rig& t) { t.c.release(I::options); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Rig t;
        t.c.bind(I::l1, A::meetingPushToTalk);
        // Pressed before the layer: its release lets the key go.
        t.c.press(I::l1);
        // Makes sure the key is down before the layer opens; without this the check after the
        // release would pass for a press that never worked.
        ASSERT_TRUE(t.m.automation.meetingPushToTalkHeld());
        k.open(t);
        t.c.release(I::l1);
        EXPECT_FALSE(t.m.automation.meetingPushToTalkHeld());
        // Pressed under the layer: swallowed, and so is its release, even after the layer.
        t.c.press(I::l1);
        EXPECT_FALSE(t.m.automation.meetingPushToTalkHeld());
        k.close(t);
        t.c.injector.clear();
        // Taken after the close, because closing a layer can write a last action itself. What is
        // compared is the effect of the late L1 release alone.
        const std::string before = t.m.lastAction.get();
        t.c.release(I::l1);
        EXPECT_EQ(t.m.lastAction.get(), before);
        EXPECT_TRUE(t.take().empty());
        // Ten seconds outlast the hold delays and the eight-second timer, so a timer left behind
        // would have fired by the final check.
        t.advance(10);
        EXPECT_TRUE(t.c.injector.nothingHeld());
    }
}

TEST_F(LayersTest, TheMeetingKeyGoesUpAtItsReleaseAfterAWheelSwitch) {
    c.bind(I::l1, A::meetingPushToTalk);
    c.press(I::l1);
    c.press(I::options);
    // Deflecting the stick opens the wheel and chooses a slot at once, without waiting for the
    // hold delay.
    stick(ControllerStick::left, 1, 0);
    c.release(I::options);
    ASSERT_EQ(m.profiles.activeKind.get(), ProfileKind::claude);
    // The new profile must bind L1 to something else. Only then does the test show that the
    // release follows what the press started and not the binding active at that moment.
    ASSERT_NE(m.profiles.profileRef(ProfileKind::claude).action(I::l1), A::meetingPushToTalk);
    c.release(I::l1);
    EXPECT_FALSE(m.automation.meetingPushToTalkHeld());
    EXPECT_TRUE(c.injector.nothingHeld());
    EXPECT_EQ(m.lastAction.get(), "Meeting microphone muted");
}

TEST_F(LayersTest, CreateReleasedWhileTheSwitcherIsOpenClosesItsLayer) {
    c.press(I::create);
    // Opens the palette with one step; the 0.6 s that follow are enough for it to finish and
    // become ready.
    stick(ControllerStick::right, 0, 1);
    advance(0.6);
    c.press(I::touchpadClick);
    advance(0.3);
    take();
    // The switcher passes on releases that are not its own, so Create still reaches its handler
    // and sends the single Return that closes the control. The switcher stays open until its own
    // release.
    c.release(I::create);
    EXPECT_EQ(take(), (Log{"down 36", "up 36"}));
    c.release(I::touchpadClick);
    EXPECT_EQ(take(), (Log{"up 55"}));
    EXPECT_TRUE(c.injector.nothingHeld());
}

// The capture editor and the tutorial take every press, but a layer held before they
// came up still closes at its key's release, and keeps the releases it swallowed.
TEST_F(LayersTest, LayersHeldBeforeTheEditorOrTutorialCloseAtTheirRelease) {
    // A surface that takes over the buttons: up shows it while a layer is already held, down
    // removes it again.
    struct Surface {
        const char* name;
        std::function<void(Rig&)> up, down;
    };
    const std::vector<Surface> surfaces{
        {"tutorial", [](Rig& t) { t.m.tutorial.offerIfNeeded(); }, [](Rig& t) { t.m.tutorial.skip(); }},
        {"editor",
         [](Rig& t) {
             auto image = std::make_shared<ScreenshotImage>();
             image->pixelWidth = image->pixelHeight = 4;
             // Four by four pixels at four bytes each, 64 bytes, so the buffer matches the size
             // given above.
             image->rgba.assign(4 * 4 * 4, 0x7f);
             t.m.pointer.onScreenshotCaptured(image);
             // A failed ASSERT returns only from the function it stands in, here the lambda. The
             // test itself would go on to its next step.
             ASSERT_TRUE(t.c.editorWindows.windows.back()->visible);
         },
         [](Rig& t) { t.c.tap(I::circle); }},
    };
    // open brings a layer to a state worth keeping, and close releases its buttons while the
    // surface is up, checking the effect where the layer has one.
    struct Layer {
        const char* name;
        std::function<void(Rig&)> open, close;
    };
    const std::vector<Layer> layers{
        {"switcher open", [](Rig& t) { t.c.press(I::touchpadClick); t.advance(0.3); },
         [](Rig& t) {
             t.c.release(I::touchpadClick);
             EXPECT_EQ(t.take(), (Log{"up 55"}));
             EXPECT_EQ(t.m.lastAction.get(), "Application selected");
         }},
        {"wheel with a slot", [](Rig& t) { t.c.press(I::options); t.stick(ControllerStick::left, 1, 0); },
         [](Rig& t) {
             t.c.release(I::options);
             EXPECT_EQ(t.m.profiles.activeKind.get(), ProfileKind::claude);
         }},
        {"reasoning control ready",
         [](Rig& t) {
             t.c.press(I::create);
             t.stick(ControllerStick::right, 0, 1);
             t.advance(0.6);
         },
         [](Rig& t) {
             t.c.release(I::create);
             EXPECT_EQ(t.take(), (Log{"down 36", "up 36"}));
         }},
        {"press swallowed by Options", [](Rig& t) { t.c.press(I::options); t.c.press(I::l1); },
         [](Rig& t) {
             t.c.release(I::l1);
             t.c.release(I::options);
         }},
    };
    // Two surfaces over four layers give eight runs, each with its own rig and its own trace line.
    for (const auto& surface : surfaces) {
        for (const auto& layer : layers) {
            SCOPED_TRACE(std::string(surface.name) + " over " + layer.name);
            Rig t;
            t.c.bind(I::l1, A::meetingPushToTalk);
            layer.open(t);
            // Drops what the opening posted, so that the exact logs compared in close hold nothing
            // but the release.
            t.take();
            surface.up(t);
            layer.close(t);
            EXPECT_FALSE(t.m.appSwitcherOpen());
            EXPECT_FALSE(t.m.holdLayerPressed());
            EXPECT_FALSE(t.m.controllerOverlay.isShowing());
            surface.down(t);
            // Nothing the layer swallowed is left to eat a later release.
            t.c.bind(I::l1, A::meetingPushToTalk);  // in whichever profile is active now
            // If the layer had left an L1 entry behind, this press or its release would be lost;
            // the meeting key going down and up shows that it did not.
            t.c.press(I::l1);
            EXPECT_TRUE(t.m.automation.meetingPushToTalkHeld());
            t.c.release(I::l1);
            t.advance(10);
            EXPECT_TRUE(t.c.injector.nothingHeld());
        }
    }
}

TEST_F(LayersTest, LayerReleasesPassTheClosedMicrophoneGate) {
    // While the wireless microphone streams, only what ends the dictation gets through,
    // but a layer's release must still close it and clear what it swallowed.
    struct Case {
        const char* name;
        std::function<void(LinkedCoordinator&)> open;
        // In the order they are sent. The cases with a swallowed L1 let it go before the layer's
        // own button.
        std::vector<I> releases;
    };
    const std::vector<Case> cases{
        {"switcher open", [](LinkedCoordinator& t) { t.press(I::touchpadClick); t.advance(0.3); }, {I::touchpadClick}},
        {"wheel with a swallowed press",
         [](LinkedCoordinator& t) {
             t.press(I::options);
             t.advance(0.3);
             t.press(I::l1);
         },
         {I::l1, I::options}},
        {"switcher timed out with a swallowed press",
         [](LinkedCoordinator& t) {
             t.press(I::touchpadClick);
             t.advance(0.3);
             t.press(I::l1);
             // Together with the 0.3 s above this passes the timeout, so the layer has already
             // closed itself while both buttons are still down.
             t.advance(8.0);
         },
         {I::l1, I::touchpadClick}},
        {"reasoning control",
         [](LinkedCoordinator& t) {
             t.press(I::create);
             t.m().handle(ControllerEvent::stick(ControllerStick::right, 0, 1));
             t.advance(0.6);
         },
         {I::create}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        LinkedCoordinator t("Bluetooth");
        AppModel& model = t.m();
        t.bind(I::l1, A::meetingPushToTalk);
        // Kept so that the wheel cases can be compared at the end: no slot is chosen in them, so
        // their release must leave the profile as it was.
        const ProfileKind before = model.profiles.activeKind.get();
        k.open(t);
        model.toggleVoiceCapture();
        // The point of the test depends on the gate being closed before the releases are sent, so
        // it stops here if it is not.
        ASSERT_TRUE(model.controller.isMicrophoneInputSuppressed());
        for (const I input : k.releases) t.release(input);
        EXPECT_FALSE(model.appSwitcherOpen());
        EXPECT_FALSE(model.holdLayerPressed());
        EXPECT_FALSE(model.controllerOverlay.isShowing());
        // Asks for Command alone, since dictation is still running at this point and may have its
        // own effects on the injector.
        EXPECT_EQ(t.injector.heldKeys().count(55), 0u);
        EXPECT_EQ(model.profiles.activeKind.get(), before);
        // Dictation over; once the gate reopens L1 holds the meeting key only while down.
        model.toggleVoiceCapture();
        // The gate is expected to be open again after this state report has come in and 0.2 s have
        // passed, which the ASSERT below confirms before L1 is tried.
        t.hid.input(1, testing::bluetoothStateReport(0));
        t.advance(0.2);
        ASSERT_FALSE(model.controller.isMicrophoneInputSuppressed());
        t.tap(I::l1);
        EXPECT_TRUE(t.injector.nothingHeld());
    }
}

// --- A pad that leaves mid-hold --------------------------------------------------------

// A stick already deflected when a layer takes it stops moving the pointer or
// scrolling, for as long as the layer holds it and after, until it reads again.
TEST_F(LayersTest, ALayerTakesItsStickFromThePointer) {
    // The two updates below go to the profile being edited, so it is first made the active one;
    // otherwise the sticks would keep their old roles.
    m.profiles.editingKind = m.profiles.activeKind.get();
    m.profiles.update(&StickPointerSettings::source, ControllerStick::left);
    m.profiles.update(&StickPointerSettings::scrollSource, ControllerStick::right);
    // Counts the log lines that start with the given word, because the rest of a move or scroll
    // line is not what is being tested.
    const auto count = [](const Log& log, const std::string& prefix) {
        return std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    // These cases share the fixture's coordinator, so the end of the loop has to bring it back to
    // a known state.
    struct Case {
        const char* name;
        ControllerStick stick;
        float x, y;
        const char* output;            // what that stick's reading posts
        std::function<void()> enter;   // takes the stick over
        std::function<void()> leave;
    };
    const std::vector<Case> cases{
        {"switcher", ControllerStick::left, 0.9f, 0, "move", [&] { c.press(I::touchpadClick); advance(0.3); },
         [&] { c.release(I::touchpadClick); }},
        {"wheel", ControllerStick::left, 0.9f, 0, "move",
         [&] { c.press(I::options); stick(ControllerStick::left, 0.9f, 0); },
         [&] { c.release(I::options); }},
        {"reasoning", ControllerStick::right, 0, 0.9f, "scroll",
         [&] { c.press(I::create); advance(0.6); stick(ControllerStick::right, 0, 0.9f); },
         [&] { c.release(I::create); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // One reading is enough: the stick goes on producing output as time advances, without
        // another event. That is why a layer has to stop it actively.
        stick(k.stick, k.x, k.y);
        advance(0.2);
        EXPECT_GT(count(take(), k.output), 0);
        k.enter();
        // Output posted up to the moment the layer took the stick is allowed, so it is dropped
        // before counting.
        take();
        advance(0.5);
        EXPECT_EQ(count(take(), k.output), 0);
        k.leave();
        // The stick was never reported as centred, yet nothing may move again. The layer dropped
        // the old reading and did not merely pause it.
        advance(0.5);
        EXPECT_EQ(count(take(), k.output), 0);
        // Read again, the stick moves the pointer as before.
        stick(k.stick, k.x, k.y);
        advance(0.2);
        EXPECT_GT(count(take(), k.output), 0);
        stick(k.stick, 0, 0);
        advance(1);
        // The wheel case ends by switching to the profile it chose, while the stick roles set
        // above belong to Codex. The next case needs that profile back.
        c.useProfile(ProfileKind::codex);
        take();
    }
}

TEST_F(LayersTest, DisconnectClosesEveryLayerWithoutActing) {
    // The switcher open: Command goes up through the cancel.
    c.press(I::touchpadClick);
    advance(0.3);
    take();
    c.disconnect();
    EXPECT_EQ(take(), cancelSwitcher);
    EXPECT_TRUE(c.injector.nothingHeld());

    // The wheel open with a slot chosen, Create mid-palette: nothing switches, no Return.
    c.connect();
    const ProfileKind before = m.profiles.activeKind.get();
    c.press(I::options);
    stick(ControllerStick::left, 1, 0);
    // Create goes down while Options is still held, so two layers are open when the pad leaves.
    c.press(I::create);
    stick(ControllerStick::right, 0, 1);
    ASSERT_TRUE(m.controllerOverlay.isShowing());
    take();
    c.disconnect();
    // Long enough for the palette to run to its end, so a completion that wrongly acted would be
    // in the log.
    advance(2);
    // The palette macro runs to its end; its completion sends no Return and no arrow.
    const Log after = take();
    // The palette itself ends with one key 36. A second one would be the Return that the
    // completion sends when Create was released normally.
    EXPECT_EQ(std::count(after.begin(), after.end(), "down 36"), 1);
    // Key 124 is the arrow for the queued step towards smarter, which must be dropped with the
    // layer.
    EXPECT_EQ(std::count(after.begin(), after.end(), "down 124"), 0);
    EXPECT_TRUE(c.injector.nothingHeld());
    EXPECT_FALSE(m.controllerOverlay.isShowing());
    EXPECT_EQ(m.profiles.activeKind.get(), before);

    // Back again: the layers start afresh, and a stray release does nothing.
    c.connect();
    c.release(I::options);
    c.release(I::create);
    EXPECT_TRUE(take().empty());
    // An action of none posts nothing but still writes a last action, which makes it a simple way
    // to see that the binding ran.
    c.bind(I::options, A::none);
    c.tap(I::options);
    EXPECT_EQ(m.lastAction.get(), "Options has no assigned action");
}

// --- Options: the profile wheel ------------------------------------------------------

TEST_F(LayersTest, OptionsTapRunsItsBindingAndAHoldOnlyShowsTheWheel) {
    c.bind(I::options, A::none);
    c.press(I::options);
    // Under the 0.18 s hold delay, so the release makes this a tap.
    advance(0.1);
    c.release(I::options);
    EXPECT_EQ(m.lastAction.get(), "Options has no assigned action");
    // The number of times an overlay was shown, not whether one is visible now, so a wheel that
    // flashed up and vanished would be noticed too.
    EXPECT_EQ(m.controllerOverlay.showCount(), 0u);
    // Lets the timer of the finished press come due; its outdated generation must keep the wheel
    // from opening.
    advance(1);
    EXPECT_EQ(m.controllerOverlay.showCount(), 0u);

    c.press(I::options);
    advance(0.2);
    EXPECT_TRUE(m.controllerOverlay.isShowing());
    EXPECT_EQ(m.lastAction.get(), "Profile wheel · choose with the left stick");
    c.release(I::options);
    EXPECT_FALSE(m.controllerOverlay.isShowing());
    // Unchanged text shows that the release neither ran the binding nor switched a profile.
    EXPECT_EQ(m.lastAction.get(), "Profile wheel · choose with the left stick");
    EXPECT_EQ(m.profiles.activeKind.get(), ProfileKind::codex);

    // Another button under Options: no wheel yet, still no binding at the release.
    c.press(I::options);
    // No time passes here, so the hold delay is never reached. It is the other button that marks
    // the layer as used and stops the release from counting as a tap.
    c.tap(I::cross);
    c.release(I::options);
    EXPECT_EQ(m.lastAction.get(), "Profile wheel · choose with the left stick");
    EXPECT_TRUE(take().empty());
}

TEST_F(LayersTest, StickOpensTheWheelSelectsAndSwitches) {
    const std::string claude = m.profiles.profileRef(ProfileKind::claude).name;
    c.press(I::options);
    stick(ControllerStick::left, 0.2f, 0);  // below the opening deflection
    EXPECT_FALSE(m.controllerOverlay.isShowing());
    stick(ControllerStick::left, 1, 0);
    ASSERT_TRUE(m.controllerOverlay.isShowing());
    const auto& wheel = std::get<ProfileWheelOverlayModel>(*m.controllerOverlay.content());
    // Fully right lands on index 2, and the profile that becomes active at the release shows that
    // this slot holds Claude.
    EXPECT_EQ(wheel.selectedIndex, 2);
    EXPECT_EQ(m.lastAction.get(), "Profile wheel · " + claude);
    const std::size_t shows = m.controllerOverlay.showCount();
    stick(ControllerStick::left, 0.35f, 0);  // between the thresholds: kept, not redrawn
    // A slight upward tilt stays within the same slot, so this reading must not redraw the wheel
    // either.
    stick(ControllerStick::left, 0.9f, 0.1f);
    EXPECT_EQ(m.controllerOverlay.showCount(), shows);
    c.release(I::options);
    EXPECT_EQ(m.profiles.activeKind.get(), ProfileKind::claude);
    EXPECT_EQ(m.lastAction.get(), "Profile switched · " + claude);
    EXPECT_EQ(c.toast()->title(), claude);
    EXPECT_EQ(c.toast()->detail(), "Controller profile selected");
    EXPECT_EQ(c.lastCue(), HapticCue::complete);
    EXPECT_FALSE(m.controllerOverlay.isShowing());
    EXPECT_TRUE(take().empty());  // the left stick moved no pointer

    c.press(I::options);
    stick(ControllerStick::left, 1, 0);
    stick(ControllerStick::left, 0.2f, 0);  // back near the centre: cleared
    EXPECT_EQ(std::get<ProfileWheelOverlayModel>(*m.controllerOverlay.content()).selectedIndex, std::nullopt);
    c.release(I::options);
    // Claude was already active from the first half. With the selection cleared, the release
    // leaves it so, and the last action still names the highlighted profile.
    EXPECT_EQ(m.profiles.activeKind.get(), ProfileKind::claude);
    EXPECT_EQ(m.lastAction.get(), "Profile wheel · " + claude);
}

// --- Create: the reasoning-effort control ----------------------------------------------

TEST_F(LayersTest, FlicksQueueUntilThePaletteIsReady) {
    // What opening the palette posts: a shortcut, the typed text and Return. The arrows and the
    // closing Return come on top of this.
    const Log palette{"down 35 shift+command", "up 35 shift+command", "text Reasoning effort", "down 36", "up 36"};
    c.press(I::create);
    stick(ControllerStick::right, 0, 0.9f);
    stick(ControllerStick::right, 0, 0.5f);  // not back to the centre: no step
    stick(ControllerStick::right, 0, 0);
    // The stick has been at the centre, so this counts as the second flick; it joins the first in
    // the queue as the palette is still opening.
    stick(ControllerStick::right, 0, 0.7f);
    EXPECT_EQ(m.lastAction.get(), "Reasoning · Smarter");
    advance(0.5);
    EXPECT_EQ(take(), palette);
    // The completion comes shortly after the last key of the palette. Both queued flicks are sent
    // then, one key 124 pair for each.
    advance(0.1);
    EXPECT_EQ(take(), (Log{"down 124", "up 124", "down 124", "up 124"}));
    stick(ControllerStick::right, 0, 0);
    stick(ControllerStick::right, 0, -0.8f);  // ready: straight to the control
    EXPECT_EQ(take(), (Log{"down 123", "up 123"}));
    EXPECT_EQ(m.lastAction.get(), "Reasoning · Faster");
    const auto& shown = std::get<ReasoningOverlayModel>(*m.controllerOverlay.content());
    EXPECT_EQ(shown.step, ReasoningStep::faster);
    EXPECT_EQ(shown.profileName, m.profiles.profileRef(ProfileKind::codex).name);
    c.release(I::create);
    EXPECT_EQ(take(), (Log{"down 36", "up 36"}));
    EXPECT_FALSE(m.controllerOverlay.isShowing());

    // Released before the palette is ready: the step is dropped, Return comes at completion.
    c.press(I::create);
    stick(ControllerStick::right, 0, 1);
    // Partway through the palette, which had posted all its keys by 0.5 s and was ready by 0.6 s
    // in the first half.
    advance(0.3);
    c.release(I::create);
    EXPECT_FALSE(m.controllerOverlay.isShowing());
    advance(0.3);
    Log withReturn = palette;
    withReturn.insert(withReturn.end(), {"down 36", "up 36"});
    EXPECT_EQ(take(), withReturn);
    EXPECT_TRUE(c.injector.nothingHeld());
}

TEST_F(LayersTest, CreateTapRunsItsBindingAndAFailedPaletteTriesAgain) {
    c.bind(I::create, A::none);
    c.tap(I::create);
    EXPECT_EQ(m.lastAction.get(), "Create has no assigned action");
    EXPECT_TRUE(take().empty());

    c.press(I::create);
    // Fails the first key of the palette, so the flick is refused at once and the control counts
    // as closed again.
    c.injector.failKeyCode(35);
    stick(ControllerStick::right, 0, 1);
    EXPECT_EQ(c.toast()->title(), "Action unavailable");
    advance(1);
    EXPECT_TRUE(c.injector.nothingHeld());
    // Create stays down throughout. The stick has to pass the centre before the gate will give the
    // step that tries again.
    stick(ControllerStick::right, 0, 0);
    // A new injector removes the failure set above along with its log.
    c.injector = SimInputInjector();
    stick(ControllerStick::right, 0, 1);
    advance(0.6);
    // The last entry is enough: an arrow at the end means the palette opened, became ready and
    // replayed the queued step.
    EXPECT_EQ(take().back(), "up 124");
    c.release(I::create);
    EXPECT_EQ(take(), (Log{"down 36", "up 36"}));
}

// --- Overlays ---------------------------------------------------------------------------

TEST_F(LayersTest, ContextOverlayShowsTheTaskAndHidesAfterFourSecondsUnlessTheWheelComes) {
    // Seventy characters and a line break are too long for the overlay. The expected title is 63
    // of them and an ellipsis, 64 characters, without the break.
    const std::string title(70, 'x');
    RecentCodexTask other, selected;
    other.id = "a";
    other.title = "other";
    selected.id = "t";
    selected.title = title + "\n";
    // The selected task is deliberately second in the list, so taking the first entry instead of
    // matching the id would fail.
    m.recentTasks = std::vector<RecentCodexTask>{other, selected};
    m.selectedTaskID = std::string("t");
    c.bind(I::triangle, A::showControllerOverlay);
    c.tap(I::triangle);
    EXPECT_EQ(m.lastAction.get(), "Controller overlay");
    const auto& context = std::get<ContextOverlayModel>(*m.controllerOverlay.content());
    ASSERT_TRUE(context.task);
    EXPECT_EQ(context.task->title, std::string(63, 'x') + "…");
    EXPECT_EQ(context.profile.kind, ProfileKind::codex);
    // The two advances stop at 3.9 s and 4.1 s, on either side of the four seconds the context
    // overlay stays up.
    advance(3.9);
    EXPECT_TRUE(m.controllerOverlay.isShowing());
    advance(0.2);
    EXPECT_FALSE(m.controllerOverlay.isShowing());

    c.tap(I::triangle);
    c.press(I::options);
    advance(0.2);
    // Goes past the four seconds of the context overlay shown before. Its pending hide must not
    // take away the wheel that has replaced it.
    advance(5);
    EXPECT_TRUE(m.controllerOverlay.isShowing());
    c.release(I::options);
    EXPECT_FALSE(m.controllerOverlay.isShowing());

    // Every release hides a context overlay still up, the wheel shown or not.
    for (const I layer : {I::options, I::create}) {
        c.tap(I::triangle);
        c.tap(layer);
        EXPECT_FALSE(m.controllerOverlay.isShowing());
    }
    // An id that matches no recent task must give no task, not the first or the last one in the
    // list.
    m.selectedTaskID = std::string("missing");
    EXPECT_EQ(m.overlayTask(), std::nullopt);
}

}  // namespace
}  // namespace jh::test
