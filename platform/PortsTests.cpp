/*
 * Exercises three platform ports without a desktop: a main queue driven by a manual clock, the
 * logger and the typed settings store. The queue tests schedule closures, advance time by hand and
 * compare what ran, and when. The logger writes into a memory sink whose entries are then read
 * back, and the store is filled through its typed setters and read through matching and mismatched
 * getters.
 */
#include "platform/Logger.h"
#include "platform/sim/MemoryLogSink.h"
#include "platform/sim/MemorySettingsStore.h"
#include "platform/sim/SimMainQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jh {
namespace {

TEST(SimMainQueue, RunsDueWorkInDeadlineOrderFifoOnTiesIncludingWorkScheduledMeanwhile) {
    ManualClock clock;
    SimMainQueue queue(clock);
    std::vector<std::string> order;
    queue.after(0.5, [&] { order.push_back("b@0.5"); });
    queue.after(0.2, [&] {
        order.push_back("a@0.2");
        queue.after(0.1, [&] { order.push_back("c@0.3"); });
        queue.post([&] { order.push_back("posted@0.2"); });
    });
    queue.after(0.5, [&] { order.push_back("b2@0.5"); });
    auto cancelled = queue.after(0.4, [&] { order.push_back("never"); });
    cancelled.cancel();
    // Stops just short of 0.3: the task at 0.2 has run and so has what it posted, but its own
    // timer, due at 0.2 + 0.1, still waits.
    queue.advance(0.2999);
    EXPECT_EQ(order, (std::vector<std::string>{"a@0.2", "posted@0.2"}));
    queue.advance(1.0);
    EXPECT_EQ(order, (std::vector<std::string>{"a@0.2", "posted@0.2", "c@0.3", "b@0.5", "b2@0.5"}));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(SimMainQueue, RepeatingTimersFireEachIntervalUntilCancelled) {
    ManualClock clock(0);
    SimMainQueue queue(clock);
    std::vector<double> at;
    TimerHandle timer = queue.every(0.25, [&] {
        at.push_back(clock.uptime());
        // Cancels from inside its own callback, at 0.75; the advance to 2.0 leaves room for eight
        // firings.
        if (at.size() == 3) timer.cancel();
    });
    queue.advance(2.0);
    // Multiples of 0.25 are exact in binary, so the doubles can be compared for equality.
    EXPECT_EQ(at, (std::vector<double>{0.25, 0.5, 0.75}));
    EXPECT_TRUE(timer.isCancelled());
}

TEST(Logger, PublicValuesShowPrivateTextsAreRedacted) {
    auto sink = std::make_shared<MemoryLogSink>();
    Logger log(sink, std::string(kLogSubsystem), "app");
    log.info("Controller transport changed to %{public}s", "bluetooth");
    log.info("title %s count %d ratio %.2f", "secret title", 3, 0.5);
    log.notice("JoyHarbor started; controllerAudio=%{bool}d accessibility=%{bool}d", true, false);
    log.error("private number %{private}d, 100%% done", 42);
    ASSERT_EQ(sink->entries.size(), 4u);
    EXPECT_EQ(sink->entries[0].message, "Controller transport changed to bluetooth");
    // Without an annotation a text is hidden while numbers show.
    EXPECT_EQ(sink->entries[1].message, "title <private> count 3 ratio 0.50");
    EXPECT_EQ(sink->entries[2].message, "JoyHarbor started; controllerAudio=true accessibility=false");
    EXPECT_EQ(sink->entries[3].message, "private number <private>, 100% done");
    EXPECT_EQ(sink->entries[0].category, "app");
    EXPECT_EQ(formatLogMessage("%{public}s and %{public}s", {"one"}), "one and <missing>");
}

TEST(SettingsStore, TypedReadsTellAbsentFromWrongKind) {
    MemorySettingsStore store;
    store.setInt("n", 900);
    store.setDouble("d", 2.0);
    store.setString("s", "text");
    store.setData("blob", "{}");
    // Numbers convert between kinds when nothing is lost: 900 reads as 900.0, and 2.0 as 2.
    EXPECT_EQ(store.getDouble("n"), 900.0);
    EXPECT_EQ(store.getInt("d"), 2);
    EXPECT_EQ(store.getBool("s"), std::nullopt);
    EXPECT_EQ(store.getString("blob"), std::nullopt);
    EXPECT_EQ(store.getData("blob"), "{}");
    EXPECT_EQ(store.getString("absent"), std::nullopt);
    // One write for each of the four setters; the reads add none.
    EXPECT_EQ(store.writeCount(), 4);
}

}  // namespace
}  // namespace jh
