// Seeded random sequences against the hold layers and the dictation controls:
// presses and releases, stick deflections, time across every threshold, lost pads,
// refused keystrokes and refused dictation starts, the capture editor and the quick
// tutorial coming up in between, hard shakes that open the deletion alert (answered
// either way, with presses arriving while it is open), each step checked against a small model of who took
// each press and against the coordinator's own record of it. The pad is plugged in without a raw link, over USB
// or over Bluetooth, by seed. JH_LAYER_SEEDS=<n> runs n more seeds after the fixed ones;
// JH_LAYER_SEED=<seed> runs that one alone.
#include "app/LinkedCoordinator.h"
#include "controller/DualSenseHIDTestFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>

namespace jh::test {
namespace {

using I = ControllerInput;

constexpr KeyCode dictationKey = 2;  // D, held with Control and Shift
constexpr KeyCode commandKey = 55;
constexpr KeyCode tabKey = 48;
constexpr KeyCode paletteKey = 35;  // P of the command palette
constexpr KeyCode spaceKey = 49;    // the meeting microphone

const std::vector<I> buttons{I::touchpadClick, I::options, I::create, I::circle, I::dpadRight, I::dpadLeft,
                             I::cross,         I::l1,      I::l2,     I::microphone};
const std::vector<float> deflections{0, 0.2f, 0.3f, 0.4f, 0.5f, 0.7f, 0.95f, -0.5f, -0.7f, -0.95f};
// Steps that land before, between and beyond 0.16, 0.18, 0.28, 0.34, 0.52 and 8 s.
const std::vector<double> timeSteps{0.05, 0.1, 0.15, 0.2, 0.3, 0.6, 1.5, 8.5};

enum class Link { none, usb, bluetooth };
const char* linkName(Link link) { return link == Link::usb ? "USB" : link == Link::bluetooth ? "Bluetooth" : nullptr; }

// What may refuse a dictation start (activation also during any other dictation edge).
enum class Refusal { none, activation, keyDown, permission, microphone };
const std::array<const char*, 5> refusalNames{"", "activation", "key-down", "permission", "microphone"};

// The layers and the dictation as the player expects them.
struct Model {
    // Cancelled by Circle, the switcher still takes every press until the touchpad's release.
    enum class Switcher { closed, armed, open, cancelled };
    enum class Dictation { off, pending, held, handsFreeL2, handsFreeMic };

    bool bluetooth = false;
    bool codex = true;  // the Codex profile is active: L2 and the microphone dictate into Codex
    double now = 0;
    Switcher switcher = Switcher::closed;
    double armedAt = 0;
    double openedAt = 0;
    bool options = false, create = false;  // their presses reached their layers
    bool editor = false, tutorial = false;  // up when the press came: they take it
    bool crossBound = false;               // Cross's press holds the left button...
    bool mouseDown = false;                // ...which is down until a dictation start stops the pointer
    bool meeting = false;
    std::set<I> swallowed;  // presses a layer took; their releases are the layer's too
    Dictation dictation = Dictation::off;
    double l2At = 0;
    double stopPendingUntil = -1;  // a wireless stop closes the stream before the key-up

    // How often the dictation paths ran, to keep the fixed seeds honest.
    struct Coverage {
        int handsFreeStarted = 0, handsFreeToggledOff = 0, endedInAnotherProfile = 0, heldEnded = 0,
            refusedStarts = 0, wirelessStops = 0, layerReleasesThroughGate = 0, editorsOpened = 0, tutorialsShown = 0,
            alertsConfirmed = 0, alertsCancelled = 0;
        Coverage& operator+=(const Coverage& o) {
            handsFreeStarted += o.handsFreeStarted;
            handsFreeToggledOff += o.handsFreeToggledOff;
            endedInAnotherProfile += o.endedInAnotherProfile;
            heldEnded += o.heldEnded;
            refusedStarts += o.refusedStarts;
            wirelessStops += o.wirelessStops;
            layerReleasesThroughGate += o.layerReleasesThroughGate;
            editorsOpened += o.editorsOpened;
            tutorialsShown += o.tutorialsShown;
            alertsConfirmed += o.alertsConfirmed;
            alertsCancelled += o.alertsCancelled;
            return *this;
        }
    } coverage;

    bool dictating() const { return dictation != Dictation::off; }
    bool handsFree() const { return dictation == Dictation::handsFreeL2 || dictation == Dictation::handsFreeMic; }
    bool stopPending() const { return now < stopPendingUntil; }

    // The microphone gate, closed while the wireless stream runs or drains, lets through
    // only what ends the dictation; releases of held presses always pass, the layers' too.
    bool passes(I input, bool pressed, bool gateClosed) const {
        if (!pressed && (heldBy(input) || meeting)) return true;
        if (stopPending()) return false;
        return !gateClosed || endsDictation(input, pressed);
    }
    bool heldBy(I input) const {
        return (input == I::cross && crossBound) || (input == I::options && options) || (input == I::create && create) ||
               (input == I::touchpadClick && switcher != Switcher::closed) || swallowed.count(input);
    }
    bool endsDictation(I input, bool pressed) const {
        switch (dictation) {
        case Dictation::off: return false;
        case Dictation::pending:
        case Dictation::held: return input == I::microphone ? pressed : input == I::l2 && !pressed;
        case Dictation::handsFreeL2: return pressed && (input == I::microphone || input == I::l2);
        case Dictation::handsFreeMic: return pressed && input == I::microphone;
        }
        return false;
    }
    bool reachesBinding(I input) const {
        return !editor && !tutorial && switcher == Switcher::closed && input != I::touchpadClick &&
               input != I::create && input != I::options && !options;
    }
    bool startsDictation(I input, bool pressed) const {
        return pressed && (input == I::l2 || input == I::microphone) && codex && !dictating() && reachesBinding(input);
    }

    // `refused`: the press's keystroke (Tab, the meeting key) or its dictation start is refused.
    void press(I input, bool refused) {
        if (editor) {
            if (input == I::cross)
                crossBound = mouseDown = true;  // the editor's left button
            else
                swallowed.insert(input);
            return;
        }
        if (tutorial) {
            swallowed.insert(input);
            return;
        }
        if (switcher != Switcher::closed && input != I::touchpadClick) {
            swallowed.insert(input);
            const bool step = input == I::dpadRight || input == I::dpadLeft;
            if (switcher == Switcher::open && input == I::circle) switcher = Switcher::cancelled;
            if (switcher == Switcher::open && step && refused) switcher = Switcher::closed;
            return;
        }
        if (input == I::touchpadClick) {
            switcher = Switcher::armed;
            armedAt = now;
            return;
        }
        if (input == I::create) {
            create = true;
            return;
        }
        if (input == I::options) {
            options = true;
            return;
        }
        if (options) {
            swallowed.insert(input);
            return;
        }
        switch (input) {
        case I::cross: crossBound = mouseDown = true; break;
        case I::l1: meeting = !refused; break;
        // Elsewhere both are bound to the desktop's dictation, which this desktop lacks;
        // a hands-free dictation still ends at the next press of the control that began it.
        case I::l2:
            if (dictation == Dictation::off && codex)
                start(Dictation::pending, refused);
            else if (dictation == Dictation::handsFreeL2)
                stop(true);
            break;
        case I::microphone:
            if (dictation == Dictation::off && codex)
                start(Dictation::handsFreeMic, refused);
            else if (dictation == Dictation::handsFreeMic || (dictating() && codex))
                stop(handsFree());
            break;
        default: break;
        }
    }
    void release(I input) {
        if (input == I::cross && crossBound) {  // before any layer
            crossBound = mouseDown = false;
            return;
        }
        if (swallowed.erase(input)) return;
        switch (input) {
        case I::touchpadClick: switcher = Switcher::closed; break;  // a tap replayed, or a selection
        case I::create: create = false; break;
        case I::options: options = false; break;
        case I::l1: meeting = false; break;
        case I::l2:
            if (dictation == Dictation::pending) {
                dictation = Dictation::handsFreeL2;
                ++coverage.handsFreeStarted;
            } else if (dictation == Dictation::held) {
                stop(false);
                ++coverage.heldEnded;
            }
            break;
        default: break;
        }
    }
    void start(Dictation mode, bool refused) {
        mouseDown = false;  // a start stops the pointer, buttons and all
        if (refused) {
            ++coverage.refusedStarts;
            return;
        }
        dictation = mode;
        l2At = now;
        if (mode == Dictation::handsFreeMic) ++coverage.handsFreeStarted;
    }
    void stop(bool wasHandsFree) {
        dictation = Dictation::off;
        if (wasHandsFree) ++coverage.handsFreeToggledOff;
        if (!codex) ++coverage.endedInAnotherProfile;
        if (bluetooth) {
            stopPendingUntil = now + 0.16;
            ++coverage.wirelessStops;
        }
    }
    void advance(double dt, bool tabRefused) {
        const double to = now + dt;
        if (switcher == Switcher::armed && armedAt + 0.28 <= to) {
            switcher = tabRefused ? Switcher::closed : Switcher::open;
            openedAt = armedAt + 0.28;
        }
        if (switcher == Switcher::open && openedAt + 8.0 <= to) switcher = Switcher::closed;
        if (dictation == Dictation::pending && l2At + 0.34 <= to) dictation = Dictation::held;
        now = to;
    }
    // A lost pad sends no releases: everything closes, every dictation a control started ends.
    void disconnect() {
        switcher = Switcher::closed;
        options = create = crossBound = mouseDown = meeting = false;
        swallowed.clear();
        dictation = Dictation::off;
    }
};

// The coordinator with the pad on a chosen link, and the player holding it.
struct Rig : LinkedCoordinator {
    Link link;
    std::optional<HidDeviceId> hidDevice;
    Model model;
    std::set<I> down;
    bool connected = true;
    std::ostringstream trace;

    explicit Rig(Link l) : LinkedCoordinator(linkName(l), l != Link::none), link(l) {
        if (link != Link::none) hidDevice = 1;
        // The wheel switches profiles: these hold the same in every one. L2 and the
        // microphone keep the catalog's, Codex dictation in the Codex profile only.
        for (const ProfileKind kind : allCases<ProfileKind>()) {
            m().profiles.editingKind = kind;
            m().profiles.setAction(MappedAction::mouseLeftClick, I::cross);
            m().profiles.setAction(MappedAction::meetingPushToTalk, I::l1);
            for (const I layerKey : {I::options, I::create, I::touchpadClick})
                m().profiles.setAction(MappedAction::none, layerKey);
        }
        bind(I::l2, MappedAction::codexDictation);
        bind(I::microphone, MappedAction::codexDictation);
        for (const ProfileKind kind : allCases<ProfileKind>()) {
            m().profiles.editingKind = kind;
            m().profiles.setGyroAction(MappedAction::deleteTextWithConfirmation, GyroGesture::shake);
        }
        field->set("AXRole", "AXTextField");
        field->setValueSettable(true);
        tree.setFocusedElement(field);
        model.bluetooth = link == Link::bluetooth;
        model.now = clock.uptime();
    }

    void edge(I input, bool refused, Refusal refusal) {
        const bool pressed = !down.count(input);
        // When the microphone gate reopens is the controller service's to say (its drain
        // has tests of its own); what passes a closed gate is the model's.
        const bool gateClosed = m().controller.isMicrophoneInputSuppressed();
        const bool passes = model.passes(input, pressed, gateClosed);
        if (!pressed && gateClosed && input != I::cross && model.heldBy(input)) ++model.coverage.layerReleasesThroughGate;
        // What the editor and the tutorial do with a press is theirs (either may close);
        // that they take it is the coordinator's.
        model.editor = m().screenshotEditor.isWindowVisible();
        model.tutorial = m().tutorial.isPresented.get();
        const bool starts = passes && model.startsDictation(input, pressed);
        // Only a start is refused so: a stop refused its key-up or the permission leaves
        // the shortcut down, as nothing retries it. Codex refusing to come forward is
        // harmless to a stop, whose key-up goes out all the same.
        if (!starts && refusal != Refusal::activation) refusal = Refusal::none;
        arrange(refusal, true);
        if (pressed) {
            down.insert(input);
            Coordinator::press(input);
        } else {
            down.erase(input);
            Coordinator::release(input);
        }
        settle();
        arrange(refusal, false);
        trace << (pressed ? "+" : "-") << caseName(input) << (passes ? "" : "(dropped)");
        if (refusal != Refusal::none) trace << "(refused " << refusalNames[static_cast<int>(refusal)] << ")";
        trace << " ";
        if (!passes) return;
        if (pressed)
            model.press(input, starts ? refusal != Refusal::none : refused);
        else
            model.release(input);
        // Which slot the wheel picks is the selector's business; the model follows it.
        const bool codex = m().profiles.activeKind.get() == ProfileKind::codex;
        if (codex != model.codex) trace << "(profile " << caseName(m().profiles.activeKind.get()) << ") ";
        model.codex = codex;
    }
    void arrange(Refusal refusal, bool on) {
        switch (refusal) {
        case Refusal::none: break;
        case Refusal::activation: workspace.setActivationAccepted(!on); break;
        case Refusal::keyDown: on ? injector.failKeyCode(dictationKey) : injector.restoreKeyCode(dictationKey); break;
        case Refusal::permission:
            injector.setTrusted(!on);
            m().automation.accessibilityTrusted = !on;
            break;
        case Refusal::microphone:
            // Another process holds the microphone: neither publication can take it.
            if (on && link == Link::usb) m().audio.removeCodexMicrophone();
            if (on && link == Link::bluetooth) m().bluetoothMicrophone.tearDown();
            microphoneLock.heldElsewhere = on;
            break;
        }
    }
    // Time runs in slices, each followed over Bluetooth by one of the pad's state
    // reports: they are what lets the microphone gate reopen after a stop.
    static constexpr double reportSpacing = 0.05;
    void step(double dt, bool tabRefused) {
        for (int slice = 0, n = static_cast<int>(dt / reportSpacing + 0.5); slice < n; ++slice) {
            advance(reportSpacing);
            model.advance(reportSpacing, tabRefused);
            if (link == Link::bluetooth && hidDevice) {
                hid.input(*hidDevice, testing::bluetoothStateReport(0));
                settle();
            }
        }
    }
    // A finished capture opens the editor; it stops the pointer, buttons and all.
    void captureScreen() {
        auto image = std::make_shared<ScreenshotImage>();
        image->pixelWidth = 40;
        image->pixelHeight = 20;
        image->devicePixelRatio = 1;
        image->rgba.assign(40 * 20 * 4, 0x7f);
        m().pointer.onScreenshotCaptured(image);
        settle();
        model.mouseDown = false;
        ++model.coverage.editorsOpened;
        trace << "capture ";
    }
    // A hard shake asks before clearing the focused field: a rest that re-arms the
    // detector, then three peaks past the last shake's lockout. What the pad sends
    // while the alert is open waits for the answer, then runs in order.
    void shake(bool confirm, const std::function<void()>& whileOpen) {
        field->set("AXValue", "draft");
        alert.setAnswer(confirm ? ConfirmationAnswer::confirmed : ConfirmationAnswer::cancelled);
        const std::size_t asked = alert.requests().size();
        alert.whileOpen = [&] {
            if (alert.requests().size() == asked + 1) whileOpen();
        };
        trace << "shake(" << (confirm ? "delete" : "cancel") << ") [ ";
        shakeSample = (shakeSample / 4 + 50) * 4 + 3;
        for (const int end = shakeSample + 6; shakeSample < end; ++shakeSample) {
            ControllerMotionSample sample = ControllerMotionSample::resting();
            sample.accelerationX = shakeSample % 2 ? 0.0 : (shakeSample % 4 == 0 ? 3.0 : -3.0);
            sample.timestamp = shakeSample * 0.01;
            m().handle(ControllerEvent::motion(sample));
        }
        settle();
        alert.whileOpen = nullptr;
        trace << "] ";
        // The alert opens only when a shake reaches the binding: not under the editor,
        // while the microphone gate is closed or a self-test runs.
        if (alert.requests().size() > asked) ++(confirm ? model.coverage.alertsConfirmed : model.coverage.alertsCancelled);
        EXPECT_EQ(m().deferredEventCount(), 0u);
    }
    int shakeSample = 0;
    std::shared_ptr<SimAccessibilityElement> field = std::make_shared<SimAccessibilityElement>(claudePid);

    void showTutorial() {
        m().tutorial.currentStep = QuickTutorialStep::welcome;
        m().tutorial.isPresented = true;
        ++model.coverage.tutorialsShown;
        trace << "tutorial ";
    }
    void unplug() {
        if (hidDevice) hid.remove(*hidDevice);
        hidDevice.reset();
        disconnect();
        settle();
        down.clear();
        connected = false;
        model.disconnect();
        trace << "disconnect ";
    }
    void plugIn() {
        if (link != Link::none)
            hidDevice = hid.attach(DualSenseHIDService::kVendorID, DualSenseHIDService::kProductID, linkName(link));
        connect();
        settle();
        connected = true;
        trace << "connect ";
    }
};

void expectStepInvariants(Rig& c, int step) {
    AppModel& m = c.m();
    const Model& model = c.model;
    const auto& keys = c.injector.heldKeys();
    SCOPED_TRACE(step);
    // The switcher's Command is down exactly while the switcher is open.
    EXPECT_EQ(keys.count(commandKey) > 0, m.appSwitcherOpen());
    EXPECT_EQ(m.automation.appSwitcherModifierHeld(), m.appSwitcherOpen());
    EXPECT_EQ(m.appSwitcherOpen(), model.switcher == Model::Switcher::open);
    EXPECT_EQ(m.holdLayerPressed(), model.options || model.create);
    // What a press holds, it holds only while that press lasts.
    EXPECT_EQ(c.injector.heldButtons().count(MouseButton::left) > 0, model.mouseDown);
    if (model.mouseDown) {
        EXPECT_TRUE(c.down.count(I::cross));
    }
    EXPECT_EQ(m.automation.meetingPushToTalkHeld(), model.meeting);
    if (model.meeting) {
        EXPECT_TRUE(c.down.count(I::l1));
    }
    // The dictation shortcut is down while a dictation runs (and a wireless one drains),
    // and a dictation runs only while L2 is held or hands-free.
    const bool shortcut = keys.count(dictationKey) > 0;
    EXPECT_EQ(shortcut, m.automation.dictationShortcutHeld());
    EXPECT_EQ(m.pushToTalkActive.get(), model.dictating());
    EXPECT_EQ(shortcut, model.dictating() || model.stopPending());
    if (m.pushToTalkActive.get()) {
        EXPECT_TRUE(c.down.count(I::l2) || model.handsFree());
    }
    for (const auto& [key, count] : keys) EXPECT_TRUE(key == commandKey || key == dictationKey || key == spaceKey) << key;
    // Nothing is held that no owner records: a button by a press that holds it, the
    // switcher's Command by the click's hold, the meeting key by its press, the
    // dictation shortcut by L2's hold, a hands-free dictation or a wireless drain. And
    // only presses still down are recorded.
    const PressRouter& presses = m.presses();
    for (const MouseButton button : c.injector.heldButtons()) EXPECT_TRUE(presses.holdsButton(button));
    if (keys.count(commandKey)) {
        EXPECT_TRUE(presses.isOwnedBy(I::touchpadClick, PressOwner::appSwitcher));
    }
    if (keys.count(spaceKey)) {
        EXPECT_TRUE(presses.isOwnedBy(I::l1, PressOwner::heldBinding));
    }
    if (shortcut) {
        EXPECT_TRUE(presses.isOwnedBy(I::l2, PressOwner::codexDictation) || model.handsFree() || model.stopPending());
    }
    for (const I input : allCases<I>()) {
        if (presses.owns(input)) {
            EXPECT_TRUE(c.down.count(input)) << caseName(input);
        }
    }
    if (!c.connected) {
        EXPECT_FALSE(m.holdLayerPressed());
        EXPECT_FALSE(m.appSwitcherOpen());
        EXPECT_FALSE(m.pushToTalkActive.get());
    }
}

Model::Coverage runSeed(std::uint32_t seed) {
    const Link link = static_cast<Link>(seed % 3);
    Rig c(link);
    std::mt19937 rng(seed);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    std::mt19937 side(seed ^ 0x5bd1e995u);
    c.trace << (linkName(link) ? linkName(link) : "no raw link") << ": ";

    for (int step = 0; step < 300; ++step) {
        const std::size_t what = pick(100);
        if (!c.connected) {
            if (what < 30) {
                c.plugIn();
            } else {
                const double dt = timeSteps[pick(timeSteps.size())];
                c.step(dt, false);
                c.trace << "t" << dt << " ";
            }
        } else if (what < 50) {
            const I input = buttons[pick(buttons.size())];
            if (input == I::l2 || input == I::microphone) {
                const std::size_t kind = pick(12);
                Refusal refusal = kind < 4 ? static_cast<Refusal>(kind + 1) : Refusal::none;
                if (refusal == Refusal::microphone && link == Link::none) refusal = Refusal::none;
                c.edge(input, false, refusal);
            } else if (c.down.count(input)) {
                c.edge(input, false, Refusal::none);
            } else {
                // Now and then the press's keystroke is refused: the meeting key, or a
                // switcher step's Tab.
                const bool refuse = pick(8) == 0;
                const KeyCode refused = input == I::l1 ? spaceKey : tabKey;
                if (refuse) c.injector.failKeyCode(refused);
                c.edge(input, refuse, Refusal::none);
                if (refuse) c.injector.restoreKeyCode(refused);
                if (refuse) c.trace << "(refused " << refused << ") ";
            }
        } else if (what < 75) {
            const bool left = pick(2) == 0;
            const float x = deflections[pick(deflections.size())];
            const float y = deflections[pick(deflections.size())];
            c.m().handle(ControllerEvent::stick(left ? ControllerStick::left : ControllerStick::right, x, y));
            c.settle();
            c.trace << (left ? "L" : "R") << "(" << x << "," << y << ") ";
        } else if (what < 95) {
            // Now and then the editor or the tutorial comes up (from another seed, so
            // that the seeds keep the sequences they had without them).
            if (const std::size_t now = side() % 40; now == 0) {
                c.captureScreen();
            } else if (now == 1) {
                c.showTutorial();
            } else if (now < 6) {
                // A hard shake, sometimes with a button's edge while the alert is open.
                const I input = buttons[side() % buttons.size()];
                const bool during = side() % 2 == 0 && input != I::l2 && input != I::microphone;
                c.shake(now % 2 == 0, [&] {
                    if (during) c.edge(input, false, Refusal::none);
                });
            }
            const double dt = timeSteps[pick(timeSteps.size())];
            const bool refuse = pick(6) == 0;  // the switcher's opening Tab, or the palette
            const KeyCode refused = pick(2) ? tabKey : paletteKey;
            if (refuse) c.injector.failKeyCode(refused);
            c.step(dt, refuse && refused == tabKey);
            if (refuse) c.injector.restoreKeyCode(refused);
            c.trace << "t" << dt << (refuse ? "(refused)" : "") << " ";
        } else {
            c.unplug();
        }
        expectStepInvariants(c, step);
        if (::testing::Test::HasFailure()) break;
    }

    // Let go of everything still down, run the queue dry: nothing may be left holding
    // but a hands-free dictation, and one more toggle ends that.
    if (!c.connected) c.plugIn();
    const std::set<I> stillDown = c.down;
    for (const I input : stillDown) c.edge(input, false, Refusal::none);
    EXPECT_TRUE(c.m().presses().empty());
    // Neither may take the toggle below.
    c.m().screenshotEditor.dismiss();
    c.m().tutorial.isPresented = false;
    const bool handsFree = c.model.handsFree();
    c.queue.runUntilIdle();
    c.settle();
    AppModel& m = c.m();
    EXPECT_FALSE(m.appSwitcherOpen());
    EXPECT_FALSE(m.holdLayerPressed());
    EXPECT_FALSE(m.controllerOverlay.isShowing());
    EXPECT_TRUE(c.injector.heldButtons().empty());
    EXPECT_FALSE(m.automation.appSwitcherModifierHeld());
    EXPECT_FALSE(m.automation.meetingPushToTalkHeld());
    EXPECT_EQ(m.pushToTalkActive.get(), handsFree);
    const std::map<KeyCode, int> none;
    const std::map<KeyCode, int> shortcutOnly{{dictationKey, 1}};
    EXPECT_EQ(c.injector.heldKeys(), handsFree ? shortcutOnly : none);
    if (handsFree) {
        // The microphone button ends any Codex dictation while it is bound to one; in
        // another profile it is the desktop's dictation, and L2 ends what L2 began.
        const I toggle = c.model.codex || c.model.dictation == Model::Dictation::handsFreeMic ? I::microphone : I::l2;
        c.trace << "| toggle " << caseName(toggle);
        c.tap(toggle);
        c.queue.runUntilIdle();
        c.settle();
        EXPECT_FALSE(m.pushToTalkActive.get());
    }
    EXPECT_TRUE(c.injector.nothingHeld());
    EXPECT_FALSE(m.automation.dictationShortcutHeld());
    if (::testing::Test::HasFailure()) ADD_FAILURE() << "seed " << seed << ": " << c.trace.str();
    return c.model.coverage;
}

TEST(HoldLayersModel, RandomSequencesLeaveNothingHeld) {
    // Chosen so that each link meets hands-free dictations started and toggled off, L2
    // holds and refused starts; Bluetooth wireless stops and layer releases through the
    // closed microphone gate; and a hands-free dictation ended in another profile.
    if (const char* one = std::getenv("JH_LAYER_SEED")) {
        runSeed(static_cast<std::uint32_t>(std::strtoul(one, nullptr, 10)));
        return;
    }
    const std::vector<std::uint32_t> fixed{1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 98, 144, 156, 233, 256};
    std::array<Model::Coverage, 3> byLink;
    for (const auto seed : fixed) {
        byLink[seed % 3] += runSeed(seed);
        if (::testing::Test::HasFailure()) return;
    }
    int endedInAnotherProfile = 0;
    for (const Link link : {Link::none, Link::usb, Link::bluetooth}) {
        SCOPED_TRACE(linkName(link) ? linkName(link) : "no raw link");
        const Model::Coverage& k = byLink[static_cast<std::size_t>(link)];
        EXPECT_GT(k.handsFreeStarted, 0);
        EXPECT_GT(k.handsFreeToggledOff, 0);
        EXPECT_GT(k.heldEnded, 0);
        EXPECT_GT(k.refusedStarts, 0);
        endedInAnotherProfile += k.endedInAnotherProfile;
    }
    EXPECT_GT(byLink[static_cast<std::size_t>(Link::bluetooth)].wirelessStops, 0);
    EXPECT_GT(byLink[static_cast<std::size_t>(Link::bluetooth)].layerReleasesThroughGate, 0);
    Model::Coverage all;
    for (const auto& k : byLink) all += k;
    EXPECT_GT(all.editorsOpened, 0);
    EXPECT_GT(all.tutorialsShown, 0);
    EXPECT_GT(all.alertsConfirmed, 0);
    EXPECT_GT(all.alertsCancelled, 0);
    EXPECT_GT(endedInAnotherProfile, 0);
    if (const char* more = std::getenv("JH_LAYER_SEEDS")) {
        std::random_device device;
        for (long i = 0, n = std::strtol(more, nullptr, 10); i < n; ++i) {
            runSeed(device());
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace jh::test
