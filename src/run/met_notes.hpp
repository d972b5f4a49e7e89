// What the copy and the repair of a point's meteorological records did to the values its block
// gave: each value changed is named in the message file as it happens, and the case ends with one
// line per column on standard output (values out of bounds, missing and filled, replaced), the
// measured shortwave set to 0 by night, and the columns whose values look like another unit.
#pragma once

#include <iosfwd>
#include <vector>

#include "run/met_file.hpp"
#include "run/run_files.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// After block p is copied into met (copy_met_block): resets met_repair and counts, per column, the
// values the block gives the case and those out of bounds, and the given shortwave the copy set to
// 0 by the record's own zenith or the reflected shortwave it left to the model (each named in
// `inferred`); sums the sun's irradiance at the top of the atmosphere, and the most a measurement
// gives at the sun of each record's period, over the records whose total shortwave is given; keeps,
// for the columns' units, the largest means of the air temperature, the wind and the snow depth over
// a day (the wind over 30 and 365 days too) and the snow depth's largest rise from one day to the
// next, the air temperatures snow falls at, and how the precipitation columns' values follow one
// another.
// Writes: met_repair.
void note_met_block(zirta_global& g, const MetTable& mt, int32 p, OutFile& inferred);

// Rows istart..iend of met as they stand before the repair of missing values.
struct MetRowsBefore {
    int32 first = 0, last = 0;
    std::vector<double> v;  // (row - first)·35 + column - 1
    double at(int32 row, int32 col) const;
};
MetRowsBefore met_rows_before(const zirta_global& g);

// After the repair of missing values: counts per column the values missing before it, the longest
// stretch of them and those it filled, and the given values it changed; names each change in
// `inferred` (the measured shortwave it set to 0 by night with the sun's position then and at the
// start of the record's period, each such record counted by why it had light: a sunset within its
// period, a twilight, a sensor's offset by night, or more than the sun gives then).
// Writes: met_repair.
void note_met_repair(zirta_global& g, const MetRowsBefore& before, OutFile& inferred);

// The lines a case ends with on standard output (nothing when the block's values went in as given).
void write_met_notes(const zirta_global& g, std::ostream& console);

}  // namespace zirta
