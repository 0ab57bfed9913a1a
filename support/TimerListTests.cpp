#include "support/TimerList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace jh {
namespace {

// The same list on a manual clock (seconds) and on the steady clock.
template <typename Time>
struct Clock;
template <>
struct Clock<double> {
    static double at(double seconds) { return seconds; }
    static double step(double seconds) { return seconds; }
};
template <>
struct Clock<std::chrono::steady_clock::time_point> {
    using TP = std::chrono::steady_clock::time_point;
    static TP at(double seconds) { return TP(step(seconds)); }
    static std::chrono::nanoseconds step(double seconds) {
        return std::chrono::nanoseconds(static_cast<long long>(seconds * 1e9));
    }
};

template <typename Time>
class TimerListTest : public ::testing::Test {
protected:
    using C = Clock<Time>;
    using List = TimerList<Time>;

    void add(double at, std::string name, double every = 0, typename List::CancelFlag flag = {}) {
        list.add(C::at(at), C::step(every), [this, name] { ran.push_back(name); }, std::move(flag));
    }
    // Runs and re-arms what is due at `now`.
    void runDue(double now) {
        typename List::Entry entry;
        while (list.popDue(C::at(now), entry)) {
            entry.task();
            list.rearm(std::move(entry), C::at(now));
        }
    }

    List list;
    std::vector<std::string> ran;
};

using Times = ::testing::Types<double, std::chrono::steady_clock::time_point>;
TYPED_TEST_SUITE(TimerListTest, Times);

TYPED_TEST(TimerListTest, PopsByDeadlineThenInTheOrderAdded) {
    this->add(2, "late");
    this->add(1, "first");
    this->add(1, "second");
    this->add(0.5, "early");
    EXPECT_EQ(this->list.nextDeadline(), TestFixture::C::at(0.5));
    this->runDue(0.9);
    EXPECT_EQ(this->ran, (std::vector<std::string>{"early"}));
    this->runDue(5);
    EXPECT_EQ(this->ran, (std::vector<std::string>{"early", "first", "second", "late"}));
    EXPECT_EQ(this->list.nextDeadline(), std::nullopt);
}

// Re-armed one interval after its deadline; after a stall, one run and then one
// interval from the stall's end, never a burst of the missed runs.
TYPED_TEST(TimerListTest, ARepeatingEntryKeepsItsRhythmAndSkipsMissedRuns) {
    this->add(1, "tick", 1);
    this->runDue(1.2);
    EXPECT_EQ(this->list.nextDeadline(), TestFixture::C::at(2));
    this->runDue(5.5);  // four deadlines passed
    EXPECT_EQ(this->ran.size(), 2u);
    EXPECT_EQ(this->list.nextDeadline(), TestFixture::C::at(6.5));
    EXPECT_EQ(this->list.size(), 1u);
}

TYPED_TEST(TimerListTest, CancelledEntriesNeitherRunNorCount) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto repeating = std::make_shared<std::atomic<bool>>(false);
    this->add(1, "cancelled", 0, flag);
    this->add(2, "kept");
    this->add(3, "repeating", 1, repeating);
    flag->store(true);
    EXPECT_EQ(this->list.size(), 2u);
    EXPECT_EQ(this->list.nextDeadline(), TestFixture::C::at(2));
    EXPECT_EQ(this->list.nextDeadlineOf([](const auto& entry) { return entry.repeats(); }), TestFixture::C::at(3));
    this->runDue(3);
    repeating->store(true);  // cancelled after its run: not re-armed
    this->runDue(10);
    EXPECT_EQ(this->ran, (std::vector<std::string>{"kept", "repeating"}));
    EXPECT_EQ(this->list.size(), 0u);
}

}  // namespace
}  // namespace jh
