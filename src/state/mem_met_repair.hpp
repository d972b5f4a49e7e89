#pragma once

#include <cstdint>

#include "common/array.hpp"
#include "state/extents.hpp"

namespace zirta {

// What the copy of a point's block and the repair of its records did to one column of met, over
// the records of the block (the case's).
struct MetColumnNotes {
    std::int32_t given = 0;     // values given within their bounds
    std::int32_t rejected = 0;  // values outside their bounds, taken as missing
    std::int32_t missing = 0;   // values missing when the repair began (the rejected ones among them)
    std::int32_t filled = 0;    // missing values the repair filled
    std::int32_t replaced = 0;  // given values the copy or the repair changed (shortwave by night apart)
    std::int32_t longest = 0;   // longest stretch of consecutive records that missed the value
    Fixed1<double, 4> longest_from{};  // year, day, hour and minute of its first record
    double sum = 0.0;           // sum of the finite values as the file gave them, rejected ones included
    std::int32_t summed = 0;    // values in the sum
    double largest = 0.0;       // largest of them
};

// The largest mean of a column over a window of consecutive records (at least half of them given),
// and where that window starts.
struct MetWindowMean {
    double mean = 0.0;            // in the column's unit
    Fixed1<double, 4> from{};     // year, day, hour and minute of the window's first record
    std::int32_t values = 0;      // values in that mean (0: no window of the block has half its values)
};

// How a precipitation column's values follow one another, as the file gave them (out of bounds too).
struct MetSeriesShape {
    std::int32_t wet = 0;    // values above 0.0001 mm
    std::int32_t rises = 0;  // values above the one given before them
    std::int32_t falls = 0;  // values below the one given before them
};

// What the meteorological repair leaves for the notes the point's case ends with; reset when the
// block is copied. Its cloud work arrays are loaded from the record before each use and its
// inserted records live for one call: it keeps nothing else.
struct MetRepairMemory {
    Fixed1<MetColumnNotes, n_met_cols> col{};
    std::int32_t records = 0;   // records of the block
    double toa = 0.0;           // the sun's irradiance at the top of the atmosphere on the horizontal
                                // (W/m²), summed over the records whose total shortwave the file gave
    double shortwave_most = 0.0;  // the most a total shortwave measurement gives at the highest sun of
                                  // each such record's period (W/m²), summed over the same records
    std::int32_t night = 0;     // records whose measured shortwave above 0 was set to 0, the sun
                                // computed for their time stamp being below the horizon
    std::int32_t night_sunset = 0;    // of them: the sun above the horizon at the start of the period
    std::int32_t night_twilight = 0;  // the sun at most a twilight's depth below it at its highest
    std::int32_t night_offset = 0;    // deeper, with no more than a pyranometer's offset by night
    std::int32_t night_unexplained = 0;  // more light than the sun computed for the period gives
    double night_largest = 0.0;   // largest such total shortwave (W/m²)
    MetWindowMean warmest_day;    // the air temperature (°C) as the file gave it, out of bounds
                                  // included, averaged over a day of consecutive records: the largest
    std::int32_t snowfalls = 0;       // records the file gives snow falling in, with an air temperature
    std::int32_t warm_snowfalls = 0;  // those above the warmest snowfall observed
    double warmest_snowfall = 0.0;    // the warmest of their air temperatures (°C)
    Fixed1<double, 4> warmest_snowfall_at{};  // its record's year, day, hour and minute
    MetWindowMean windiest_day, windiest_month, windiest_year;  // the wind speed (m/s) over a day, 30
                                                                 // days and 365 days: the largest means
    MetWindowMean deepest_day;    // the snow depth (m) over a day: the largest mean
    MetWindowMean snow_rise;      // the largest rise of that day's mean over the day before's (m),
                                  // from the later day's first record
    MetSeriesShape precip, precip2;  // the two precipitation columns
};

}  // namespace zirta
