#include "support/HandOffRing.h"

#include "testsupport/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace jh {
namespace {

struct Reading {
    int producer = 0;
    int index = 0;
    bool operator==(const Reading&) const = default;
};

template <WhenFull Policy>
std::vector<Reading> drainAll(HandOffRing<Reading, Policy>& ring) {
    std::vector<Reading> seen;
    ring.drain([&](const Reading& r) { seen.push_back(r); });
    return seen;
}

const auto never = [] { return false; };

template <WhenFull Policy>
bool pushOne(HandOffRing<Reading, Policy>& ring, Reading r) {
    return ring.push([&](Reading& slot) { slot = r; }, never);
}

TEST(HandOffRing, DeliversInOrderIncludingWhatIsPushedWhileDraining) {
    HandOffRing<Reading, WhenFull::spill> ring(8);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(pushOne(ring, {0, i}));
    std::vector<int> seen;
    const auto handled = ring.drain([&](const Reading& r) {
        seen.push_back(r.index);
        // Pushed from inside, into the ring and past it, and still in order.
        if (r.index < 9) pushOne(ring, {0, r.index + 5});
    });
    EXPECT_EQ(handled, 14u);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(ring.size(), 0u);
    EXPECT_EQ(ring.drain([](const Reading&) {}), 0u);
}

// The listener's ring never blocks: past its slots values spill to a list, and values
// pushed once the ring has room again still come after the spilled ones.
TEST(HandOffRing, AFullSpillingRingLosesAndReordersNothing) {
    HandOffRing<Reading, WhenFull::spill> ring(4);
    for (int i = 0; i < 10; ++i) ring.push(Reading{0, i});
    EXPECT_EQ(ring.size(), 10u);
    EXPECT_EQ(ring.spilled(), 6u);
    std::vector<int> seen;
    int extra = 10;
    ring.drain([&](const Reading& r) {
        seen.push_back(r.index);
        if (r.index == 1 || r.index == 7) ring.push(Reading{0, extra++});  // the ring has room now
    });
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(HandOffRing, AFullWaitingRingHoldsTheProducerBackUntilDrainedOrCancelled) {
    HandOffRing<Reading, WhenFull::wait> ring(2);
    pushOne(ring, {0, 0});
    pushOne(ring, {0, 1});
    auto blocked = std::async(std::launch::async, [&] { return pushOne(ring, {0, 2}); });
    EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    std::vector<int> seen;
    while (seen.size() < 3) ring.drain([&](const Reading& r) { seen.push_back(r.index); });
    EXPECT_TRUE(blocked.get());  // nothing was lost
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));

    std::atomic<bool> stopping{false};
    pushOne(ring, {0, 3});
    pushOne(ring, {0, 4});
    auto cancelled = std::async(std::launch::async, [&] {
        return ring.push([](Reading& slot) { slot = {0, 5}; }, [&] { return stopping.load(); });
    });
    stopping = true;
    ring.wakeWaiters();
    EXPECT_FALSE(cancelled.get());
    EXPECT_EQ(ring.size(), 2u);
}

// A clear from inside the handler (a stop from an event handler) drops what was queued;
// the value in hand stays intact while producers push again, and what they push comes.
TEST(HandOffRing, AClearFromTheHandlerDropsTheRestAndKeepsTheValueInHand) {
    HandOffRing<Reading, WhenFull::spill> ring(3);
    for (int i = 0; i < 5; ++i) ring.push(Reading{0, i});  // two of them spilled
    std::vector<int> seen;
    ring.drain([&](const Reading& r) {
        seen.push_back(r.index);
        if (r.index != 1) return;
        ring.clear();
        for (int i = 0; i < 3; ++i) ring.push(Reading{1, 100 + i});
        EXPECT_EQ(r, (Reading{0, 1}));
    });
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 100, 101, 102}));
    EXPECT_TRUE(drainAll(ring).empty());
}

// Several producer threads against one consumer: each producer's values arrive once
// and in its own order, with either policy.
template <WhenFull Policy>
void crossThreadRun() {
    HandOffRing<Reading, Policy> ring(16);
    constexpr int kProducers = 3, kEach = 2000;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) pushOne(ring, {p, i});
        });
    std::vector<int> next(kProducers, 0);
    int total = 0;
    while (total < kProducers * kEach)
        ring.drain([&](const Reading& r) {
            EXPECT_EQ(r.index, next[r.producer]++);
            ++total;
        });
    for (auto& t : producers) t.join();
    EXPECT_EQ(next, std::vector<int>(kProducers, kEach));
}

TEST(HandOffRing, ProducersOnOtherThreadsKeepTheirOrder) {
    crossThreadRun<WhenFull::spill>();
    crossThreadRun<WhenFull::wait>();
}

TEST(HandOffRing, PushAndDrainAllocateNothing) {
    HandOffRing<Reading, WhenFull::spill> spilling(64);
    HandOffRing<Reading, WhenFull::wait> waiting(64);
    std::size_t total = 0;
    testsupport::AllocationScope allocations;
    for (int round = 0; round < 100; ++round) {
        for (int i = 0; i < 10; ++i) {
            spilling.push(Reading{0, i});
            pushOne(waiting, {0, i});
        }
        total += spilling.drain([](const Reading&) {});
        total += waiting.drain([](const Reading&) {});
    }
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_EQ(total, 2000u);
}

}  // namespace
}  // namespace jh
