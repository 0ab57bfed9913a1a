/*
 * Pins the haptic cue table, its conversion to rumble pulses, and the light-bar brightness and
 * colour. Expected values are written out here instead of being read from the tables under test,
 * so a changed number has to be changed in both places. The rumble tests take their input from the
 * real cue patterns, which means that editing a cue can break them as well.
 */
#include "controller/ControllerOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace jh {
namespace {

TEST(HapticCues, SevenCuesInOrderWithTheirPatterns) {
    struct Row {
        HapticCue cue;
        const char* name;
        std::vector<HapticEvent> events;
    };
    const std::vector<Row> rows{
        {HapticCue::connected, "connected", {transientHaptic(0, 0.45, 0.35), transientHaptic(0.12, 0.70, 0.55)}},
        {HapticCue::complete, "complete", {transientHaptic(0, 0.24, 0.28), transientHaptic(0.08, 0.36, 0.58)}},
        {HapticCue::success, "success", {transientHaptic(0, 0.28, 0.75)}},
        {HapticCue::attention, "attention", {transientHaptic(0, 0.32, 0.25), transientHaptic(0.14, 0.32, 0.25)}},
        {HapticCue::failure, "failure", {transientHaptic(0, 0.40, 0.14), transientHaptic(0.12, 0.40, 0.14)}},
        {HapticCue::listeningStarted, "listeningStarted",
         {continuousHaptic(0, 0.18, 0.35, 0.20), transientHaptic(0.19, 0.55, 0.60)}},
        {HapticCue::listeningStopped, "listeningStopped",
         {transientHaptic(0, 0.45, 0.55), continuousHaptic(0.05, 0.12, 0.22, 0.10)}},
    };
    // This has to stop the test on a mismatch, because the loop below uses the row index on both
    // lists.
    ASSERT_EQ(allCases<HapticCue>().size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(allCases<HapticCue>()[i], rows[i].cue);
        // The numeric value is pinned along with the list order, so moving an enumerator fails
        // even if its table row moves with it.
        EXPECT_EQ(static_cast<int>(rows[i].cue), static_cast<int>(i));
        EXPECT_EQ(caseName(rows[i].cue), rows[i].name);
        EXPECT_EQ(parseCase<HapticCue>(rows[i].name), rows[i].cue);
        const auto events = hapticPattern(rows[i].cue).view();
        EXPECT_EQ(std::vector<HapticEvent>(events.begin(), events.end()), rows[i].events);
    }
    // Names are matched with their case: "success" parses, while a capital S does not.
    EXPECT_FALSE(parseCase<HapticCue>("Success"));
}

TEST(HapticCues, RumblePulsesSplitSharpnessAndNeverOverlap) {
    // Transients become short bursts; sharpness moves intensity to the light motor.
    const RumbleSequence success = rumblePulses(hapticPattern(HapticCue::success));
    // The cue has intensity 0.28 and sharpness 0.75, so the heavy motor gets 0.28 × 0.25 = 0.07
    // and the light one 0.28 × 0.75 = 0.21.
    ASSERT_EQ(success.count, 1u);
    EXPECT_DOUBLE_EQ(success.pulses[0].start, 0);
    EXPECT_DOUBLE_EQ(success.pulses[0].duration, kTransientRumbleDuration);
    EXPECT_FLOAT_EQ(success.pulses[0].lowFrequency, 0.28f * 0.25f);
    EXPECT_FLOAT_EQ(success.pulses[0].highFrequency, 0.28f * 0.75f);

    // A continuous event keeps its duration when the next event starts after it.
    const RumbleSequence started = rumblePulses(hapticPattern(HapticCue::listeningStarted));
    ASSERT_EQ(started.count, 2u);
    // The buzz ends at 0.18 s and the tap starts at 0.19 s, so nothing is cut.
    EXPECT_DOUBLE_EQ(started.pulses[0].duration, 0.18);
    EXPECT_DOUBLE_EQ(started.pulses[1].start, 0.19);

    // A burst that would run into the next event is cut where it starts.
    const RumbleSequence stopped = rumblePulses(hapticPattern(HapticCue::listeningStopped));
    ASSERT_EQ(stopped.count, 2u);
    EXPECT_DOUBLE_EQ(stopped.pulses[0].duration, 0.05);
    // The last event has no successor to cut it and keeps its full length.
    EXPECT_DOUBLE_EQ(stopped.pulses[1].duration, 0.12);

    // Checks the no-overlap rule on each cue, including those without exact numbers above. The
    // small tolerance absorbs rounding when start and duration are added.
    for (HapticCue cue : allCases<HapticCue>()) {
        const RumbleSequence s = rumblePulses(hapticPattern(cue));
        for (std::size_t i = 0; i + 1 < s.count; ++i)
            EXPECT_LE(s.pulses[i].start + s.pulses[i].duration, s.pulses[i + 1].start + 1e-12) << caseName(cue);
    }
}

TEST(LightBar, BrightnessPerState) {
    // The phase must not be 0: there the sines vanish, and a wrong pulse frequency would go
    // unnoticed.
    const double phase = 0.27;
    struct Row {
        CodexTaskState state;
        bool pulses;
        double brightness;
    };
    const std::vector<Row> rows{
        {CodexTaskState::disconnected, false, 0.82},
        {CodexTaskState::idle, false, 0.82},
        {CodexTaskState::thinking, true, (std::sin(4.4 * phase) + 1) * 0.225 + 0.55},
        {CodexTaskState::complete, false, 0.82},
        {CodexTaskState::needsInput, true, (std::sin(4.4 * phase) + 1) * 0.225 + 0.55},
        {CodexTaskState::error, false, 0.82},
        {CodexTaskState::listening, true, (std::sin(7.5 * phase) + 1) * 0.14 + 0.72},
        {CodexTaskState::processingVoice, true, (std::sin(8.5 * phase) + 1) * 0.19 + 0.62},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(caseName(row.state));
        EXPECT_EQ(lightPulses(row.state), row.pulses);
        EXPECT_DOUBLE_EQ(lightBrightness(row.state, phase), row.brightness);
    }
    // The pulse spans its whole band.
    EXPECT_DOUBLE_EQ(lightBrightness(CodexTaskState::thinking, 0), 0.775);
    // At this phase the sine's argument is π / 2, so the result is 2 × 0.225 + 0.55 = 1.0, the top
    // of the band. It is compared with a tolerance because the argument is rounded.
    EXPECT_NEAR(lightBrightness(CodexTaskState::thinking, M_PI / (2 * 4.4)), 1.0, 1e-12);

    // Idle does not pulse, so the phase of 5.0 must have no effect and each component is just
    // scaled by 0.82.
    const LightColor idle = lightColor(CodexTaskState::idle, 5.0);
    EXPECT_FLOAT_EQ(idle.red, static_cast<float>(0.08 * 0.82));
    EXPECT_FLOAT_EQ(idle.green, static_cast<float>(0.35 * 0.82));
    EXPECT_FLOAT_EQ(idle.blue, static_cast<float>(1.0 * 0.82));
}

}  // namespace
}  // namespace jh
