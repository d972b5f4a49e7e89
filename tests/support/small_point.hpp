// A small hand-built point for unit tests: a few records of one hour as the readers leave them (the
// missing-value flag, the record length, the records to run and the per-record series sized and
// zero), their time stamps and their weather, before a test builds the column it needs.
#pragma once

#include <algorithm>
#include <memory>

#include "state/met_columns.hpp"
#include "state/zero_vars.hpp"
#include "state/zirta_global.hpp"

namespace zirta::test {

inline constexpr double small_point_mflag = -9999.0;  // the missing-value flag of a small point

// Records 1..records of one hour to run (istart, iend; the first in hand, iw), rows for `rows`
// records when that is more, the missing-value flag small_point_mflag; every per-record series zero.
inline void small_point_records(zirta_global& g, int records, int rows = 0) {
    allocate_records(g, std::max(records, rows));
    g.mflag = small_point_mflag;
    g.timstep = 1.0;
    g.iw = g.istart = 1;
    g.iend = records;
}

// A fresh state with the records of small_point_records.
inline std::unique_ptr<zirta_global> small_point(int records, int rows = 0) {
    auto g = std::make_unique<zirta_global>();
    small_point_records(*g, records, rows);
    return g;
}

// Every met column of record r missing.
inline void all_missing(zirta_global& g, int r) {
    for (int c = 1; c <= n_met_cols; ++c) g.met(r, c) = g.mflag;
}

// Time stamp of record r: `hour` of day `day` of `year`, minute 0.
inline void set_stamp(zirta_global& g, int r, double year, double day, double hour) {
    g.met(r, met_col::year) = year;
    g.met(r, met_col::day) = day;
    g.met(r, met_col::hour) = hour;
    g.met(r, met_col::minute) = 0.0;
}

// Time stamps of records 1..iend, hour by hour from hour 0 of day `day` of `year`.
inline void hourly_stamps(zirta_global& g, double year, double day) {
    for (int r = 1; r <= g.iend; ++r) set_stamp(g, r, year, day + (r - 1) / 24, (r - 1) % 24);
}

// The weather of a record, in the units of met; no precipitation.
struct Weather {
    double pressure = 1000.0;    // hPa
    double air_c = 10.0;         // °C
    double rel_humidity = 70.0;  // %
    double wind = 2.0;           // m/s
    double solar = 0.0;          // incoming shortwave (W/m²)
    double ir_down = 300.0;      // downwelling longwave (W/m²)
};

// Record r's weather: the columns of w, and both precipitation streams empty (amount 0, type none).
inline void set_weather(zirta_global& g, int r, const Weather& w) {
    g.met(r, met_col::pressure) = w.pressure;
    g.met(r, met_col::air_temp) = w.air_c;
    g.met(r, met_col::rel_humidity) = w.rel_humidity;
    g.met(r, met_col::wind_speed) = w.wind;
    g.met(r, met_col::precip) = 0.0;
    g.met(r, met_col::precip_type) = precip_code::none;
    g.met(r, met_col::precip2) = 0.0;
    g.met(r, met_col::precip2_type) = precip_code::none;
    g.met(r, met_col::solar) = w.solar;
    g.met(r, met_col::ir_down) = w.ir_down;
}

}  // namespace zirta::test
