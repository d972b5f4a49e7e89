// The calendar of the meteorological records: the Gregorian calendar (a year divisible by 4 is a
// leap year, a century year only when divisible by 400: 2000 is, 1900 and 2100 are not), and a
// record's time is a date number in fractional years.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/numeric.hpp"

namespace zirta {

// A year read from the meteorological file carries the noise of its rounding to 15 decimals (2004 is
// held as 2004.0000000000002), which the exact test would take for a common year: the test is made
// on the whole year the value stands for (within a millionth, as the time stamps are checked).
inline bool leap_year(double year) {
    const double whole = anint(year);
    const auto divisible = [whole](double k) { return std::fabs(whole - k * aint(whole / k)) <= eps; };
    return std::fabs(year - whole) <= 1e-6 && divisible(4.0) && (!divisible(100.0) || divisible(400.0));
}
inline bool leap_year(std::int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }
inline double days_in_year(double year) { return leap_year(year) ? 366.0 : 365.0; }

// Date number (fractional years) of a record: year + day/366 + hour/8784 + minute/527040, or with
// 367, 8808, 528480 in leap years; rounded to 10 decimals. (From 1901 to 2099 the leap years are
// the years divisible by 4.)
double met_date(double year, double day, double hour, double minute);

// Leap years from year 1 through year y (y >= 0).
inline double leap_years_through(double y) {
    return std::floor(y / 4.0) - std::floor(y / 100.0) + std::floor(y / 400.0);
}

// Days from day0 of year0 to day1 of year1 in calendar time: 365 days a year, 366 in leap years.
inline double calendar_days(double year0, double day0, double year1, double day1) {
    const double leaps = leap_years_through(year1 - 1.0) - leap_years_through(year0 - 1.0);
    return 365.0 * (year1 - year0) + leaps + (day1 - day0);
}

// A time stamp a record can carry: year 1 to 9999, day 1 to 365 (366 in a leap year), hour 0 to
// 24, minute 0 to 59 (the stored values carry the noise of their rounding to 15 decimals).
inline bool valid_time_stamp(double year, double day, double hour, double minute) {
    const auto in = [](double x, double lo, double hi) {
        const double r = std::round(x * 1e6) * 1e-6;
        return r >= lo && r <= hi;  // false for NaN
    };
    if (!in(year, 1.0, 9999.0)) return false;
    return in(day, 1.0, days_in_year(std::round(year))) && in(hour, 0.0, 24.0) && in(minute, 0.0, 59.0);
}

// Records of `records_per_day` a day between the date numbers date0 and date1 of a record and the
// one after it, `year` being the later record's year.
inline double records_between(double date0, double date1, double year, double records_per_day) {
    return (date1 - date0) * records_per_day * (leap_year(year) ? 367.0 : 366.0);
}

// Records between two consecutive lines from which a time gap is filled: just over one record
// within a year; across the turn of a year the date numbers jump, so a day's worth and more.
inline double gap_threshold(double year0, double year1) { return year0 == year1 ? 1.042 : 25.07; }

}  // namespace zirta
