// The bound on lines an untrusted writer gets into the log: cut in clusters, a burst
// then a rate, and every refused line counted.
#include "support/LogLineBudget.h"

#include "support/Unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace jh {
namespace {

TEST(LogLineBudget, CutsLinesInClustersWithAnEllipsisReadingOnlyAHead) {
    const std::string limit(kLogLineGraphemes, 'a');
    struct Case {
        const char* name;
        std::string text;
        std::string logged;
    };
    const Case cases[] = {
        {"short", "short", "short"},
        {"at the limit", limit, limit},
        {"one over", limit + "b", limit.substr(1) + "…"},
        {"a megabyte", std::string(1'000'000, 'x'), std::string(kLogLineGraphemes - 1, 'x') + "…"},
        // The head ends inside a three-byte character: it is dropped whole.
        {"a megabyte of euro signs", [] { std::string s; for (int i = 0; i < 400'000; ++i) s += "€"; return s; }(),
         [] { std::string s; for (std::size_t i = 0; i + 1 < kLogLineGraphemes; ++i) s += "€"; return s + "…"; }()},
    };
    for (const Case& c : cases) EXPECT_EQ(cutLogLine(c.text), c.logged) << c.name;
    const std::string accent = "e\xcc\x81";  // e and a combining acute: one cluster, three bytes
    std::string accents;
    for (std::size_t i = 0; i < kLogLineGraphemes * 5; ++i) accents += accent;
    const std::string cut = cutLogLine(accents);
    EXPECT_EQ(graphemeCount(cut), kLogLineGraphemes);
    EXPECT_EQ(cut.substr(cut.size() - 3 - accent.size(), accent.size()), accent);  // never a bare e before the "…"
}

TEST(LogLineBudget, IsABurstThenASteadyRateAndCountsWhatItRefuses) {
    LogLineBudget budget;
    const double start = 3600;
    int taken = 0;
    for (int i = 0; i < 1000; ++i) taken += budget.take(start);
    EXPECT_EQ(taken, LogLineBudget::kBurst);
    EXPECT_EQ(budget.takeDropped(), 1000u - LogLineBudget::kBurst);
    EXPECT_EQ(budget.takeDropped(), 0u);
    // A second later, the rate's lines; a long quiet refills the burst, no more; a clock
    // that steps back gives nothing.
    taken = 0;
    for (int i = 0; i < 1000; ++i) taken += budget.take(start + 1);
    EXPECT_EQ(taken, LogLineBudget::kPerSecond);
    taken = 0;
    for (int i = 0; i < 1000; ++i) taken += budget.take(start + 3601);
    EXPECT_EQ(taken, LogLineBudget::kBurst);
    EXPECT_FALSE(budget.take(start));
    EXPECT_EQ(budget.dropped(), 2u * 1000 - LogLineBudget::kPerSecond - LogLineBudget::kBurst + 1);
    EXPECT_EQ(droppedLinesText(1, "console"), "…dropped 1 console line");
    EXPECT_EQ(droppedLinesText(7, "page message"), "…dropped 7 page message lines");
}

}  // namespace
}  // namespace jh
