// Repair of a point's meteorological records before its time loop.
#pragma once

#include <cstdint>
#include <iostream>

#include "state/zirta_global.hpp"

namespace zirta {

using MetRow = Fixed1<double, n_met_cols>;

// mode 2: fills the missing values of rows first..last of met in place, record by record, from the
//         next record (the run's first record, row istart), the neighbours or defaults (the pressure
//         of the standard atmosphere at the site's elevation elev), and
//         computes a missing solar position, shortwave and downwelling longwave (row is not read);
// mode 3: inserts the records missing between record M = first and record L = last (= M + 1), by
//         day-to-day persistence or interpolation; row is a copy of record M; iend grows;
// mode 1: joins a continuation run's records (from row istart) to the saved record, row (a copy of
//         row istart - 1), inserting interpolated records for a gap between them; records that do not
//         start after the saved record replace it; a gap of more than mgap days stops the run.
// Any other mode does nothing. A gap of more than mgap days between two records (mode 3) is
// reported on standard output (`console`) and in the message file `inferred` (null: no message file).
// Every insertion is checked against maxlines: a table that would outgrow it stops the run.
// Writes: met (the rows filled, or the rows from the first inserted one on) and iend (modes 1, 3).
void missing_met(zirta_global& g, int32 mode, int32 first, int32 last, const MetRow& row, std::ostream* inferred,
                 std::ostream& console = std::cout);

// The air pressure (hPa) of the standard atmosphere at an elevation (m), to the hundredth: what the
// repair gives a run's first record whose pressure is missing there and on the next record.
double standard_pressure(double elev);

// A record's time stamp: year, day of the year, hour, minute.
struct MetStamp {
    double year = 0.0, day = 0.0, hour = 0.0, minute = 0.0;
};

// How many records missing_met (modes 1 and 3) inserts between two neighbouring records: the
// record lengths (timstep) between their time stamps in calendar time (leap years have
// 366 days), rounded, less one; 0 when they lie less than 1.042 record lengths apart, when a
// stamp is missing or when a record is longer than a day. The per-record storage of a point must
// hold its records plus this count summed over its neighbouring pairs (in a continuation also over
// the saved record and the first new record, at most trunc(mgap·24/timstep) - 1 rows).
std::int64_t met_gap_records(const zirta_global& g, const MetStamp& before, const MetStamp& after);

}  // namespace zirta
