#include "run/met_file.hpp"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/calendar.hpp"
#include "common/constants.hpp"
#include "common/fatal.hpp"
#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "run/input_file.hpp"
#include "state/met_columns.hpp"

namespace zirta {

namespace {


[[noreturn]] void stop(const std::string& text) { fatal({"", text, ""}); }

[[noreturn]] void read_failed(const RecordReader& in, const ReadResult& r, const std::string& what) {
    if (r.status == ReadStatus::end_of_file)
        stop("!!! Meteorological file " + in.name() + " ends after line " + std::to_string(r.line) + ": " + what +
             " expected, stopping. !!!");
    stop("!!! Meteorological file " + in.name() + ", line " + std::to_string(r.line) + ": " + what +
         " expected, found '" + r.bad_text + "', stopping. !!!");
}

// A line that takes part in the line count: its first non-blank character starts a number or is '/'.
bool counts_as_data(const std::string& line) {
    const std::size_t k = line.find_first_not_of(" \t");
    if (k == std::string::npos) return false;
    const char c = line[k];
    return c == '-' || c == '.' || c == '/' || (c >= '0' && c <= '9');
}

// Values on a line of free-format text (items separated by blanks or commas).
int32 values_on(const std::string& line) {
    int32 n = 0;
    bool in_item = false;
    for (const char c : line) {
        const bool sep = c == ' ' || c == '\t' || c == ',';
        if (!sep && !in_item) ++n;
        in_item = !sep;
    }
    return n;
}

// Data lines of the first block: the lines after its title lines up to the end of the file or the
// first line that is not a data line. In a file of several blocks the header line of the next block
// also starts with a digit: a last line of no more values than a header holds is that header.
struct FirstBlock {
    int32 lines = 0;
    bool to_end = false;  // nothing but blank lines follows them
};

FirstBlock first_block_lines(RecordReader& in, int32 met_count) {
    constexpr int32 header_values = 11;
    FirstBlock b;
    std::string line, last;
    bool more = false;
    while ((more = in.read_line(line)) && counts_as_data(line)) {
        ++b.lines;
        last = line;
    }
    if (met_count > 1 && b.lines > 0 && values_on(last) <= header_values) --b.lines;
    const auto blank = [](const std::string& l) { return l.find_first_not_of(" \t\r") == std::string::npos; };
    b.to_end = !more || blank(line);
    while (b.to_end && in.read_line(line)) b.to_end = blank(line);
    return b;
}

// Physical bounds of the meteorological columns. A value outside is a fault of the file: it is
// taken as missing, so that the repair fills it as it fills a missing value, and named in the
// message file.
struct MetBound {
    int32 col;
    double lo, hi;
    const char* unit;
};

// The most the sun gives: the solar constant at the Earth's closest approach to it (0.9833 AU),
// 1416 W/m².
constexpr double sun_at_perihelion = solar_constant / (0.9833 * 0.9833);

constexpr MetBound met_bounds[] = {
    // air pressure: above the highest summits to the deepest depressions
    {met_col::pressure, 300.0, 1100.0, "hPa"},
    {met_col::air_temp, -90.0, 60.0, "C"},               // air temperature: the recorded extremes
    // relative humidity, with the few percent a sensor reads above saturation
    {met_col::rel_humidity, 0.0, 105.0, "%"},
    {met_col::wind_speed, 0.0, 75.0, "m/s"},             // wind speed
    {met_col::wind_dir, -360.0, 360.0, "degrees"},       // wind direction
    {met_col::precip, -1.0, 500.0, "mm"},                // precipitation per record
    {met_col::precip_type, 1.0, 4.0, ""},                // precipitation type code
    {met_col::precip2, -1.0, 500.0, "mm"},
    {met_col::precip2_type, 1.0, 4.0, ""},
    {met_col::low_cloud, 0.0, 1.0, ""},                  // cloud cover (fraction)
    {met_col::low_cloud_base, 0.0, 20.0, "km"},          // cloud base height
    {met_col::low_cloud_type, 0.0, 99.0, ""},            // cloud type code
    {met_col::mid_cloud, 0.0, 1.0, ""},
    {met_col::mid_cloud_base, 0.0, 20.0, "km"},
    {met_col::mid_cloud_type, 0.0, 99.0, ""},
    {met_col::high_cloud, 0.0, 1.0, ""},
    {met_col::high_cloud_base, 0.0, 20.0, "km"},
    {met_col::high_cloud_type, 0.0, 99.0, ""},
    // Radiation (W/m²): the physically possible limits of the Baseline Surface Radiation Network's
    // quality control (Long and Dutton 2010, "BSRN Global Network recommended QC tests, V2.0") with
    // the sun overhead at perihelion (S = sun_at_perihelion): global 1.5 S + 100, direct S, diffuse
    // 0.95 S + 50, reflected 1.2 S + 50, each from -4 (a sensor's offset at night); downwelling
    // longwave 40 to 700 (the sky's emission, below that of a black body at the warmest air) and
    // upwelling 40 to 900.
    {met_col::solar, -4.0, 1.5 * sun_at_perihelion + 100.0, "W/m2"},
    {met_col::solar_direct, -4.0, sun_at_perihelion, "W/m2"},
    {met_col::solar_diffuse, -4.0, 0.95 * sun_at_perihelion + 50.0, "W/m2"},
    {met_col::reflected, -4.0, 1.2 * sun_at_perihelion + 50.0, "W/m2"},
    {met_col::ir_down, 40.0, 700.0, "W/m2"},
    {met_col::ir_up, 40.0, 900.0, "W/m2"},
    {met_col::zenith, -180.0, 180.0, "degrees"},         // solar zenith angle
    {met_col::azimuth, -360.0, 360.0, "degrees"},        // solar azimuth
    {met_col::snow_depth, 0.0, 30.0, "m"},               // snow depth
    // Surface temperature of ground or snow: from the coldest snow surfaces measured, -98 C in East
    // Antarctica (Scambos et al. 2018, Geophys. Res. Lett. 45:6124-6133), to 80 C, above the hottest
    // land skin temperatures seen from space, 70.7 C in the Lut desert, and the 71.5 C measured 4 mm
    // into desert soil (Mildrexler et al. 2011, Bull. Amer. Meteor. Soc. 92:855-860).
    {met_col::surface_temp, 175.15, 353.15, "K"},
    {met_col::visibility, 0.0, 1000.0, "km"},            // visibility
    {met_col::aerosol, -1.0e6, 1.0e6, ""},               // aerosol value
};

// Domains of the time stamp of a record and of the header values.
constexpr double min_year = 1.0, max_year = 9999.0;
constexpr double max_hour = 24.0, max_minute = 59.0;
constexpr double max_gap_days = 366.0;                    // longest gap the repair fills
constexpr double min_timstep = 1.0 / 60.0, max_timstep = 24.0;  // h: a minute to a day
constexpr double max_abs_lat = 90.0, max_abs_long = 360.0;       // degrees
constexpr double min_elev = -500.0, max_elev = 9000.0;           // m
constexpr double max_abs_timeoffset = 24.0;                      // h
constexpr double max_iheight = 1000.0;                            // m

bool within(double x, double lo, double hi) { return x >= lo && x <= hi; }  // false for NaN

// Largest missing-value flag (magnitude): the largest single-precision number, above the fill
// values of single-precision data sets, far from where the flag's rounding to 10 decimals
// (x·1e10) and the missing test (|x - flag|·1e5) overflow.
constexpr double max_abs_mflag = 3.4028234663852886e38;

std::string num(double x) { return message_real(x); }

// "lo to hi unit", the bounds to six digits.
std::string range_text(double lo, double hi, const std::string& unit) {
    std::ostringstream s;
    s << std::setprecision(6) << lo << " to " << hi << (unit.empty() ? "" : " ") << unit;
    return s.str();
}

[[noreturn]] void header_fault(const RecordReader& in, int32 block, const std::string& what, double x,
                               const std::string& domain) {
    stop("!!! Meteorological file " + in.name() + ", header of block " + std::to_string(block) + ": " + what + " " +
         num(x) + " is outside " + domain + ", stopping. !!!");
}

// The missing-value flag must be finite, of a size its arithmetic keeps finite, and a value no
// reading the model takes can have: a reading equal to the flag, or to its whole part, to five
// decimals is taken as missing. Wind direction, visibility and aerosol are never read.
void check_missing_flag(const RecordReader& in, double mflag) {
    if (!within(mflag, -max_abs_mflag, max_abs_mflag))
        header_fault(in, 1, "missing-value flag", mflag, "-3.4e38 to 3.4e38");
    struct Domain {
        std::string name;
        double lo, hi;
        std::string unit;
    };
    std::vector<Domain> domains = {{"JD", 1.0, 366.0, ""}, {"Hr", 0.0, max_hour, ""}, {"M", 0.0, max_minute, ""}};
    for (const MetBound& b : met_bounds)
        if (b.col != met_col::wind_dir && b.col != met_col::visibility && b.col != met_col::aerosol)
            domains.push_back({met_column_name(b.col), b.lo, b.hi, b.unit});
    constexpr double tolerance = 1e-5;  // the missing test's five decimals
    for (const double flag : {round(mflag, 10), aint(mflag)})
        for (const Domain& d : domains)
            if (within(flag, d.lo - tolerance, d.hi + tolerance))
                stop("!!! Meteorological file " + in.name() + ", header of block 1: missing-value flag " + num(mflag) +
                     " is a reading " + d.name + " can take (" + range_text(d.lo, d.hi, d.unit) + "); such readings would be taken as missing: choose a flag outside the range of every "
                     "column, such as -9999, stopping. !!!");
}

void check_position(const RecordReader& in, int32 block, double lat, double mlong) {
    if (!within(lat, -max_abs_lat, max_abs_lat)) header_fault(in, block, "latitude", lat, "-90 to 90 degrees");
    if (!within(mlong, -max_abs_long, max_abs_long))
        header_fault(in, block, "longitude", mlong, "-360 to 360 degrees");
}

// Line of the file each record of each block was read from, for messages.
struct LinePlaces {
    std::vector<std::int64_t> line;
    int32 stride = 0;
    std::int64_t at(int32 p, int32 j) const {
        return line[static_cast<std::size_t>((static_cast<std::int64_t>(p) - 1) * stride + (j - 1))];
    }
};

std::string stamp_text(const MetTable& mt, int32 p, int32 j) {
    return time_stamp_text(mt.METM(p, j, met_col::year), mt.METM(p, j, met_col::day), mt.METM(p, j, met_col::hour),
                           mt.METM(p, j, met_col::minute));
}

// A missing minute is the one the record length gives when a neighbouring record lies one record
// length from the record's hour (the records of a block lie on the grid of their record length): the
// time of the record before plus the record length, or of the record after less it; a run of them is
// taken from either end. Where no neighbour gives it and the record borders a time gap (a neighbour
// lies more than a record length and an hour away), the minute places the record and sets the
// records the gap needs: the run stops naming it. Otherwise (records of whole hours whose neighbours
// lack their minutes too) the repair fills it, or stops naming the column.
// Writes: mt (the minutes given).
void place_missing_minutes(const RecordReader& in, const zirta_global& g, MetTable& mt, const LinePlaces& at) {
    const auto miss = [&](double x) { return is_missing(x, g.mflag); };
    const auto stamp = [&](int32 p, int32 j, double& y, double& d, double& h, double& m) {
        y = mt.METM(p, j, met_col::year);
        d = mt.METM(p, j, met_col::day);
        h = mt.METM(p, j, met_col::hour);
        m = mt.METM(p, j, met_col::minute);
    };
    // The lines whose minute alone is missing; the checks of the stamps name any other fault.
    const auto lacks_minute = [&](int32 p, int32 j) {
        double y, d, h, m;
        stamp(p, j, y, d, h, m);
        return at.at(p, j) != 0 && miss(m) && !miss(y) && !miss(d) && !miss(h) && valid_time_stamp(y, d, h, 0.0);
    };
    // The minute of line j that line k (one line away) gives, or a missing value.
    const auto minute_from = [&](int32 p, int32 j, int32 k) {
        if (k < 1 || k > mt.nlines || at.at(p, k) == 0) return g.mflag;
        double y, d, h, m, yk, dk, hk, mk;
        stamp(p, j, y, d, h, m);
        stamp(p, k, yk, dk, hk, mk);
        if (miss(yk) || miss(dk) || miss(hk) || miss(mk) || !valid_time_stamp(yk, dk, hk, mk)) return g.mflag;
        // Minutes from the start of line j's day to line k's time, one record length nearer.
        const double t = calendar_days(y, d, yk, dk) * 1440.0 + hk * 60.0 + mk + (k < j ? 1.0 : -1.0) * g.timstep * 60.0;
        const double minute = round(t - h * 60.0, 10);
        constexpr double tolerance = 1e-6;  // minutes
        return minute > -tolerance && minute < 60.0 - tolerance ? std::max(0.0, minute) : g.mflag;
    };
    for (int32 p = 1; p <= mt.blocks; ++p) {
        for (int32 j = 2; j <= mt.nlines; ++j)
            if (lacks_minute(p, j)) mt.METM(p, j, met_col::minute) = minute_from(p, j, j - 1);
        for (int32 j = mt.nlines - 1; j >= 1; --j)
            if (lacks_minute(p, j)) mt.METM(p, j, met_col::minute) = minute_from(p, j, j + 1);
        const bool whole_hours = std::fabs(g.timstep - anint(g.timstep)) <= eps;
        // Whether line k (a neighbour of line j) lies more than a record length from it whatever their
        // minutes: their whole hours more than a record length and an hour apart.
        const auto beyond_gap = [&](int32 j, int32 k) {
            if (k < 1 || k > mt.nlines || at.at(p, k) == 0) return false;
            double y, d, h, m, yk, dk, hk, mk;
            stamp(p, j, y, d, h, m);
            stamp(p, k, yk, dk, hk, mk);
            if (miss(yk) || miss(dk) || miss(hk) || !valid_time_stamp(yk, dk, hk, 0.0)) return false;
            const double hours = std::fabs(calendar_days(y, d, yk, dk) * 24.0 + hk - h);
            return hours > g.timstep + 1.0 - 1e-9;
        };
        for (int32 j = 1; j <= mt.nlines; ++j) {
            if (!lacks_minute(p, j)) continue;
            if (whole_hours && !beyond_gap(j, j - 1) && !beyond_gap(j, j + 1)) continue;
            const auto neighbour = [&](int32 k, const std::string& which) -> std::string {
                if (k < 1 || k > mt.nlines || at.at(p, k) == 0) return "no line " + which + " it";
                return "the line " + which + " it, line " + std::to_string(at.at(p, k)) + ", at " + stamp_text(mt, p, k);
            };
            stop("!!! Meteorological file " + in.name() + ", line " + std::to_string(at.at(p, j)) + " (" +
                 stamp_text(mt, p, j) + "): the minute is missing, and no record one record length (" +
                 num(g.timstep) + " h) before or after its hour gives it (" + neighbour(j - 1, "before") + "; " +
                 neighbour(j + 1, "after") + "): the minute places the record in time and sets the records a gap "
                 "next to it needs, stopping. !!!");
        }
    }
}

// Time stamps: each field within its domain, each record later than the one before it by at least
// the record length, and no gap longer than the repair fills. A missing hour is filled by the repair.
void check_dates(const RecordReader& in, const zirta_global& g, const MetTable& mt, const LinePlaces& at) {
    const auto miss = [&](double x) { return is_missing(x, g.mflag); };
    const auto fault = [&](int32 p, int32 j, const std::string& what) {
        stop("!!! Meteorological file " + in.name() + ", line " + std::to_string(at.at(p, j)) + " (" +
             stamp_text(mt, p, j) + "): " + what + ", stopping. !!!");
    };
    for (int32 p = 1; p <= mt.blocks; ++p) {
        for (int32 j = 1; j <= mt.nlines; ++j) {
            // (the stored values carry the noise of their rounding to 15 decimals)
            const double y = round(mt.METM(p, j, met_col::year), 6), d = round(mt.METM(p, j, met_col::day), 6),
                         h = round(mt.METM(p, j, met_col::hour), 6), m = round(mt.METM(p, j, met_col::minute), 6);
            if (at.at(p, j) == 0) continue;  // a line of a block cut short: checked if a case uses it
            if (!miss(y) && !within(y, min_year, max_year)) fault(p, j, "the year is outside 1 to 9999");
            const double last_day = !miss(y) ? days_in_year(y) : 365.0;
            if (!miss(d) && !within(d, 1.0, last_day))
                fault(p, j, "the day of the year is outside 1 to " + num(last_day));
            if (!miss(h) && !within(h, 0.0, max_hour)) fault(p, j, "the hour is outside 0 to 24");
            if (!miss(m) && !within(m, 0.0, max_minute)) fault(p, j, "the minute is outside 0 to 59");
            if (miss(y) || miss(d)) fault(p, j, "no year or day of the year (the repair fills neither)");
            if (j == 1) continue;
            const double y0 = mt.METM(p, j - 1, met_col::year), d0 = mt.METM(p, j - 1, met_col::day);
            const auto hours = [&](int32 line) {
                const double hh = mt.METM(p, line, met_col::hour), mm = mt.METM(p, line, met_col::minute);
                return (miss(hh) ? 0.0 : hh) + (miss(mm) ? 0.0 : mm / 60.0);
            };
            const double days = calendar_days(y0, d0, y, d) + (hours(j) - hours(j - 1)) / 24.0;
            const bool timed = !miss(h) && !miss(mt.METM(p, j - 1, met_col::hour));
            if (days < 0.0 || (timed && days <= 0.0))
                fault(p, j, "the record is not later than the one before it (line " +
                                std::to_string(at.at(p, j - 1)) + ", " + stamp_text(mt, p, j - 1) + ")");
            if (days > max_gap_days)
                fault(p, j, "the record lies " + num(aint(days)) + " days after the one before it (line " +
                                std::to_string(at.at(p, j - 1)) + "), more than the 366 days a gap may span");
            // Records further apart than the record length leave a gap the repair fills; records
            // closer than it contradict the header: each would be stepped as a whole record length.
            constexpr double step_tolerance = 1e-6;  // h
            const double m0 = mt.METM(p, j - 1, met_col::minute);
            if (timed && !miss(m) && !miss(m0) && days * 24.0 < g.timstep - step_tolerance)
                fault(p, j, "the record lies " + num(round(days * 24.0, 6)) + " h after the one before it (line " +
                                std::to_string(at.at(p, j - 1)) + "), less than the record length timstep of " +
                                num(g.timstep) + " h the header gives: the header's record length and the " +
                                "records' spacing disagree");
        }
    }
}

constexpr const char* header_items = "header: nlines, ncols, lat, long, elev, point id, met_count, timeoffset, "
                                     "timstep, mflag, iheight";

}  // namespace

namespace {
constexpr const char* met_column_names[n_met_cols] = {
        "Year",  "JD",    "Hr",    "M",     "APres", "ATemp", "RH",   "WnSp", "WDir",  "Prec", "PT",   "Prec2",
        "PT2",   "LCAmt", "LCHt",  "LCT",   "MCAmt", "MCHt",  "MCT",  "HCAmt", "HCHt", "HCT",  "STot", "SDir",
        "SDif",  "UpSol", "IR",    "IRUp",  "SZen",  "SAz",   "Snow", "Grtemp", "Ice", "Vis",  "Aer"};
}  // namespace

std::string met_column_name(int32 col) {
    return col >= 1 && col <= n_met_cols ? met_column_names[col - 1] : "column " + std::to_string(col);
}

std::string met_bound_range(int32 col) {
    for (const MetBound& b : met_bounds)
        if (b.col == col) return range_text(b.lo, b.hi, b.unit);
    return "";
}

std::string met_bound_fault(int32 col, double x) {
    for (const MetBound& b : met_bounds)
        if (b.col == col && !within(x, b.lo, b.hi))
            return met_column_name(col) + " " + num(x) + " is outside " + range_text(b.lo, b.hi, b.unit);
    return "";
}

void read_met_file(zirta_global& g, const std::string& name, MetTable& mt, const std::string& input_file) {
    if (const int status = open_status(name); status != 0)
        fatal({" Error opening met file, error=" + fmt_i(status, 3), "", name,
               "!!! The meteorological file " + name + " (record 1 of the input file " + input_file +
                   ") cannot be read: " + open_failure_reason(status) + ", stopping. !!!"});
    RecordReader in(name);
    read_met_records(g, in, mt);
}

namespace {

// Values of a data line: columns 1 to 32 (through the measured surface temperature), and with more
// than 32 columns also visibility and aerosol (the ice thickness between them is the model's).
constexpr int32 short_record = met_col::surface_temp;
constexpr int32 long_record = short_record + 2;

// The first header line: the run-level values, each within its domain. Returns the data-line count
// it gives and the number of blocks.
// Writes: ncols, lat, mlong, elev, met_count, timeoffset, timstep, mflag, iheight.
std::pair<int32, int32> read_run_header(zirta_global& g, RecordReader& in) {
    int32 nlines = 0, ncols = 0, id = 0, met_count = 0;
    double lat = 0.0, mlong = 0.0, elev = 0.0, timeoffset = 0.0, timstep = 0.0, mflag = 0.0, iheight = 0.0;
    if (const ReadResult r =
            in.read({nlines, ncols, lat, mlong, elev, id, met_count, timeoffset, timstep, mflag, iheight});
        !r)
        read_failed(in, r, header_items);
    check_position(in, 1, lat, mlong);
    if (!within(elev, min_elev, max_elev)) header_fault(in, 1, "elevation", elev, "-500 to 9000 m");
    if (!within(timstep, min_timstep, max_timstep))
        header_fault(in, 1, "record length timstep", timstep, "one minute to 24 h");
    if (!within(timeoffset, -max_abs_timeoffset, max_abs_timeoffset))
        header_fault(in, 1, "time offset", timeoffset, "-24 to 24 h");
    check_missing_flag(in, mflag);
    if (!within(iheight, -max_iheight, max_iheight))
        header_fault(in, 1, "measurement height", iheight, "0 to 1000 m");
    g.ncols = std::min(ncols, n_met_cols);  // a data line fills at most the 35 columns of a row
    g.lat = round(lat, 10);
    g.mlong = round(mlong, 10);
    g.elev = round(elev, 10);
    g.met_count = met_count;
    g.timeoffset = timeoffset;
    g.timstep = round(timstep, 10);
    g.mflag = round(mflag, 10);
    if (iheight < eps) iheight = 2.0;
    g.iheight = round(iheight, 10);
    return {nlines, met_count};
}

// The two title lines and the data lines of the first block: every block is read by the header's
// count, so it must be the number of data lines the first block holds, whatever follows them (the
// next block, a line of text); and the file must have room for the blocks. A file of one block that
// ends after its data lines (blank lines aside) holds them all: a count that differs is taken from
// the lines, with a note naming both. Returns the data lines of a block.
// Writes: mt.nlines_counted, mt.notes.
int32 check_line_count(RecordReader& in, int32 nlines, int32 met_count, MetTable& mt) {
    std::string line;
    for (int k = 1; k <= 2; ++k)
        if (!in.read_line(line))
            stop("!!! Meteorological file " + in.name() + " ends after line " + std::to_string(in.line_number()) +
                 ": title line " + std::to_string(k) + " expected, stopping. !!!");
    const std::int64_t first_data_line = in.line_number() + 1;
    const FirstBlock first = first_block_lines(in, met_count);
    const int32 present = first.lines;
    if (present < 1)
        stop("!!! Meteorological file " + in.name() + " has no data lines in its first block, stopping. !!!");
    const std::string lines_text = " (lines " + std::to_string(first_data_line) + " to " +
                                   std::to_string(first_data_line + present - 1) + ")";
    if (present != nlines && met_count == 1 && first.to_end) {
        mt.notes.push_back("Meteorological file " + in.name() + ": its header gives " + std::to_string(nlines) +
                           " data lines, the file holds " + std::to_string(present) + lines_text +
                           " and ends there; the " + std::to_string(present) + " lines are taken");
        nlines = present;
    }
    if (present != nlines)
        stop("!!! Meteorological file " + in.name() + ": its header gives " + std::to_string(nlines) +
             " data lines per block, its first block holds " + std::to_string(present) + lines_text +
             ", stopping. !!!");
    mt.nlines_counted = nlines;

    // Every block takes a header, two title lines and nlines data lines, each at least one line.
    const std::int64_t most_blocks = (in.line_count() - 1) / (3 + static_cast<std::int64_t>(nlines)) + 1;
    if (met_count < 0 || met_count > most_blocks)
        stop("!!! Meteorological file " + in.name() + " gives " + std::to_string(met_count) + " blocks of " +
             std::to_string(nlines) + " data lines; its " + std::to_string(in.line_count()) +
             " lines can hold 0 to " + std::to_string(most_blocks) + ", stopping. !!!");
    return nlines;
}

// The blocks of the file, read into the table of all points: one record per line, values outside
// their physical bounds taken as missing and named in the notes.
class BlockReader {
public:
    BlockReader(const zirta_global& g, RecordReader& in, MetTable& mt)
        : g_(g), in_(in), mt_(mt), nvalues_(g.ncols <= short_record ? short_record : long_record) {
        for (int32 k = 1; k <= nvalues_; ++k) targets_.emplace_back(v_(k));
        at_.stride = mt.nlines;
        at_.line.assign(static_cast<std::size_t>(mt.blocks) * static_cast<std::size_t>(mt.nlines), 0);
    }

    // Block p: its header line, two title lines and its data lines. False when the file ended in it.
    // Writes: mt.VITD_INDEXM(p), LATM(p), LONGM(p), the block's lines of mt.lines, mt.notes.
    bool read_block(int32 p) {
        int32 b_nlines = 0, b_ncols = 0, b_id = 0, b_count = 0;
        double b_lat = 0.0, b_long = 0.0, b_elev = 0.0, b_offset = 0.0, b_step = 0.0, b_flag = 0.0;
        const ReadResult h = in_.read({b_nlines, b_ncols, b_lat, b_long, b_elev, b_id, b_count, b_offset, b_step,
                                       b_flag});
        if (h.status == ReadStatus::end_of_file) return false;
        if (!h) read_failed(in_, h, "block " + std::to_string(p) + " " + header_items);
        check_position(in_, p, b_lat, b_long);
        mt_.VITD_INDEXM(p) = b_id;
        mt_.LATM(p) = round(b_lat, 10);
        mt_.LONGM(p) = round(b_long, 10);
        if (!in_.skip_lines(2)) return false;
        bool complete = true;
        for (int32 j = 1; j <= mt_.nlines; ++j) complete = read_record(p, j) && complete;
        return complete;
    }

    const LinePlaces& places() const { return at_; }

private:
    // Data line j of block p. False at the end of the file (a later block cut short keeps its
    // missing lines).
    bool read_record(int32 p, int32 j) {
        v_.fill(g_.mflag);  // a null value leaves its column missing
        // One record per line: a line that cannot be read whole keeps the values before the fault,
        // the others stay missing for the repair of missing values.
        const ReadResult r = in_.read_in_line(targets_);
        const bool present = r.status != ReadStatus::end_of_file;
        // A line short of values would take the rest of its record from the next line and shift
        // every later record.
        if (r.status == ReadStatus::short_line)
            stop("!!! Meteorological file " + in_.name() + ", line " + std::to_string(r.line) + " holds " +
                 std::to_string(r.values_read) + " values, a record of this file " + std::to_string(nvalues_) +
                 " (ncols " + std::to_string(g_.ncols) + "): a value is left out, stopping. !!!");
        // A line with values to spare holds a value split in two by a decimal comma (1,25 read as 1
        // and 25): every value after it sits one column late, and the last ones would be dropped.
        if (r.values_after > 0)
            stop("!!! Meteorological file " + in_.name() + ", line " + std::to_string(r.line) + " holds " +
                 std::to_string(nvalues_ + r.values_after) + " values, a record of this file " +
                 std::to_string(nvalues_) + " (ncols " + std::to_string(g_.ncols) +
                 "): a decimal comma splits a value in two (1,25 is read as 1 and 25; write 1.25), "
                 "stopping. !!!");
        if (present) store(p, j, r);
        // A trace of precipitation is no precipitation.
        if (mt_.METM(p, j, met_col::precip) <= precip_code::trace_mm)
            mt_.METM(p, j, met_col::precip_type) = precip_code::none;
        if (mt_.METM(p, j, met_col::precip2) <= precip_code::trace_mm)
            mt_.METM(p, j, met_col::precip2_type) = precip_code::none;
        return present;
    }

    // The values of a line as read: those outside their physical bounds, or not finite, become
    // missing.
    void store(int32 p, int32 j, const ReadResult& r) {
        at_.line[static_cast<std::size_t>(p - 1) * static_cast<std::size_t>(mt_.nlines) + (j - 1)] = r.line;
        if (r.status == ReadStatus::bad_value)
            note(r.line, "value " + std::to_string(r.values_read + 1) + " '" + r.bad_text +
                             "' cannot be read; it and the rest of the line are taken as missing");
        for (int32 k = 1; k <= r.values_read; ++k) {
            const int32 c = k <= short_record ? k : k + 1;
            const double x = round(v_(k), 15);
            mt_.METM(p, j, c) = x;
            if (is_missing(x, g_.mflag)) continue;
            if (const std::string fault = met_bound_fault(c, v_(k)); !fault.empty()) {
                note(r.line, fault + "; taken as missing");
                mt_.METM(p, j, c) = g_.mflag;
                mt_.rejected[static_cast<std::size_t>(p - 1)].push_back({j, c, x});
            }
            if (!std::isfinite(x)) mt_.METM(p, j, c) = g_.mflag;
        }
    }

    void note(std::int64_t line, const std::string& what) {
        mt_.notes.push_back("Meteorological file " + in_.name() + ", line " + std::to_string(line) + ": " + what);
    }

    const zirta_global& g_;
    RecordReader& in_;
    MetTable& mt_;
    const int32 nvalues_;
    Fixed1<double, long_record> v_{};
    std::vector<ReadTarget> targets_;
    LinePlaces at_;
};

}  // namespace

void read_met_records(zirta_global& g, RecordReader& in, MetTable& mt) {
    auto [header_nlines, met_count] = read_run_header(g, in);
    int32 nlines = check_line_count(in, header_nlines, met_count, mt);

    // The table of all points, every entry missing until read.
    in.rewind();
    mt.nlines = mt.stride = nlines;
    mt.blocks = met_count;
    mt.lines.resize(static_cast<std::int64_t>(met_count) * nlines, n_met_cols, g.mflag);
    mt.VITD_INDEXM.resize(met_count, 0);
    mt.LATM.resize(met_count, 0.0);
    mt.LONGM.resize(met_count, 0.0);
    mt.rejected.assign(static_cast<std::size_t>(std::max(met_count, 0)), {});
    BlockReader blocks(g, in, mt);
    for (int32 p = 1; p <= met_count; ++p)
        if (!blocks.read_block(p)) break;

    // A last line a year or more past the one before it is taken as not belonging to the block.
    if (nlines >= 2 && met_count >= 1 &&
        mt.METM(1, nlines, met_col::year) - mt.METM(1, nlines - 1, met_col::year) > 1.0)
        nlines -= 1;
    mt.nlines = nlines;
    place_missing_minutes(in, g, mt, blocks.places());
    check_dates(in, g, mt, blocks.places());
    g.iend = g.istart - 1 + nlines;
    mt.iend = g.iend;
}

int32 find_met_block(const MetTable& mt, int32 id) {
    for (int32 p = 1; p <= mt.blocks; ++p)
        if (mt.VITD_INDEXM(p) == id) return p;
    return 0;
}

void copy_met_block(zirta_global& g, const MetTable& mt, int32 p) {
    g.lat = mt.LATM(p);
    g.mlong = mt.LONGM(p);
    for (int32 i = g.istart; i <= g.iend; ++i) {
        const int32 src = g.infer_test == 1 ? i - 1 : i;
        // A block cut short by the end of the file has lines without a date: they cannot be run.
        if (is_missing(mt.METM(p, src, met_col::year), g.mflag) || is_missing(mt.METM(p, src, met_col::day), g.mflag))
            stop("!!! Meteorological block " + std::to_string(p) + ", data line " + std::to_string(src) +
                 ": no year or day of the year (the file ends within the block?), stopping. !!!");
        for (int32 c = 1; c <= n_met_cols; ++c) g.met(i, c) = mt.METM(p, src, c);
        // Night: no shortwave.
        if (!is_missing(g.met(i, met_col::zenith), g.mflag) && std::fabs(g.met(i, met_col::zenith)) > 90.0)
            for (int32 c = met_col::solar; c <= met_col::reflected; ++c) g.met(i, c) = 0.0;
        // A reflected shortwave above the incoming or not positive is taken from the model.
        if (!is_missing(g.met(i, met_col::reflected), g.mflag) &&
            (g.met(i, met_col::reflected) > g.met(i, met_col::solar) || g.met(i, met_col::reflected) < eps))
            g.met(i, met_col::reflected) = g.mflag;
    }
}

std::int64_t time_gaps(const zirta_global& g, const MetTable& mt, int32 p) {
    const double spd = g.timstep > 0.0 ? 24.0 / g.timstep : 0.0;
    const double n = aint(spd);  // records per day
    std::int64_t gaps = 0;
    for (int32 j = 2; j <= mt.nlines; ++j) {
        const double d1 = met_date(mt.METM(p, j - 1, met_col::year), mt.METM(p, j - 1, met_col::day), mt.METM(p, j - 1, met_col::hour),
                                   mt.METM(p, j - 1, met_col::minute));
        const double d2 = met_date(mt.METM(p, j, met_col::year), mt.METM(p, j, met_col::day), mt.METM(p, j, met_col::hour), mt.METM(p, j, met_col::minute));
        const double y = mt.METM(p, j, met_col::year);
        const double gap = records_between(d1, d2, y, n);
        const double threshold = gap_threshold(mt.METM(p, j - 1, met_col::year), y);
        if (gap >= threshold) {
            // A line without year or day cannot be placed in time (the repair fills neither).
            for (int32 line : {j - 1, j})
                if (is_missing(mt.METM(p, line, met_col::year), g.mflag) || is_missing(mt.METM(p, line, met_col::day), g.mflag))
                    stop("!!! Meteorological block " + std::to_string(p) + ", data line " + std::to_string(line) +
                         ": no year or day of the year, stopping. !!!");
            if (gap >= static_cast<double>(std::numeric_limits<int32>::max()))
                stop("!!! Meteorological block " + std::to_string(p) + ": the time gap before data line " +
                     std::to_string(j) + " is too long to fill, stopping. !!!");
            gaps += static_cast<std::int64_t>(gap);
        }
    }
    return gaps;
}

void count_time_gaps(zirta_global& g, const MetTable& mt, int32 p) {
    const std::int64_t rows = static_cast<std::int64_t>(g.iend) + time_gaps(g, mt, p) + (g.infer_test == 1 ? 16 : 0);
    if (rows > std::numeric_limits<int32>::max())
        stop("!!! Meteorological block " + std::to_string(p) + ": its records and time gaps need " +
             std::to_string(rows) + " rows, more than the program can hold, stopping. !!!");
    g.maxlines = static_cast<int32>(rows);
}

}  // namespace zirta
