/*
 * Pins how a fraction becomes a whole percentage: hundredths show their own number, other values
 * are floored, and just the level variant is held to 0 to 100.
 */
#include "ui/common/Percent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace jh::ui {
namespace {

TEST(Percent, EveryHundredthHeldAsAFloatShowsItsOwnNumber) {
    for (int n = 0; n <= 100; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(wholePercent(static_cast<float>(n) / 100.0f), n);
        // In double 0.29 * 100 is 28.999999999999996, which a bare floor would show as 28.
        EXPECT_EQ(wholePercent(n / 100.0), n);
    }
}

TEST(Percent, TruncatesAndClampsOnlyLevels) {
    struct Case {
        double fraction;
        std::int64_t whole;
        int level;
    };
    // -0.25 scales to -24.999996 with the nudge and floors to -25.
    const Case cases[] = {
        {0.70f, 70, 70},
        {std::nextafter(1.0f, 0.0f), 99, 99},
        {0.999, 99, 99},
        {1.0, 100, 100},
        {0.123456, 12, 12},
        {1.5, 150, 100},
        {-0.25, -25, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
        {std::numeric_limits<double>::infinity(), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(wholePercent(c.fraction), c.whole);
        EXPECT_EQ(levelPercent(c.fraction), c.level);
    }
    EXPECT_EQ(percentText(levelPercent(0.7f)), "70%");
}

}  // namespace
}  // namespace jh::ui
