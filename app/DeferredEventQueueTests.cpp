/*
 * Drives the deferred queue through its public calls and checks what comes back out. Small helpers
 * build events and drain a queue into a list. Fixed scenarios are compared with an exact expected
 * replay, while the overflow test checks its long replay against general rules. The last test
 * fills the list to its limits to see what is refused and what still fits.
 */
#include "app/DeferredEventQueue.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace jh {
namespace {

using I = ControllerInput;
using E = ControllerEvent;
using Admission = DeferredEventQueue::Admission;

E press(I input) { return E::button(input, true); }
E release(I input) { return E::button(input, false); }
E left(float x) { return E::stick(ControllerStick::left, x, 0); }
E right(float x) { return E::stick(ControllerStick::right, x, 0); }
E finger(float x, bool active) { return E::touch(TouchFinger::primary, x, 0, active); }
E shaking(double t) {
    ControllerMotionSample sample;
    sample.accelerationX = (static_cast<int>(t * 100) % 2) ? 3.0 : -3.0;
    sample.timestamp = t;
    return E::motion(sample);
}

// Pops until nothing is left, which also resets the queue's count of pairs given up, so read that
// count before draining.
std::vector<E> drain(DeferredEventQueue& queue) {
    std::vector<E> out;
    while (auto event = queue.pop()) out.push_back(*event);
    EXPECT_TRUE(queue.empty());
    return out;
}

bool isReading(const E& e) { return e.kind() == ControllerEventKind::stick || e.kind() == ControllerEventKind::touch; }
// Takes readings only: for another event the touch pointer would be null. The offset of 10 keeps
// finger numbers apart from stick numbers, so both can key one map.
int sourceOf(const E& e) {
    if (const auto* s = e.as<E::Stick>()) return static_cast<int>(s->stick);
    return 10 + static_cast<int>(e.as<E::Touch>()->finger);
}

// What a replay must be of `pushed`, whatever was given up: the surviving edges
// in their order, one reading per source between two edges, each the latest of
// its source there, and the latest reading of every source last of all.
void expectFaithfulReplay(const std::vector<E>& pushed, const std::vector<E>& replayed) {
    std::map<int, E> seenInStretch;
    for (const auto& e : replayed) {
        if (!isReading(e)) {
            seenInStretch.clear();
            continue;
        }
        EXPECT_TRUE(seenInStretch.emplace(sourceOf(e), e).second) << "two readings of one source between edges";
    }
    std::map<int, E> lastPushed;
    std::map<int, E> lastReplayed;
    for (const auto& e : pushed)
        if (isReading(e)) lastPushed.insert_or_assign(sourceOf(e), e);
    for (const auto& e : replayed)
        if (isReading(e)) lastReplayed.insert_or_assign(sourceOf(e), e);
    // Later readings overwrite earlier ones in both maps, so equality means no source lost its
    // final value.
    EXPECT_EQ(lastReplayed, lastPushed);
    // Per control, edges alternate exactly as they were pushed, less whole pairs.
    std::map<I, std::vector<bool>> pushedEdges;
    std::map<I, std::vector<bool>> replayedEdges;
    for (const auto& e : pushed)
        if (const auto* b = e.as<E::Button>()) pushedEdges[b->input].push_back(b->pressed);
    for (const auto& e : replayed)
        if (const auto* b = e.as<E::Button>()) replayedEdges[b->input].push_back(b->pressed);
    for (const auto& [input, edges] : pushedEdges) {
        const auto& kept = replayedEdges[input];
        // Each pushed control must keep at least one edge; the lookup above yields an empty list
        // otherwise, and front() and back() need an element.
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.front(), edges.front()) << caseName(input);
        EXPECT_EQ(kept.back(), edges.back()) << caseName(input);
        // Two equal edges side by side would mean that the opposite one between them was given up
        // alone.
        for (std::size_t i = 1; i < kept.size(); ++i) EXPECT_NE(kept[i], kept[i - 1]) << caseName(input);
    }
}

TEST(DeferredEventQueue, KeepsEveryEdgeAndTheLatestReadingsBetweenThemInArrivalOrder) {
    DeferredEventQueue queue;
    const std::vector<E> pushed{
        left(0.1f),  right(0.2f), left(0.3f),  finger(0.4f, true), shaking(0.00), press(I::cross),
        left(0.5f),  shaking(0.01), left(0.6f), finger(0.7f, false), release(I::cross), press(I::square),
        release(I::square), right(0.8f), left(0.0f), right(0.9f),
    };
    std::vector<Admission> admissions;
    for (const auto& e : pushed) admissions.push_back(queue.push(e));
    EXPECT_EQ(admissions[2], Admission::merged);
    EXPECT_EQ(admissions[4], Admission::dropped);
    // 16 pushed, less 2 motion samples and 3 merged readings (left 0.3, left 0.6, right 0.9).
    EXPECT_EQ(queue.size(), 11u);
    // Order is that of each kept reading's own arrival.
    const std::vector<E> expected{
        right(0.2f),       left(0.3f),         finger(0.4f, true), press(I::cross),   left(0.6f),  finger(0.7f, false),
        release(I::cross), press(I::square),   release(I::square), left(0.0f),        right(0.9f),
    };
    EXPECT_EQ(drain(queue), expected);
}

TEST(DeferredEventQueue, WhatArrivesDuringAReplayQueuesBehindWhatIsStillWaiting) {
    DeferredEventQueue queue;
    for (const auto& e : {left(0.1f), press(I::cross), left(0.2f)}) queue.push(e);
    EXPECT_EQ(queue.pop(), left(0.1f));
    EXPECT_EQ(queue.pop(), press(I::cross));  // say it opens another alert; meanwhile:
    // The 0.2 reading still waits outside the ring, so 0.3 takes its place and the release that
    // follows replays after it.
    EXPECT_EQ(queue.push(left(0.3f)), Admission::merged);  // no edge since 0.2
    queue.push(release(I::cross));
    EXPECT_EQ(drain(queue), (std::vector<E>{left(0.3f), release(I::cross)}));
}

TEST(DeferredEventQueue, AFullListGivesUpWholePairsAndNeverALoneEdge) {
    DeferredEventQueue queue;
    // Neither can be given up: the release has no press before it, and room is made before the
    // final release of circle enters the list.
    std::vector<E> pushed{release(I::cross), press(I::circle)};  // held across, and held after
    for (int tap = 0; tap < 1500; ++tap) {
        const float x = static_cast<float>(tap % 100) / 100.0f;
        // Each tap needs six slots, two edges and four readings, as the motion sample is dropped:
        // 9000 for 1500 taps against a capacity of 1024.
        for (const E& e : {left(x), press(I::dpadUp), right(x), finger(x, tap % 2 == 0), left(-x),
                           release(I::dpadUp), shaking(tap * 0.01)})
            pushed.push_back(e);
    }
    pushed.push_back(left(0.0f));
    pushed.push_back(release(I::circle));
    for (const auto& e : pushed) EXPECT_NE(queue.push(e), Admission::refused);
    EXPECT_LE(queue.size(), DeferredEventQueue::capacity);
    EXPECT_GT(queue.pairsGivenUp(), 0u);

    const std::vector<E> replayed = drain(queue);
    expectFaithfulReplay(pushed, replayed);
    EXPECT_EQ(replayed.front(), release(I::cross));
    EXPECT_EQ(replayed[replayed.size() - 2], left(0.0f));
    EXPECT_EQ(replayed.back(), release(I::circle));
    EXPECT_EQ(queue.pairsGivenUp(), 0u);  // counted afresh once empty
}

TEST(DeferredEventQueue, WhatCannotFitIsRefusedWholeAndButtonEdgesStillFit) {
    DeferredEventQueue queue;
    // Commands without a release fill only their share of the list.
    for (std::size_t i = 0; i < DeferredEventQueue::oneShotCapacity; ++i)
        ASSERT_EQ(queue.push(E::action(ControllerAction::sendMessage)), Admission::kept);
    EXPECT_EQ(queue.push(E::microphoneButton()), Admission::refused);
    // Every control released, pressed and tapped over and over still fits.
    for (const auto& row : EnumTable<ControllerInput>::rows) {
        // Kept, not merged: the event before it moved the waiting readings into the ring. A
        // release followed by a press is no pair to drop, so all of these must fit.
        ASSERT_EQ(queue.push(right(0.1f)), Admission::kept);
        ASSERT_EQ(queue.push(release(row.value)), Admission::kept);
        ASSERT_EQ(queue.push(left(0.1f)), Admission::kept);
        ASSERT_EQ(queue.push(press(row.value)), Admission::kept);
    }
    // Each release pairs with the press before it, so old taps can make room for the 6000 events
    // pushed here.
    for (int tap = 0; tap < 2000; ++tap) {
        ASSERT_EQ(queue.push(left(0.2f)), Admission::kept);
        ASSERT_EQ(queue.push(release(I::square)), Admission::kept);
        ASSERT_EQ(queue.push(press(I::square)), Admission::kept);
    }
    // The actions at the front outlived all that; popping one lowers the one-shot count and lets
    // the next push in.
    EXPECT_EQ(queue.pop(), E::action(ControllerAction::sendMessage));
    EXPECT_EQ(queue.push(E::microphoneButton()), Admission::kept);  // room again

    // A pad repeating one edge without its opposite leaves nothing to pair: refused.
    DeferredEventQueue repeats;
    std::size_t refused = 0;
    // Presses alone form no pair, so the first 1024 fill the list and the last 10 are refused
    // without changing it.
    for (std::size_t i = 0; i < DeferredEventQueue::capacity + 10; ++i)
        refused += repeats.push(press(I::cross)) == Admission::refused;
    EXPECT_EQ(refused, 10u);
    EXPECT_EQ(repeats.size(), DeferredEventQueue::capacity);
}

}  // namespace
}  // namespace jh
