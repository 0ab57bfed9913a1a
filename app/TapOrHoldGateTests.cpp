#include "app/TapOrHoldGate.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace jh {
namespace {

using Mode = VoiceCaptureMode;
using Release = TapOrHoldGate::Release;
constexpr ControllerInput l2 = ControllerInput::l2;

struct GateCase {
    std::string_view steps;  // p: press of L2 starting a dictation, t: its threshold step, r: release of L2,
                             // o: release of R2, c: cancelled, s: stale threshold step of the press before
    std::optional<Mode> mode;
    Release lastRelease;
};

void PrintTo(const GateCase& c, std::ostream* os) { *os << c.steps; }

class TapOrHoldGateTest : public testing::TestWithParam<GateCase> {};

TEST_P(TapOrHoldGateTest, DecidesOnTheModeOnce) {
    std::optional<Mode> mode;
    TapOrHoldGate gate(mode);
    Generation::Token token = 0;
    Generation::Token before = 0;
    Release last = Release::ignored;
    for (const char step : GetParam().steps) {
        switch (step) {
        case 'p':
            before = token;
            token = gate.press();
            gate.begin(l2);
            break;
        case 't': gate.promote(token, l2); break;
        case 's': gate.promote(before, l2); break;
        case 'r': last = gate.release(l2); break;
        case 'o': last = gate.release(ControllerInput::r2); break;
        case 'c': gate.cancel(); break;
        }
    }
    EXPECT_EQ(mode, GetParam().mode);
    EXPECT_EQ(last, GetParam().lastRelease);
}

INSTANTIATE_TEST_SUITE_P(Steps, TapOrHoldGateTest,
                         testing::Values(GateCase{"p", Mode::pendingTapOrHold(l2), Release::ignored},
                                         GateCase{"pr", Mode::toggle(l2), Release::tap},
                                         GateCase{"ptr", Mode::hold(l2), Release::hold},
                                         // A threshold step after the release finds a tap.
                                         GateCase{"prt", Mode::toggle(l2), Release::tap},
                                         GateCase{"pct", Mode::pendingTapOrHold(l2), Release::ignored},
                                         // The first press's step cannot promote the second press.
                                         GateCase{"prps", Mode::pendingTapOrHold(l2), Release::tap},
                                         GateCase{"po", Mode::pendingTapOrHold(l2), Release::ignored}),
                         [](const testing::TestParamInfo<GateCase>& info) { return std::string(info.param.steps); });

TEST(TapOrHoldGate, OnlyTheTogglingControlStopsAHandsFreeDictation) {
    std::optional<Mode> mode;
    TapOrHoldGate gate(mode);
    EXPECT_FALSE(gate.stopsToggle(l2));
    gate.press();
    gate.begin(l2);
    EXPECT_FALSE(gate.stopsToggle(l2));
    gate.release(l2);
    EXPECT_TRUE(gate.stopsToggle(l2));
    EXPECT_FALSE(gate.stopsToggle(ControllerInput::r2));
    // A failed start leaves no mode: its threshold step promotes nothing.
    mode.reset();
    EXPECT_FALSE(gate.promote(gate.press(), l2));
    EXPECT_EQ(mode, std::nullopt);
}

}  // namespace
}  // namespace jh
