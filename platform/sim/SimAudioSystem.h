#pragma once
// A scripted sound server in memory. Tests list devices with their formats, inject
// failures, and read back what was done: every operation is recorded as a line of text,
// and the state of the published input (bus, physical feed, bridge streams) can be
// inspected. A render pump pulls the running bridge as the server's real-time thread would.

#include "platform/AudioSystem.h"
#include "platform/MainQueue.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jh {

class SimAudioSystem final : public AudioSystem {
public:
    // Failure reports of bridge streams are posted to `mainQueue`.
    explicit SimAudioSystem(MainQueue& mainQueue);
    ~SimAudioSystem() override;

    // --- Script ----------------------------------------------------------------------
    void addDevice(AudioDevice device, AudioOutputFormat format = {48000, 2});
    // The device goes away: a physical feed from it ends, streams playing on it stop.
    void removeDevice(const std::string& identifier);
    // The bus and the published input are removed behind our back: their feeds end and
    // the bridge streams fail (reported on the main queue).
    void removePublishedInput();
    // The running bridge streams fail, as when the server is lost.
    void failBridges();

    std::optional<AudioStatus> ensureFailure;
    std::optional<AudioStatus> fillFailure;
    std::optional<AudioStatus> bridgeFailure;   // openBridge and restart
    std::optional<AudioStatus> restartFailure;  // restart only
    std::optional<AudioStatus> playFailure;
    std::optional<AudioStatus> formatFailure;
    // Polls that answer "not yet" before a feed counts as flowing; -1 never flows.
    int bridgePollsBeforeReady = 0;
    int physicalPollsBeforeReady = 0;
    std::string reportedPublishedName = std::string(publishedInputDescription);

    // --- Read back ---------------------------------------------------------------------
    std::vector<std::string> operations;
    bool publishedInputExists() const { return published_; }
    // The input looped into the bus, if any.
    const std::optional<std::string>& physicalFeed() const { return physicalFeed_; }
    std::size_t runningBridgeCount() const;
    std::size_t pollPauses() const { return pauses_; }

    struct PlayedBuffer {
        std::string output;
        AudioOutputFormat format;
        std::vector<float> samples;
    };
    // Every buffer played, in order; `playingBufferCount` counts the streams still alive and running.
    const std::vector<PlayedBuffer>& playedBuffers() const { return played_; }
    std::size_t playingBufferCount() const;

    // Pulls `frames` stereo frames from the running bridge (silence when none runs).
    std::vector<float> renderBridge(std::size_t frames);

    // --- AudioSystem ---------------------------------------------------------------------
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

    struct StreamState;

private:
    void failStream(StreamState& stream);

    MainQueue& mainQueue_;
    std::vector<std::pair<AudioDevice, AudioOutputFormat>> devices_;
    bool published_ = false;
    std::optional<std::string> physicalFeed_;
    std::vector<std::shared_ptr<StreamState>> streams_;
    std::vector<PlayedBuffer> played_;
    std::size_t pauses_ = 0;
    int bridgePolls_ = 0;
    int physicalPolls_ = 0;
};

}  // namespace jh
