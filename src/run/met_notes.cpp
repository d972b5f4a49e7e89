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

// A pyranometer's night offset and the twilight give at most this much (W/m²): a measured value
// set to 0 by night is noted when it is larger; in a record whose whole period the sun spent below
// the horizon it is light the sun's computed position cannot account for.
constexpr double night_light_most = 10.0;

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

// A sentence when the column's values look like another unit than the one it is read in; "" when
// they do not. Most values out of bounds say so for any column; the others are values every one of
// which is valid, taken together over a day or more:
// - air temperature averaging above 55 °C, over the column or over any day of it: a day would need
//   every hour near the highest temperature ever measured (56.7 °C, Death Valley, 1913), while degrees
//   Fahrenheit average above 55 on every day whose air averages above 13 °C;
// - relative humidity never above 1.5 %: even desert air passes a few percent at night; 0.7 is 70 %
//   as a fraction;
// - wind speed averaging above 10 m/s: only the windiest stations on Earth (mountain summits, the
//   Antarctic coast) average more; km/h are 3.6 times m/s;
// - total shortwave bringing more than the sun gives at the top of the atmosphere over the same
//   records (the atmosphere only takes away): kJ/m2 per hour are 3.6 times W/m².
std::string unit_doubt(const zirta_global& g, int32 c) {
    const MetColumnNotes& n = g.met_repair.col(c);
    if (n.rejected > 0 && 2 * n.rejected > n.given + n.rejected)
        return "Most of its values are out of bounds: its unit is likely wrong" +
               (unit_read(c).empty() ? std::string() : " (" + unit_read(c) + ")");
    if (!a_day_of(g, n) || n.summed == 0) return "";
    const double mean = n.sum / n.summed;
    // Values out of bounds were taken as missing; the others run as given.
    const std::string used = n.rejected == 0 ? "; the values are used as given" : "";
    switch (c) {
        case met_col::air_temp:
            if (mean > 55.0)
                return "Its values average " + fixed(mean, 1) +
                       " C, hotter than any air over a day, as if given in degrees Fahrenheit" + used;
            if (g.met_repair.warmest_values > 0 && g.met_repair.warmest_day > 55.0) {
                const auto at = [&](int32 k) { return num(g.met_repair.warmest_from(k)); };
                return "Its warmest day averages " + fixed(g.met_repair.warmest_day, 1) + " C (from year " + at(1) +
                       ", day " + at(2) + ", hour " + at(3) +
                       "), hotter than any air over a day, as if given in degrees Fahrenheit" + used;
            }
            break;
        case met_col::rel_humidity:
            if (n.largest <= 1.5)
                return "Every value is at most " + num(n.largest) +
                       " %, as if given as a fraction (0.7 for 70 %) where percent is read" + used;
            break;
        case met_col::wind_speed:
            if (mean > 10.0)
                return "Its values average " + fixed(mean, 1) +
                       " m/s, more than all but the windiest sites on Earth see, as if given in km/h (3.6 times "
                       "m/s)" + used;
            break;
        case met_col::solar:
            if (g.met_repair.toa > 0.0 && n.sum > g.met_repair.toa)
                return "Its values bring " + fixed(n.sum / g.met_repair.toa, 2) +
                       " times the sun's irradiance at the top of the atmosphere over the same records, as if given "
                       "in kJ/m2 per hour (3.6 times W/m2)" + used;
            break;
        default: break;
    }
    return "";
}

// The largest mean of the air temperatures `air` (rows istart.., NaN where the file gives none) over a
// day of consecutive records, of the days holding at least half their values.
// Writes: met_repair.warmest_day, warmest_from, warmest_values.
void warmest_day(zirta_global& g, const std::vector<double>& air) {
    MetRepairMemory& m = g.met_repair;
    const std::size_t day = static_cast<std::size_t>(std::max(1, nint(24.0 / g.timstep)));
    if (!(g.timstep > 0.0) || air.size() < day) return;
    double sum = 0.0;
    std::size_t values = 0;
    for (std::size_t k = 0; k < air.size(); ++k) {
        if (std::isfinite(air[k])) {
            sum += air[k];
            ++values;
        }
        if (k >= day && std::isfinite(air[k - day])) {  // the record that leaves the day
            sum -= air[k - day];
            --values;
        }
        if (k + 1 < day || 2 * values < day) continue;
        const double mean = sum / static_cast<double>(values);
        if (m.warmest_values > 0 && !(mean > m.warmest_day)) continue;
        m.warmest_day = mean;
        m.warmest_values = static_cast<int32>(values);
        const int32 first = g.istart + static_cast<int32>(k + 1 - day);
        for (int32 c = 1; c <= 4; ++c) m.warmest_from(c) = g.met(first, c);
    }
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
    std::vector<char> solar_rejected(static_cast<std::size_t>(m.records), 0);
    std::vector<double> air(static_cast<std::size_t>(m.records), std::nan(""));  // as given, out of bounds too
    if (p >= 1 && static_cast<std::size_t>(p) <= mt.rejected.size())
        for (const MetRejected& r : mt.rejected[static_cast<std::size_t>(p - 1)]) {
            const int32 row = r.line + shift;
            if (row < g.istart || row > g.iend) continue;
            ++m.col(r.col).rejected;
            add_value(m.col(r.col), r.value);
            if (r.col == met_col::solar) solar_rejected[static_cast<std::size_t>(row - g.istart)] = 1;
            if (r.col == met_col::air_temp && std::isfinite(r.value))
                air[static_cast<std::size_t>(row - g.istart)] = r.value;
        }
    for (int32 i = g.istart; i <= g.iend; ++i) {
        const int32 line = i - shift;
        for (int32 c = met_col::pressure; c <= n_met_cols; ++c) {
            if (c == met_col::ice_thickness) continue;
            const double v = mt.METM(p, line, c);
            if (missing(v)) continue;
            ++m.col(c).given;
            add_value(m.col(c), v);
            if (c == met_col::air_temp && std::isfinite(v)) air[static_cast<std::size_t>(i - g.istart)] = v;
        }
        // The sun's share over the records whose total shortwave the file gives, for its unit.
        const double hour = mt.METM(p, line, met_col::hour), minute = mt.METM(p, line, met_col::minute);
        const bool solar_given =
            !missing(mt.METM(p, line, met_col::solar)) || solar_rejected[static_cast<std::size_t>(i - g.istart)];
        if (solar_given && !missing(hour) && !missing(minute)) {
            double zenith = 0.0, azimuth = 0.0;
            sol_zen(g, g.met(i, met_col::year), g.met(i, met_col::day), hour, minute, zenith, azimuth);
            m.toa += top_of_atmosphere(g.met(i, met_col::day), zenith);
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
    warmest_day(g, air);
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
        // A few W/m² by night are a sensor's offset, read as 0 all the same.
        if (!(largest > night_light_most)) continue;
        // The sun at the start of the record's period: below the horizon too, the record saw no
        // sunset or sunrise.
        double start_zenith = 0.0, azimuth = 0.0;
        sol_zen(g, g.met(i, met_col::year), g.met(i, met_col::day), g.met(i, met_col::hour) - g.timstep,
                g.met(i, met_col::minute), start_zenith, azimuth);
        ++m.night;
        m.night_largest = std::max(m.night_largest, largest);
        if (start_zenith >= 90.0) ++m.night_dark;
        inferred.line(record_text(g, i) + ": measured shortwave " + night +
                      " W/m2 set to 0: the sun computed for its time stamp is below the horizon (zenith " +
                      fixed(g.met(i, met_col::zenith), 2) + " degrees; " + fixed(start_zenith, 2) +
                      " at the start of the record's period, one record length earlier)");
    }
}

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
        if (c == met_col::solar && m.night > 0) {
            console << " STot" << point << m.night << " measured "
                    << (m.night == 1 ? "value" : "values") << " above " << num(night_light_most)
                    << " W/m2 (the largest " << fixed(m.night_largest, 1) << " W/m2) "
                    << (m.night == 1 ? "was" : "were")
                    << " set to 0, the sun computed for " << (m.night == 1 ? "its" : "their")
                    << " time stamp being below the horizon; " << (m.night == 1 ? "it is" : "each is")
                    << " named in inferred.out. ";
            if (m.night_dark > 0)
                console << (m.night == 1 ? std::string("In it") : "In " + std::to_string(m.night_dark) + " of them")
                        << " the sun stayed below the horizon over the whole record: the time offset of the meteorological file's header (" << num(g.timeoffset)
                        << " h) or the convention of its time stamps (the end of each record's period) may be "
                           "wrong.\n";
            else
                console << (m.night == 1 ? "In it" : "In each")
                        << " the sun was above the horizon at the start of the record's period (its time stamp is "
                           "the end of the period): light before sunset.\n";
        }
    }
    if (!absent.empty())
        console << " Missing on every record" << point << absent
                << ": filled by the program (the user guide, section 6, says how).\n";
}

}  // namespace zirta
