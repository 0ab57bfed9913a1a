#pragma once
// The published input "DualSense Microphone" and who may fill it.
//
// `DualSenseMicrophonePublisherCoordinator` is the claim: one object shared by the wired
// and the wireless path, each with its own token, backed by an advisory lock file so that
// another controller application cannot fill the same device at the same time.
// `DualSenseMicrophoneAggregate` holds the stateless operations on the published input.
// `ProcessTapMicrophoneService` publishes the wireless bridge: on this system the bridge
// stream plays straight into the published input's bus and nowhere else, so the bus
// stands where a muted tap of our own output would be.

#include "platform/AudioSystem.h"
#include "platform/LockFile.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace jh {

class DualSenseMicrophonePublisherCoordinator {
public:
    using Token = std::uint64_t;

    // `lockFile` must outlive the coordinator.
    explicit DualSenseMicrophonePublisherCoordinator(LockFile& lockFile) : lockFile_(lockFile) {}
    DualSenseMicrophonePublisherCoordinator(const DualSenseMicrophonePublisherCoordinator&) = delete;
    DualSenseMicrophonePublisherCoordinator& operator=(const DualSenseMicrophonePublisherCoordinator&) = delete;

    // A token no one else holds; each publishing path takes one at construction.
    Token makeToken();

    // True when `token` holds the claim afterwards: a repeated claim succeeds at once,
    // another token's claim or another process's lock refuses it.
    bool acquire(Token token);
    bool isOwner(Token token) const;
    // Only the owner's release frees the claim and the lock file.
    void release(Token token);

private:
    LockFile& lockFile_;
    mutable std::mutex stateLock_;
    std::optional<Token> owner_;
    bool lockFileHeld_ = false;
    Token nextToken_ = 1;
};

struct DualSenseMicrophoneAggregate {
    static constexpr int attachPolls = 50;
    static constexpr double pollInterval = 0.010;
    static constexpr std::string_view legacyIdentifiers[] = {"com.brivelton.quenmoor.dualsense-microphone",
                                                             "com.brivelton.quenmoor.dualsense-microphone.bluetooth"};

    // Finds or creates the published input.
    static AudioStatus ensureDevice(AudioSystem& audio) { return audio.ensurePublishedInput(); }
    // Leaves the bridge as the only feed and waits until it flows into the bus.
    static bool attachTap(AudioSystem& audio);
    // Makes `sourceIdentifier` the only feed and waits until it flows into the bus.
    static bool attachPhysicalInput(AudioSystem& audio, const std::string& sourceIdentifier);
    // Whether `identifier` names the published input or one of its earlier forms.
    static bool isPublishedOrLegacy(std::string_view identifier);

private:
    static bool pollUntilCarries(AudioSystem& audio, PublishedInputFeed feed);
};

class ProcessTapMicrophoneService {
public:
    static constexpr std::string_view notPublishedText = "Not published";
    static constexpr std::string_view publishedText = "DualSense Microphone is available";
    static constexpr std::string_view offlineText = "Wireless microphone is offline";
    static constexpr std::string_view inUseText = "DualSense Microphone is in use by the other controller app";
    static constexpr std::string_view attachFailedText = "Could not attach wireless audio to DualSense Microphone";

    // Both must outlive the service.
    ProcessTapMicrophoneService(AudioSystem& audio, DualSenseMicrophonePublisherCoordinator& coordinator)
        : audio_(audio), coordinator_(coordinator), ownershipToken_(coordinator.makeToken()) {}

    // Claims the device and makes the bridge its only feed; true when "DualSense
    // Microphone" carries the bridge. The outcome is left in `lastResult()`.
    bool publish();
    // Empties the published input (when this path holds the claim) and releases the claim.
    void unpublish();

    const std::string& lastResult() const { return lastResult_; }
    DualSenseMicrophonePublisherCoordinator::Token ownershipToken() const { return ownershipToken_; }

private:
    bool fail(std::string text);

    AudioSystem& audio_;
    DualSenseMicrophonePublisherCoordinator& coordinator_;
    DualSenseMicrophonePublisherCoordinator::Token ownershipToken_;
    bool attached_ = false;  // the bridge was attached to the published input
    std::string lastResult_{notPublishedText};
};

// "<text> (<status>)", the status as a signed decimal.
std::string withStatus(std::string_view text, int status);

}  // namespace jh
