/*
 * Publishes the microphone by taking a claim, making sure the device is there and waiting until
 * the published input carries the bridge feed. The coordinator holds the claim by token, from a
 * successful publish until unpublish or a later publish that fails. Publishing again while the
 * feed still runs only renews the result text; if the feed has gone, it is rebuilt under the same
 * claim.
 */
#include "controller/ProcessTapMicrophoneService.h"

#include <algorithm>

namespace jh {

std::string withStatus(std::string_view text, int status) {
    return std::string(text) + " (" + std::to_string(status) + ")";
}

// --- Claim ------------------------------------------------------------------------------

DualSenseMicrophonePublisherCoordinator::Token DualSenseMicrophonePublisherCoordinator::makeToken() {
    std::lock_guard lock(stateLock_);
    return nextToken_++;
}

bool DualSenseMicrophonePublisherCoordinator::acquire(Token token) {
    std::lock_guard lock(stateLock_);
    // The owner may claim again without touching the lock file, which repeated calls to publish
    // rely on.
    if (owner_ == token) return true;
    if (owner_) return false;
    // The owner is recorded only once the file lock is won, so a failure here leaves the claim
    // free.
    if (!lockFile_.tryLock()) return false;
    lockFileHeld_ = true;
    owner_ = token;
    return true;
}

bool DualSenseMicrophonePublisherCoordinator::isOwner(Token token) const {
    std::lock_guard lock(stateLock_);
    return owner_ == token;
}

void DualSenseMicrophonePublisherCoordinator::release(Token token) {
    std::lock_guard lock(stateLock_);
    // A token that does not own the claim changes nothing here, so fail and unpublish can call
    // this without asking first.
    if (owner_ != token) return;
    if (lockFileHeld_) lockFile_.unlock();
    lockFileHeld_ = false;
    owner_.reset();
}

// --- Published input --------------------------------------------------------------------

bool DualSenseMicrophoneAggregate::pollUntilCarries(AudioSystem& audio, PublishedInputFeed feed) {
    // Checks before pausing, so a feed already present costs no wait, while one that never comes
    // costs attachPolls pauses.
    for (int poll = 0; poll < attachPolls; ++poll) {
        if (audio.publishedInputCarries(feed)) return true;
        audio.pauseBetweenPolls(pollInterval);
    }
    return false;
}

bool DualSenseMicrophoneAggregate::attachTap(AudioSystem& audio) {
    audio.emptyPublishedInput();
    return pollUntilCarries(audio, PublishedInputFeed::bridge);
}

bool DualSenseMicrophoneAggregate::attachPhysicalInput(AudioSystem& audio, const std::string& sourceIdentifier) {
    if (!audio.fillFromInput(sourceIdentifier).ok()) return false;
    return pollUntilCarries(audio, PublishedInputFeed::physicalInput);
}

bool DualSenseMicrophoneAggregate::isPublishedOrLegacy(std::string_view identifier) {
    return identifier == AudioSystem::publishedInputIdentifier ||
           std::find(std::begin(legacyIdentifiers), std::end(legacyIdentifiers), identifier) != std::end(legacyIdentifiers);
}

// --- Wireless publication ---------------------------------------------------------------

bool ProcessTapMicrophoneService::fail(std::string text) {
    lastResult_ = std::move(text);
    coordinator_.release(ownershipToken_);
    return false;
}

bool ProcessTapMicrophoneService::publish() {
    if (!coordinator_.acquire(ownershipToken_)) {
        lastResult_ = inUseText;
        return false;
    }
    // Still carrying the bridge: nothing to touch.
    if (attached_ && audio_.publishedInputCarries(PublishedInputFeed::bridge)) {
        lastResult_ = publishedText;
        return true;
    }
    // Not yet attached, or the published input went away (or lost its feed): bring it
    // back around the bridge.
    attached_ = false;
    // attached_ is already false here, so if this step or the attach fails, the next publish takes
    // the full path again.
    const AudioStatus ensured = DualSenseMicrophoneAggregate::ensureDevice(audio_);
    if (!ensured.ok()) return fail(withStatus("Could not publish DualSense Microphone", ensured.code));
    // Emptying the bus also removes loopbacks an earlier run left in it.
    if (!DualSenseMicrophoneAggregate::attachTap(audio_)) return fail(std::string(attachFailedText));
    attached_ = true;
    lastResult_ = publishedText;
    return true;
}

void ProcessTapMicrophoneService::unpublish() {
    // Without this test a publisher that lost or never had the claim would empty the owner's
    // input. Emptying comes before the release, so a new owner's feed is not caught by it.
    if (coordinator_.isOwner(ownershipToken_)) {
        // Also removes loopbacks an earlier run left in the bus.
        audio_.emptyPublishedInput();
        attached_ = false;
    }
    coordinator_.release(ownershipToken_);
    lastResult_ = offlineText;
}

}  // namespace jh
