#pragma once
// The tap-or-hold rule of a dictation control. Its press starts the dictation and
// is pending; still held at `threshold` it is a hold, and its release stops the
// dictation. Released before that it was a tap: the dictation goes on hands-free
// until the same control is pressed again.
#include "profiles/ControllerEvents.h"
#include "support/Generation.h"

#include <cstdint>
#include <optional>

namespace jh {

// The coordinator's dictation mode, each with the control that drives it.
struct VoiceCaptureMode {
    enum class Kind : std::uint8_t { pendingTapOrHold, hold, toggle };
    Kind kind = Kind::toggle;
    // Always set for the first two; a toggle started from the dashboard has none.
    std::optional<ControllerInput> control;

    static VoiceCaptureMode pendingTapOrHold(ControllerInput c) { return {Kind::pendingTapOrHold, c}; }
    static VoiceCaptureMode hold(ControllerInput c) { return {Kind::hold, c}; }
    static VoiceCaptureMode toggle(std::optional<ControllerInput> c) { return {Kind::toggle, c}; }
    bool operator==(const VoiceCaptureMode&) const = default;
};

// Decides on the mode of one dictation, kept by its owner (other steps read and
// reset it too). Each press or release voids the decision of the press before.
class TapOrHoldGate {
public:
    static constexpr double threshold = 0.34;
    enum class Release : std::uint8_t { ignored, tap, hold };

    explicit TapOrHoldGate(std::optional<VoiceCaptureMode>& mode) : mode_(mode) {}
    TapOrHoldGate(const TapOrHoldGate&) = delete;
    TapOrHoldGate& operator=(const TapOrHoldGate&) = delete;

    // A press of the control: the token its threshold step hands to `promote`.
    Generation::Token press() { return generation_.bump(); }
    // The dictation was started hands-free by this control, so this press stops it.
    bool stopsToggle(ControllerInput input) const { return mode_ == VoiceCaptureMode::toggle(input); }
    // The dictation the press just started waits for the threshold or the release.
    void begin(ControllerInput input) { mode_ = VoiceCaptureMode::pendingTapOrHold(input); }
    // At the threshold: true when the press `token` was still pending and is a hold now.
    bool promote(Generation::Token token, ControllerInput input) {
        if (!generation_.isCurrent(token) || mode_ != VoiceCaptureMode::pendingTapOrHold(input)) return false;
        mode_ = VoiceCaptureMode::hold(input);
        return true;
    }
    // The release of the control: a pending press was a tap and turns the mode into a
    // toggle; a hold ends here; anything else is none of this release's business.
    Release release(ControllerInput input) {
        generation_.bump();
        if (mode_ == VoiceCaptureMode::pendingTapOrHold(input)) {
            mode_ = VoiceCaptureMode::toggle(input);
            return Release::tap;
        }
        return mode_ == VoiceCaptureMode::hold(input) ? Release::hold : Release::ignored;
    }
    // The dictation ended some other way: no threshold step may still promote it.
    void cancel() { generation_.bump(); }

private:
    std::optional<VoiceCaptureMode>& mode_;
    Generation generation_;
};

}  // namespace jh
