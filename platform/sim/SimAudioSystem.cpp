/*
 * Plays the sound server's part with plain state and no real audio. ensurePublishedInput has to
 * succeed before fillFromInput, openBridge or a restart can, and publishedInputCarries then tells
 * whether the chosen feed is flowing into it. streams_ shares each stream's state with the stream
 * object the caller owns, and destroying that object stops the stream. Requests that leave a line
 * in operations do so before scripted failures are checked, so failed attempts are on record too.
 */
#include "platform/sim/SimAudioSystem.h"

#include <algorithm>

namespace jh {

// Held by both streams_ and the SimStream. The entry stays in streams_ after the stream object is
// gone, which is why the counts and renderBridge check alive.
struct SimAudioSystem::StreamState {
    bool bridge = false;
    bool alive = true;    // the stream object exists
    bool running = true;  // and plays
    std::string output;
    AudioRenderCallback render;
    std::function<void()> onFailure;
};

namespace {

class SimStream final : public AudioStream {
public:
    SimStream(std::shared_ptr<SimAudioSystem::StreamState> state, SimAudioSystem& system)
        : state_(std::move(state)), system_(system) {}
    // Writes to the system's operations, so the system has to outlive the streams it handed out.
    ~SimStream() override {
        state_->alive = false;
        state_->running = false;
        system_.operations.push_back(state_->bridge ? "stop bridge" : "stop tone");
    }
    bool isRunning() const override { return state_->running; }
    AudioStatus restart() override {
        system_.operations.push_back("restart bridge");
        if (system_.restartFailure) return *system_.restartFailure;
        if (system_.bridgeFailure) return *system_.bridgeFailure;
        if (!system_.publishedInputExists()) return AudioStatus::failure(5, "No such entity");
        state_->running = true;
        return AudioStatus::success();
    }

private:
    std::shared_ptr<SimAudioSystem::StreamState> state_;
    SimAudioSystem& system_;
};

}  // namespace

SimAudioSystem::SimAudioSystem(MainQueue& mainQueue) : mainQueue_(mainQueue) {}

SimAudioSystem::~SimAudioSystem() {
    // A posted report may still be waiting in the main queue; without the callback it does
    // nothing.
    for (auto& s : streams_) s->onFailure = nullptr;
}

void SimAudioSystem::addDevice(AudioDevice device, AudioOutputFormat format) {
    devices_.emplace_back(std::move(device), format);
}

void SimAudioSystem::removeDevice(const std::string& identifier) {
    std::erase_if(devices_, [&](const auto& d) { return d.first.identifier == identifier; });
    if (physicalFeed_ == identifier) physicalFeed_.reset();
    for (auto& s : streams_)
        if (!s->bridge && s->output == identifier) s->running = false;
}

void SimAudioSystem::removePublishedInput() {
    // Cleared before the bridges fail, so a restart made in response to the report gets an error
    // until ensurePublishedInput is called again.
    published_ = false;
    physicalFeed_.reset();
    failBridges();
}

void SimAudioSystem::failBridges() {
    for (auto& s : streams_)
        if (s->bridge && s->alive && s->running) failStream(*s);
}

// Stops the stream at once and leaves the report to the main queue. The search in streams_ turns
// the reference into a weak pointer, so the posted work does not keep the state alive.
void SimAudioSystem::failStream(StreamState& stream) {
    stream.running = false;
    std::weak_ptr<StreamState> weak;
    for (auto& s : streams_)
        if (s.get() == &stream) weak = s;
    mainQueue_.post([weak] {
        // alive is checked when the work runs, since the stream may have been destroyed after it
        // failed.
        auto s = weak.lock();
        if (s && s->alive && s->onFailure) s->onFailure();
    });
}

std::size_t SimAudioSystem::runningBridgeCount() const {
    return static_cast<std::size_t>(
        std::count_if(streams_.begin(), streams_.end(), [](const auto& s) { return s->bridge && s->alive && s->running; }));
}

std::size_t SimAudioSystem::playingBufferCount() const {
    return static_cast<std::size_t>(
        std::count_if(streams_.begin(), streams_.end(), [](const auto& s) { return !s->bridge && s->alive && s->running; }));
}

std::vector<float> SimAudioSystem::renderBridge(std::size_t frames) {
    // With two channels, 480 frames make 960 samples, or 3840 bytes with 4-byte floats. The zeros
    // remain wherever no callback writes.
    std::vector<float> out(frames * bridgeChannels, 0.0f);
    for (auto& s : streams_) {
        if (!s->bridge || !s->alive || !s->running) continue;
        const AudioBuffer buffer{bridgeChannels, out.size() * sizeof(float), out.data()};
        s->render(frames, std::span<const AudioBuffer>(&buffer, 1));
        // The first running bridge in opening order is the one heard; others are not mixed in.
        break;
    }
    return out;
}

std::vector<AudioDevice> SimAudioSystem::devices() {
    operations.push_back("devices");
    std::vector<AudioDevice> list;
    for (const auto& d : devices_) list.push_back(d.first);
    if (published_) list.push_back({std::string(publishedInputIdentifier), reportedPublishedName, AudioDirection::input});
    return list;
}

AudioStatus SimAudioSystem::outputFormat(const std::string& outputIdentifier, AudioOutputFormat& format) {
    operations.push_back("format " + outputIdentifier);
    if (formatFailure) return *formatFailure;
    for (const auto& d : devices_) {
        // Both parts have to match, so asking for an input's identifier fails, and format is left
        // untouched on failure.
        if (d.first.identifier == outputIdentifier && d.first.direction == AudioDirection::output) {
            format = d.second;
            return AudioStatus::success();
        }
    }
    return AudioStatus::failure(5, "No such entity");
}

AudioStatus SimAudioSystem::ensurePublishedInput() {
    operations.push_back("ensure");
    if (ensureFailure) return *ensureFailure;
    published_ = true;
    return AudioStatus::success();
}

std::optional<std::string> SimAudioSystem::publishedInputName() {
    if (!published_) return std::nullopt;
    return reportedPublishedName;
}

AudioStatus SimAudioSystem::fillFromInput(const std::string& inputIdentifier) {
    operations.push_back("fill " + inputIdentifier);
    if (fillFailure) return *fillFailure;
    if (!published_) return AudioStatus::failure(5, "No such entity");
    const bool known = std::any_of(devices_.begin(), devices_.end(), [&](const auto& d) {
        return d.first.identifier == inputIdentifier && d.first.direction == AudioDirection::input;
    });
    // An unknown or output identifier is refused before the feed is replaced, so an earlier feed
    // goes on.
    if (!known) return AudioStatus::failure(5, "No such entity");
    physicalFeed_ = inputIdentifier;  // replaces any earlier one
    return AudioStatus::success();
}

void SimAudioSystem::emptyPublishedInput() {
    operations.push_back("empty");
    physicalFeed_.reset();
}

bool SimAudioSystem::publishedInputCarries(PublishedInputFeed feed) {
    if (!published_) return false;
    // Taken by reference so that the countdown is kept between calls. With 2 polls set and the
    // feed flowing, the answers are false, false, then true. A poll made while nothing flows uses
    // none of them up.
    int& pollsLeft = feed == PublishedInputFeed::bridge ? bridgePollsBeforeReady : physicalPollsBeforeReady;
    const bool flowing = feed == PublishedInputFeed::bridge ? runningBridgeCount() > 0 : physicalFeed_.has_value();
    if (!flowing || pollsLeft < 0) return false;
    if (pollsLeft > 0) {
        --pollsLeft;
        return false;
    }
    return true;
}

void SimAudioSystem::pauseBetweenPolls(double) { ++pauses_; }

std::unique_ptr<AudioStream> SimAudioSystem::openBridge(AudioRenderCallback render, std::function<void()> onFailure,
                                                        AudioStatus& status) {
    operations.push_back("open bridge");
    if (bridgeFailure) {
        status = *bridgeFailure;
        return nullptr;
    }
    if (!published_) {
        status = AudioStatus::failure(5, "No such entity");
        return nullptr;
    }
    auto state = std::make_shared<StreamState>();
    state->bridge = true;
    state->render = std::move(render);
    state->onFailure = std::move(onFailure);
    streams_.push_back(state);
    status = AudioStatus::success();
    return std::make_unique<SimStream>(state, *this);
}

std::unique_ptr<AudioStream> SimAudioSystem::playBuffer(const std::string& outputIdentifier, AudioOutputFormat format,
                                                        std::vector<float> interleaved, AudioStatus& status) {
    operations.push_back("play " + outputIdentifier);
    if (playFailure) {
        status = *playFailure;
        return nullptr;
    }
    // The samples' length has no effect on the stream: it counts as playing until its object is
    // destroyed or removeDevice names its output.
    auto state = std::make_shared<StreamState>();
    state->output = outputIdentifier;
    streams_.push_back(state);
    played_.push_back({outputIdentifier, format, std::move(interleaved)});
    status = AudioStatus::success();
    return std::make_unique<SimStream>(state, *this);
}

}  // namespace jh
