#include "common/numeric.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace zirta;

TEST(Numeric, RoundHalfAwayFromZeroAtManyScales) {
    struct Case { double x; int k; double want; };
    const Case cases[] = {
        {2.5, 0, 3.0},          {-2.5, 0, -3.0},          {0.125, 2, 0.13},        {-0.125, 2, -0.13},
        {1.23456789012345678, 10, 1.2345678901}, {-1.23456789016, 10, -1.2345678902},
        {0.1 + 0.2, 15, 0.3},   {1e-21, 20, 0.0},         {5e-21, 20, 1e-20},      {-5e-21, 20, -1e-20},
        {123456.0, 20, 123456.0},  // x·1e20 is far beyond 64-bit integers
        {916.12, 20, 916.12},   {0.0, 15, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " k=" << c.k);
        EXPECT_DOUBLE_EQ(round(c.x, c.k), c.want);
    }
    // The product is rounded, then multiplied by the literal inverse power (never divided).
    EXPECT_EQ(round(0.3, 15), std::round(0.3 * 1e15) * 1e-15);
}

TEST(Numeric, TruncationNearestAndSign) {
    EXPECT_EQ(aint(2.9), 2.0);
    EXPECT_EQ(aint(-2.9), -2.0);
    EXPECT_EQ(anint(-0.5), -1.0);
    EXPECT_EQ(nint(2.5), 3);
    EXPECT_EQ(nint(-2.5), -3);
    EXPECT_EQ(sign(3.0, -1.0), -3.0);
    EXPECT_EQ(sign(-3.0, 2.0), 3.0);
    EXPECT_EQ(sign(-3.0, 0.0), 3.0);  // zero counts as positive
    EXPECT_EQ(sign(-4, 0), 4);
}

TEST(Numeric, MissingTestsToFiveDecimals) {
    EXPECT_TRUE(is_missing(-999.0, -999.0));
    EXPECT_TRUE(is_missing(-999.000009, -999.0));  // differs below the fifth decimal
    EXPECT_FALSE(is_missing(-999.00002, -999.0));
    EXPECT_FALSE(is_missing(0.0, -999.0));
    EXPECT_TRUE(is_missing_aint(-999.0, -999.5));
    EXPECT_TRUE(is_999(999.0));
    EXPECT_FALSE(is_999(998.9));
    EXPECT_TRUE(is_zero(eps));
    EXPECT_TRUE(is_positive(2.0 * eps));
    EXPECT_TRUE(is_equal(1.0, 1.0 + eps));
}
