// The coordinator's hold layers: the application switcher on the touchpad click,
// the profile wheel on Options, the reasoning-effort control on Create, and the
// controller-context overlay.
#include "app/AppModel.h"

#include <algorithm>
#include <cmath>

namespace jh {

namespace {

// Seconds counted from the opening. A step neither bumps the generation nor starts a new timer, so
// stepping at second 7 still leaves one second before the switcher closes.
constexpr double appSwitcherSafetyDelay = 8.0;
// Seconds Options must stay down before the wheel appears with the stick untouched. A release at
// 0.1 s falls below this and counts as a tap.
constexpr double optionsHoldDelay = 0.18;

// Both the direct send and the replay of queued steps go through here, so a flick gives the same
// arrow whether it came before or after the palette was ready.
KeyCode arrowKey(ReasoningStep step) {
    return step == ReasoningStep::smarter ? KeyCodes::rightArrow : KeyCodes::leftArrow;
}

}  // namespace

// ---------------------------------------------------------------------------
// Application switcher

bool AppModel::handleAppSwitcherHold(ControllerInput input, bool pressed) {
    // The releases of presses the layer took come back to it through the press table;
    // any other release belongs to whatever its press started.
    if (input != ControllerInput::touchpadClick && !pressed) return false;
    using K = AppSwitcherHoldResponse::Kind;
    // The gate decides before anything is recorded. A press it passes through leaves no entry here
    // and is left to the caller, which the false result tells.
    const AppSwitcherHoldResponse response = appSwitcherHold_.handle(input, pressed);
    // The touchpad is recorded as the layer itself, another button as swallowed. A Cross pressed
    // while the switcher is armed therefore has an owner for its release, and that release runs no
    // binding.
    if (pressed && response.kind != K::passThrough)
        presses_.record(input, input == ControllerInput::touchpadClick ? PressEntry::layer(PressOwner::appSwitcher)
                                                                        : PressEntry::swallowed(PressOwner::appSwitcher));
    switch (response.kind) {
    case K::passThrough:
        return false;
    case K::armHold: {
        // The number ties this timer to this press. After a quick tap and a second press, the
        // first timer still fires, but hands holdElapsed the number of the press that is over.
        const std::uint64_t g = response.generation;
        ports_.mainQueue.after(AppSwitcherHoldGate::holdDelay, lifetime_.guard([this, g] {
            if (appSwitcherHold_.holdElapsed(g, appSwitcherStick_)) beginAppSwitcherHold();
        }));
        return true;
    }
    case K::tap:
        // The click never became a hold: its binding runs now, at the release.
        handleButton(ControllerInput::touchpadClick, true, false);
        // Press and release are sent back to back, so a mouse button bound to the click goes down
        // and up within this one call and stays held by nothing.
        handleButton(ControllerInput::touchpadClick, false, false);
        return true;
    case K::next:
        stepAppSwitcher(AppSwitcherStickDirection::next);
        return true;
    case K::previous:
        stepAppSwitcher(AppSwitcherStickDirection::previous);
        return true;
    case K::select:
        if (const Status selected = automation.commitAppSwitcher()) {
            setLastAction("Application selected");
            controller.playHaptic(HapticCue::success);
        } else {
            // The automation's own text becomes the last action, so a select that failed is not
            // reported as a selected application.
            setLastAction(selected.error);
            feedbackFailure(selected.error);
        }
        return true;
    case K::cancel:
        if (const Status cancelled = automation.cancelAppSwitcher()) {
            setLastAction("App switcher cancelled");
            hud.show("App switcher cancelled", {}, ToastColors::gray);
            controller.playHaptic(HapticCue::success);
        } else {
            feedbackFailure(cancelled.error);
        }
        return true;
    case K::consume:
        return true;
    }
    return true;
}

// Runs once the hold delay has passed for a press that is still down. It opens the switcher, takes
// both sticks from the pointer and starts the timer that closes a switcher left open too long.
void AppModel::beginAppSwitcherHold() {
    // Opening is the same call as a step to the next application; the first one also puts the
    // modifier down, and later ones find it held.
    if (const Status opened = automation.advanceAppSwitcher(); !opened) {
        // The hold has already been accepted by the gate at this point. Without the reset, the
        // touchpad release would still come back as a select for a switcher that never opened.
        resetAppSwitcher();
        feedbackFailure(opened.error);
        return;
    }
    // Outdates the timer of an earlier opening. If one opening at 0 s is selected at 1 s and
    // another starts at 5 s, the timer due at 8 s carries the old number and leaves the second one
    // open.
    const auto s = appSwitcherSafetyGeneration_.bump();
    appSwitcherStick_.recenter();
    // Both sticks are the switcher's now: neither may go on moving the pointer.
    pointer.restStick(ControllerStick::left);
    pointer.restStick(ControllerStick::right);
    setLastAction("App switcher · release touchpad to select");
    hud.show("App switcher", "Right stick or D-pad to move · Circle cancels", ToastColors::blue);
    controller.playHaptic(HapticCue::success);
    ports_.mainQueue.after(appSwitcherSafetyDelay, lifetime_.guard([this, s] {
        // Select and cancel do not bump this generation, so their timer still fires. The second
        // condition stops it when the hold has ended, the first when a later opening has replaced
        // it.
        if (!appSwitcherSafetyGeneration_.isCurrent(s) || !appSwitcherHold_.isActive) return;
        appSwitcherHold_.reset();
        // Cancelling posts keystrokes of its own, so it is asked for only while the switcher's
        // modifier is really down.
        if (automation.appSwitcherModifierHeld()) automation.cancelAppSwitcher();
        appSwitcherSafetyGeneration_.bump();
        setLastAction("App switcher timed out safely");
        hud.show("App switcher closed", "Hold the touchpad click again to reopen it", ToastColors::gray);
        controller.playHaptic(HapticCue::attention);
    }));
}

// A failed step closes the whole layer instead of leaving it open with the modifier down; the
// touchpad release that follows then selects nothing.
void AppModel::stepAppSwitcher(AppSwitcherStickDirection direction) {
    const bool next = direction == AppSwitcherStickDirection::next;
    if (const Status stepped = next ? automation.advanceAppSwitcher() : automation.reverseAppSwitcher(); !stepped) {
        resetAppSwitcher();
        feedbackFailure(stepped.error);
        return;
    }
    setLastAction(next ? "App switcher · next application" : "App switcher · previous application");
    controller.playHaptic(HapticCue::success);
}

// Ends the layer from any state. The bump disarms the eight-second timer, and the cancel is sent
// only if the hold had been active with its modifier down, so giving up a merely armed press posts
// no keystroke.
void AppModel::resetAppSwitcher() {
    appSwitcherSafetyGeneration_.bump();
    const bool wasActive = appSwitcherHold_.reset(appSwitcherStick_);
    if (wasActive && automation.appSwitcherModifierHeld()) automation.cancelAppSwitcher();
}

// ---------------------------------------------------------------------------
// Options: the profile wheel

void AppModel::handleOptionsButton(bool pressed) {
    // The press table holds Options from its press to its release; this runs at the
    // press, before it is recorded, and at the release, once it is taken.
    if (pressed) {
        // A repeated press while the layer is held must not clear the slot already chosen or
        // restart the hold timer.
        if (presses_.holdsLayer(PressOwner::optionsLayer)) return;
        optionsLayerActive_ = false;
        optionsLayerUsed_ = false;
        profileWheelSelector_.selectedIndex.reset();
        const auto g = optionsGeneration_.bump();
        // The press is recorded after this function returns, so the table is asked when the timer
        // fires, not now. For a tap released at 0.1 s the release has bumped the generation, and
        // the check at 0.18 s shows nothing.
        ports_.mainQueue.after(optionsHoldDelay, lifetime_.guard([this, g] {
            if (presses_.holdsLayer(PressOwner::optionsLayer) && optionsGeneration_.isCurrent(g) && !optionsLayerActive_)
                activateOptionsLayer();
        }));
        return;
    }
    optionsGeneration_.bump();
    // The choice and the tap test are both read before the lines below clear what they depend on.
    const std::optional<int> choice = profileWheelSelector_.selectedIndex;
    // A chosen slot wins over everything and switches the profile; with none chosen, a tap runs
    // the binding; a wheel that was shown, or a layer marked as used, ends without doing either.
    const bool isTap = !optionsLayerActive_ && !optionsLayerUsed_;
    optionsLayerActive_ = false;
    profileWheelSelector_.selectedIndex.reset();
    controllerOverlay.hide();
    if (choice) {
        const ProfileWheelSlot slot = shiftLayer.slot(*choice);
        const std::string name = profiles.profileRef(slot.profileKind).name;
        profiles.setActiveProfileFromWheel(slot.profileKind);
        setLastAction("Profile switched · ", name);
        hud.show(name, "Controller profile selected", ToastColors::cyan);
        controller.playHaptic(HapticCue::complete);
    } else if (isTap) {
        execute(activeProfile().action(ControllerInput::options), "Options");
    }
}

// Once the flag is set the release no longer counts as a tap, even if no slot is ever chosen.
void AppModel::activateOptionsLayer() {
    optionsLayerActive_ = true;
    controllerOverlay.showProfileWheel(profiles.profiles.get(), shiftLayer.profileSlots.get(), profiles.activeKind.get(),
                                       profileWheelSelector_.selectedIndex);
    setLastAction("Profile wheel · choose with the left stick");
    controller.playHaptic(HapticCue::success);
}

void AppModel::handleProfileWheelStick(float x, float y) {
    // Read before update, which changes the stored selection; the comparison below needs the value
    // from before this stick reading.
    const std::optional<int> old = profileWheelSelector_.selectedIndex;
    const std::optional<int> selected = profileWheelSelector_.update(x, y);
    // Nothing is redrawn while the selection stays.
    if (selected == old) return;
    controllerOverlay.showProfileWheel(profiles.profiles.get(), shiftLayer.profileSlots.get(), profiles.activeKind.get(),
                                       selected);
    // A cleared selection is redrawn without a highlight but not announced, so the last action
    // goes on naming the profile highlighted before.
    if (!selected) return;
    const ProfileWheelSlot slot = shiftLayer.slot(*selected);
    setLastAction("Profile wheel · ", profiles.profileRef(slot.profileKind).name);
    controller.playHaptic(HapticCue::success);
}

// ---------------------------------------------------------------------------
// Create: the reasoning-effort control

void AppModel::handleCreateButton(bool pressed) {
    // As with Options: at the press before it is recorded, at the release once taken.
    if (pressed) {
        if (presses_.holdsLayer(PressOwner::createLayer)) return;
        createLayerUsed_ = false;
        reasoningControlOpen_ = false;
        reasoningControlReady_ = false;
        pendingReasoningSteps_.clear();
        reasoningGate_.rearm();
        // A palette completion left from an earlier press now holds an outdated number and returns
        // before touching the state of this one.
        reasoningGeneration_.bump();
        return;
    }
    // The reasoning generation is deliberately not bumped at a release, unlike in the silent
    // close: a palette still opening needs its completion to pass the check and press Return.
    reasoningGate_.rearm();
    controllerOverlay.hide();
    // A flick counts as use even when the palette failed to open, so the release after such a
    // failure does not run the Create binding.
    if (!createLayerUsed_) {
        execute(activeProfile().action(ControllerInput::create), "Create");
        return;
    }
    if (reasoningControlOpen_ && reasoningControlReady_) {
        automation.key(KeyCodes::returnKey, KeyFlags::none, false);
        reasoningControlOpen_ = false;
        reasoningControlReady_ = false;
    }
    // Open but not ready: the palette's completion presses Return.
}

// Turns one flick into one step. The first flick opens the palette and waits in the queue; later
// ones queue too until the completion arrives, then go straight out as arrow keys.
void AppModel::handleReasoningStick(float y) {
    // The gate gives a step once per deflection: readings of 0.9 and then 0.5 make one step, and
    // the stick must return to the centre before the next.
    const auto direction = reasoningGate_.step(y);
    if (!direction) return;
    const ReasoningStep step = *direction == SteppedStickDirection::first ? ReasoningStep::smarter : ReasoningStep::faster;
    createLayerUsed_ = true;
    controllerOverlay.showReasoningStep(activeProfile().name, overlayTask(), step);
    setLastAction("Reasoning · ", label(step));
    controller.playHaptic(HapticCue::success);

    if (reasoningControlOpen_) {
        if (reasoningControlReady_)
            automation.key(arrowKey(step), EventFlags(0), false);
        else
            pendingReasoningSteps_.push_back(step);
        return;
    }
    reasoningControlOpen_ = true;
    reasoningControlReady_ = false;
    // Replaces whatever was queued, so the queue starts with exactly the flick that opened the
    // palette.
    pendingReasoningSteps_.assign(1, step);
    const auto r = reasoningGeneration_.bump();
    const Status started = automation.beginReasoningAdjustment(lifetime_.guard([this, r] {
        if (!reasoningGeneration_.isCurrent(r)) return;
        // Still held: the queued steps go out in the order they were made. Already released: they
        // are dropped, and Return closes the control that the release could not close yet.
        if (presses_.holdsLayer(PressOwner::createLayer)) {
            reasoningControlReady_ = true;
            for (const ReasoningStep pending : pendingReasoningSteps_)
                automation.key(arrowKey(pending), EventFlags(0), false);
            pendingReasoningSteps_.clear();
        } else {
            automation.key(KeyCodes::returnKey, KeyFlags::none, false);
            reasoningControlOpen_ = false;
            reasoningControlReady_ = false;
            pendingReasoningSteps_.clear();
        }
    }));
    if (!started) {
        // Marking the control closed lets the next flick start the palette again within the same
        // press.
        reasoningControlOpen_ = false;
        reasoningControlReady_ = false;
        pendingReasoningSteps_.clear();
        feedbackFailure(started.error);
    }
}

// ---------------------------------------------------------------------------
// A pad that leaves mid-hold sends no release: each layer closes as a release would,
// but runs no binding, switches no profile and sends no keystroke. Called for the
// layer's own press, taken from the press table: true, the layer was held.

bool AppModel::closeOptionsLayerSilently() {
    // Stops a hold timer that is still waiting from opening the wheel after the pad has gone.
    optionsGeneration_.bump();
    optionsLayerActive_ = false;
    optionsLayerUsed_ = false;
    profileWheelSelector_.selectedIndex.reset();
    return true;
}

bool AppModel::closeCreateLayerSilently() {
    createLayerUsed_ = false;
    reasoningGate_.rearm();
    // With the number outdated, a palette still opening ends in a completion that returns at once,
    // sending neither the queued arrows nor Return.
    reasoningGeneration_.bump();
    reasoningControlOpen_ = false;
    reasoningControlReady_ = false;
    pendingReasoningSteps_.clear();
    return true;
}

// ---------------------------------------------------------------------------
// Controller context

std::optional<ControllerOverlayTask> AppModel::overlayTask() const {
    const auto& id = selectedTaskID.get();
    if (!id) return std::nullopt;
    const auto& tasks = recentTasks.get();
    const auto found = std::find_if(tasks.begin(), tasks.end(), [&](const RecentCodexTask& t) { return t.id == *id; });
    // A selected id that is not among the recent tasks is passed on as null, which gives no task,
    // the same result as having nothing selected.
    return ControllerOverlayTask::of(found == tasks.end() ? nullptr : &*found);
}

void AppModel::showControllerContext() {
    controllerOverlay.showContext(activeProfile(), overlayTask(), profiles.profiles.get(), shiftLayer.profileSlots.get());
    setLastAction("Controller overlay");
    controller.playHaptic(HapticCue::success);
}

}  // namespace jh
