// Controller input while the deletion alert is open: held back, then replayed.
#include "app/AppModelTestFixture.h"
#include "testsupport/AllocationCounter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jh::test {
namespace {

using I = ControllerInput;

// Alternating peaks with rests between: a hard shake every few samples.
ControllerEvent shakeSample(int n) {
    ControllerMotionSample sample = ControllerMotionSample::resting();
    sample.accelerationX = n % 2 ? 0.0 : (n % 4 == 0 ? 3.0 : -3.0);
    sample.timestamp = n * 0.01;
    return ControllerEvent::motion(sample);
}

ControllerEvent leftStick(float x, float y) { return ControllerEvent::stick(ControllerStick::left, x, y); }

// The Codex profile as built in: Cross holds the left button, D-pad up sends, the
// hard shake asks before clearing the focused field.
class DeletionAlert : public ::testing::Test {
public:
    DeletionAlert() {
        c.connect();
        c.useProfile(ProfileKind::codex);
        field->set("AXRole", "AXTextField").set("AXValue", "draft");
        field->setValueSettable(true);
        c.tree.setFocusedElement(field);
        c.alert.setAnswer(ConfirmationAnswer::cancelled);
        c.forgetOutput();
    }
    // A rest that re-arms the detector, then three peaks past the last shake's
    // lockout; the alert opens on the last one.
    void shakeOpen() {
        sample = (sample / 4 + 50) * 4 + 3;
        for (int end = sample + 6; sample < end;) m.handle(shakeSample(sample++));
    }
    int sample = 0;
    // Mouse buttons and keys only, without the pointer's position.
    std::vector<std::string> edges() const {
        std::vector<std::string> out;
        for (const auto& line : c.injected()) {
            if (line.starts_with("button ")) out.push_back(line.substr(0, line.rfind(' ')));
            if (line.starts_with("down ") || line.starts_with("up ")) out.push_back(line);
        }
        return out;
    }
    Coordinator c;
    AppModel& m = c.build();
    std::shared_ptr<SimAccessibilityElement> field = std::make_shared<SimAccessibilityElement>(Coordinator::claudePid);
};

TEST_F(DeletionAlert, EveryButtonEdgeOutlastsTheAlertAndTheLastStickReadingIsApplied) {
    enum class Cross { heldAcross, releasedDuring, pressedAndReleasedDuring };
    struct Row {
        const char* name;
        Cross cross;
    };
    const Row rows[] = {
        {"held across", Cross::heldAcross},
        {"released during", Cross::releasedDuring},
        {"pressed and released during", Cross::pressedAndReleasedDuring},
    };
    for (const int motionSamples : {0, 10'000}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", motion samples " + std::to_string(motionSamples));
            c.forgetOutput();
            const std::size_t alertsBefore = c.alert.requests().size();
            const auto someMotion = [&](int count) {
                for (int i = 0; i < count; ++i) {
                    m.handle(shakeSample(sample++));
                    if (i % 250 == 0) m.handle(leftStick(0.9f, float(i % 7) / 10.0f));
                }
            };
            c.alert.whileOpen = [&] {
                if (c.alert.requests().size() > alertsBefore + 1) return;  // asked again: fails below
                if (row.cross == Cross::pressedAndReleasedDuring) c.press(I::cross);
                m.handle(leftStick(0.8f, 0.4f));
                someMotion(motionSamples / 2);
                c.tap(I::dpadUp);
                someMotion(motionSamples / 2);
                m.handle(leftStick(0.0f, 0.0f));
                if (row.cross != Cross::heldAcross) c.release(I::cross);
                for (int i = 0; i < motionSamples / 10; ++i) m.handle(shakeSample(sample++));
            };
            if (row.cross != Cross::pressedAndReleasedDuring) {
                c.press(I::cross);
                m.handle(leftStick(0.7f, -0.5f));
            }
            shakeOpen();
            if (row.cross == Cross::heldAcross) c.release(I::cross);

            EXPECT_EQ(c.alert.requests().size(), alertsBefore + 1) << "a replayed shake asked again";
            EXPECT_EQ(m.deferredEventCount(), 0u);
            EXPECT_EQ(edges(), (std::vector<std::string>{"button left down", "down 36", "up 36", "button left up"}));
            EXPECT_TRUE(c.injector.nothingHeld());
            // The centred stick was the last reading: nothing drifts afterwards.
            c.forgetOutput();
            c.queue.advance(1.0);
            EXPECT_TRUE(c.injected().empty()) << c.injected().front();
            EXPECT_FALSE(m.pointer.pointerTimerRunning());
        }
    }
}

TEST_F(DeletionAlert, WhatALostPadSentDuringTheAlertIsNotReplayed) {
    // Cross pressed while the alert is open, then the pad leaves: no release will
    // ever come, so the held-back press must not take the button down afterwards.
    c.alert.whileOpen = [&] {
        if (c.alert.requests().size() > 1) return;
        c.press(I::cross);
        m.handle(leftStick(0.9f, 0.0f));
        c.disconnect();
    };
    shakeOpen();
    EXPECT_EQ(m.deferredEventCount(), 0u);
    EXPECT_TRUE(c.injector.nothingHeld());
    c.forgetOutput();
    c.queue.advance(1.0);
    EXPECT_TRUE(c.injected().empty()) << c.injected().front();
}

TEST_F(DeletionAlert, HoldingBackInputAllocatesNothing) {
    c.alert.whileOpen = [&] {
        if (c.alert.requests().size() > 1) return;
        testsupport::AllocationScope scope;
        for (int n = 0; n < 2'000; ++n) {
            m.handle(shakeSample(sample++));
            if (n % 100 == 0) {
                m.handle(leftStick(float(n % 10) / 10.0f, 0));
                c.tap(I::square);
            }
        }
        EXPECT_EQ(scope.count(), 0u);
    };
    shakeOpen();
    EXPECT_EQ(c.alert.requests().size(), 1u);
}

}  // namespace
}  // namespace jh::test
