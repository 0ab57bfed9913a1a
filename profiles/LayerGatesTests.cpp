/*
 * Replays short scripts of inputs against the three gates and compares both the returned value and
 * the state left behind after each step. Stick rows go through runStick, while hold scripts are
 * built with edge and hold and run by runHold, which needs a stick gate too because opening the
 * switcher re-centres it. A script runs on one gate from top to bottom, so a row's expectation
 * depends on the rows before it. The remaining tests call the gates directly where a script would
 * hide the point.
 */
#include "profiles/LayerGates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace jh {

// GoogleTest finds this through the argument's namespace, so it has to stay in jh itself and not
// move into the unnamed namespace below.
static void PrintTo(const AppSwitcherHoldResponse& r, std::ostream* os) {
    *os << caseName(r.kind);
    // The generation is zero for the other kinds and would only add noise to a failure message.
    if (r.kind == AppSwitcherHoldResponse::Kind::armHold) *os << "(" << r.generation << ")";
}

namespace {

using R = AppSwitcherHoldResponse;
using In = ControllerInput;
using Dir = AppSwitcherStickDirection;
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

// ---------------------------------------------------------------------------
// Stick gate

struct StickRow {
    float x;
    std::optional<Dir> expected;
    bool centeredAfter;
};

// The gate is taken by reference and not reset between rows, so reordering rows changes what they
// test.
void runStick(AppSwitcherStickGate& gate, const std::vector<StickRow>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, though later
        // failures may only follow from the first.
        EXPECT_EQ(gate.update(row.x), row.expected) << "row " << i << " x=" << row.x;
        EXPECT_EQ(gate.isCentered, row.centeredAfter) << "row " << i << " x=" << row.x;
    }
}

TEST(AppSwitcherStickGate, OneStepPerFlick) {
    AppSwitcherStickGate gate;
    runStick(gate, {
                       {0.2f, std::nullopt, true},
                       {0.7f, Dir::next, false},
                       {0.9f, std::nullopt, false},  // held beyond the threshold
                       {0.5f, std::nullopt, false},  // relaxed, but not back to the centre
                       {0.7f, std::nullopt, false},
                       {0.3f, std::nullopt, true},
                       {-0.7f, Dir::previous, false},
                   });
}

TEST(AppSwitcherStickGate, ThresholdsAreInclusive) {
    AppSwitcherStickGate gate;
    // Starting off-centre makes the first row meaningful: with the default true, its expected flag
    // would hold even if -0.35 did nothing.
    gate.isCentered = false;
    runStick(gate, {
                       {-0.35f, std::nullopt, true},  // exactly 0.35 re-centres
                       {0.68f, Dir::next, false},     // exactly 0.68 steps
                       {0.3500001f, std::nullopt, false},
                   });
}

TEST(AppSwitcherStickGate, NotANumberChangesNothing) {
    AppSwitcherStickGate gate;
    // NaN is fed once with the flag true and once with it false, so a change in either direction
    // would show.
    runStick(gate, {{nan, std::nullopt, true}, {0.9f, Dir::next, false}, {nan, std::nullopt, false}});
}

TEST(AppSwitcherStickGate, RecenterAllowsTheNextFlick) {
    AppSwitcherStickGate gate;
    EXPECT_EQ(gate.update(1.0f), Dir::next);
    // Without this call the second 1.0 would return nothing, since the stick has not been back
    // within 0.35.
    gate.recenter();
    EXPECT_EQ(gate.update(1.0f), Dir::next);
}

// ---------------------------------------------------------------------------
// Hold gate: each script is a list of edges (or owner transitions) with the
// response and the resulting state (touchpadPressed, touchpadTapPending,
// isActive, generation).

struct HoldState {
    bool pressed;
    bool tapPending;
    bool active;
    std::uint64_t generation;
    // Lets runHold compare all four values in one check.
    bool operator==(const HoldState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const HoldState& s) {
    return os << "(pressed=" << s.pressed << " tap=" << s.tapPending << " active=" << s.active
              << " gen=" << s.generation << ")";
}

HoldState stateOf(const AppSwitcherHoldGate& g) {
    // Filled by position, and three of the values are bools, so a swapped pair would compile and
    // mislead the tests.
    return {g.touchpadPressed, g.touchpadTapPending, g.isActive, g.generation};
}

// One script entry of either kind; op decides which fields runHold reads, and after is compared
// for both.
struct HoldStep {
    enum class Op { edge, holdElapsed } op;
    In input = In::touchpadClick;
    bool pressed = false;
    std::uint64_t checkGeneration = 0;  // holdElapsed: the armed generation
    // Must be set for an edge, because runHold dereferences it unchecked; the edge helper
    // guarantees that.
    std::optional<R> response;          // edge: expected response
    bool opened = false;                // holdElapsed: expected result
    HoldState after{};
};

HoldStep edge(In input, bool pressed, R response, HoldState after) {
    return {HoldStep::Op::edge, input, pressed, 0, response, false, after};
}
// The input and pressed values here are fillers that runHold ignores for a hold check.
HoldStep hold(std::uint64_t generation, bool opened, HoldState after) {
    return {HoldStep::Op::holdElapsed, In::touchpadClick, false, generation, std::nullopt, opened, after};
}

void runHold(AppSwitcherHoldGate& gate, AppSwitcherStickGate& stick, const std::vector<HoldStep>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& s = steps[i];
        switch (s.op) {
        case HoldStep::Op::edge:
            EXPECT_EQ(gate.handle(s.input, s.pressed), *s.response)
                << "step " << i << " " << caseName(s.input) << (s.pressed ? " down" : " up");
            break;
        case HoldStep::Op::holdElapsed:
            EXPECT_EQ(gate.holdElapsed(s.checkGeneration, stick), s.opened) << "step " << i << " hold check";
            break;
        }
        // Compared after both kinds of step, so a right response with a wrong flag or generation
        // still fails.
        EXPECT_EQ(stateOf(gate), s.after) << "step " << i;
    }
}

constexpr bool down = true;
constexpr bool up = false;

// Press arms generation 1 and the release raises it to 2, so the check carrying 1 finds the pad up
// and its number outdated.
TEST(AppSwitcherHoldGate, TapBeforeTheHoldCheckLeavesTheCheckStale) {
    AppSwitcherHoldGate gate;
    AppSwitcherStickGate stick;
    runHold(gate, stick, {
                             edge(In::touchpadClick, down, R::armHold(1), {true, true, false, 1}),
                             edge(In::touchpadClick, up, R::tap(), {false, false, false, 2}),
                             hold(1, false, {false, false, false, 2}),
                         });
}

// Opening and stepping leave the generation at 1, so the duplicate check is turned down by the
// flags, not by its number. Once the pad is released, cross passes through again.
TEST(AppSwitcherHoldGate, OpenStepAndSelect) {
    AppSwitcherHoldGate gate;
    AppSwitcherStickGate stick;
    runHold(gate, stick, {
                             edge(In::touchpadClick, down, R::armHold(1), {true, true, false, 1}),
                             hold(1, true, {true, false, true, 1}),
                             edge(In::dpadRight, down, R::next(), {true, false, true, 1}),
                             edge(In::dpadRight, up, R::consume(), {true, false, true, 1}),
                             edge(In::dpadLeft, down, R::previous(), {true, false, true, 1}),
                             edge(In::cross, down, R::consume(), {true, false, true, 1}),
                             hold(1, false, {true, false, true, 1}),  // a duplicate check does nothing
                             edge(In::touchpadClick, up, R::select(), {false, false, false, 2}),
                             edge(In::cross, down, R::passThrough(), {false, false, false, 2}),
                         });
}

// Cancelling closes the switcher but leaves the pad marked as held. The final release therefore
// finds neither an open switcher nor a pending tap, and gives consume instead of select or tap,
// while still raising the generation from 2 to 3.
TEST(AppSwitcherHoldGate, CircleCancelsAndTheReleaseIsConsumed) {
    AppSwitcherHoldGate gate;
    AppSwitcherStickGate stick;
    runHold(gate, stick, {
                             edge(In::touchpadClick, down, R::armHold(1), {true, true, false, 1}),
                             hold(1, true, {true, false, true, 1}),
                             edge(In::circle, down, R::cancel(), {true, false, false, 2}),
                             edge(In::circle, up, R::consume(), {true, false, false, 2}),  // pad still held
                             hold(1, false, {true, false, false, 2}),
                             edge(In::touchpadClick, up, R::consume(), {false, false, false, 3}),
                         });
}

// Circle means cancel only while the switcher is open; before that it is swallowed like cross and
// the pending tap stays intact.
TEST(AppSwitcherHoldGate, OtherControlsAreSwallowedWhileArmedAndTheTapSurvives) {
    AppSwitcherHoldGate gate;
    AppSwitcherStickGate stick;
    runHold(gate, stick, {
                             edge(In::touchpadClick, down, R::armHold(1), {true, true, false, 1}),
                             edge(In::cross, down, R::consume(), {true, true, false, 1}),
                             edge(In::cross, up, R::consume(), {true, true, false, 1}),
                             edge(In::circle, down, R::consume(), {true, true, false, 1}),
                             edge(In::touchpadClick, up, R::tap(), {false, false, false, 2}),
                         });
}

// The repeated press is tried both before and after opening, and in both cases flags and
// generation stay as they were.
TEST(AppSwitcherHoldGate, SecondPressWhileHeldDoesNotBumpTheGeneration) {
    AppSwitcherHoldGate gate;
    AppSwitcherStickGate stick;
    runHold(gate, stick, {
                             edge(In::touchpadClick, down, R::armHold(1), {true, true, false, 1}),
                             edge(In::touchpadClick, down, R::consume(), {true, true, false, 1}),
                             hold(1, true, {true, false, true, 1}),  // the first press's check still counts
                             edge(In::touchpadClick, down, R::consume(), {true, false, true, 1}),
                         });
}

// A release without a press still raises the generation, here from 0 to 1.
TEST(AppSwitcherHoldGate, IdleControlsPassThroughAndAStrayReleaseIsConsumed) {
    AppSwitcherHoldGate gate;
    AppSwitcherStickGate stick;
    runHold(gate, stick, {
                             edge(In::dpadRight, down, R::passThrough(), {false, false, false, 0}),
                             edge(In::circle, up, R::passThrough(), {false, false, false, 0}),
                             edge(In::touchpadClick, up, R::consume(), {false, false, false, 1}),
                         });
}

TEST(AppSwitcherHoldGate, ResetReturnsToIdleFromEveryStateAndRecentresTheStick) {
    struct Case {
        const char* name;
        std::vector<HoldStep> setup;
        // What reset must return: true only for the setup that ends with the switcher open.
        bool wasActive;
    };
    const std::vector<Case> cases = {
        {"idle", {}, false},
        {"armed", {edge(In::touchpadClick, down, R::armHold(1), {true, true, false, 1})}, false},
        {"open",
         {edge(In::touchpadClick, down, R::armHold(1), {true, true, false, 1}), hold(1, true, {true, false, true, 1})},
         true},
        {"cancelled while held",
         {edge(In::touchpadClick, down, R::armHold(1), {true, true, false, 1}), hold(1, true, {true, false, true, 1}),
          edge(In::circle, down, R::cancel(), {true, false, false, 2})},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppSwitcherHoldGate gate;
        AppSwitcherStickGate stick;
        runHold(gate, stick, c.setup);
        // Saved because the setups end at different generations: 0 for idle, 1 for armed and open,
        // 2 for cancelled. After the idle case's reset the generation is 1, so the closing check
        // with 1 matches by number and is refused because the pad is not held.
        const auto generation = gate.generation;
        // Deflects the stick after the setup, since opening would have re-centred it; otherwise
        // the final isCentered check would prove nothing.
        stick.update(1.0f);
        ASSERT_FALSE(stick.isCentered);
        EXPECT_EQ(gate.reset(stick), c.wasActive);
        EXPECT_EQ(stateOf(gate), (HoldState{false, false, false, generation + 1}));
        EXPECT_TRUE(stick.isCentered);
        // A hold check armed before the reset is stale.
        EXPECT_FALSE(gate.holdElapsed(1, stick));
    }
}

// The overload without a stick gate closes the switcher but cannot touch the stick's flag, so the
// deflection set just before it remains.
TEST(AppSwitcherHoldGate, SafetyResetLeavesTheStickAlone) {
    AppSwitcherHoldGate gate;
    AppSwitcherStickGate stick;
    // The first press on a new gate arms generation 1, which is the literal passed to the check
    // below.
    gate.handle(In::touchpadClick, down);
    ASSERT_TRUE(gate.holdElapsed(1, stick));
    stick.update(1.0f);
    EXPECT_TRUE(gate.reset());
    EXPECT_FALSE(stick.isCentered);
    // The later release does nothing.
    EXPECT_EQ(gate.handle(In::touchpadClick, up), R::consume());
}

TEST(AppSwitcherHoldGate, OpeningRecentresADeflectedStick) {
    AppSwitcherHoldGate gate;
    AppSwitcherStickGate stick;
    // Leaves isCentered false before the press, so the last expectation can only hold if opening
    // sets it.
    EXPECT_EQ(stick.update(0.9f), Dir::next);
    const auto armed = gate.handle(In::touchpadClick, down);
    // Stops here on any other kind, whose generation would be 0 and meaningless for the hold
    // check.
    ASSERT_EQ(armed.kind, R::Kind::armHold);
    ASSERT_TRUE(gate.holdElapsed(armed.generation, stick));
    EXPECT_TRUE(stick.isCentered);
}

// ---------------------------------------------------------------------------
// Stepped gate

TEST(SteppedStickGate, OneStepPerFlickInEitherDirection) {
    using D = SteppedStickDirection;
    struct Row {
        float v;
        std::optional<D> expected;
        bool armedAfter;
    };
    // The rows hit both limits exactly: 0.28 re-arms, and 0.62 steps in either direction. 0.3 is
    // just above neutral, so the gate stays disarmed and the following 0.65 gives nothing.
    SteppedStickGate gate(0.62f, 0.28f);
    const std::vector<Row> rows = {
        {0.5f, std::nullopt, true},  {0.7f, D::first, false},     {0.9f, std::nullopt, false},
        {0.3f, std::nullopt, false}, {0.65f, std::nullopt, false}, {0.28f, std::nullopt, true},
        {-0.62f, D::second, false},  {0.0f, std::nullopt, true},   {-0.0f, std::nullopt, true},
        {nan, std::nullopt, true},   {0.62f, D::first, false},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(gate.step(rows[i].v), rows[i].expected) << "row " << i;
        EXPECT_EQ(gate.armed, rows[i].armedAfter) << "row " << i;
    }
    // The last row stepped and left the gate disarmed, so the full deflection below steps only
    // because of this call.
    gate.rearm();
    EXPECT_EQ(gate.step(-1.0f), D::second);
}

}  // namespace
}  // namespace jh
