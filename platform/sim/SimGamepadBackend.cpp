/*
 * Simulates attached controllers and reports them to one listener. attach, detach and the input
 * helpers play the hardware's side and call the listener directly, within the caller's own call;
 * before start and after stop those events go nowhere. Requests such as lights, rumble and motion
 * sensors look the pad up by id, check the feature in its description and record the request for a
 * test to read.
 */
#include "platform/sim/SimGamepadBackend.h"

#include <algorithm>

namespace jh {

GamepadDescription SimGamepadBackend::dualSense(std::optional<std::string> vendorName) {
    GamepadDescription d;
    d.vendorName = std::move(vendorName);
    d.productCategory = "DualSense";
    d.extendedGamepad = true;
    d.dualSenseGamepad = true;
    d.hasOptionsButton = true;
    d.hasLeftThumbstickButton = true;
    d.hasRightThumbstickButton = true;
    d.hasHomeButton = true;
    d.hasLight = true;
    d.hasHaptics = true;
    d.hasBattery = true;
    d.hasMotion = true;
    d.motionRequiresManualActivation = true;
    return d;
}

GamepadDescription SimGamepadBackend::plainGamepad(std::optional<std::string> vendorName, std::string productCategory) {
    GamepadDescription d;
    d.vendorName = std::move(vendorName);
    d.productCategory = std::move(productCategory);
    d.extendedGamepad = true;
    return d;
}

GamepadId SimGamepadBackend::attach(GamepadDescription description, GamepadBattery battery) {
    if (description.id == kNoGamepad) description.id = nextId_++;
    // Keeps generated ids clear of ones the caller chose: with nextId_ at 3, attaching id 7 moves
    // it to 8. A generated 3 has already moved it to 4, and the maximum leaves it there.
    nextId_ = std::max(nextId_, description.id + 1);
    // Stored before the listener is told, so a callback can already query or configure the new
    // pad. Its motion sensors start inactive.
    pads_.push_back(Pad{description, battery, false});
    if (listener_) listener_->gamepadConnected(description);
    return description.id;
}

void SimGamepadBackend::detach(GamepadId id) {
    const auto before = pads_.size();
    std::erase_if(pads_, [id](const Pad& pad) { return pad.description.id == id; });
    // An unknown id leaves the size unchanged and is not reported. The pad is already gone when
    // the listener is called, so lookups made from there no longer find it.
    if (listener_ && pads_.size() != before) listener_->gamepadDisconnected(id);
}

// The id is not checked against the attached pads, so input for an unknown one is passed on as
// well.
void SimGamepadBackend::input(const GamepadInput& input) {
    if (listener_) listener_->gamepadInput(input);
}

void SimGamepadBackend::button(GamepadId id, GamepadElement element, bool pressed) {
    GamepadInput in;
    in.device = id;
    in.kind = GamepadInput::Kind::button;
    in.element = element;
    in.pressed = pressed;
    input(in);
}

void SimGamepadBackend::leftTrigger(GamepadId id, float value) {
    GamepadInput in;
    in.device = id;
    in.kind = GamepadInput::Kind::leftTrigger;
    // Both triggers carry their value in x, and kind tells them apart.
    in.x = value;
    input(in);
}

void SimGamepadBackend::rightTrigger(GamepadId id, float value) {
    GamepadInput in;
    in.device = id;
    in.kind = GamepadInput::Kind::rightTrigger;
    in.x = value;
    input(in);
}

void SimGamepadBackend::thumbstick(GamepadId id, bool left, float x, float y) {
    GamepadInput in;
    in.device = id;
    in.kind = left ? GamepadInput::Kind::leftThumbstick : GamepadInput::Kind::rightThumbstick;
    in.x = x;
    in.y = y;
    input(in);
}

void SimGamepadBackend::touch(GamepadId id, bool primary, float x, float y) {
    GamepadInput in;
    in.device = id;
    in.kind = primary ? GamepadInput::Kind::touchpadPrimary : GamepadInput::Kind::touchpadSecondary;
    in.x = x;
    in.y = y;
    input(in);
}

void SimGamepadBackend::motion(GamepadId id, const GamepadMotionReading& reading) {
    GamepadInput in;
    in.device = id;
    in.kind = GamepadInput::Kind::motion;
    in.motion = reading;
    input(in);
}

void SimGamepadBackend::hapticsFailLater(GamepadId id, const std::string& reason) {
    if (listener_) listener_->gamepadHapticsFailed(id, reason);
}

// Sends the listener no event; the new level is seen at the next battery call. An unknown id is
// ignored.
void SimGamepadBackend::setBattery(GamepadId id, GamepadBattery battery) {
    if (auto* pad = find(id)) pad->battery = battery;
}

bool SimGamepadBackend::sensorsActive(GamepadId id) const {
    const auto* pad = find(id);
    return pad && pad->sensorsActive;
}

std::vector<GamepadDescription> SimGamepadBackend::start(GamepadListener& listener) {
    ++startCalls;
    // A second start before stop keeps the first listener.
    if (!listener_) listener_ = &listener;
    std::vector<GamepadDescription> attached;
    // Pads attached before start are returned here and not sent through gamepadConnected, so the
    // caller has to handle both ways a pad can appear.
    for (const auto& pad : pads_) attached.push_back(pad.description);
    return attached;
}

void SimGamepadBackend::stop() {
    ++stopCalls;
    // The pads stay attached, so a later start lists them again, with their sensor state kept.
    listener_ = nullptr;
}

Status SimGamepadBackend::setMotionSensorsActive(GamepadId id, bool active) {
    auto* pad = find(id);
    if (!pad || !pad->description.hasMotion) return Status::failure("The controller has no motion sensors");
    pad->sensorsActive = active;
    sensorSwitches.push_back({id, active});
    return Status::success();
}

Status SimGamepadBackend::setLightColor(GamepadId id, float red, float green, float blue) {
    const auto* pad = find(id);
    if (!pad || !pad->description.hasLight) return Status::failure("The controller has no light");
    lightWrites.push_back({id, red, green, blue});
    return Status::success();
}

Status SimGamepadBackend::startHaptics(GamepadId id) {
    const auto* pad = find(id);
    if (!pad || !pad->description.hasHaptics) return Status::failure("The controller has no haptics");
    // Recorded before the scripted error, so a start that fails with it counts too; playRumble
    // records after its error check.
    hapticsStarts.push_back(id);
    if (startHapticsError) return Status::failure(*startHapticsError);
    return Status::success();
}

Status SimGamepadBackend::playRumble(GamepadId id, std::span<const RumblePulse> pulses) {
    const auto* pad = find(id);
    if (!pad || !pad->description.hasHaptics) return Status::failure("The controller has no haptics");
    if (playRumbleError) return Status::failure(*playRumbleError);
    // The pulses are copied because a span does not own them and the caller may reuse its buffer.
    rumbleCalls.push_back({id, std::vector<RumblePulse>(pulses.begin(), pulses.end())});
    return Status::success();
}

// No lookup is made, so a stop for a pad already detached is recorded as well.
void SimGamepadBackend::stopHaptics(GamepadId id) { hapticsStops.push_back(id); }

Status SimGamepadBackend::sendDualSenseEffects(GamepadId id, std::span<const std::uint8_t> packet) {
    const auto* pad = find(id);
    if (!pad || !pad->description.dualSenseGamepad) return Status::failure("The controller takes no DualSense effects");
    if (refuseEffects) return Status::failure("The controller refused the effects");
    effectsPackets.push_back({id, std::vector<std::uint8_t>(packet.begin(), packet.end())});
    return Status::success();
}

GamepadBattery SimGamepadBackend::battery(GamepadId id) {
    // Reads of unknown ids count too, and they get a default GamepadBattery.
    ++batteryReads;
    const auto* pad = find(id);
    return pad ? pad->battery : GamepadBattery{};
}

// The pointer leads into pads_, so use it before the next attach or detach, which can move or
// erase the pad.
const SimGamepadBackend::Pad* SimGamepadBackend::find(GamepadId id) const {
    for (const auto& pad : pads_)
        if (pad.description.id == id) return &pad;
    return nullptr;
}

SimGamepadBackend::Pad* SimGamepadBackend::find(GamepadId id) {
    for (auto& pad : pads_)
        if (pad.description.id == id) return &pad;
    return nullptr;
}

}  // namespace jh
