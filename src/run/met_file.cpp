#include "run/met_file.hpp"

#include <cmath>
#include <limits>

#include "common/calendar.hpp"
#include "common/fatal.hpp"
#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "run/input_file.hpp"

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

constexpr const char* header_items = "header: nlines, ncols, lat, long, elev, point id, met_count, timeoffset, "
                                     "timstep, mflag, iheight";

}  // namespace

void read_met_file(zirta_global& g, const std::string& name, MetTable& mt) {
    if (const int status = open_status(name); status != 0)
        fatal({" Error opening met file, error=" + fmt_i(status, 3), "", name});
    RecordReader in(name);
    read_met_records(g, in, mt);
}

void read_met_records(zirta_global& g, RecordReader& in, MetTable& mt) {
    // First header line: the run-level values.
    int32 nlines = 0, ncols = 0, id = 0, met_count = 0;
    double lat = 0.0, mlong = 0.0, elev = 0.0, timeoffset = 0.0, timstep = 0.0, mflag = 0.0, iheight = 0.0;
    if (const ReadResult r =
            in.read({nlines, ncols, lat, mlong, elev, id, met_count, timeoffset, timstep, mflag, iheight});
        !r)
        read_failed(in, r, header_items);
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

    std::string line;
    for (int k = 1; k <= 2; ++k)
        if (!in.read_line(line))
            stop("!!! Meteorological file " + in.name() + " ends after line " + std::to_string(in.line_number()) +
                 ": title line " + std::to_string(k) + " expected, stopping. !!!");

    // Line count of the first block: data lines up to the first line that is not one, plus one at
    // the end of the file (as if the next block's header followed).
    int32 count = 0;
    for (;;) {
        if (!in.read_line(line)) {
            ++count;
            break;
        }
        if (!counts_as_data(line)) break;
        ++count;
    }
    if (count != nlines) nlines = count - 1;
    mt.nlines_counted = nlines;
    if (nlines < 1)
        stop("!!! Meteorological file " + in.name() + " has no data lines in its first block, stopping. !!!");

    // Every block takes a header, two title lines and nlines data lines, each at least one line.
    const std::int64_t most_blocks = (in.line_count() - 1) / (3 + static_cast<std::int64_t>(nlines)) + 1;
    if (met_count < 0 || met_count > most_blocks)
        stop("!!! Meteorological file " + in.name() + " gives " + std::to_string(met_count) + " blocks of " +
             std::to_string(nlines) + " data lines; its " + std::to_string(in.line_count()) +
             " lines can hold 0 to " + std::to_string(most_blocks) + ", stopping. !!!");

    in.rewind();
    mt.blocks = met_count;
    mt.stride = nlines;
    mt.lines.resize(static_cast<std::int64_t>(met_count) * nlines, n_met_cols, g.mflag);
    mt.VITD_INDEXM.resize(met_count, 0);
    mt.LATM.resize(met_count, 0.0);
    mt.LONGM.resize(met_count, 0.0);

    // Columns of a data line: 1-32, and 34-35 when the file gives 34 values (33 is the model's).
    const int32 nvalues = g.ncols <= 32 ? 32 : 34;
    Fixed1<double, 34> v{};
    std::vector<ReadTarget> targets;
    for (int32 k = 1; k <= nvalues; ++k) targets.emplace_back(v(k));

    bool at_end = false;
    for (int32 p = 1; p <= met_count && !at_end; ++p) {
        int32 b_nlines = 0, b_ncols = 0, b_id = 0, b_count = 0;
        double b_lat = 0.0, b_long = 0.0, b_elev = 0.0, b_offset = 0.0, b_step = 0.0, b_flag = 0.0;
        const ReadResult h = in.read({b_nlines, b_ncols, b_lat, b_long, b_elev, b_id, b_count, b_offset, b_step,
                                      b_flag});
        if (h.status == ReadStatus::end_of_file) break;
        if (!h) read_failed(in, h, "block " + std::to_string(p) + " " + header_items);
        mt.VITD_INDEXM(p) = b_id;
        mt.LATM(p) = round(b_lat, 10);
        mt.LONGM(p) = round(b_long, 10);
        if (!in.skip_lines(2)) break;

        for (int32 j = 1; j <= nlines; ++j) {
            v.fill(g.mflag);  // a null value leaves its column missing
            // A line that cannot be read whole keeps the values before the fault; the others stay
            // missing for the repair of missing values.
            const ReadResult r = in.read(targets);
            for (int32 k = 1; k <= r.values_read; ++k) mt.METM(p, j, k <= 32 ? k : k + 1) = round(v(k), 15);
            if (r.status == ReadStatus::end_of_file) at_end = true;  // later blocks stay missing
            // A trace of precipitation is no precipitation.
            if (mt.METM(p, j, 10) <= 0.0001) mt.METM(p, j, 11) = 1.0;
            if (mt.METM(p, j, 12) <= 0.0001) mt.METM(p, j, 13) = 1.0;
        }
    }

    // A last line a year or more past the one before it is taken as not belonging to the block.
    if (nlines >= 2 && met_count >= 1 && mt.METM(1, nlines, 1) - mt.METM(1, nlines - 1, 1) > 1.0) nlines -= 1;
    mt.nlines = nlines;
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
        for (int32 c = 1; c <= n_met_cols; ++c) g.met(i, c) = mt.METM(p, src, c);
        // Night: no shortwave.
        if (!is_missing(g.met(i, 29), g.mflag) && std::fabs(g.met(i, 29)) > 90.0)
            for (int32 c = 23; c <= 26; ++c) g.met(i, c) = 0.0;
        // A reflected shortwave above the incoming or not positive is taken from the model.
        if (!is_missing(g.met(i, 26), g.mflag) && (g.met(i, 26) > g.met(i, 23) || g.met(i, 26) < eps))
            g.met(i, 26) = g.mflag;
    }
}

std::int64_t time_gaps(const zirta_global& g, const MetTable& mt, int32 p) {
    const double spd = g.timstep > 0.0 ? 24.0 / g.timstep : 0.0;
    const double n = aint(spd);  // records per day
    std::int64_t gaps = 0;
    for (int32 j = 2; j <= mt.nlines; ++j) {
        const double d1 = met_date(mt.METM(p, j - 1, 1), mt.METM(p, j - 1, 2), mt.METM(p, j - 1, 3),
                                   mt.METM(p, j - 1, 4));
        const double d2 = met_date(mt.METM(p, j, 1), mt.METM(p, j, 2), mt.METM(p, j, 3), mt.METM(p, j, 4));
        const double y = mt.METM(p, j, 1);
        const double gap = records_between(d1, d2, y, n);
        const double threshold = gap_threshold(mt.METM(p, j - 1, 1), y);
        if (gap >= threshold) {
            // A line without year or day cannot be placed in time (the repair fills neither).
            for (int32 line : {j - 1, j})
                if (is_missing(mt.METM(p, line, 1), g.mflag) || is_missing(mt.METM(p, line, 2), g.mflag))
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
