// Seeded random sequences against the hold layers: presses and releases, stick
// deflections, time across every threshold, lost pads and refused keystrokes.
// JH_LAYER_SEEDS=<n> runs n more seeds after the fixed ones.
#include "app/AppModelTestFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <sstream>

namespace jh::test {
namespace {

using I = ControllerInput;

constexpr KeyCode commandKey = 55;
constexpr KeyCode tabKey = 48;
constexpr KeyCode paletteKey = 35;  // P of the command palette
constexpr KeyCode spaceKey = 49;    // the meeting microphone

const std::vector<I> buttons{I::touchpadClick, I::options, I::create, I::circle, I::dpadRight, I::dpadLeft,
                             I::cross, I::l1};
const std::vector<float> deflections{0, 0.2f, 0.3f, 0.4f, 0.5f, 0.7f, 0.95f, -0.5f, -0.7f, -0.95f};
// Steps that land before, between and beyond 0.18, 0.28, 0.52 and 8 s.
const std::vector<double> timeSteps{0.05, 0.1, 0.15, 0.2, 0.3, 0.6, 1.5, 8.5};

// The pad as the player holds it: what is down, and whether it is plugged in.
struct Player {
    Coordinator& c;
    std::set<I> down;
    bool connected = true;
    std::ostringstream trace;

    void press(I input) {
        down.insert(input);
        c.press(input);
        trace << "+" << caseName(input) << " ";
    }
    void release(I input) {
        down.erase(input);
        c.release(input);
        trace << "-" << caseName(input) << " ";
    }
};

void expectStepInvariants(Coordinator& c, const Player& p, int step) {
    AppModel& m = c.m();
    SCOPED_TRACE(step);
    // The switcher's Command is down exactly while the switcher is open.
    EXPECT_EQ(c.injector.heldKeys().count(commandKey) > 0, m.appSwitcherOpen());
    EXPECT_EQ(m.automation.appSwitcherModifierHeld(), m.appSwitcherOpen());
    // What a press holds, it holds only while that press lasts.
    if (c.injector.heldButtons().count(MouseButton::left)) {
        EXPECT_TRUE(p.down.count(I::cross));
    }
    if (m.automation.meetingPushToTalkHeld()) {
        EXPECT_TRUE(p.down.count(I::l1));
    }
    if (!p.connected) {
        EXPECT_FALSE(m.holdLayerPressed());
        EXPECT_FALSE(m.appSwitcherOpen());
    }
}

void runSeed(std::uint32_t seed) {
    Coordinator c;
    c.build();
    c.connect();
    c.useProfile(ProfileKind::codex);
    c.bind(I::cross, MappedAction::mouseLeftClick);
    c.bind(I::l1, MappedAction::meetingPushToTalk);
    c.bind(I::options, MappedAction::none);
    c.bind(I::create, MappedAction::none);
    c.bind(I::touchpadClick, MappedAction::none);
    Player p{c, {}, true, {}};
    std::mt19937 rng(seed);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };

    for (int step = 0; step < 300; ++step) {
        const std::size_t what = pick(100);
        if (!p.connected) {
            if (what < 30) {
                c.connect();
                p.connected = true;
                p.trace << "connect ";
            } else {
                const double dt = timeSteps[pick(timeSteps.size())];
                c.queue.advance(dt);
                p.trace << "t" << dt << " ";
            }
        } else if (what < 50) {
            const I input = buttons[pick(buttons.size())];
            if (p.down.count(input)) {
                p.release(input);
            } else {
                // Now and then the press's keystroke is refused: the meeting key, or a
                // switcher step's Tab.
                const bool refuse = pick(8) == 0;
                const KeyCode refused = input == I::l1 ? spaceKey : tabKey;
                if (refuse) c.injector.failKeyCode(refused);
                p.press(input);
                if (refuse) c.injector.restoreKeyCode(refused);
                if (refuse) p.trace << "(refused " << refused << ") ";
            }
        } else if (what < 75) {
            const bool left = pick(2) == 0;
            const float x = deflections[pick(deflections.size())];
            const float y = deflections[pick(deflections.size())];
            c.m().handle(ControllerEvent::stick(left ? ControllerStick::left : ControllerStick::right, x, y));
            p.trace << (left ? "L" : "R") << "(" << x << "," << y << ") ";
        } else if (what < 95) {
            const double dt = timeSteps[pick(timeSteps.size())];
            const bool refuse = pick(6) == 0;  // the switcher's opening Tab, or the palette
            const KeyCode refused = pick(2) ? tabKey : paletteKey;
            if (refuse) c.injector.failKeyCode(refused);
            c.queue.advance(dt);
            if (refuse) c.injector.restoreKeyCode(refused);
            p.trace << "t" << dt << (refuse ? "(refused)" : "") << " ";
        } else {
            c.disconnect();
            p.down.clear();
            p.connected = false;
            p.trace << "disconnect ";
        }
        expectStepInvariants(c, p, step);
        if (::testing::Test::HasFailure()) break;
    }

    // Let go of everything, run the queue dry: nothing may be left holding.
    if (!p.connected) c.connect();
    const std::set<I> stillDown = p.down;
    for (const I input : stillDown) p.release(input);
    c.queue.runUntilIdle();
    EXPECT_TRUE(c.injector.nothingHeld());
    EXPECT_FALSE(c.m().automation.appSwitcherModifierHeld());
    EXPECT_FALSE(c.m().automation.meetingPushToTalkHeld());
    EXPECT_FALSE(c.m().appSwitcherOpen());
    EXPECT_FALSE(c.m().holdLayerPressed());
    EXPECT_FALSE(c.m().controllerOverlay.isShowing());
    if (::testing::Test::HasFailure()) ADD_FAILURE() << "seed " << seed << ": " << p.trace.str();
}

TEST(HoldLayersModel, RandomSequencesLeaveNothingHeld) {
    std::vector<std::uint32_t> seeds{1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233};
    if (const char* more = std::getenv("JH_LAYER_SEEDS")) {
        std::random_device device;
        for (long i = 0, n = std::strtol(more, nullptr, 10); i < n; ++i) seeds.push_back(device());
    }
    for (const auto seed : seeds) {
        runSeed(seed);
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace
}  // namespace jh::test
