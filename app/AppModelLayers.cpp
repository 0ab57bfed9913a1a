// The coordinator's hold layers: the application switcher on the touchpad click,
// the profile wheel on Options, the reasoning-effort control on Create, and the
// controller-context overlay.
#include "app/AppModel.h"

#include <algorithm>
#include <cmath>

namespace jh {

namespace {

constexpr double appSwitcherSafetyDelay = 8.0;
constexpr double optionsHoldDelay = 0.18;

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
    const AppSwitcherHoldResponse response = appSwitcherHold.handle(input, pressed);
    if (pressed && response.kind != K::passThrough)
        presses_.record(input, input == ControllerInput::touchpadClick ? PressEntry::layer(PressOwner::appSwitcher)
                                                                        : PressEntry::swallowed(PressOwner::appSwitcher));
    switch (response.kind) {
    case K::passThrough:
        return false;
    case K::armHold: {
        const std::uint64_t g = response.generation;
        ports_.mainQueue.after(AppSwitcherHoldGate::holdDelay, lifetime_.guard([this, g] {
            if (appSwitcherHold.holdElapsed(g, appSwitcherStick)) beginAppSwitcherHold();
        }));
        return true;
    }
    case K::tap:
        // The click never became a hold: its binding runs now, at the release.
        handleButton(ControllerInput::touchpadClick, true, false);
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

void AppModel::beginAppSwitcherHold() {
    if (const Status opened = automation.advanceAppSwitcher(); !opened) {
        resetAppSwitcher();
        feedbackFailure(opened.error);
        return;
    }
    const auto s = appSwitcherSafetyGeneration.bump();
    appSwitcherStick.recenter();
    // Both sticks are the switcher's now: neither may go on moving the pointer.
    pointer.restStick(ControllerStick::left);
    pointer.restStick(ControllerStick::right);
    setLastAction("App switcher · release touchpad to select");
    hud.show("App switcher", "Right stick or D-pad to move · Circle cancels", ToastColors::blue);
    controller.playHaptic(HapticCue::success);
    ports_.mainQueue.after(appSwitcherSafetyDelay, lifetime_.guard([this, s] {
        if (!appSwitcherSafetyGeneration.isCurrent(s) || !appSwitcherHold.isActive) return;
        appSwitcherHold.reset();
        if (automation.appSwitcherModifierHeld()) automation.cancelAppSwitcher();
        appSwitcherSafetyGeneration.bump();
        setLastAction("App switcher timed out safely");
        hud.show("App switcher closed", "Hold the touchpad click again to reopen it", ToastColors::gray);
        controller.playHaptic(HapticCue::attention);
    }));
}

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

void AppModel::resetAppSwitcher() {
    appSwitcherSafetyGeneration.bump();
    const bool wasActive = appSwitcherHold.reset(appSwitcherStick);
    if (wasActive && automation.appSwitcherModifierHeld()) automation.cancelAppSwitcher();
}

// ---------------------------------------------------------------------------
// Options: the profile wheel

void AppModel::handleOptionsButton(bool pressed) {
    if (pressed) {
        if (optionsPressed) return;
        optionsPressed = true;
        optionsLayerActive = false;
        optionsLayerUsed = false;
        profileWheelSelector.selectedIndex.reset();
        const auto g = optionsGeneration.bump();
        ports_.mainQueue.after(optionsHoldDelay, lifetime_.guard([this, g] {
            if (optionsPressed && optionsGeneration.isCurrent(g) && !optionsLayerActive) activateOptionsLayer();
        }));
        return;
    }
    if (!optionsPressed) return;
    optionsPressed = false;
    optionsGeneration.bump();
    const std::optional<int> choice = profileWheelSelector.selectedIndex;
    const bool isTap = !optionsLayerActive && !optionsLayerUsed;
    optionsLayerActive = false;
    profileWheelSelector.selectedIndex.reset();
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

void AppModel::activateOptionsLayer() {
    optionsLayerActive = true;
    controllerOverlay.showProfileWheel(profiles.profiles.get(), shiftLayer.profileSlots.get(), profiles.activeKind.get(),
                                       profileWheelSelector.selectedIndex);
    setLastAction("Profile wheel · choose with the left stick");
    controller.playHaptic(HapticCue::success);
}

void AppModel::handleProfileWheelStick(float x, float y) {
    const std::optional<int> old = profileWheelSelector.selectedIndex;
    const std::optional<int> selected = profileWheelSelector.update(x, y);
    // Nothing is redrawn while the selection stays.
    if (selected == old) return;
    controllerOverlay.showProfileWheel(profiles.profiles.get(), shiftLayer.profileSlots.get(), profiles.activeKind.get(),
                                       selected);
    if (!selected) return;
    const ProfileWheelSlot slot = shiftLayer.slot(*selected);
    setLastAction("Profile wheel · ", profiles.profileRef(slot.profileKind).name);
    controller.playHaptic(HapticCue::success);
}

// ---------------------------------------------------------------------------
// Create: the reasoning-effort control

void AppModel::handleCreateButton(bool pressed) {
    if (pressed) {
        if (createPressed) return;
        createPressed = true;
        createLayerUsed = false;
        reasoningControlOpen = false;
        reasoningControlReady = false;
        pendingReasoningSteps.clear();
        reasoningGate.rearm();
        reasoningGeneration.bump();
        return;
    }
    if (!createPressed) return;
    createPressed = false;
    reasoningGate.rearm();
    controllerOverlay.hide();
    if (!createLayerUsed) {
        execute(activeProfile().action(ControllerInput::create), "Create");
        return;
    }
    if (reasoningControlOpen && reasoningControlReady) {
        automation.key(KeyCodes::returnKey, KeyFlags::none, false);
        reasoningControlOpen = false;
        reasoningControlReady = false;
    }
    // Open but not ready: the palette's completion presses Return.
}

void AppModel::handleReasoningStick(float y) {
    const auto direction = reasoningGate.step(y);
    if (!direction) return;
    const ReasoningStep step = *direction == SteppedStickDirection::first ? ReasoningStep::smarter : ReasoningStep::faster;
    createLayerUsed = true;
    controllerOverlay.showReasoningStep(activeProfile().name, overlayTask(), step);
    setLastAction("Reasoning · ", label(step));
    controller.playHaptic(HapticCue::success);

    if (reasoningControlOpen) {
        if (reasoningControlReady)
            automation.key(arrowKey(step), EventFlags(0), false);
        else
            pendingReasoningSteps.push_back(step);
        return;
    }
    reasoningControlOpen = true;
    reasoningControlReady = false;
    pendingReasoningSteps.assign(1, step);
    const auto r = reasoningGeneration.bump();
    const Status started = automation.beginReasoningAdjustment(lifetime_.guard([this, r] {
        if (!reasoningGeneration.isCurrent(r)) return;
        if (createPressed) {
            reasoningControlReady = true;
            for (const ReasoningStep pending : pendingReasoningSteps) automation.key(arrowKey(pending), EventFlags(0), false);
            pendingReasoningSteps.clear();
        } else {
            automation.key(KeyCodes::returnKey, KeyFlags::none, false);
            reasoningControlOpen = false;
            reasoningControlReady = false;
            pendingReasoningSteps.clear();
        }
    }));
    if (!started) {
        reasoningControlOpen = false;
        reasoningControlReady = false;
        pendingReasoningSteps.clear();
        feedbackFailure(started.error);
    }
}

// ---------------------------------------------------------------------------
// A pad that leaves mid-hold sends no release: each layer closes as a release would,
// but runs no binding, switches no profile and sends no keystroke. True when it was held.

bool AppModel::closeOptionsLayerSilently() {
    if (!optionsPressed) return false;
    optionsPressed = false;
    optionsGeneration.bump();
    optionsLayerActive = false;
    optionsLayerUsed = false;
    profileWheelSelector.selectedIndex.reset();
    return true;
}

bool AppModel::closeCreateLayerSilently() {
    if (!createPressed) return false;
    createPressed = false;
    createLayerUsed = false;
    reasoningGate.rearm();
    reasoningGeneration.bump();
    reasoningControlOpen = false;
    reasoningControlReady = false;
    pendingReasoningSteps.clear();
    return true;
}

// ---------------------------------------------------------------------------
// Controller context

std::optional<ControllerOverlayTask> AppModel::overlayTask() const {
    const auto& id = selectedTaskID.get();
    if (!id) return std::nullopt;
    const auto& tasks = recentTasks.get();
    const auto found = std::find_if(tasks.begin(), tasks.end(), [&](const RecentCodexTask& t) { return t.id == *id; });
    return ControllerOverlayTask::of(found == tasks.end() ? nullptr : &*found);
}

void AppModel::showControllerContext() {
    controllerOverlay.showContext(activeProfile(), overlayTask(), profiles.profiles.get(), shiftLayer.profileSlots.get());
    setLastAction("Controller overlay");
    controller.playHaptic(HapticCue::success);
}

}  // namespace jh
