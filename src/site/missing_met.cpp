#include "site/missing_met.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "common/calendar.hpp"
#include "common/constants.hpp"
#include "common/fatal.hpp"
#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "site/radiation.hpp"
#include "state/met_columns.hpp"

namespace zirta {

namespace {

// One row of 35 meteorological values, in met or in a buffer of inserted records: r(c), c = 1..35.
struct RowRef {
    double* p;
    double& operator()(std::int64_t c) const {
        ZIRTA_CHECK_INDEX(c, n_met_cols, "met row");
        return p[c - 1];
    }
};

RowRef met_row(zirta_global& g, int32 i) { return RowRef{&g.met(i, met_col::year)}; }

// Whole records per day, 0 for a record length that is not positive or longer than a day.
double records_per_day(double timstep) { return timstep > 0.0 ? aint(24.0 / timstep) : 0.0; }

// Hours from b to t in calendar time: 365 days a year, 366 in leap years.
double elapsed_hours(const MetStamp& b, const MetStamp& t) {
    const double days = calendar_days(b.year, b.day, t.year, t.day);
    return days * 24.0 + (t.hour - b.hour) + (t.minute - b.minute) / 60.0;
}

// A gap between two records: s record lengths between them, n = s - 1 records to insert.
struct Gap {
    bool gap = false;
    double s = 0.0, n = 0.0;
};

Gap gap_between(const zirta_global& g, const MetStamp& b, const MetStamp& t) {
    Gap r;
    if (records_per_day(g.timstep) < 1.0) return r;
    for (double v : {b.year, b.day, b.hour, b.minute, t.year, t.day, t.hour, t.minute})
        if (is_missing(v, g.mflag)) return r;
    const double e = elapsed_hours(b, t) / g.timstep;
    if (!(e >= 1.042) || !std::isfinite(e)) return r;  // consecutive records
    r.gap = true;
    r.s = anint(e);
    r.n = std::max(0.0, r.s - 1.0);
    return r;
}

MetStamp stamp_of(const MetRow& r) {
    return MetStamp{r(met_col::year), r(met_col::day), r(met_col::hour), r(met_col::minute)};
}

// Days past the end of the year move into the following years.
void roll_year(const zirta_global& g, RowRef r) {
    if (is_missing(r(met_col::year), g.mflag) || is_missing(r(met_col::day), g.mflag)) return;
    if (!(aint(r(met_col::day)) > days_in_year(r(met_col::year)))) return;
    constexpr double cycle_days = 146097.0;  // whole 400-year cycles of the calendar first (97 leap years each)
    if (r(met_col::day) > cycle_days) {
        const double cycles = std::floor((r(met_col::day) - 1.0) / cycle_days);
        r(met_col::day) -= cycle_days * cycles;
        r(met_col::year) += 400.0 * cycles;
    }
    while (aint(r(met_col::day)) > days_in_year(r(met_col::year))) {
        r(met_col::day) -= days_in_year(r(met_col::year));
        r(met_col::year) += 1.0;
    }
}

// Whole number of a value for a message field.
std::int64_t trunc_i64(double x) {
    if (std::isnan(x)) return 0;
    return static_cast<std::int64_t>(std::clamp(aint(x), -9.0e18, 9.0e18));
}

int32 trunc_code(double x) {
    if (std::isnan(x)) return 0;
    return static_cast<int32>(std::clamp(aint(x), -2147483648.0, 2147483647.0));
}

// Shortwave of the cloud model into columns 23 (when missing), 24 and 25 of a record; the record's
// three cloud layers go in and come back out (a default cloud set ends up in the record).
void shortwave(zirta_global& g, RowRef r) {
    CloudCodes icl{};
    CloudReals cover{}, hgt{};
    cover(1) = r(met_col::low_cloud);
    cover(2) = r(met_col::mid_cloud);
    cover(3) = r(met_col::high_cloud);
    hgt(1) = r(met_col::low_cloud_base);
    hgt(2) = r(met_col::mid_cloud_base);
    hgt(3) = r(met_col::high_cloud_base);
    icl(1) = trunc_code(r(met_col::low_cloud_type));
    icl(2) = trunc_code(r(met_col::mid_cloud_type));
    icl(3) = trunc_code(r(met_col::high_cloud_type));
    const CloudCodes icl_in = icl;
    double p = r(met_col::precip) + r(met_col::precip2);  // mm
    solflx(g, icl, r(met_col::zenith), r(met_col::day), p, r(met_col::solar), cover, hgt, r(met_col::solar_direct),
           r(met_col::solar_diffuse));
    r(met_col::low_cloud) = cover(1);
    r(met_col::mid_cloud) = cover(2);
    r(met_col::high_cloud) = cover(3);
    r(met_col::low_cloud_base) = hgt(1);
    r(met_col::mid_cloud_base) = hgt(2);
    r(met_col::high_cloud_base) = hgt(3);
    // A code the model did not change keeps its value as it stands (a fractional flag stays missing).
    if (icl(1) != icl_in(1)) r(met_col::low_cloud_type) = icl(1);
    if (icl(2) != icl_in(2)) r(met_col::mid_cloud_type) = icl(2);
    if (icl(3) != icl_in(3)) r(met_col::high_cloud_type) = icl(3);
}

// Downwelling longwave into column 27; the record's own covers stay as they are.
void longwave(const zirta_global& g, RowRef r) {
    double emis = 0.0;
    emisatm(r(met_col::air_temp), r(met_col::rel_humidity), emis);
    double c17 = r(met_col::mid_cloud), c20 = r(met_col::high_cloud);
    dnirflx(g, emis, r(met_col::air_temp), r(met_col::day), r(met_col::low_cloud_base), r(met_col::mid_cloud_base),
            r(met_col::high_cloud_base), r(met_col::low_cloud), c17, c20, r(met_col::ir_down));
}

bool is_code_column(int32 c) {
    return c == met_col::precip_type || c == met_col::precip2_type || c == met_col::low_cloud_type ||
           c == met_col::mid_cloud_type || c == met_col::high_cloud_type;
}

[[noreturn]] void storage_full(const zirta_global& g, double needed) {
    fatal({"Filling the gaps of the meteorological records needs " + std::to_string(trunc_i64(needed)) +
               " records, more than the " + std::to_string(g.maxlines) + " rows of record storage, stopping"});
}

// A call that does not fit the table is a fault of the caller.
[[noreturn]] void caller_fault(const std::string& what) {
    fatal({"missing_met: " + what + ", stopping"});
}

void check_rows(const zirta_global& g, int32 lo, int32 hi) {
    if (lo < 1 || hi > g.met.rows() || g.met.cols() != n_met_cols)
        caller_fault("rows " + std::to_string(lo) + " to " + std::to_string(hi) + " lie outside the " +
                     std::to_string(g.met.rows()) + " rows of the meteorological table");
}

// ---------------------------------------------------------------- mode 2

class Filler {
public:
    Filler(zirta_global& g, int32 first, int32 last) : g_(g), first_(first), last_(last) {}

    void record(int32 i) {
        const RowRef r = met_row(g_, i);
        time_stamp(i, r);
        for (int32 c = met_col::pressure; c <= met_col::precip2; ++c) {
            if (!missing(r(c))) continue;
            if (after_a_record(i)) {
                neighbour(i, c);
            } else if (!from_next(i, c)) {
                switch (c) {
                    case met_col::pressure: r(met_col::pressure) = standard_pressure(g_.elev); break;
                    case met_col::rel_humidity: r(met_col::rel_humidity) = 60.0; break;  // %
                    case met_col::wind_speed: r(met_col::wind_speed) = 1.2; break;       // m/s
                    case met_col::wind_dir: r(met_col::wind_dir) = 0.0; break;
                    case met_col::precip: r(met_col::precip) = 0.0; break;
                    case met_col::precip2: r(met_col::precip2) = 0.0; break;
                    case met_col::precip_type:
                        if (is_zero(r(met_col::precip)))
                            r(met_col::precip_type) = precip_code::none;
                        else if (is_positive(r(met_col::precip)))
                            r(met_col::precip_type) =
                                r(met_col::air_temp) > 0.0 ? precip_code::rain : precip_code::snow;
                        break;
                    default: break;  // air temperature has no default
                }
            }
        }
        if (missing(r(met_col::precip2_type))) {
            if (after_a_record(i))
                neighbour(i, met_col::precip2_type);
            else if (!from_next(i, met_col::precip2_type))
                r(met_col::precip2_type) = std::fabs(r(met_col::precip2)) > eps ? precip_code::snow : precip_code::none;
        }
        for (int32 c = met_col::low_cloud; c <= met_col::high_cloud_type; ++c) {
            if (!missing(r(c))) continue;
            if (after_a_record(i)) neighbour(i, c);
            else if (!from_next(i, c)) default_clouds(r);
        }
        radiation(r);
    }

private:
    bool missing(double x) const { return is_missing(x, g_.mflag); }
    // Whether a record lies before record i: any but a fresh run's first. A continuation's first
    // record follows the restored record (row oldpos), whose values are filled, and fills from it as
    // the next record of the run it continues does.
    bool after_a_record(int32 i) const { return i != g_.istart || (g_.infer_test == 1 && i > 1); }
    // Value of column c in row j when that row is a record of the table and has it.
    bool has(int32 j, int32 c) const { return j >= 1 && j <= g_.iend && j <= g_.met.rows() && !missing(g_.met(j, c)); }

    // The run's first record takes the next record's value.
    bool from_next(int32 i, int32 c) {
        if (!has(i + 1, c)) return false;
        g_.met(i, c) = g_.met(i + 1, c);
        return true;
    }

    // Any other record: the mean of its neighbours, the previous value when the next is missing or
    // the record is the last of the range; codes take the previous record's code.
    void neighbour(int32 i, int32 c) {
        const bool prev = i - 1 >= 1 && !missing(g_.met(i - 1, c));
        const bool next = i < last_ && !missing(g_.met(i + 1, c));
        if (prev) {
            if (next && !is_code_column(c))
                g_.met(i, c) = (g_.met(i - 1, c) + g_.met(i + 1, c)) / 2.0;
            else
                g_.met(i, c) = g_.met(i - 1, c);
        } else if (has(i + 1, c)) {  // no earlier value to go on: the next one
            g_.met(i, c) = g_.met(i + 1, c);
        }
    }

    // Hour and minute from the records around, then the carries of minutes, hours and days.
    void time_stamp(int32 i, RowRef r) {
        const double ts = g_.timstep;
        const bool part_hours = std::fabs(10.0 * (ts - aint(ts))) > eps;  // a fraction of an hour per record
        int32 base = 0;  // the record a filled hour counts from (its day and year)
        if (i == g_.istart) {
            // One record length before the next record (on the previous day across midnight).
            if (has(i + 1, met_col::hour) && !part_hours) {
                double h = g_.met(i + 1, met_col::hour);
                if (is_zero(h)) h = 24.0;  // the next record at midnight ends this record's day
                h -= ts;
                if (h < 0.0) h += 24.0 * std::ceil(-h / 24.0);
                if (missing(r(met_col::hour))) r(met_col::hour) = h;
                if (missing(r(met_col::minute))) from_next(i, met_col::minute);
            } else if (has(i + 1, met_col::hour)) {
                const bool next_minute = has(i + 1, met_col::minute);
                double t = g_.met(i + 1, met_col::hour) * 60.0 + (next_minute ? g_.met(i + 1, met_col::minute) : 0.0) -
                           ts * 60.0;
                if (t < 0.0) t += 1440.0 * std::ceil(-t / 1440.0);
                const double h = aint(t / 60.0);
                if (missing(r(met_col::hour))) r(met_col::hour) = h;
                if (missing(r(met_col::minute)) && next_minute) r(met_col::minute) = t - 60.0 * h;
            } else if (missing(r(met_col::minute)) && !part_hours) {
                from_next(i, met_col::minute);
            }
        } else if (missing(r(met_col::hour)) || missing(r(met_col::minute))) {
            // k record lengths after record first; record first itself counts from the record before.
            const int32 b = i == first_ ? first_ - 1 : first_;
            const double steps = i == first_ ? 1.0 : static_cast<double>(i - first_);
            if (b >= 1) {
                const double hb = g_.met(b, met_col::hour), mb = g_.met(b, met_col::minute);
                if (!missing(hb) && part_hours) {
                    const double t = hb * 60.0 + (missing(mb) ? 0.0 : mb) + ts * 60.0 * steps;
                    const double h = aint(t / 60.0);
                    if (missing(r(met_col::hour))) {
                        r(met_col::hour) = h;
                        base = b;
                    }
                    if (missing(r(met_col::minute)) && !missing(mb)) r(met_col::minute) = t - 60.0 * h;
                } else if (!part_hours) {
                    if (missing(r(met_col::hour)) && !missing(hb)) {
                        r(met_col::hour) = hb + steps * ts;
                        base = b;
                    }
                    if (missing(r(met_col::minute)) && !missing(mb)) r(met_col::minute) = mb;
                }
            }
        }
        if (!missing(r(met_col::hour))) {
            if (!missing(r(met_col::minute)) && r(met_col::minute) >= 60.0) {
                const double c = aint(r(met_col::minute) / 60.0);
                r(met_col::hour) += c;
                r(met_col::minute) -= 60.0 * c;
            }
            if (r(met_col::hour) >= 24.0) {
                const double c = aint(r(met_col::hour) / 24.0);
                if (base != 0) {  // a filled hour counts from its base record's date
                    if (!missing(g_.met(base, met_col::day))) r(met_col::day) = g_.met(base, met_col::day) + c;
                    if (!missing(g_.met(base, met_col::year))) r(met_col::year) = g_.met(base, met_col::year);
                } else if (!missing(r(met_col::day))) {  // a record's own hour carries into its own next day
                    r(met_col::day) += c;
                }
                r(met_col::hour) -= 24.0 * c;
            }
        }
        roll_year(g_, r);
    }

    // One of the two default cloud sets, by the record's precipitation.
    void default_clouds(RowRef r) const {
        if (is_positive(r(met_col::precip) + r(met_col::precip2))) {
            r(met_col::low_cloud) = 1.0;
            r(met_col::low_cloud_type) = 6.0;
            r(met_col::mid_cloud) = 1.0;
            r(met_col::mid_cloud_type) = 3.0;
            r(met_col::high_cloud) = 1.0;
            r(met_col::high_cloud_type) = 5.0;
        } else {
            r(met_col::low_cloud) = 0.5;
            r(met_col::low_cloud_type) = 6.0;
            r(met_col::mid_cloud) = 0.0;
            r(met_col::mid_cloud_type) = 0.0;
            r(met_col::high_cloud) = 0.0;
            r(met_col::high_cloud_type) = 0.0;
        }
    }

    void radiation(RowRef r) {
        if (missing(r(met_col::zenith)))
            sol_zen(g_, r(met_col::year), r(met_col::day), r(met_col::hour), r(met_col::minute), r(met_col::zenith),
                    r(met_col::azimuth));
        if (missing(r(met_col::azimuth)))
            sol_zen(g_, r(met_col::year), r(met_col::day), r(met_col::hour), r(met_col::minute), r(met_col::zenith),
                    r(met_col::azimuth));

        const bool by_day = r(met_col::zenith) < 90.0;
        if (missing(r(met_col::solar))) {
            if (by_day) {
                for (int32 c = met_col::solar; c <= met_col::reflected; ++c) r(c) = g_.mflag;
                shortwave(g_, r);
            } else {
                for (int32 c = met_col::solar; c <= met_col::reflected; ++c) r(c) = 0.0;
            }
        } else if (missing(r(met_col::solar_direct)) || missing(r(met_col::solar_diffuse)) ||
                   missing(r(met_col::reflected))) {
            if (!by_day) {
                for (int32 c = met_col::solar; c <= met_col::reflected; ++c) r(c) = 0.0;
            } else if (missing(r(met_col::solar_direct)) && missing(r(met_col::solar_diffuse))) {
                shortwave(g_, r);  // the model's split fitted to the measured total
            } else if (missing(r(met_col::solar_direct))) {
                r(met_col::solar_direct) = std::max(0.0, r(met_col::solar) - r(met_col::solar_diffuse));
            } else if (missing(r(met_col::solar_diffuse))) {
                r(met_col::solar_diffuse) = std::max(0.0, r(met_col::solar) - r(met_col::solar_direct));
            }
            // a missing reflected solar is left to the land step
        }
        if (missing(r(met_col::ir_down))) longwave(g_, r);
    }

    zirta_global& g_;
    int32 first_, last_;
};

void fill_missing(zirta_global& g, int32 first, int32 last) {
    if (last < first) return;
    check_rows(g, first, last);
    Filler f(g, first, last);
    for (int32 i = first; i <= last; ++i) f.record(i);
}

// ---------------------------------------------------------------- modes 3 and 1

// Builds the n records that fill a gap between base record b and target record t into `out`
// (n rows of 35), with a persistence source row (0: none) cycling back to src_start after row m.
void gap_records(zirta_global& g, const MetRow& b, const MetRow& t, int32 n, int32 src_start, int32 m,
                 std::vector<double>& out) {
    out.assign(static_cast<std::size_t>(n) * n_met_cols, g.mflag);
    const int32 last_col = std::min(g.ncols, n_met_cols);
    const double ts = g.timstep;
    const double w = aint(ts), f = ts - w;
    int32 src = src_start;
    for (int32 k = 1; k <= n; ++k) {
        const RowRef r{out.data() + static_cast<std::size_t>(k - 1) * n_met_cols};
        // Time stamp: k record lengths after the base record.
        r(met_col::year) = b(met_col::year);
        r(met_col::day) = b(met_col::day);
        if (std::fabs(10.0 * f) > eps) {
            r(met_col::hour) = b(met_col::hour) + w * k;
            r(met_col::minute) = b(met_col::minute) + 60.0 * f * k;
        } else {
            r(met_col::hour) = b(met_col::hour) + ts * k;
            r(met_col::minute) = b(met_col::minute);
        }
        if (r(met_col::minute) >= 60.0) {
            const double c = aint(r(met_col::minute) / 60.0);
            r(met_col::hour) += c;
            r(met_col::minute) -= 60.0 * c;
        }
        if (r(met_col::hour) >= 24.0) {
            const double c = aint(r(met_col::hour) / 24.0);
            r(met_col::day) = b(met_col::day) + c;
            r(met_col::hour) -= 24.0 * c;
        }
        roll_year(g, r);

        sol_zen(g, r(met_col::year), r(met_col::day), r(met_col::hour), r(met_col::minute), r(met_col::zenith),
                r(met_col::azimuth));
        for (int32 c = met_col::pressure; c <= last_col; ++c) {
            if (c == met_col::zenith || c == met_col::azimuth) continue;
            if (src != 0) {
                r(c) = g.met(src, c);
            } else if (is_code_column(c) || c == met_col::aerosol) {
                r(c) = b(c);
            } else if (!is_missing(b(c), g.mflag) && !is_missing(t(c), g.mflag)) {
                r(c) = b(c) + (t(c) - b(c)) * k / (n + 1);
            } else {
                r(c) = g.mflag;  // nothing to interpolate from
            }
        }
        r(met_col::snow_depth) = g.mflag;
        if (!is_missing(r(met_col::precip), g.mflag)) {
            if (is_zero(r(met_col::precip)))
                r(met_col::precip_type) = precip_code::none;
            else if (r(met_col::precip) > eps)
                r(met_col::precip_type) = r(met_col::air_temp) > 0.0 ? precip_code::rain : precip_code::snow;
        }
        if (!is_missing(r(met_col::precip2), g.mflag))
            r(met_col::precip2_type) = std::fabs(r(met_col::precip2)) > eps ? precip_code::snow : precip_code::none;
        if (r(met_col::zenith) < 90.0) {
            for (int32 c = met_col::solar; c <= met_col::reflected; ++c) r(c) = g.mflag;
            shortwave(g, r);
            if (is_zero(r(met_col::solar))) r(met_col::reflected) = 0.0;
        } else {
            for (int32 c = met_col::solar; c <= met_col::reflected; ++c) r(c) = 0.0;
        }
        longwave(g, r);

        if (src != 0 && ++src > m) src = src_start;
    }
}

// Moves rows at..iend down by n and writes the n inserted records into rows at..at+n-1.
void insert_rows(zirta_global& g, int32 at, const std::vector<double>& rows, int32 n) {
    double* const v = g.met.v.data();
    const auto off = [](int32 row) { return static_cast<std::ptrdiff_t>(row - 1) * n_met_cols; };
    if (at <= g.iend) std::copy_backward(v + off(at), v + off(g.iend + 1), v + off(g.iend + n + 1));
    std::copy(rows.begin(), rows.end(), v + off(at));
    g.iend += n;
}

void check_room(const zirta_global& g, double n) {
    const double needed = static_cast<double>(g.iend) + n;
    if (needed > static_cast<double>(std::min(g.maxlines, g.met.rows()))) storage_full(g, needed);
}

void message_long_gap(const MetRow& t, std::ostream* inferred, std::ostream& console) {
    const std::string l1 = std::string("Missing met data over 2 days apart. Filled in") +
                           " parameters except solar and IR are dubious.  Persistence " + "assumed.";
    const std::string l2 = LineWriter()
                               .a(" Year ")
                               .i(trunc_i64(t(met_col::year)), 5)
                               .a(", DOY ")
                               .i(trunc_i64(t(met_col::day)), 4)
                               .a(", Hour ")
                               .i(trunc_i64(t(met_col::hour)), 3)
                               .a(", Minute ")
                               .i(trunc_i64(t(met_col::minute)), 3)
                               .take();
    for (std::ostream* out : {&console, inferred})
        if (out != nullptr) *out << l1 << '\n' << l2 << '\n' << '\n';
}

void fill_gap(zirta_global& g, int32 m, int32 l, const MetRow& b, std::ostream* inferred, std::ostream& console) {
    if (l != m + 1 || m < 1 || l > g.iend)
        caller_fault("a gap lies between neighbouring records M and M + 1 <= iend, not " + std::to_string(m) +
                     " and " + std::to_string(l));
    check_rows(g, m, l);
    MetRow t;
    for (int32 c = 1; c <= n_met_cols; ++c) t(c) = g.met(l, c);
    const Gap gap = gap_between(g, stamp_of(b), stamp_of(t));
    if (gap.s > aint(g.mgap * records_per_day(g.timstep))) message_long_gap(t, inferred, console);
    if (!gap.gap || gap.n < 1.0) return;
    check_room(g, gap.n);
    const int32 n = static_cast<int32>(gap.n);

    // Persistence: the records after the latest earlier record at M's time of day.
    int32 src = 0;
    if (m == 1) {
        src = 2;
    } else {
        const double tod = g.met(m, met_col::hour) + g.met(m, met_col::minute) / 60.0;
        for (int32 j = m - 1; j >= 1; --j)
            if (std::fabs(g.met(j, met_col::hour) + g.met(j, met_col::minute) / 60.0 - tod) <= eps) {
                src = j + 1;
                break;
            }
    }
    std::vector<double> rows;
    gap_records(g, b, t, n, src, m, rows);
    insert_rows(g, l, rows, n);
}

void join(zirta_global& g, const MetRow& b) {
    if (g.istart < 2) caller_fault("the saved record of a continuation belongs in the row before istart");
    if (g.iend < g.istart) {  // no new records
        g.iend = 0;
        return;
    }
    check_rows(g, g.istart - 1, g.iend);
    MetRow t;
    for (int32 c = 1; c <= n_met_cols; ++c) t(c) = g.met(g.istart, c);

    if (met_date(t(met_col::year), t(met_col::day), t(met_col::hour), t(met_col::minute)) <=
        met_date(b(met_col::year), b(met_col::day), b(met_col::hour), b(met_col::minute))) {
        // The new records do not start after the saved record: they replace it from row 1.
        double* const v = g.met.v.data();
        const auto off = [](int32 row) { return static_cast<std::ptrdiff_t>(row - 1) * n_met_cols; };
        std::copy(v + off(g.istart), v + off(g.iend + 1), v);
        g.iend = g.iend - g.istart + 1;
        return;
    }
    const Gap gap = gap_between(g, stamp_of(b), stamp_of(t));
    const double longest = aint(g.mgap * records_per_day(g.timstep));  // records mgap days span
    if (gap.s > longest) {
        const auto stamp = [](const MetRow& r) {
            return time_stamp_text(r(met_col::year), r(met_col::day), r(met_col::hour), r(met_col::minute));
        };
        fatal({"Met files too far apart, stopping",
               "!!! The continuation's first record (" + stamp(t) + ") lies " + message_real(gap.s) +
                   " records of " + message_real(g.timstep) + " h after the saved record it goes on from (" +
                   stamp(b) + "), more than the " + message_real(longest) + " of mgap, " + message_real(g.mgap) +
                   " days: give its meteorological file the records between them, or a larger mgap (record 2 of "
                   "the input file), stopping. !!!"});
    }
    if (!gap.gap || gap.n < 1.0) return;
    check_room(g, gap.n);
    const int32 n = static_cast<int32>(gap.n);
    // The first new record has not been through the filling of missing values yet (the saved one
    // has): a value missing at one end is taken from the other, so that every inserted value lies
    // between the two records and the radiation of the inserted records sees real clouds. The
    // reflected and upwelling radiation and the surface temperature stay missing unless both ends
    // give them: the model fills them.
    MetRow b2 = b, t2 = t;
    for (int32 c = met_col::pressure; c <= n_met_cols; ++c) {
        if (c == met_col::reflected || c == met_col::ir_up || c == met_col::surface_temp) continue;
        const bool b_missing = is_missing(b(c), g.mflag), t_missing = is_missing(t(c), g.mflag);
        if (t_missing && !b_missing) t2(c) = b(c);
        if (b_missing && !t_missing) b2(c) = t(c);
    }
    std::vector<double> rows;
    gap_records(g, b2, t2, n, 0, 0, rows);
    insert_rows(g, g.istart, rows, n);
}

}  // namespace

double standard_pressure(double elev) {
    return round(std_atmosphere_p0 * std::pow(1.0 - std_atmosphere_lapse * elev, std_atmosphere_exponent), 2);
}

void missing_met(zirta_global& g, int32 mode, int32 first, int32 last, const MetRow& row, std::ostream* inferred,
                 std::ostream& console) {
    switch (mode) {
        case 1: join(g, row); break;
        case 2: fill_missing(g, first, last); break;
        case 3: fill_gap(g, first, last, row, inferred, console); break;
        default: break;
    }
}

std::int64_t met_gap_records(const zirta_global& g, const MetStamp& before, const MetStamp& after) {
    const Gap gap = gap_between(g, before, after);
    return gap.gap ? static_cast<std::int64_t>(std::min(gap.n, 2147483647.0)) : 0;
}

}  // namespace zirta
