#include "common/calendar.hpp"

#include <gtest/gtest.h>

namespace zirta {

TEST(MetDate, DateNumbers) {
    EXPECT_EQ(met_date(2001, 1, 0, 0), 2001.0027322404);
    EXPECT_EQ(met_date(2000, 1, 0, 0), 2000.0027247956);
    // Century years are leap years only when divisible by 400.
    EXPECT_EQ(met_date(1900, 1, 0, 0), round(1900.0 + 1.0 / 366.0, 10));
    EXPECT_EQ(met_date(2100, 365, 23, 0), round(2100.0 + 365.0 / 366.0 + 23.0 / 8784.0, 10));
    EXPECT_EQ(met_date(2000, 366, 0, 0), round(2000.0 + 366.0 / 367.0, 10));
    EXPECT_EQ(met_date(2001, 365, 23, 30), round(2001.0 + 365.0 / 366.0 + 23.0 / 8784.0 + 30.0 / 527040.0, 10));
    EXPECT_EQ(met_date(2004, 366, 12, 0), round(2004.0 + 366.0 / 367.0 + 12.0 / 8808.0, 10));
}

TEST(Calendar, LeapYearsAndGaps) {
    for (int y : {1600, 2000, 2004, 2096, 2104, -4}) {
        EXPECT_TRUE(leap_year(y)) << y;
        EXPECT_TRUE(leap_year(static_cast<double>(y))) << y;
    }
    for (int y : {1700, 1800, 1900, 2100, 2001, 2005, -1}) {
        EXPECT_FALSE(leap_year(y)) << y;
        EXPECT_FALSE(leap_year(static_cast<double>(y))) << y;
    }
    EXPECT_EQ(days_in_year(2004.0), 366.0);
    // A year as the meteorological file stores it, rounded to 15 decimals (2004.0000000000002): still
    // the year it stands for. A year that is no whole number is no leap year.
    for (int y = 1; y <= 9999; ++y)
        EXPECT_EQ(leap_year(round(static_cast<double>(y), 15)), y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) << y;
    EXPECT_EQ(days_in_year(round(2004.0, 15)), 366.0);
    EXPECT_FALSE(leap_year(2004.5));
    EXPECT_EQ(days_in_year(2005.0), 365.0);
    // Two hourly records of a non-leap year one hour apart are one record apart.
    const double d0 = met_date(2005, 275, 12, 0), d1 = met_date(2005, 275, 13, 0);
    EXPECT_NEAR(records_between(d0, d1, 2005, 24.0), 1.0, 1e-3);
    EXPECT_LT(records_between(d0, d1, 2005, 24.0), gap_threshold(2005, 2005));
    EXPECT_EQ(gap_threshold(2005, 2006), 25.07);
    // Hourly records over the turn of a common century year are no gap; over a leap year's, neither.
    for (double y : {1900.0, 2000.0, 2100.0}) {
        const double last = days_in_year(y);
        const double a = met_date(y, last, 23, 0), b = met_date(y + 1.0, 1, 0, 0);
        EXPECT_LT(records_between(a, b, y + 1.0, 24.0), gap_threshold(y, y + 1.0)) << y;
        EXPECT_EQ(calendar_days(y, last, y + 1.0, 1), 1.0) << y;
    }
    // Calendar days over four centuries: 146097.
    EXPECT_EQ(calendar_days(1601, 1, 2001, 1), 146097.0);
    EXPECT_EQ(calendar_days(2096, 1, 2104, 1), 8.0 * 365.0 + 1.0);  // 2100 is no leap year
}

// From 1901 to 2099 the leap years are the years divisible by 4: date numbers and time stamps there
// are those of the rule without centuries.
TEST(Calendar, TwentiethAndTwentyFirstCenturiesKeepTheirDateNumbers) {
    for (int y = 1901; y <= 2099; ++y) {
        const bool every_fourth = y % 4 == 0;
        ASSERT_EQ(leap_year(y), every_fourth) << y;
        const double d = every_fourth ? 367.0 : 366.0;
        EXPECT_EQ(met_date(y, 60, 12, 30), round(y + 60.0 / d + 12.0 / (d * 24.0) + 30.0 / (d * 1440.0), 10)) << y;
        EXPECT_EQ(valid_time_stamp(y, 366, 0, 0), every_fourth) << y;
    }
    EXPECT_FALSE(valid_time_stamp(2100, 366, 0, 0));
    EXPECT_TRUE(valid_time_stamp(2000, 366, 0, 0));
}

}  // namespace zirta
