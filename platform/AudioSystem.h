#pragma once
// The sound server as the audio services need it: the list of devices, an output's
// format, the published input "DualSense Microphone" and playback streams.
//
// The published input is a bus (an output nothing but us plays into) whose sound comes
// out of one input that other applications record from. Exactly one feed fills the bus
// at a time: the wireless bridge stream, or one physical input looped into it. The bus
// and the input outlive the process; withdrawing a publication only empties the bus.
//
// Every operation runs on the main thread and returns within a bounded time; statuses
// carry the sound server's own error numbers and descriptions.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jh {

enum class AudioDirection { input, output };

struct AudioDevice {
    std::string identifier;  // stable for the device's life; safe to pass back
    std::string name;        // shown to people
    AudioDirection direction = AudioDirection::input;
    bool operator==(const AudioDevice&) const = default;
};

struct AudioStatus {
    int code = 0;  // 0 on success
    std::string description;

    bool ok() const { return code == 0; }
    static AudioStatus success() { return {}; }
    static AudioStatus failure(int code, std::string description) { return {code, std::move(description)}; }
};

struct AudioOutputFormat {
    double sampleRate = 0;
    int channels = 0;
    bool operator==(const AudioOutputFormat&) const = default;
};

// One buffer of interleaved 32-bit float samples the render fills; `channels` 0 counts as 1.
struct AudioBuffer {
    int channels = 0;
    std::size_t byteSize = 0;
    void* data = nullptr;
};

// Called on the sound server's real-time thread for every chunk the bridge needs: it must
// fill `frameCount` frames into every buffer, without blocking or allocating.
using AudioRenderCallback = std::function<void(std::size_t frameCount, std::span<const AudioBuffer> buffers)>;

// What may fill the published input.
enum class PublishedInputFeed { bridge, physicalInput };

// A playback stream. Destroying it stops it at once.
class AudioStream {
public:
    virtual ~AudioStream() = default;
    // False once the stream failed, its output went away or the server was lost.
    virtual bool isRunning() const = 0;
    // Opens a fresh connection to the same output with the same source of sound.
    virtual AudioStatus restart() = 0;
};

class AudioSystem {
public:
    static constexpr std::string_view publishedInputIdentifier = "com.brivelton.joyharbor.controller-microphone";
    static constexpr std::string_view publishedInputDescription = "DualSense Microphone";
    static constexpr double bridgeSampleRate = 48000;
    static constexpr int bridgeChannels = 2;

    virtual ~AudioSystem() = default;

    // Inputs and outputs in the server's order; monitors of outputs and devices whose
    // identifier is unusable are left out. Empty when the server cannot be asked.
    virtual std::vector<AudioDevice> devices() = 0;
    // The rate and channel count of an output.
    virtual AudioStatus outputFormat(const std::string& outputIdentifier, AudioOutputFormat& format) = 0;

    // --- The published input ---------------------------------------------------------
    // Finds the bus and the published input (left by an earlier run, too) or creates them.
    virtual AudioStatus ensurePublishedInput() = 0;
    // The published input's name as the server reports it; none when it is missing.
    virtual std::optional<std::string> publishedInputName() = 0;
    // Makes `inputIdentifier` the bus's only physical feed, replacing any earlier one; the
    // feed ends by itself when that input goes away.
    virtual AudioStatus fillFromInput(const std::string& inputIdentifier) = 0;
    // Removes every physical feed of the bus (ours and those left by an earlier run).
    virtual void emptyPublishedInput() = 0;
    // Whether the published input exists and `feed` is flowing into its bus now.
    virtual bool publishedInputCarries(PublishedInputFeed feed) = 0;
    // Waits between two readiness checks.
    virtual void pauseBetweenPolls(double seconds) = 0;

    // --- Playback ----------------------------------------------------------------------
    // The wireless bridge: a stream of `bridgeSampleRate`, `bridgeChannels` floats into
    // the bus, pulled by `render`, with a short target latency. It never moves to another
    // output. `onFailure` runs on the main queue when the stream fails or the server is lost.
    virtual std::unique_ptr<AudioStream> openBridge(AudioRenderCallback render, std::function<void()> onFailure,
                                                    AudioStatus& status) = 0;
    // Plays `interleaved` once on `outputIdentifier` in `format`; the stream never moves
    // and ends when the output goes away.
    virtual std::unique_ptr<AudioStream> playBuffer(const std::string& outputIdentifier, AudioOutputFormat format,
                                                    std::vector<float> interleaved, AudioStatus& status) = 0;
};

}  // namespace jh
