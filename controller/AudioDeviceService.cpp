/*
 * Finds the wired controller among the system's audio devices, feeds its microphone into the
 * published input and plays short tones on its speaker. Each operation looks the device up afresh,
 * so it does not depend on an earlier refresh, which just updates the shown name and availability.
 * The published input is changed under a claim held through the coordinator: acquired first, kept
 * while the feed is attached, released on failure or removal. Tones need no claim; a generation
 * counter ties each delayed stop to its own tone.
 */
#include "controller/AudioDeviceService.h"

#include "support/Unicode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <numbers>

namespace jh {

std::optional<ControllerToneBuffer> makeControllerToneBuffer(float frequency, double duration, float volume,
                                                             AudioOutputFormat format) {
    if (format.channels < 1 || !std::isfinite(format.sampleRate) || format.sampleRate <= 0) return std::nullopt;
    const double frameCount = format.sampleRate * duration;
    // The range is checked before the cast to an integer, which is undefined for a value that does
    // not fit. The bound is 4294967296, so 4294967295.5 still passes and truncates to the largest
    // 32-bit count.
    if (!std::isfinite(frameCount) || frameCount < 1 ||
        frameCount >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()) + 1.0)
        return std::nullopt;

    ControllerToneBuffer tone;
    tone.sampleRate = format.sampleRate;
    // A six-channel output still gets a two-channel buffer, and the stream is opened with this
    // count, not the device's.
    tone.channels = std::min(format.channels, 2);
    tone.frames = static_cast<std::size_t>(frameCount);
    tone.samples.assign(tone.frames * static_cast<std::size_t>(tone.channels), 0.0f);

    const float rate = static_cast<float>(format.sampleRate);
    const float n = static_cast<float>(tone.frames);
    for (int c = 0; c < tone.channels; ++c) {
        const float f = frequency * (c == 0 ? 1.0f : 1.25f);  // a major third above on the second channel
        for (std::size_t j = 0; j < tone.frames; ++j) {
            const float jf = static_cast<float>(j);
            // Frame 105 gets 105/420 = 0.25 of the volume and the last frame 1/850, so the tone
            // neither starts nor ends with a jump. Below 1270 frames the fades overlap and
            // multiply, and full volume is not reached.
            const float fadeIn = std::min(jf / 420.0f, 1.0f);
            const float fadeOut = std::min((n - jf) / 850.0f, 1.0f);
            const float sample = fadeIn * std::sin(2.0f * std::numbers::pi_v<float> * f * jf / rate) * volume * fadeOut;
            tone.samples[j * static_cast<std::size_t>(tone.channels) + static_cast<std::size_t>(c)] = sample;
        }
    }
    return tone;
}

AudioDeviceService::AudioDeviceService(AudioSystem& audio, DualSenseMicrophonePublisherCoordinator& coordinator,
                                       MainQueue& mainQueue)
    : audio_(audio),
      coordinator_(coordinator),
      mainQueue_(mainQueue),
      microphoneOwnershipToken_(coordinator.makeToken()) {
    refresh();
}

std::optional<AudioDevice> AudioDeviceService::controllerDevice(AudioDirection direction) {
    for (auto& device : audio_.devices()) {
        if (device.direction != direction || device.identifier.empty()) continue;
        // The published input can carry a matching name; taking it for the controller would feed
        // it from itself.
        if (DualSenseMicrophoneAggregate::isPublishedOrLegacy(device.identifier)) continue;
        if (!containsCaseInsensitive(device.name, controllerDeviceName)) continue;
        return device;
    }
    return std::nullopt;
}

void AudioDeviceService::refresh() {
    auto device = controllerDevice(AudioDirection::input);
    // The input is preferred, so its name is shown when both exist; a speaker alone still counts
    // as available.
    if (!device) device = controllerDevice(AudioDirection::output);
    if (!device) {
        controllerAudioAvailable = false;
        controllerAudioName = std::string("Not detected");
        return;
    }
    controllerAudioAvailable = true;
    controllerAudioName = device->name.empty() ? std::string("DualSense") : device->name;
}

// Shared exit for failures before the attach. `releaseClaim` is false when the claim was not
// obtained. The text is stored before it is moved into the returned status.
Status AudioDeviceService::failMicrophone(std::string text, bool releaseClaim) {
    if (releaseClaim) coordinator_.release(microphoneOwnershipToken_);
    codexMicrophoneAvailable = false;
    lastAudioResult = text;
    return Status::failure(std::move(text));
}

Status AudioDeviceService::ensureCodexMicrophone() {
    // The claim comes before any change to the published input, which another holder may be
    // feeding.
    if (!coordinator_.acquire(microphoneOwnershipToken_))
        return failMicrophone(std::string(ProcessTapMicrophoneService::inUseText), false);
    const auto input = controllerDevice(AudioDirection::input);
    if (!input) return failMicrophone("Controller microphone unavailable", true);
    const AudioStatus ensured = DualSenseMicrophoneAggregate::ensureDevice(audio_);
    if (!ensured.ok()) return failMicrophone(withStatus("Could not publish DualSense Microphone", ensured.code), true);

    // Set before the attach and left set if that fails, so removal also checks the claim before
    // emptying the input.
    codexMicrophoneDevice_ = std::string(AudioSystem::publishedInputIdentifier);
    const bool attached = DualSenseMicrophoneAggregate::attachPhysicalInput(audio_, input->identifier);
    codexMicrophoneAvailable = attached;
    codexMicrophoneName = audio_.publishedInputName().value_or(std::string(AudioSystem::publishedInputDescription));
    if (attached) {
        lastAudioResult = codexMicrophoneName.get() + " is available to Codex";
        return Status::success();
    }
    // A half-made feed would carry the controller microphone without a claim: take it
    // out before giving the claim up.
    audio_.emptyPublishedInput();
    coordinator_.release(microphoneOwnershipToken_);
    lastAudioResult = std::string("Could not attach the controller microphone");
    return Status::failure(lastAudioResult.get());
}

void AudioDeviceService::removeCodexMicrophone() {
    // Without the claim the feed may be another holder's, so it is left alone.
    if (coordinator_.isOwner(microphoneOwnershipToken_) && codexMicrophoneDevice_) audio_.emptyPublishedInput();
    codexMicrophoneDevice_.reset();
    codexMicrophoneAvailable = false;
    coordinator_.release(microphoneOwnershipToken_);
}

bool AudioDeviceService::playControllerTone(float frequency, double duration, float volume) {
    const auto output = controllerDevice(AudioDirection::output);
    if (!output) {
        lastAudioResult = std::string("Controller speaker unavailable");
        return false;
    }
    // The earlier tone is stopped before the steps that can still fail, so a failure from here on
    // leaves silence. The bump makes that tone's pending stop do nothing.
    toneStream_.reset();
    toneGeneration_.bump();

    AudioOutputFormat format;
    const AudioStatus selected = audio_.outputFormat(output->identifier, format);
    if (!selected.ok()) {
        lastAudioResult = withStatus("Speaker selection failed", selected.code);
        return false;
    }
    std::optional<ControllerToneBuffer> tone;
    // A long duration can pass the frame check and still need too much memory: 4294967295 stereo
    // frames take about 32 GiB. That becomes a reported failure instead of an exception.
    try {
        tone = makeControllerToneBuffer(frequency, duration, volume, format);
    } catch (const std::bad_alloc&) {
        tone.reset();
    }
    if (!tone) {
        lastAudioResult = std::string("Unsupported controller speaker format");
        return false;
    }

    AudioStatus played;
    auto stream = audio_.playBuffer(output->identifier, {tone->sampleRate, tone->channels}, std::move(tone->samples), played);
    if (!stream || !played.ok()) {
        lastAudioResult = "Speaker error: " + played.description;
        return false;
    }
    toneStream_ = std::move(stream);
    lastAudioResult = std::string("Controller speaker played");
    // The delayed stop ends only this tone; a later one has its own.
    const Generation::Token token = toneGeneration_.current();
    // The extra 0.1 s leaves room for the buffer to play out: a 0.2 s tone is released after 0.3
    // s.
    mainQueue_.after(duration + 0.1, lifetime_.guard([this, token] {
        if (!toneGeneration_.isCurrent(token)) return;
        toneStream_.reset();
    }));
    return true;
}

}  // namespace jh
