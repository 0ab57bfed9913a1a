#include "app/PressRouter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace jh {
namespace {

using I = ControllerInput;
using O = PressOwner;

TEST(PressRouter, AReleaseGoesToItsPressOwnerOnce) {
    PressRouter router;
    EXPECT_FALSE(router.take(I::cross));  // a press nothing took
    router.record(I::cross, PressEntry::held(MappedAction::mouseRightClick, MouseButton::right));
    router.record(I::l2, PressEntry::dictation(O::codexDictation));
    EXPECT_TRUE(router.holdsButton(MouseButton::right));
    EXPECT_FALSE(router.holdsButton(MouseButton::left));

    // Forgetting names the owner: another owner's entry stays.
    router.forget(I::l2, O::systemDictation);
    EXPECT_TRUE(router.isOwnedBy(I::l2, O::codexDictation));
    router.forget(I::l2, O::codexDictation);
    EXPECT_FALSE(router.owns(I::l2));

    EXPECT_EQ(router.take(I::cross), PressEntry::held(MappedAction::mouseRightClick, MouseButton::right));
    EXPECT_FALSE(router.take(I::cross));
    EXPECT_FALSE(router.holdsButton(MouseButton::right));
    EXPECT_TRUE(router.empty());
}

TEST(PressRouter, ReleaseAllGoesLayersFirstAndLetsAReleaseRecordAgain) {
    PressRouter router;
    router.record(I::cross, PressEntry::held(MappedAction::mouseLeftClick, MouseButton::left));
    router.record(I::l1, PressEntry::held(MappedAction::meetingPushToTalk, KeyChord{KeyCodes::space, 0}));
    router.record(I::square, PressEntry::swallowed(O::optionsLayer));
    router.record(I::options, PressEntry::layer(O::optionsLayer));
    router.record(I::touchpadClick, PressEntry::layer(O::appSwitcher));
    router.record(I::circle, PressEntry::swallowed(O::tutorial));
    EXPECT_TRUE(router.holdsLayer(O::optionsLayer));
    EXPECT_FALSE(router.holdsLayer(O::createLayer));

    std::vector<std::pair<I, O>> order;
    router.releaseAll([&](I input, const PressEntry& entry) {
        EXPECT_FALSE(router.owns(input));  // emptied before the first release
        order.emplace_back(input, entry.owner);
        if (input == I::circle) router.record(I::r1, PressEntry::swallowed(O::tutorial));
    });
    const std::vector<std::pair<I, O>> expected{{I::touchpadClick, O::appSwitcher}, {I::square, O::optionsLayer},
                                                {I::options, O::optionsLayer},      {I::circle, O::tutorial},
                                                {I::cross, O::heldBinding},         {I::l1, O::heldBinding}};
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(router.isOwnedBy(I::r1, O::tutorial));
    EXPECT_FALSE(router.owns(I::cross));
}

// After a held action's release its key is up, whatever the row's own release did;
// only a row that records the press again, its key-up having failed, keeps it down.
TEST(PressRouter, AfterAHeldActionsReleaseNothingIsHeldUnlessTheRowKeptThePress) {
    // The automation as the let-go sees it: the one key it holds down across calls.
    struct Automation {
        std::optional<KeyChord> held;
        void releaseKey(KeyChord chord) {
            if (held == chord) held.reset();
        }
    };
    const KeyChord meetingKey{KeyCodes::space, 0};
    const PressEntry press = PressEntry::held(MappedAction::meetingPushToTalk, meetingKey);
    struct Case {
        const char* row;
        std::function<void(PressRouter&, Automation&, I)> release;
        bool stillHeld;
    };
    const Case cases[] = {
        {"forgets its key-up", [](PressRouter&, Automation&, I) {}, false},
        {"lets the key up itself", [&](PressRouter&, Automation& a, I) { a.releaseKey(meetingKey); }, false},
        {"records the press again", [&](PressRouter& r, Automation&, I input) { r.record(input, press); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        PressRouter router;
        Automation automation{meetingKey};
        router.record(I::l1, press);
        router.releaseHeld(
            I::l1, router.take(I::l1),
            [&](I input, const PressEntry& entry) {
                EXPECT_EQ(entry, press);
                c.release(router, automation, input);
            },
            [&](const PressEntry& entry) {
                if (entry.hold == PressHold::keyChord) automation.releaseKey(entry.chord);
            });
        EXPECT_EQ(automation.held.has_value(), c.stillHeld);
        EXPECT_EQ(router.owns(I::l1), c.stillHeld);
    }
}

// Every owner's presses are let go, each once, in the owners' let-go ranks: an owner
// added anywhere in the enumeration, with its row or (wrongly) without one, is walked.
TEST(PressRouter, ReleaseAllWalksEveryOwner) {
    static_assert(EnumTable<PressOwner>::rows.size() < PressRouter::controlCount);
    const auto& owners = EnumTable<PressOwner>::rows;
    for (std::size_t i = 1; i < owners.size(); ++i) {
        EXPECT_NE(owners[i].letGo, owners[0].letGo) << owners[i].name;
        for (std::size_t j = 1; j < i; ++j) EXPECT_NE(owners[i].letGo, owners[j].letGo) << owners[i].name;
    }
    // One control per owner, the last controls first, and one owner beyond the table.
    PressRouter router;
    std::vector<std::pair<std::size_t, O>> recorded;
    const auto beyond = static_cast<O>(owners.size());
    for (std::size_t i = 1; i <= owners.size(); ++i) {
        const O owner = i < owners.size() ? owners[i].value : beyond;
        const I input = EnumTable<I>::rows[PressRouter::controlCount - i].value;
        router.record(input, PressEntry::swallowed(owner));
        recorded.emplace_back(letGoRank(owner), owner);
    }
    std::sort(recorded.begin(), recorded.end());
    std::vector<O> expected;
    for (const auto& [rank, owner] : recorded) expected.push_back(owner);

    std::vector<O> order;
    router.releaseAll([&](I, const PressEntry& entry) { order.push_back(entry.owner); });
    EXPECT_EQ(order, expected);
    EXPECT_EQ(order.back(), beyond);
    EXPECT_TRUE(router.empty());
}

}  // namespace
}  // namespace jh
