#include "support/LogLineBudget.h"

#include "support/Unicode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace jh {
namespace {

TEST(LogLines, AreCutInClustersWithAnEllipsis) {
    const std::string limit(kLogLineGraphemes, 'a');
    const std::string accent = "e\xcc\x81";  // e and a combining acute: one cluster, three bytes
    struct Case {
        std::string text;
        std::string logged;
    };
    const Case cases[] = {
        {"short", "short"},
        {limit, limit},
        {limit + "b", limit.substr(1) + "…"},
        {std::string(1'000'000, 'x'), std::string(kLogLineGraphemes - 1, 'x') + "…"},
        // Cut in bytes first, inside a code point: the cut backs off to its start.
        {std::string(kLogLineGraphemes * 16 - 1, 'x') + "\xc3\xa9", std::string(kLogLineGraphemes - 1, 'x') + "…"},
    };
    for (const Case& c : cases) EXPECT_EQ(logLine(c.text), c.logged) << c.text.size();
    std::string accents;
    for (std::size_t i = 0; i < kLogLineGraphemes * 10; ++i) accents += accent;
    const std::string cut = logLine(accents);
    EXPECT_EQ(graphemeCount(cut), kLogLineGraphemes);
    EXPECT_EQ(cut.substr(cut.size() - 3 - accent.size(), accent.size()), accent);  // never a bare e before the "…"
}

TEST(LogLines, BudgetIsABurstThenASteadyRateAndCountsWhatItRefuses) {
    using namespace std::chrono_literals;
    LogLineBudget budget;
    const auto start = std::chrono::steady_clock::time_point{} + 1h;
    int taken = 0;
    for (int i = 0; i < 1000; ++i) taken += budget.take(start);
    EXPECT_EQ(taken, LogLineBudget::kBurst);
    EXPECT_EQ(budget.takeDropped(), 1000u - LogLineBudget::kBurst);
    EXPECT_EQ(budget.takeDropped(), 0u);
    // A second later, the rate's lines; a long quiet refills the burst, no more.
    taken = 0;
    for (int i = 0; i < 1000; ++i) taken += budget.take(start + 1s);
    EXPECT_EQ(taken, LogLineBudget::kPerSecond);
    taken = 0;
    for (int i = 0; i < 1000; ++i) taken += budget.take(start + 1h + 1s);
    EXPECT_EQ(taken, LogLineBudget::kBurst);
    EXPECT_EQ(droppedLinesText(1, "console line"), "…dropped 1 console line");
    EXPECT_EQ(droppedLinesText(7, "console line"), "…dropped 7 console lines");
}

}  // namespace
}  // namespace jh
