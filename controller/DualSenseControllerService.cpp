#include "controller/DualSenseControllerService.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

namespace jh {

namespace {

struct ElementBinding {
    GamepadElement element;
    ControllerInput input;
    std::string_view name;  // what lastInput shows on a press
};

// Bound in this order; the names differ from ControllerInput's labels on purpose
// ("D-pad up" here, "D-pad Up" there), so lastInput tells which path delivered a press.
constexpr std::array<ElementBinding, 15> kElementBindings{{
    {GamepadElement::buttonA, ControllerInput::cross, "Cross"},
    {GamepadElement::buttonB, ControllerInput::circle, "Circle"},
    {GamepadElement::buttonX, ControllerInput::square, "Square"},
    {GamepadElement::buttonY, ControllerInput::triangle, "Triangle"},
    {GamepadElement::leftShoulder, ControllerInput::l1, "L1"},
    {GamepadElement::rightShoulder, ControllerInput::r1, "R1"},
    {GamepadElement::buttonMenu, ControllerInput::options, "Options"},
    {GamepadElement::buttonOptions, ControllerInput::create, "Create"},
    {GamepadElement::leftThumbstickButton, ControllerInput::l3, "L3"},
    {GamepadElement::rightThumbstickButton, ControllerInput::r3, "R3"},
    {GamepadElement::buttonHome, ControllerInput::ps, "PS"},
    {GamepadElement::dpadUp, ControllerInput::dpadUp, "D-pad up"},
    {GamepadElement::dpadRight, ControllerInput::dpadRight, "D-pad right"},
    {GamepadElement::dpadDown, ControllerInput::dpadDown, "D-pad down"},
    {GamepadElement::dpadLeft, ControllerInput::dpadLeft, "D-pad left"},
}};

const ElementBinding* bindingFor(GamepadElement element) {
    for (const auto& binding : kElementBindings)
        if (binding.element == element) return &binding;
    return nullptr;
}

// Optional elements are bound only when the pad has them.
bool hasElement(const GamepadDescription& pad, GamepadElement element) {
    switch (element) {
        case GamepadElement::buttonOptions:
            return pad.hasOptionsButton;
        case GamepadElement::leftThumbstickButton:
            return pad.hasLeftThumbstickButton;
        case GamepadElement::rightThumbstickButton:
            return pad.hasRightThumbstickButton;
        case GamepadElement::buttonHome:
            return pad.hasHomeButton;
        case GamepadElement::touchpadButton:
            return pad.dualSenseGamepad;
        default:
            return true;
    }
}

MotionVector toMotionVector(const GamepadVector& v) { return MotionVector{v.x, v.y, v.z}; }

// Adaptive triggers set at every DualSense connect: a light resistance from the
// middle of L2's travel, and a break point on R2.
constexpr double kLeftFeedbackStart = 0.48;
constexpr double kLeftFeedbackStrength = 0.18;
constexpr double kRightWeaponStart = 0.62;
constexpr double kRightWeaponEnd = 0.88;
constexpr double kRightWeaponStrength = 0.62;

}  // namespace

// The backend's view of the service: every call arrives on the backend's thread.
class DualSenseControllerService::Listener : public GamepadListener {
public:
    explicit Listener(DualSenseControllerService& service) : service_(service) {}
    void gamepadConnected(const GamepadDescription& description) override { service_.backendConnected(description); }
    void gamepadDisconnected(GamepadId id) override { service_.backendDisconnected(id); }
    void gamepadInput(const GamepadInput& input) override { service_.backendInput(input); }
    void gamepadHapticsFailed(GamepadId id, const std::string& reason) override {
        service_.backendHapticsFailed(id, reason);
    }

private:
    DualSenseControllerService& service_;
};

DualSenseControllerService::DualSenseControllerService(GamepadBackend& backend, HidBackend& hidBackend,
                                                       MainQueue& mainQueue, SerialQueue& outputQueue,
                                                       SerialQueue& encoderQueue, const Clock& clock,
                                                       const Logger& logger)
    : backend_(backend),
      mainQueue_(mainQueue),
      clock_(clock),
      log_(logger.withCategory("controller")),
      hidService_(hidBackend, mainQueue, outputQueue, encoderQueue, logger),
      audioGuard_(hidService_, mainQueue, clock, log_),
      listener_(std::make_unique<Listener>(*this)),
      hopWake_(mainQueue, [this] { drainInput(); }) {
    wireHidService();
    wireAudioGuard();
}

DualSenseControllerService::~DualSenseControllerService() {
    // After this the backend never calls the listener again.
    if (started_) backend_.stop();
    pulseTimer_.cancel();
    batteryTimer_.cancel();
}

std::optional<GamepadId> DualSenseControllerService::attachedGamepad() const {
    if (!controller_) return std::nullopt;
    return controller_->id;
}

// --- Lifecycle --------------------------------------------------------------------

void DualSenseControllerService::start() {
    if (started_) return;
    started_ = true;
    // The link first, so a DualSense already attached has its transport and its USB
    // microphone light when the pad connects below.
    hidService_.start();
    // Input keeps arriving while another application is in front: the backend
    // monitors background events. Wireless pairing is the system's own business on
    // this platform, so there is no discovery to start beyond the backend's.
    const std::vector<GamepadDescription> attached = backend_.start(*listener_);
    for (const auto& pad : attached) {
        if (!pad.extendedGamepad) continue;
        connect(pad);
        break;
    }
}

void DualSenseControllerService::stop() {
    // The gate first, while the link can still switch a gated Bluetooth stream off;
    // then the link, then discovery.
    audioGuard_.stop();
    hidService_.stop();
    if (started_) {
        backend_.stop();
        started_ = false;
        // Nothing the backend queued before it stopped may act afterwards.
        hop_.clear();
        std::lock_guard lock(arrivalsMutex_);
        arrivals_.clear();
    }
    disconnect();
}

// --- Backend thread ---------------------------------------------------------------

void DualSenseControllerService::backendConnected(const GamepadDescription& description) {
    {
        std::lock_guard lock(arrivalsMutex_);
        arrivals_.push_back(description);
    }
    QueuedInput item;
    item.kind = QueuedInput::Kind::attached;
    item.input.device = description.id;
    enqueue(item);
}

void DualSenseControllerService::backendDisconnected(GamepadId id) {
    QueuedInput item;
    item.kind = QueuedInput::Kind::detached;
    item.input.device = id;
    enqueue(item);
}

void DualSenseControllerService::backendInput(const GamepadInput& input) {
    // Read where the value was read, before the hop: a closed gate drops it.
    if (inputGateClosed()) return;
    QueuedInput item;
    item.input = input;
    if (input.kind == GamepadInput::Kind::motion) item.timestamp = clock_.uptime();
    enqueue(item);
}

void DualSenseControllerService::backendHapticsFailed(GamepadId id, const std::string& reason) {
    mainQueue_.post(lifetime_.guard([this, id, reason] {
        if (controller_ && controller_->id == id && hapticEngine_) lastInput.set("Haptic error: " + reason);
    }));
}

void DualSenseControllerService::enqueue(const QueuedInput& item) {
    hop_.push(item);
    hopWake_.signal();
}

// --- Main thread: the hop ---------------------------------------------------------

void DualSenseControllerService::drainInput() {
    hop_.drain([this](const QueuedInput& item) { handleQueued(item); });
}

void DualSenseControllerService::handleQueued(const QueuedInput& item) {
    // A stop() from inside onEvent clears the hop, but a batch already taken out of
    // it must not act after the stop either.
    if (!started_) return;
    const GamepadId id = item.input.device;
    switch (item.kind) {
        case QueuedInput::Kind::attached: {
            std::optional<GamepadDescription> description;
            {
                std::lock_guard lock(arrivalsMutex_);
                auto it = std::find_if(arrivals_.begin(), arrivals_.end(),
                                       [id](const GamepadDescription& d) { return d.id == id; });
                if (it == arrivals_.end()) return;
                description = std::move(*it);
                arrivals_.erase(it);
            }
            connect(*description);
            return;
        }
        case QueuedInput::Kind::detached:
            // Another pad's departure changes nothing.
            if (controller_ && controller_->id == id) disconnect();
            return;
        case QueuedInput::Kind::input:
            // Only the attached pad's input counts: a replaced pad that is still
            // plugged in must not interleave its controls or motion with the new one.
            if (!controller_ || controller_->id != id) return;
            handleInput(item.input, item.timestamp);
            return;
        // The raw HID link follows its own device, attached or not to the gamepad path.
        case QueuedInput::Kind::rawButton:
            deliverRawButton(item.rawInput, item.input.pressed);
            return;
        case QueuedInput::Kind::rawLeftTrigger:
            handleRawLeftTrigger(item.input.x);
            return;
    }
}

void DualSenseControllerService::handleInput(const GamepadInput& input, double timestamp) {
    switch (input.kind) {
        case GamepadInput::Kind::button:
            if (hasElement(*controller_, input.element)) handleButton(input.element, input.pressed);
            return;
        case GamepadInput::Kind::leftTrigger:
            handleLeftTrigger(input.x);
            return;
        case GamepadInput::Kind::rightTrigger:
            handleRightTrigger(input.x);
            return;
        case GamepadInput::Kind::leftThumbstick:
            emit(ControllerEvent::stick(ControllerStick::left, input.x, input.y));
            return;
        case GamepadInput::Kind::rightThumbstick:
            emit(ControllerEvent::stick(ControllerStick::right, input.x, input.y));
            return;
        case GamepadInput::Kind::touchpadPrimary:
            if (controller_->dualSenseGamepad) handleTouch(TouchFinger::primary, input.x, input.y);
            return;
        case GamepadInput::Kind::touchpadSecondary:
            if (controller_->dualSenseGamepad) handleTouch(TouchFinger::secondary, input.x, input.y);
            return;
        case GamepadInput::Kind::motion: {
            if (!motionAvailable.get()) return;
            RawControllerMotionSample raw;
            raw.gravity = toMotionVector(input.motion.gravity);
            raw.userAcceleration = toMotionVector(input.motion.userAcceleration);
            raw.acceleration = toMotionVector(input.motion.acceleration);
            raw.rotationRate = toMotionVector(input.motion.rotationRate);
            raw.hasGravityAndUserAcceleration = input.motion.hasGravityAndUserAcceleration;
            raw.timestamp = timestamp;
            emit(ControllerEvent::motion(motionNormalizer_.normalize(raw)));
            return;
        }
    }
}

void DualSenseControllerService::emit(const ControllerEvent& event) {
    if (onEvent) onEvent(event);
}

// --- Main thread: elements --------------------------------------------------------

void DualSenseControllerService::handleButton(GamepadElement element, bool pressed) {
    if (element == GamepadElement::touchpadButton) {
        lastInput.set("Touchpad click");  // on release as well
        emit(ControllerEvent::button(ControllerInput::touchpadClick, pressed));
        return;
    }
    const ElementBinding* binding = bindingFor(element);
    if (!binding) return;
    if (pressed) lastInput.set(binding->name);
    emit(ControllerEvent::button(binding->input, pressed));
}

void DualSenseControllerService::handleLeftTrigger(float value) {
    handleTrigger(leftTrigger_, ControllerInput::l2, value, "L2");
}

void DualSenseControllerService::handleRightTrigger(float value) {
    handleTrigger(rightTrigger_, ControllerInput::r2, value, "R2");
}

void DualSenseControllerService::handleRawLeftTrigger(float value) {
    // The pad's L2 rule and flag, without touching lastInput.
    handleTrigger(leftTrigger_, ControllerInput::l2, value, {});
}

void DualSenseControllerService::handleTrigger(TriggerHysteresis& trigger, ControllerInput input, float value,
                                               std::string_view pressName) {
    const TriggerHysteresis::Edge edge = trigger.update(value);
    if (edge == TriggerHysteresis::Edge::none) return;
    const bool pressed = edge == TriggerHysteresis::Edge::pressed;
    if (pressed && !pressName.empty()) lastInput.set(pressName);
    emit(ControllerEvent::button(input, pressed));
}

void DualSenseControllerService::forgetEdges(Edges which) {
    if (which == Edges::all) leftTrigger_.reset();
    rightTrigger_.reset();
    primaryTouchActive_ = false;
    secondaryTouchActive_ = false;
}

void DualSenseControllerService::handleTouch(TouchFinger finger, float x, float y) {
    const bool active = std::fabs(x) > kTouchActiveThreshold || std::fabs(y) > kTouchActiveThreshold;
    (finger == TouchFinger::primary ? primaryTouchActive_ : secondaryTouchActive_) = active;
    emit(ControllerEvent::touch(finger, x, y, active));
}

// --- Main thread: raw HID ---------------------------------------------------------

// Each callback does nothing once the service is gone.
void DualSenseControllerService::wireHidService() {
    hidService_.onRawButtonChanged =
        lifetime_.guard([this](ControllerInput input, bool pressed) { handleRawButton(input, pressed); });
    hidService_.onBluetoothControlReport = lifetime_.guard([this](float leftTrigger) {
        audioGuard_.controlReportArrived();
        handleRawControlReport(leftTrigger);
    });
    hidService_.onBluetoothMicrophonePacket = lifetime_.guard([this](std::span<const std::uint8_t> payload) {
        audioGuard_.microphonePacketArrived();
        if (onBluetoothMicrophonePacket) onBluetoothMicrophonePacket(payload);
    });
    hidService_.onBluetoothSpeakerResult =
        lifetime_.guard([this](const std::string& text) { audioGuard_.handleSpeakerResult(text); });
    hidService_.onTransportChanged =
        lifetime_.guard([this](ControllerTransport newTransport) { handleTransportChange(newTransport); });
}

void DualSenseControllerService::wireAudioGuard() {
    // No release events: L2 keeps its flag, which the raw path goes on tracking.
    audioGuard_.onResetTriggerAndTouchFlags = [this] { forgetEdges(Edges::allButLeftTrigger); };
    audioGuard_.onLastInput = [this](const std::string& text) { lastInput.set(text); };
    audioGuard_.onBluetoothMicrophoneRecoveryRequired = [this](const std::string& text) {
        if (onBluetoothMicrophoneRecoveryRequired) onBluetoothMicrophoneRecoveryRequired(text);
    };
}

void DualSenseControllerService::handleRawButton(ControllerInput input, bool pressed) {
    if (input != ControllerInput::microphone && !inputGateClosed()) return;
    QueuedInput item;
    item.kind = QueuedInput::Kind::rawButton;
    item.rawInput = input;
    item.input.pressed = pressed;
    enqueue(item);
}

void DualSenseControllerService::handleRawControlReport(float leftTrigger) {
    if (!inputGateClosed()) return;
    QueuedInput item;
    item.kind = QueuedInput::Kind::rawLeftTrigger;
    item.input.x = leftTrigger;
    enqueue(item);
}

// The raw path names a press by the control's label ("D-pad Up", where the gamepad
// path says "D-pad up").
void DualSenseControllerService::deliverRawButton(ControllerInput input, bool pressed) {
    if (pressed) lastInput.set(label(input));
    emit(ControllerEvent::button(input, pressed));
}

void DualSenseControllerService::handleTransportChange(ControllerTransport newTransport) {
    // The gate first, so the owner hears of the new transport with the gate already right.
    audioGuard_.handleTransportChange(newTransport);
    transport.set(newTransport);
    if (onTransportChanged) onTransportChanged(newTransport);
}

// --- Main thread: Bluetooth microphone and speaker --------------------------------

Status DualSenseControllerService::setBluetoothMicrophoneCapture(bool active) {
    if (audioGuard_.setBluetoothMicrophoneCapture(active)) return Status::success();
    return Status::failure(hidService_.lastBluetoothMicrophoneResult());
}

bool DualSenseControllerService::playBluetoothSpeakerTone(float frequency, double duration, float volume,
                                                          std::function<void(const std::string&)> completion) {
    return audioGuard_.playBluetoothSpeakerTone(frequency, duration, volume, std::move(completion));
}

// --- Main thread: connect and disconnect ------------------------------------------

void DualSenseControllerService::connect(const GamepadDescription& pad) {
    if (!pad.extendedGamepad) return;
    if (controller_ && controller_->id != pad.id) releaseReplaced(*controller_);

    controller_ = pad;
    const ControllerFamily family =
        pad.dualSenseGamepad ? ControllerFamily::dualSense
                             : identifyControllerFamily(pad.vendorName ? std::optional<std::string_view>(*pad.vendorName)
                                                                       : std::nullopt,
                                                        pad.productCategory);
    controllerFamily.set(family);
    controllerName.set(pad.vendorName ? *pad.vendorName : std::string(defaultName(family)));
    isConnected.set(true);
    lastInput.set(controllerName.get() + " connected");

    readBattery();
    batteryTimer_.cancel();
    batteryTimer_ = mainQueue_.every(kBatteryPollInterval, lifetime_.guard([this] { refreshBattery(); }));

    configureMotion(pad);
    configureHaptics(pad);
    if (family == ControllerFamily::dualSense && pad.dualSenseGamepad) setAdaptiveTriggers(pad);

    displayedState_ = CodexTaskState::idle;
    updateLight();
    configurePulseTimer(displayedState_);

    // Takes effect over USB only; the link refuses it on other transports.
    if (family == ControllerFamily::dualSense) hidService_.setMicrophoneLED(MicrophoneLEDState::on);

    playHaptic(HapticCue::connected);
    log_.notice("%{public}s connected; family=%{public}s light=%{bool}d haptics=%{bool}d motion=%{bool}d battery=%{bool}d",
                controllerName.get(), caseName(family), pad.hasLight, pad.hasHaptics, motionAvailable.get(),
                pad.hasBattery);
    if (!pad.unavailable.empty()) log_.notice("%{public}s: unavailable: %{public}s", controllerName.get(), pad.unavailable);
}

// A pad replaced by a newer one stays plugged in: quieten it and forget its edges,
// which belonged to its controls, not the new pad's.
void DualSenseControllerService::releaseReplaced(const GamepadDescription& previous) {
    if (hapticEngine_) backend_.stopHaptics(previous.id);
    hapticEngine_ = false;
    if (previous.hasMotion && previous.motionRequiresManualActivation) backend_.setMotionSensorsActive(previous.id, false);
    forgetEdges(Edges::all);
}

void DualSenseControllerService::disconnect() {
    pulseTimer_.cancel();
    pulseTimer_ = TimerHandle();
    batteryTimer_.cancel();
    batteryTimer_ = TimerHandle();
    if (hapticEngine_ && controller_) backend_.stopHaptics(controller_->id);
    hapticEngine_ = false;
    motionNormalizer_ = ControllerMotionNormalizer{};
    if (controller_ && controller_->hasMotion && controller_->motionRequiresManualActivation)
        backend_.setMotionSensorsActive(controller_->id, false);
    controller_.reset();
    isConnected.set(false);
    displayedState_ = CodexTaskState::disconnected;
    lastInput.set(std::string("DualSense disconnected"));
    batteryLevel.set(std::nullopt);
    batteryState.set(std::string("Disconnected"));
    forgetEdges(Edges::all);
    controllerName.set(std::string("DualSense"));
    controllerFamily.set(ControllerFamily::dualSense);
    motionAvailable.set(false);
    log_.notice("DualSense disconnected");
}

void DualSenseControllerService::configureMotion(const GamepadDescription& pad) {
    motionNormalizer_ = ControllerMotionNormalizer{};
    if (!pad.hasMotion) {
        motionAvailable.set(false);
        return;
    }
    motionAvailable.set(true);
    bool sensorsActive = !pad.motionRequiresManualActivation;
    if (pad.motionRequiresManualActivation)
        sensorsActive = backend_.setMotionSensorsActive(pad.id, motionSensorsRequested_).ok && motionSensorsRequested_;
    log_.notice("Motion configured; separateGravity=%{bool}d manualActivation=%{bool}d sensorsActive=%{bool}d",
                pad.motionHasGravityAndUserAcceleration, pad.motionRequiresManualActivation, sensorsActive);
}

// --- Main thread: output ----------------------------------------------------------

void DualSenseControllerService::configureHaptics(const GamepadDescription& pad) {
    hapticEngine_ = false;
    if (!pad.hasHaptics) return;
    // The engine stays in place after a failed start; later cues then report their errors.
    hapticEngine_ = true;
    if (!backend_.startHaptics(pad.id).ok) lastInput.set(std::string("Unable to start haptics"));
}

void DualSenseControllerService::playHaptic(HapticCue cue) {
    if (hasRumble()) (void)rumble(cue);  // a pad without rumble costs a press nothing
}

Status DualSenseControllerService::rumble(HapticCue cue) {
    if (!hasRumble()) return Status::failure("The controller has no rumble");
    const RumbleSequence pulses = rumblePulses(hapticPattern(cue));
    Status status = backend_.playRumble(controller_->id, pulses.view());
    if (!status.ok) lastInput.set("Haptic error: " + status.error);
    return status;
}

void DualSenseControllerService::setAdaptiveTriggers(const GamepadDescription& pad) {
    const DualSenseEffectsPacket packet = dualSenseTriggerEffectsPacket(
        triggerFeedbackEffect(kLeftFeedbackStart, kLeftFeedbackStrength),
        triggerWeaponEffect(kRightWeaponStart, kRightWeaponEnd, kRightWeaponStrength));
    const Status sent = backend_.sendDualSenseEffects(pad.id, packet);
    if (!sent) log_.info("Adaptive triggers unavailable: %{public}s", sent.error);
}

void DualSenseControllerService::setDisplayedState(CodexTaskState state) {
    displayedState_ = state;
    updateLight();
    configurePulseTimer(state);
}

void DualSenseControllerService::updateLight() {
    if (!controller_ || !controller_->hasLight) return;
    const LightColor c = lightColor(displayedState_, pulsePhase_);
    backend_.setLightColor(controller_->id, c.red, c.green, c.blue);
}

void DualSenseControllerService::configurePulseTimer(CodexTaskState state) {
    pulseTimer_.cancel();
    pulseTimer_ = TimerHandle();
    if (!lightPulses(state)) return;
    pulseTimer_ = mainQueue_.every(kLightPulseInterval, lifetime_.guard([this] {
        pulsePhase_ += kLightPulseInterval;
        updateLight();
    }));
}

void DualSenseControllerService::readBattery() {
    if (!controller_) return;
    const GamepadBattery battery = backend_.battery(controller_->id);
    if (!battery.present) {
        batteryLevel.set(std::nullopt);
        batteryState.set(std::string("Unknown"));
        return;
    }
    applyBattery(battery);
}

void DualSenseControllerService::refreshBattery() {
    if (!controller_) return;
    const GamepadBattery battery = backend_.battery(controller_->id);
    if (battery.present) applyBattery(battery);
}

void DualSenseControllerService::applyBattery(const GamepadBattery& battery) {
    // A level that is not a number is none reported.
    const std::optional<float> level = battery.level && std::isfinite(*battery.level)
                                           ? std::optional(std::clamp(*battery.level, 0.0f, 1.0f))
                                           : std::nullopt;
    batteryLevel.set(level);
    batteryState.set(std::string(batteryStateText(battery.state)));
}

void DualSenseControllerService::setMotionSensorsRequested(bool requested) {
    motionSensorsRequested_ = requested;
    if (controller_ && controller_->hasMotion && controller_->motionRequiresManualActivation)
        backend_.setMotionSensorsActive(controller_->id, requested);
}

void DualSenseControllerService::runSafeHapticSelfTest(std::function<void(const Status&)> completion) {
    if (!isConnected.get()) {
        if (completion) completion(Status::failure("No controller is connected"));
        return;
    }
    // Not tied to the service: the self-test completes even if the service goes away.
    mainQueue_.after(kSelfTestDelay, [completion = std::move(completion), played = rumble(HapticCue::success)] {
        if (completion) completion(played);
    });
}

}  // namespace jh
