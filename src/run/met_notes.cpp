#include "run/met_notes.hpp"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "site/radiation.hpp"
#include "state/met_columns.hpp"

namespace zirta {

namespace {

// A pyranometer's offset by night gives at most this much (W/m²): more, with the sun deeper than a
// twilight below the horizon over a record's whole period, is light its computed position cannot
// account for.
constexpr double night_light_most = 10.0;

// The sun's depth below the horizon at which the civil twilight ends (degrees): light measured with the
// sun no deeper is the sky's.
constexpr double twilight_depth = 6.0;

// The most a measurement of the total shortwave gives with the sun at a zenith (degrees) on a day of
// the year: the "extremely rare" limit of the BSRN quality control (Long and Dutton 2010, "BSRN Global
// Network recommended QC tests, V2.0"), 1.2 Sa mu^1.2 + 50 W/m², Sa the sun's irradiance at the day's
// Earth-Sun distance and mu the cosine of the zenith (0 below the horizon): 50 W/m² of twilight,
// refraction and a sensor's cosine error at the horizon.
double shortwave_most(double day, double zenith) {
    const double sa = top_of_atmosphere(day, 0.0);
    const double mu = top_of_atmosphere(day, zenith) / sa;
    return 1.2 * sa * std::pow(mu, 1.2) + 50.0;
}

// The least solar zenith (degrees) over a record's period, from one record length before its time
// stamp to the stamp, sampled every 10 minutes at most (an hourly mean takes in the sun at its highest
// in the hour).
double highest_sun(const zirta_global& g, double year, double day, double hour, double minute) {
    const int32 steps = std::max(1, static_cast<int32>(std::ceil(g.timstep * 6.0)));
    double least = 180.0;
    for (int32 k = 0; k <= steps; ++k) {
        double zenith = 0.0, azimuth = 0.0;
        const double back = g.timstep * static_cast<double>(steps - k) / static_cast<double>(steps);
        sol_zen(g, year, day, hour - back, minute, zenith, azimuth);
        least = std::min(least, zenith);
    }
    return least;
}

// Bounds of the values no real record reaches, for the columns' units:
// - snow falling at an air temperature above 10 °C: snow was never reported above 6.1 °C in the
//   surface observations of Auer (1974, Weatherwise 27:67);
constexpr double warmest_snowfall_c = 10.0;
// - the wind's means (m/s) over a day, a month and a year at the windiest stations on Earth, on the
//   Antarctic coast: Port Martin, a day of 46 and a month of 28 (as the British Antarctic Survey
//   gives them), and Cape Denison a year of 19.1 (Wendler and Radok, from Mawson's records of
//   1912-13);
constexpr double windiest_day_ms = 46.0, windiest_month_ms = 28.0, windiest_year_ms = 19.1;
// - the deepest snow measured, 11.8 m (Mount Ibuki, Japan, 1927), and the most snow fallen in two
//   days, 3.1 m (Thompson Pass, Alaska, 29-30 December 1955): a day's mean depth rises over the day
//   before's by no more than the snow of the two days;
constexpr double deepest_snow_m = 11.8, snowiest_two_days_m = 3.1;
// - a precipitation column that never falls from one record to the next over this many records with
//   precipitation is a running total: each shower of an amount per record ends with a fall.
constexpr int32 wet_records_of_a_total = 24;

// Columns the repair fills when they are missing (the reflected shortwave and the upwelling
// longwave are the model's, record by record).
bool filled_by_repair(int32 c) {
    return (c >= met_col::hour && c <= met_col::azimuth) && c != met_col::reflected && c != met_col::ir_up;
}

// Columns whose value, missing on every record, every record takes from one default.
bool default_when_absent(int32 c) {
    return c == met_col::pressure || c == met_col::rel_humidity || c == met_col::wind_speed ||
           c == met_col::precip || c == met_col::precip2;
}

std::string num(double x) { return message_real(x); }

// x with d decimals.
std::string fixed(double x, int d) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(d) << x;
    return s.str();
}

std::string values(int32 n) { return std::to_string(n) + (n == 1 ? " value" : " values"); }

std::string record_text(const zirta_global& g, int32 row) {
    const auto part = [&](int32 c) { return num(g.met(row, c)); };
    return "Meteorological record of point " + std::to_string(g.vitd_index) + " (year " + part(met_col::year) +
           ", day " + part(met_col::day) + ", hour " + part(met_col::hour) + ", minute " + part(met_col::minute) + ")";
}

// The unit each column is read in, and the units its values are most often given in by mistake.
std::string unit_read(int32 c) {
    switch (c) {
        case met_col::pressure: return "hPa are read: Pa or kPa?";
        case met_col::air_temp: return "degrees Celsius are read: Fahrenheit or kelvin?";
        case met_col::rel_humidity: return "percent is read: a fraction?";
        case met_col::wind_speed: return "m/s are read: km/h or knots?";
        case met_col::low_cloud:
        case met_col::mid_cloud:
        case met_col::high_cloud: return "a fraction 0 to 1 is read: oktas or percent?";
        case met_col::low_cloud_base:
        case met_col::mid_cloud_base:
        case met_col::high_cloud_base: return "km are read: m or feet?";
        case met_col::solar:
        case met_col::solar_direct:
        case met_col::solar_diffuse:
        case met_col::reflected:
        case met_col::ir_down:
        case met_col::ir_up: return "W/m2 are read: kJ/m2 per hour, 3.6 times as much?";
        case met_col::snow_depth: return "m are read: cm?";
        case met_col::surface_temp: return "K are read: degrees Celsius?";
        case met_col::visibility: return "km are read: m?";
        default: return "";
    }
}

// Whether the column's values span at least a day of records: a unit is judged on no less.
bool a_day_of(const zirta_global& g, const MetColumnNotes& n) {
    return static_cast<double>(n.given + n.rejected) * g.timstep >= 24.0;
}

// "from year Y, day D, hour H" of a window's first record.
std::string from_text(const Fixed1<double, 4>& at) {
    return "from year " + num(at(1)) + ", day " + num(at(2)) + ", hour " + num(at(3));
}

// A precipitation column's values as a running total: they never fall (or fall only where a logger
// reset its total) over many records with precipitation, rising again and again.
std::string accumulated(const MetSeriesShape& s) {
    if (s.wet < wet_records_of_a_total || s.rises < 2 || 100 * s.falls > s.wet) return "";
    return std::string("Its values ") +
           (s.falls == 0 ? "never fall" : "fall only " + std::to_string(s.falls) + (s.falls == 1 ? " time" : " times")) +
           " from one record to the next over its " + std::to_string(s.wet) +
           " records with precipitation, as a running total's do (loggers store one so), as if accumulated where "
           "the precipitation of each record is read";
}

// A sentence when the column's values look like another unit, or like a running total, than what it
// is read as; "" when they do not. Most values out of bounds say so for any column; the others are
// values every one of which is valid, taken together, each test one that no real record fails:
// - air temperature averaging above 55 °C, over the column or over any day of it: a day would need
//   every hour near the highest temperature ever measured (56.7 °C, Death Valley, 1913), while degrees
//   Fahrenheit average above 55 on every day whose air averages above 13 °C; or snow falling at air
//   temperatures above any snowfall's, as it does in degrees Fahrenheit (32 F is 0 °C);
// - relative humidity never above 1.5 %: even desert air passes a few percent at night; 0.7 is 70 %
//   as a fraction;
// - wind speed averaging more over a day, a month or a year than at the windiest stations on Earth:
//   km/h are 3.6 times m/s;
// - total shortwave bringing more than the most a measurement gives at the sun of each record, over
//   the same records: kJ/m2 per hour are 3.6 times W/m²;
// - snow depth deeper over a day than any snow measured, or rising from one day to the next by more
//   than any two days' snowfall: cm are 100 times m;
// - precipitation that never falls over many records with it, a running total.
std::string unit_doubt(const zirta_global& g, int32 c) {
    const MetColumnNotes& n = g.met_repair.col(c);
    const MetRepairMemory& m = g.met_repair;
    // Values out of bounds were taken as missing; the others run as given.
    const std::string used = n.rejected == 0 ? "; the values are used as given" : "";
    if (c == met_col::precip || c == met_col::precip2)
        if (const std::string total = accumulated(c == met_col::precip ? m.precip : m.precip2); !total.empty())
            return total + used;
    if (n.rejected > 0 && 2 * n.rejected > n.given + n.rejected)
        return "Most of its values are out of bounds: its unit is likely wrong" +
               (unit_read(c).empty() ? std::string() : " (" + unit_read(c) + ")");
    const bool day = a_day_of(g, n) && n.summed > 0;  // a unit is judged on no less
    const double mean = n.summed > 0 ? n.sum / n.summed : 0.0;
    const auto above = [](const MetWindowMean& w, double bound) { return w.values > 0 && w.mean > bound; };
    switch (c) {
        case met_col::air_temp:
            if (day && mean > 55.0)
                return "Its values average " + fixed(mean, 1) +
                       " C, hotter than any air over a day, as if given in degrees Fahrenheit" + used;
            if (day && above(m.warmest_day, 55.0))
                return "Its warmest day averages " + fixed(m.warmest_day.mean, 1) + " C (" +
                       from_text(m.warmest_day.from) +
                       "), hotter than any air over a day, as if given in degrees Fahrenheit" + used;
            if (m.warm_snowfalls > 0 && 2 * m.warm_snowfalls > m.snowfalls)
                return "Snow falls at air temperatures above " + num(warmest_snowfall_c) + " C in " +
                       std::to_string(m.warm_snowfalls) + " of its " + std::to_string(m.snowfalls) +
                       " records with snowfall (the warmest " + fixed(m.warmest_snowfall, 1) + " C, year " +
                       num(m.warmest_snowfall_at(1)) + ", day " + num(m.warmest_snowfall_at(2)) + ", hour " +
                       num(m.warmest_snowfall_at(3)) +
                       "), warmer than any snowfall observed, as if given in degrees Fahrenheit" + used;
            break;
        case met_col::rel_humidity:
            if (day && n.largest <= 1.5)
                return "Every value is at most " + num(n.largest) +
                       " %, as if given as a fraction (0.7 for 70 %) where percent is read" + used;
            break;
        case met_col::wind_speed: {
            struct Window {
                const MetWindowMean& w;
                const char* span;
                const char* verb;
                double bound;
                const char* where;
            };
            const Window windows[] = {
                {m.windiest_day, "day", " averages ", windiest_day_ms, "any day's wind measured (46 m/s, Port Martin"},
                {m.windiest_month, "30 days", " average ", windiest_month_ms,
                 "any month's wind measured (28 m/s, Port Martin"},
                {m.windiest_year, "365 days", " average ", windiest_year_ms,
                 "any year's wind measured (19.1 m/s, Cape Denison"},
            };
            for (const Window& w : windows)
                if (above(w.w, w.bound))
                    return std::string("Its windiest ") + w.span + w.verb + fixed(w.w.mean, 1) + " m/s (" +
                           from_text(w.w.from) + "), more than " + w.where +
                           ", Antarctica), as if given in km/h (3.6 times m/s)" + used;
            break;
        }
        case met_col::solar:
            if (day && m.toa > 0.0 && n.sum > m.shortwave_most)
                return "Its values bring " + fixed(n.sum / m.toa, 2) +
                       " times the sun's irradiance at the top of the atmosphere over the same records, as if given "
                       "in kJ/m2 per hour (3.6 times W/m2)" + used;
            break;
        case met_col::snow_depth:
            if (above(m.deepest_day, deepest_snow_m))
                return "Its deepest day averages " + fixed(m.deepest_day.mean, 2) + " m (" +
                       from_text(m.deepest_day.from) +
                       "), deeper than any snow measured (11.8 m, Mount Ibuki, Japan, 1927), as if given in cm" + used;
            if (above(m.snow_rise, snowiest_two_days_m))
                return "Its depth averages " + fixed(m.snow_rise.mean, 2) + " m more over the day " +
                       from_text(m.snow_rise.from) +
                       " than over the day before, more than any two days' snowfall measured (3.1 m, Thompson Pass, "
                       "Alaska, 1955), as if given in cm" + used;
            break;
        default: break;
    }
    return "";
}

// Prefix sums of the values of `v` (NaN where the file gives none) and of their count.
struct PrefixSums {
    std::vector<double> sum;
    std::vector<std::size_t> count;
    explicit PrefixSums(const std::vector<double>& v) : sum(v.size() + 1, 0.0), count(v.size() + 1, 0) {
        for (std::size_t k = 0; k < v.size(); ++k) {
            const bool given = std::isfinite(v[k]);
            sum[k + 1] = sum[k] + (given ? v[k] : 0.0);
            count[k + 1] = count[k] + (given ? 1 : 0);
        }
    }
    // Values in [a, b) and their sum.
    std::size_t values(std::size_t a, std::size_t b) const { return count[b] - count[a]; }
    double mean(std::size_t a, std::size_t b) const { return (sum[b] - sum[a]) / static_cast<double>(values(a, b)); }
};

// The time stamp of row k of the values (row istart + k of met).
void stamp_of(const zirta_global& g, std::size_t k, Fixed1<double, 4>& at) {
    const int32 row = g.istart + static_cast<int32>(k);
    for (int32 c = 1; c <= 4; ++c) at(c) = g.met(row, c);
}

// The largest mean of `v` (rows istart.., NaN where the file gives none) over `window` consecutive
// records, of the windows holding at least half their values.
MetWindowMean largest_window_mean(const zirta_global& g, const std::vector<double>& v, std::size_t window) {
    MetWindowMean w;
    if (window == 0 || v.size() < window) return w;
    const PrefixSums p(v);
    for (std::size_t a = 0; a + window <= v.size(); ++a) {
        const std::size_t values = p.values(a, a + window);
        if (2 * values < window) continue;
        const double mean = p.mean(a, a + window);
        if (w.values > 0 && !(mean > w.mean)) continue;
        w.mean = mean;
        w.values = static_cast<int32>(values);
        stamp_of(g, a, w.from);
    }
    return w;
}

// The largest rise of the mean of `v` over `window` consecutive records over the mean of the window
// before them, each holding at least half its values; from the later window's first record.
MetWindowMean largest_window_rise(const zirta_global& g, const std::vector<double>& v, std::size_t window) {
    MetWindowMean w;
    if (window == 0 || v.size() < 2 * window) return w;
    const PrefixSums p(v);
    for (std::size_t a = window; a + window <= v.size(); ++a) {
        const std::size_t later = p.values(a, a + window), earlier = p.values(a - window, a);
        if (2 * later < window || 2 * earlier < window) continue;
        const double rise = p.mean(a, a + window) - p.mean(a - window, a);
        if (w.values > 0 && !(rise > w.mean)) continue;
        w.mean = rise;
        w.values = static_cast<int32>(later);
        stamp_of(g, a, w.from);
    }
    return w;
}

// How the values of `v` (NaN where the file gives none) follow one another.
MetSeriesShape series_shape(const std::vector<double>& v) {
    MetSeriesShape s;
    double before = std::nan("");
    for (const double x : v) {
        if (!std::isfinite(x)) continue;
        if (x > precip_code::trace_mm) ++s.wet;
        if (std::isfinite(before)) {
            if (x > before) ++s.rises;
            if (x < before) ++s.falls;
        }
        before = x;
    }
    return s;
}

void add_value(MetColumnNotes& n, double v) {
    if (!std::isfinite(v)) return;
    n.largest = n.summed == 0 ? v : std::max(n.largest, v);
    n.sum += v;
    ++n.summed;
}

// Why the repair changed a given value of column c in a record whose values stood as `b` before.
std::string change_reason(const zirta_global& g, int32 c, const MetRowsBefore& b, int32 row) {
    const bool total_missing = is_missing(b.at(row, met_col::solar), g.mflag);
    switch (c) {
        case met_col::solar_direct:
        case met_col::solar_diffuse:
            if (total_missing) return "the record lacks its total shortwave: the model's total, direct and diffuse replace it";
            return "the model's split of the measured total replaces it";
        case met_col::reflected:
            return total_missing ? "the record lacks its total shortwave: the model's reflected shortwave replaces it"
                                 : "the model's reflected shortwave replaces it";
        case met_col::zenith: return "the record lacks its solar azimuth: the sun's position is computed";
        default: break;
    }
    if (c >= met_col::low_cloud && c <= met_col::high_cloud_type)
        return "the clouds of the shortwave model replace it (precipitation under a sky without clouds)";
    if (c <= met_col::minute) return "the record's time stamp carried into it";
    return "changed by the repair";
}

}  // namespace

double MetRowsBefore::at(int32 row, int32 col) const {
    return v[static_cast<std::size_t>(row - first) * n_met_cols + static_cast<std::size_t>(col - 1)];
}

MetRowsBefore met_rows_before(const zirta_global& g) {
    MetRowsBefore b;
    b.first = g.istart;
    b.last = g.iend;
    for (int32 i = g.istart; i <= g.iend; ++i)
        for (int32 c = 1; c <= n_met_cols; ++c) b.v.push_back(g.met(i, c));
    return b;
}

void note_met_block(zirta_global& g, const MetTable& mt, int32 p, OutFile& inferred) {
    MetRepairMemory& m = g.met_repair;
    m = MetRepairMemory{};
    const int32 shift = g.infer_test == 1 ? 1 : 0;  // row i holds data line i - shift
    const auto missing = [&](double x) { return is_missing(x, g.mflag); };
    m.records = std::max(0, g.iend - g.istart + 1);
    const auto rows = static_cast<std::size_t>(m.records);
    std::vector<char> solar_rejected(rows, 0);
    // The columns whose values are judged together, as the file gave them, out of bounds too (NaN
    // where it gives none).
    constexpr int32 judged[] = {met_col::air_temp, met_col::wind_speed, met_col::precip, met_col::precip2,
                                met_col::snow_depth};
    std::vector<std::vector<double>> series(std::size(judged), std::vector<double>(rows, std::nan("")));
    const auto slot = [&](int32 c) {
        return static_cast<std::size_t>(std::find(std::begin(judged), std::end(judged), c) - std::begin(judged));
    };
    const auto keep = [&](int32 c, int32 row, double v) {
        if (slot(c) < std::size(judged) && std::isfinite(v)) series[slot(c)][static_cast<std::size_t>(row - g.istart)] = v;
    };
    const auto of = [&](int32 c) -> const std::vector<double>& { return series[slot(c)]; };
    if (p >= 1 && static_cast<std::size_t>(p) <= mt.rejected.size())
        for (const MetRejected& r : mt.rejected[static_cast<std::size_t>(p - 1)]) {
            const int32 row = r.line + shift;
            if (row < g.istart || row > g.iend) continue;
            ++m.col(r.col).rejected;
            add_value(m.col(r.col), r.value);
            if (r.col == met_col::solar) solar_rejected[static_cast<std::size_t>(row - g.istart)] = 1;
            keep(r.col, row, r.value);
        }
    for (int32 i = g.istart; i <= g.iend; ++i) {
        const int32 line = i - shift;
        for (int32 c = met_col::pressure; c <= n_met_cols; ++c) {
            if (c == met_col::ice_thickness) continue;
            const double v = mt.METM(p, line, c);
            if (missing(v)) continue;
            ++m.col(c).given;
            add_value(m.col(c), v);
            keep(c, i, v);
        }
        // Snow falling in the record, and the air temperature it falls at.
        const auto snow_falls = [&](int32 amount, int32 code) {
            return mt.METM(p, line, amount) > precip_code::trace_mm && precip_code::is_snow(mt.METM(p, line, code));
        };
        const double air = of(met_col::air_temp)[static_cast<std::size_t>(i - g.istart)];
        if (std::isfinite(air) && (snow_falls(met_col::precip, met_col::precip_type) ||
                                   snow_falls(met_col::precip2, met_col::precip2_type))) {
            ++m.snowfalls;
            if (air > warmest_snowfall_c) ++m.warm_snowfalls;
            if (m.snowfalls == 1 || air > m.warmest_snowfall) {
                m.warmest_snowfall = air;
                for (int32 c = 1; c <= 4; ++c) m.warmest_snowfall_at(c) = g.met(i, c);
            }
        }
        // The sun's share over the records whose total shortwave the file gives, and the most a
        // measurement gives at the sun of each, for its unit.
        const double hour = mt.METM(p, line, met_col::hour), minute = mt.METM(p, line, met_col::minute);
        const bool solar_given =
            !missing(mt.METM(p, line, met_col::solar)) || solar_rejected[static_cast<std::size_t>(i - g.istart)];
        if (solar_given && !missing(hour) && !missing(minute)) {
            double zenith = 0.0, azimuth = 0.0;
            const double year = g.met(i, met_col::year), day = g.met(i, met_col::day);
            sol_zen(g, year, day, hour, minute, zenith, azimuth);
            m.toa += top_of_atmosphere(day, zenith);
            m.shortwave_most += shortwave_most(day, highest_sun(g, year, day, hour, minute));
        }

        // Shortwave the copy set to 0 by the record's own zenith.
        std::string night;
        for (int32 c = met_col::solar; c <= met_col::solar_diffuse; ++c) {
            const double u = mt.METM(p, line, c);
            if (missing(u) || !(u > eps) || g.met(i, c) != 0.0) continue;
            ++m.col(c).replaced;
            night += (night.empty() ? "" : ", ") + met_column_name(c) + " " + num(u);
        }
        if (!night.empty())
            inferred.line(record_text(g, i) + ": measured shortwave " + night +
                          " W/m2 set to 0: its own solar zenith SZen " + num(mt.METM(p, line, met_col::zenith)) +
                          " degrees puts the sun below the horizon");
        // A measured reflected shortwave by day that the model's replaces: above the incoming, or
        // not above 0.
        const double u = mt.METM(p, line, met_col::reflected);
        if (!missing(u) && missing(g.met(i, met_col::reflected)) && g.met(i, met_col::solar) > eps &&
            !missing(g.met(i, met_col::solar))) {
            ++m.col(met_col::reflected).replaced;
            inferred.line(record_text(g, i) + ": reflected shortwave UpSol " + num(u) + " W/m2 " +
                          (u > eps ? "above the incoming STot " + num(g.met(i, met_col::solar)) + " W/m2"
                                   : "not above 0") +
                          " by day: the model's reflected shortwave replaces it");
        }
    }
    if (!(g.timstep > 0.0)) return;
    const auto day = static_cast<std::size_t>(std::max(1, nint(24.0 / g.timstep)));  // records a day
    m.warmest_day = largest_window_mean(g, of(met_col::air_temp), day);
    m.windiest_day = largest_window_mean(g, of(met_col::wind_speed), day);
    m.windiest_month = largest_window_mean(g, of(met_col::wind_speed), 30 * day);
    m.windiest_year = largest_window_mean(g, of(met_col::wind_speed), 365 * day);
    m.deepest_day = largest_window_mean(g, of(met_col::snow_depth), day);
    m.snow_rise = largest_window_rise(g, of(met_col::snow_depth), day);
    m.precip = series_shape(of(met_col::precip));
    m.precip2 = series_shape(of(met_col::precip2));
}

void note_met_repair(zirta_global& g, const MetRowsBefore& before, OutFile& inferred) {
    MetRepairMemory& m = g.met_repair;
    const auto missing = [&](double x) { return is_missing(x, g.mflag); };
    Fixed1<int32, n_met_cols> stretch{};  // consecutive records missing the value so far
    for (int32 i = before.first; i <= before.last; ++i) {
        // The measured shortwave the repair set to 0 by night.
        std::string night;
        double largest = 0.0;
        const bool dark = g.met(i, met_col::zenith) >= 90.0;
        for (int32 c = 1; c <= met_col::azimuth; ++c) {
            const double b = before.at(i, c), a = g.met(i, c);
            MetColumnNotes& n = m.col(c);
            if (missing(b)) {
                if (!filled_by_repair(c)) continue;
                ++n.missing;
                if (!missing(a)) ++n.filled;
                if (++stretch(c) > n.longest) {
                    n.longest = stretch(c);
                    for (int32 k = 1; k <= 4; ++k) n.longest_from(k) = g.met(i - stretch(c) + 1, k);
                }
                continue;
            }
            stretch(c) = 0;
            if (same_bits(a, b)) continue;
            if (c >= met_col::solar && c <= met_col::reflected && dark && a == 0.0 && b > eps) {
                night += (night.empty() ? "" : ", ") + met_column_name(c) + " " + num(b);
                largest = std::max(largest, b);
                continue;
            }
            ++n.replaced;
            inferred.line(record_text(g, i) + ": " + met_column_name(c) + " " + num(b) + " replaced by " +
                          (missing(a) ? std::string("the model's value") : num(a)) + ": " +
                          change_reason(g, c, before, i));
        }
        if (night.empty()) continue;
        // The sun at the start of the record's period and at its highest in it: the light of a sunset
        // within the period, of a twilight, a sensor's offset by night, or more than the sun gives then.
        const double year = g.met(i, met_col::year), day = g.met(i, met_col::day);
        const double hour = g.met(i, met_col::hour), minute = g.met(i, met_col::minute);
        double start_zenith = 0.0, azimuth = 0.0;
        sol_zen(g, year, day, hour - g.timstep, minute, start_zenith, azimuth);
        const double highest = highest_sun(g, year, day, hour, minute);
        ++m.night;
        m.night_largest = std::max(m.night_largest, largest);
        if (largest > shortwave_most(day, highest)) ++m.night_unexplained;
        else if (start_zenith < 90.0) ++m.night_sunset;
        else if (highest <= 90.0 + twilight_depth) ++m.night_twilight;
        else if (largest <= night_light_most) ++m.night_offset;
        else ++m.night_unexplained;
        inferred.line(record_text(g, i) + ": measured shortwave " + night +
                      " W/m2 set to 0: the sun computed for its time stamp is below the horizon (zenith " +
                      fixed(g.met(i, met_col::zenith), 2) + " degrees; " + fixed(start_zenith, 2) +
                      " at the start of the record's period, one record length earlier)");
    }
}

namespace {

// The line on the measured shortwave set to 0 by night: how many records, and why each record's light
// was there, the sun computed for its time stamp being below the horizon.
void write_night_notes(const zirta_global& g, std::ostream& console) {
    const MetRepairMemory& m = g.met_repair;
    const bool one = m.night == 1;
    const auto in = [&](int32 k) {
        return one ? std::string(" In it") : k == m.night ? std::string(" In each") : " In " + std::to_string(k) + " of them";
    };
    console << " STot of point " << g.vitd_index << ": " << m.night << " measured " << (one ? "value" : "values")
            << " (the largest " << fixed(m.night_largest, 1) << " W/m2) " << (one ? "was" : "were")
            << " set to 0, the sun computed for " << (one ? "its" : "their") << " time stamp being below the horizon; "
            << (one ? "it is" : "each is") << " named in inferred.out.";
    if (m.night_sunset > 0)
        console << in(m.night_sunset)
                << " the sun was above the horizon at the start of the record's period (its time stamp is the end of "
                   "the period): light before sunset.";
    if (m.night_twilight > 0)
        console << in(m.night_twilight) << " the sun was at most " << num(twilight_depth)
                << " degrees below the horizon at its highest in the record's period: twilight.";
    if (m.night_offset > 0)
        console << in(m.night_offset) << " the sun stayed more than " << num(twilight_depth)
                << " degrees below the horizon, with at most " << num(night_light_most)
                << " W/m2: a pyranometer's offset by night.";
    if (m.night_unexplained > 0)
        console << in(m.night_unexplained)
                << " the sun computed for the record's period gives less light than that: the time offset of the "
                   "meteorological file's header ("
                << num(g.timeoffset) << " h) or the convention of its time stamps (the end of each record's period) may "
                                        "be wrong.";
    console << '\n';
}

}  // namespace

void write_met_notes(const zirta_global& g, std::ostream& console) {
    const MetRepairMemory& m = g.met_repair;
    const std::string point = " of point " + std::to_string(g.vitd_index) + ": ";
    const int32 rows = g.met_repair.records;
    std::string absent;  // columns missing on every record that the program works out
    for (int32 c = met_col::hour; c <= n_met_cols; ++c) {
        if (c == met_col::ice_thickness) continue;
        const MetColumnNotes& n = m.col(c);
        const std::string name = met_column_name(c);
        const bool everywhere = rows > 0 && n.missing >= rows;  // (a base height stays missing without cover)
        std::string parts;
        const auto part = [&parts](const std::string& s) { parts += (parts.empty() ? "" : "; ") + s; };
        if (n.rejected > 0)
            part(std::to_string(n.rejected) + " of " + values(n.given + n.rejected) + " outside " + met_bound_range(c) +
                 ", taken as missing");
        const int32 in_file = std::max(0, n.missing - n.rejected);
        if (everywhere && default_when_absent(c)) {
            const double v = g.met(g.istart, c);
            std::string fill = (n.rejected > 0 ? "every record takes " : "missing on every record: every record takes ") +
                               num(v) + " " + (c == met_col::rel_humidity ? "%" : c == met_col::pressure ? "hPa"
                                                                                    : c == met_col::wind_speed ? "m/s"
                                                                                                                 : "mm");
            if (c == met_col::pressure)
                fill += ", the pressure of the standard atmosphere at the site's elevation of " + num(g.elev) + " m";
            part(fill);
        } else if (everywhere && n.rejected == 0) {
            if (n.filled > 0) absent += (absent.empty() ? "" : ", ") + name;
        } else if (n.filled > 0) {
            std::string fill = (in_file > 0 ? std::to_string(in_file) + " missing in the file; " : std::string()) +
                               std::to_string(n.filled) + " filled";
            if (n.longest > 1)
                fill += " (the longest stretch " + std::to_string(n.longest) + " records from year " +
                        num(n.longest_from(1)) + ", day " + num(n.longest_from(2)) + ", hour " +
                        num(n.longest_from(3)) + ")";
            part(fill);
        }
        if (n.replaced > 0) part(values(n.replaced) + " the file gave replaced");
        if (n.rejected > 0 || n.replaced > 0) part("each is named in inferred.out");
        const std::string doubt = unit_doubt(g, c);
        if (!parts.empty() || !doubt.empty())
            console << ' ' << name << point << parts << (parts.empty() || doubt.empty() ? "" : ". ") << doubt << ".\n";
        if (c == met_col::solar && m.night > 0) write_night_notes(g, console);
    }
    if (!absent.empty())
        console << " Missing on every record" << point << absent
                << ": filled by the program (the user guide, section 6, says how).\n";
}

}  // namespace zirta
