#include "app/PressRouter.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace jh {
namespace {

using I = ControllerInput;
using O = PressOwner;

TEST(PressRouter, AReleaseGoesToItsPressOwnerOnce) {
    PressRouter router;
    EXPECT_FALSE(router.take(I::cross));  // a press nothing took
    router.record(I::cross, PressEntry::mouse(O::mouseBinding, MouseButton::right));
    router.record(I::l2, PressEntry::dictation(O::codexDictation));
    EXPECT_TRUE(router.holdsButton(MouseButton::right));
    EXPECT_FALSE(router.holdsButton(MouseButton::left));

    // Forgetting names the owner: another owner's entry stays.
    router.forget(I::l2, O::systemDictation);
    EXPECT_TRUE(router.isOwnedBy(I::l2, O::codexDictation));
    router.forget(I::l2, O::codexDictation);
    EXPECT_FALSE(router.owns(I::l2));

    EXPECT_EQ(router.take(I::cross), PressEntry::mouse(O::mouseBinding, MouseButton::right));
    EXPECT_FALSE(router.take(I::cross));
    EXPECT_FALSE(router.holdsButton(MouseButton::right));
    EXPECT_TRUE(router.empty());
}

TEST(PressRouter, ReleaseAllGoesLayersFirstAndLetsAReleaseRecordAgain) {
    PressRouter router;
    router.record(I::cross, PressEntry::mouse(O::mouseBinding, MouseButton::left));
    router.record(I::l1, PressEntry::keyChord(O::meetingKey));
    router.record(I::square, PressEntry::swallowed(O::optionsLayer));
    router.record(I::options, PressEntry::layer(O::optionsLayer));
    router.record(I::touchpadClick, PressEntry::layer(O::appSwitcher));
    router.record(I::circle, PressEntry::swallowed(O::tutorial));

    std::vector<std::pair<I, O>> order;
    router.releaseAll([&](I input, const PressEntry& entry) {
        EXPECT_FALSE(router.owns(input));  // emptied before the first release
        order.emplace_back(input, entry.owner);
        if (input == I::circle) router.record(I::r1, PressEntry::swallowed(O::tutorial));
    });
    const std::vector<std::pair<I, O>> expected{{I::touchpadClick, O::appSwitcher}, {I::square, O::optionsLayer},
                                                {I::options, O::optionsLayer},      {I::circle, O::tutorial},
                                                {I::cross, O::mouseBinding},        {I::l1, O::meetingKey}};
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(router.isOwnedBy(I::r1, O::tutorial));
    EXPECT_FALSE(router.owns(I::cross));
}

}  // namespace
}  // namespace jh
