#pragma once
// Wired controller audio: over USB the DualSense is an ordinary sound device with an
// input and an output. This service finds them, publishes the controller's own
// microphone as "DualSense Microphone" (the published input fed from that one input),
// withdraws it again, and plays short tones on the controller's speaker.

#include "controller/ProcessTapMicrophoneService.h"
#include "platform/AudioSystem.h"
#include "platform/MainQueue.h"
#include "support/Generation.h"
#include "support/Published.h"
#include "support/Status.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jh {

// A tone for the controller's speaker: interleaved samples of `channels` (1 or 2) at
// `sampleRate`. The second channel sounds a major third above the first; 420 frames fade
// in and 850 fade out.
struct ControllerToneBuffer {
    double sampleRate = 0;
    int channels = 0;
    std::size_t frames = 0;
    std::vector<float> samples;
};

// None when the output format cannot carry a tone (no channels, no usable rate) or the
// frame count (rate × duration, truncated) is not finite, below 1 or beyond 32 bits.
std::optional<ControllerToneBuffer> makeControllerToneBuffer(float frequency, double duration, float volume,
                                                             AudioOutputFormat format);

class AudioDeviceService {
public:
    static constexpr std::string_view controllerDeviceName = "DualSense Wireless Controller";

    // All must outlive the service. The constructor refreshes the device state.
    AudioDeviceService(AudioSystem& audio, DualSenseMicrophonePublisherCoordinator& coordinator, MainQueue& mainQueue);
    AudioDeviceService(const AudioDeviceService&) = delete;
    AudioDeviceService& operator=(const AudioDeviceService&) = delete;

    Published<bool> controllerAudioAvailable{false};
    Published<std::string> controllerAudioName{"Not detected"};
    Published<bool> codexMicrophoneAvailable{false};
    Published<std::string> codexMicrophoneName{"DualSense Microphone"};
    Published<std::string> lastAudioResult{"Not tested"};

    void refresh();
    // Publishes the controller's microphone: success when it feeds "DualSense Microphone";
    // the text (a failure's too) is also left in `lastAudioResult`.
    Status ensureCodexMicrophone();
    void removeCodexMicrophone();
    // Starts one tone on the controller's speaker; true when it started.
    bool playControllerTone(float frequency, double duration, float volume);

    DualSenseMicrophonePublisherCoordinator::Token microphoneOwnershipToken() const { return microphoneOwnershipToken_; }
    bool isTonePlaying() const { return toneStream_ != nullptr; }

private:
    std::optional<AudioDevice> controllerDevice(AudioDirection direction);
    Status failMicrophone(std::string text, bool releaseClaim);

    AudioSystem& audio_;
    DualSenseMicrophonePublisherCoordinator& coordinator_;
    MainQueue& mainQueue_;
    std::optional<std::string> codexMicrophoneDevice_;
    DualSenseMicrophonePublisherCoordinator::Token microphoneOwnershipToken_;
    std::unique_ptr<AudioStream> toneStream_;
    Generation toneGeneration_;
    Lifetime lifetime_;
};

}  // namespace jh
