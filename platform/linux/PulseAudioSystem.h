#pragma once
// The sound server through libpulse (PulseAudio, or PipeWire's pulse server), on a
// threaded main loop. Every call from the main thread waits for the server's answer at
// most `deadline` seconds; a lost server is reconnected on the next call. An attach (the
// bus emptied or filled, then the readiness checks and the name read after it) waits for
// the server at most `attachDeadline` seconds in all: past that its checks answer false at
// once, so a server that stops answering mid-attach holds the main thread about a second.
//
// Devices: sources are inputs and sinks outputs, identified by their node name and named
// by their description; monitors are left out, and so are devices whose node name could
// not safely be passed in a module argument. The published input is a 48 kHz null sink
// (the bus) with a remap source over its monitor; both are found again by name, since
// modules outlive their client. A physical feed is one loopback into the bus that goes
// away with its source. We never set a default sink or source.

#include "platform/AudioSystem.h"
#include "platform/MainQueue.h"

#include <memory>
#include <string>

namespace jh {

class PulseAudioSystem final : public AudioSystem {
public:
    static constexpr std::string_view busIdentifier = "com.brivelton.joyharbor.controller-microphone-bus";
    static constexpr std::string_view busDescription = "DualSense Microphone bus";
    static constexpr double attachDeadline = 1.0;

    // `server` is a server address ("unix:/run/user/1000/pulse/native"), empty for the
    // user's default. `mainQueue` receives the bridge failure reports; it must outlive
    // the backend, and every stream must be gone before the backend is.
    explicit PulseAudioSystem(MainQueue& mainQueue, std::string server = {}, double deadline = 3.0);
    ~PulseAudioSystem() override;
    PulseAudioSystem(const PulseAudioSystem&) = delete;
    PulseAudioSystem& operator=(const PulseAudioSystem&) = delete;

    std::vector<AudioDevice> devices() override;
    AudioStatus outputFormat(const std::string& outputIdentifier, AudioOutputFormat& format) override;
    AudioStatus ensurePublishedInput() override;
    std::optional<std::string> publishedInputName() override;
    AudioStatus fillFromInput(const std::string& inputIdentifier) override;
    void emptyPublishedInput() override;
    bool publishedInputCarries(PublishedInputFeed feed) override;
    void pauseBetweenPolls(double seconds) override;
    std::unique_ptr<AudioStream> openBridge(AudioRenderCallback render, std::function<void()> onFailure,
                                            AudioStatus& status) override;
    std::unique_ptr<AudioStream> playBuffer(const std::string& outputIdentifier, AudioOutputFormat format,
                                            std::vector<float> interleaved, AudioStatus& status) override;

    // Whether `name` may go into a module argument: [A-Za-z0-9._:-], not empty.
    static bool isSafeDeviceName(std::string_view name);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace jh
