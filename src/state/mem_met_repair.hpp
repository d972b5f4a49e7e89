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

// What the meteorological repair leaves for the notes the point's case ends with; reset when the
// block is copied. Its cloud work arrays are loaded from the record before each use and its
// inserted records live for one call: it keeps nothing else.
struct MetRepairMemory {
    Fixed1<MetColumnNotes, n_met_cols> col{};
    std::int32_t records = 0;   // records of the block
    double toa = 0.0;           // the sun's irradiance at the top of the atmosphere on the horizontal
                                // (W/m²), summed over the records whose total shortwave the file gave
    std::int32_t night = 0;     // records whose measured shortwave above 0 was set to 0, the sun
                                // computed for their time stamp being below the horizon
    std::int32_t night_dark = 0;  // those whose whole period the sun spent below the horizon, with
                                  // more than a sensor's night offset
    double night_largest = 0.0;   // largest such total shortwave (W/m²)
    double warmest_day = 0.0;     // the air temperature (°C) as the file gave it, out of bounds
                                  // included, averaged over a day of consecutive records: the largest
    Fixed1<double, 4> warmest_from{};  // year, day, hour and minute of that day's first record
    std::int32_t warmest_values = 0;   // values in that mean (0: no day of the block has half its values)
};

}  // namespace zirta
