#include "run/met_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <vector>
#include <string>

#include "common/fatal.hpp"
#include "common/numeric.hpp"
#include "state/zero_vars.hpp"
#include "support/run_folder.hpp"

namespace zirta {
namespace {

const std::string data_dir = std::string(ZIRTA_TEST_DATA) + "/met/";

struct Met {
    std::unique_ptr<zirta_global> g = std::make_unique<zirta_global>();
    MetTable mt;
};

Met read_file(const std::string& path, int32 infer_test = 0) {
    Met m;
    m.g->infer_test = infer_test;
    m.g->istart = infer_test == 1 ? 2 : 1;
    read_met_file(*m.g, path, m.mt, "in.inp");
    return m;
}

Met read_text(const std::string& text, int32 infer_test = 0) {
    Met m;
    m.g->infer_test = infer_test;
    m.g->istart = infer_test == 1 ? 2 : 1;
    RecordReader in = reader_from_text(text, "test.met");
    read_met_records(*m.g, in, m.mt);
    return m;
}

// Values as stored: every value of a data line is rounded to 15 decimals, positions to 10.
double r15(double x) { return round(x, 15); }
double r10(double x) { return round(x, 10); }

std::string stop_text(const std::string& text) {
    try {
        read_text(text);
    } catch (const FatalStop& s) {
        return s.lines.size() == 3 ? s.lines[1] : "?";
    }
    return "no stop";
}

// A data line of 32 values: the date, then `rest` for every other column.
std::string data_line(int year, int day, int hour, int minute = 0, const std::string& rest = "1") {
    std::string s = std::to_string(year) + " " + std::to_string(day) + " " + std::to_string(hour) + " " +
                    std::to_string(minute);
    for (int k = 5; k <= 32; ++k) s += " " + rest;
    return s;
}

std::string header(int nlines, int met_count = 1, double timstep = 1.0) {
    return std::to_string(nlines) + " 32 40 -105 1600 1 " + std::to_string(met_count) + " 0 " +
           std::to_string(timstep) + " -999 2\ntitle\ntitle\n";
}

TEST(MetFile, HourlyFixtureOf32Columns) {
    Met m = read_file(data_dir + "hourly32.met");
    zirta_global& g = *m.g;
    EXPECT_EQ(m.mt.nlines, 6);
    EXPECT_EQ(g.iend, 6);
    EXPECT_EQ(m.mt.iend, 6);
    EXPECT_EQ(g.ncols, 32);
    EXPECT_EQ(g.lat, r10(45.123456789012));
    EXPECT_EQ(g.mlong, r10(5.77));
    EXPECT_EQ(g.elev, r10(1325.5));
    EXPECT_EQ(g.met_count, 1);
    EXPECT_EQ(g.timeoffset, 0.4);
    EXPECT_EQ(g.timstep, 1.0);
    EXPECT_EQ(g.mflag, -999.0);
    EXPECT_EQ(g.iheight, 2.0);  // 0 in the header
    EXPECT_EQ(m.mt.VITD_INDEXM(1), 7);
    EXPECT_EQ(find_met_block(m.mt, 7), 1);
    EXPECT_EQ(find_met_block(m.mt, 8), 0);

    count_time_gaps(g, m.mt, 1);
    EXPECT_EQ(g.maxlines, 6);
    allocate_records(g, g.maxlines);
    g.lat = g.mlong = 0.0;
    copy_met_block(g, m.mt, 1);
    EXPECT_EQ(g.lat, r10(45.123456789012));
    EXPECT_EQ(g.mlong, r10(5.77));
    const double M = -999.0;
    // Line 1: as read.
    EXPECT_EQ(g.met(1, met_col::year), r15(2001.0));
    EXPECT_EQ(g.met(1, met_col::air_temp), r15(-2.25));
    EXPECT_EQ(g.met(1, met_col::reflected), r15(100.0));
    EXPECT_EQ(g.met(1, met_col::surface_temp), r15(271.15));
    // Not given with 32 columns.
    for (int32 c = met_col::ice_thickness; c <= met_col::aerosol; ++c) EXPECT_EQ(g.met(1, c), M) << c;
    // Line 2: a trace of rain carries no type; reflected above incoming is missing.
    EXPECT_EQ(g.met(2, met_col::precip), r15(0.00005));
    EXPECT_EQ(g.met(2, met_col::precip_type), 1.0);
    EXPECT_EQ(g.met(2, met_col::precip2_type), r15(3.0));
    EXPECT_EQ(g.met(2, met_col::reflected), M);
    // Line 3: zenith exactly 90 keeps the shortwave; a zero reflected value is missing.
    EXPECT_EQ(g.met(3, met_col::solar), r15(500.0));
    EXPECT_EQ(g.met(3, met_col::solar_diffuse), r15(200.0));
    EXPECT_EQ(g.met(3, met_col::reflected), M);
    // Line 4: night.
    for (int32 c = 23; c <= 25; ++c) EXPECT_EQ(g.met(4, c), 0.0) << c;
    EXPECT_EQ(g.met(4, met_col::reflected), M);
    // Line 5 cannot be read past its 5th value: the rest is missing, the two type codes say none.
    EXPECT_EQ(g.met(5, met_col::hour), r15(14.0));
    EXPECT_EQ(g.met(5, met_col::pressure), r15(850.5));
    EXPECT_EQ(g.met(5, met_col::air_temp), M);
    EXPECT_EQ(g.met(5, met_col::precip), M);
    EXPECT_EQ(g.met(5, met_col::precip_type), 1.0);
    EXPECT_EQ(g.met(5, met_col::precip2_type), 1.0);
    EXPECT_EQ(g.met(5, met_col::solar), M);
    // Line 6: a missing zenith is no night; a missing reflected value stays missing.
    EXPECT_EQ(g.met(6, met_col::solar), r15(300.0));
    EXPECT_EQ(g.met(6, met_col::reflected), r15(M));  // read from the file
}

TEST(MetFile, TwoBlocksOf34Columns) {
    Met m = read_file(data_dir + "two_blocks34.met");
    zirta_global& g = *m.g;
    EXPECT_EQ(m.mt.nlines, 3);
    EXPECT_EQ(g.ncols, 34);
    EXPECT_EQ(g.met_count, 2);
    EXPECT_EQ(g.timstep, 3.0);
    EXPECT_EQ(g.iheight, 10.0);
    EXPECT_EQ(m.mt.VITD_INDEXM(2), 22);
    EXPECT_EQ(find_met_block(m.mt, 22), 2);
    EXPECT_EQ(m.mt.LATM(2), r10(-33.3));
    EXPECT_EQ(m.mt.LONGM(2), r10(151.2));

    count_time_gaps(g, m.mt, 2);  // every 3 hours at a 3-hour step: no gap
    EXPECT_EQ(g.maxlines, 3);
    allocate_records(g, g.maxlines);
    copy_met_block(g, m.mt, 2);
    EXPECT_EQ(g.lat, r10(-33.3));
    EXPECT_EQ(g.met(1, met_col::surface_temp), r15(271.15));
    EXPECT_EQ(g.met(1, met_col::ice_thickness), 9999.0);  // the model's column is never read
    EXPECT_EQ(g.met(1, met_col::visibility), r15(30.0));    // 33rd value
    EXPECT_EQ(g.met(1, met_col::aerosol), r15(0.4));     // 34th value
    EXPECT_EQ(g.met(3, met_col::visibility), r15(32.0));
    EXPECT_EQ(g.met(1, met_col::reflected), 9999.0);  // reflected 100 above incoming 7
    EXPECT_EQ(g.met(2, met_col::reflected), r15(100.0));
}

TEST(MetFile, RealRecordsAcrossTheYearEnd) {
    // 72 hourly records, 30 December 2005 to 1 January 2006: the change of year is no gap.
    Met m = read_file(data_dir + "cdp_new_year.met");
    EXPECT_EQ(m.mt.nlines, 72);
    EXPECT_EQ(m.g->iend, 72);
    EXPECT_EQ(time_gaps(*m.g, m.mt, 1), 0);
    count_time_gaps(*m.g, m.mt, 1);
    EXPECT_EQ(m.g->maxlines, 72);

    // A continuation: rows 2.. take lines 1.., 16 more rows.
    Met c = read_file(data_dir + "cdp_new_year.met", 1);
    zirta_global& g = *c.g;
    EXPECT_EQ(g.iend, 73);
    count_time_gaps(g, c.mt, 1);
    EXPECT_EQ(g.maxlines, 89);
    allocate_records(g, g.maxlines);
    copy_met_block(g, c.mt, 1);
    EXPECT_EQ(g.met(1, met_col::year), 0.0);  // left to the restored state
    for (int32 i = 2; i <= g.iend; ++i) {
        SCOPED_TRACE(i);
        for (int32 col = 1; col <= 35; ++col) {
            double want = c.mt.METM(1, i - 1, col);
            if (col == 26 && !is_missing(want, g.mflag) && (want > c.mt.METM(1, i - 1, met_col::solar) || want < eps))
                want = g.mflag;
            EXPECT_EQ(g.met(i, col), want) << col;
        }
    }
    EXPECT_EQ(g.met(2, met_col::day), r15(364.0));
    EXPECT_EQ(g.met(73, met_col::year), r15(2006.0));
    EXPECT_EQ(g.met(73, met_col::hour), r15(23.0));
}

TEST(MetFile, LineCount) {
    const std::string three = data_line(2001, 1, 0) + "\n" + data_line(2001, 1, 1) + "\n" + data_line(2001, 1, 2) + "\n";
    const std::string next_block = "3 32 41 -104 1500 2 2 0 1 -999 2\nt\nt\n" + three;
    struct Case { const char* what; std::string text; int32 nlines; };
    const Case cases[] = {
        {"ends after its last data line", header(3) + three, 3},
        {"blank line after the data", header(3) + three + "\n", 3},
        {"text line after the data", header(3) + three + "end of data\n", 3},
        {"the next block's header after the data", header(3, 2) + three + next_block, 3},
        {"a blank line before the next block", header(3, 2) + three + "\n" + next_block, 3},
        {"last line a year later is dropped", header(3) + data_line(2001, 1, 0) + "\n" + data_line(2001, 1, 1) + "\n" +
                                                   data_line(2003, 1, 2) + "\n", 2},
        {"last line one year later is kept", header(3) + data_line(2001, 365, 22) + "\n" + data_line(2001, 365, 23) +
                                                  "\n" + data_line(2002, 1, 0) + "\n", 3},
        {"single data line", header(1) + data_line(2001, 1, 0) + "\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Met m = read_text(c.text);
        EXPECT_EQ(m.mt.nlines, c.nlines);
        EXPECT_EQ(m.g->iend, c.nlines);
    }
    // A line starting with '.', '-' or '/' counts as a data line: here it is read as a record, and
    // holds too few values for one.
    EXPECT_EQ(stop_text(header(4) + three + "-5\n"),
              "!!! Meteorological file test.met, line 7 holds 1 values, a record of this file 32 (ncols 32): a "
              "value is left out, stopping. !!!");
    // The count before the last-line check is kept for the continuation's start block.
    const Met m = read_text(header(3) + data_line(2001, 1, 0) + "\n" + data_line(2001, 1, 1) + "\n" +
                            data_line(2003, 1, 2) + "\n");
    EXPECT_EQ(m.mt.nlines_counted, 3);
}

// A header whose count is not the number of data lines of the first block. A file of one block that
// ends after its data lines (blank lines aside) holds them all: they are taken, with a note naming
// both counts (the program stopped on any mismatch; the Part's rule took one line less after a blank
// line). Where something else follows the block (the next block, a line of text), the count is what
// tells the blocks apart: a mismatch stops naming both, in either direction.
TEST(MetFile, HeaderCountThatDisagreesWithTheDataLines) {
    const std::string three = data_line(2001, 1, 0) + "\n" + data_line(2001, 1, 1) + "\n" + data_line(2001, 1, 2) + "\n";
    struct Taken { const char* what; std::string text; int32 header; };
    for (const Taken& c : {Taken{"one more, at the end of the file", header(4) + three, 4},
                           Taken{"one less, at the end of the file", header(2) + three, 2},
                           Taken{"far more, blank lines after", header(7200) + three + "\n  \n\n", 7200},
                           Taken{"one less, blank line after", header(2) + three + "\n", 2}}) {
        SCOPED_TRACE(c.what);
        const Met m = read_text(c.text);
        EXPECT_EQ(m.mt.nlines, 3);
        EXPECT_EQ(m.g->iend, 3);
        EXPECT_EQ(m.mt.METM(1, 3, met_col::hour), r15(2.0));
        // (the filler "1" of the lines is an impossible longwave and surface temperature: named too)
        ASSERT_FALSE(m.mt.notes.empty());
        EXPECT_EQ(m.mt.notes[0], "Meteorological file test.met: its header gives " + std::to_string(c.header) +
                                     " data lines, the file holds 3 (lines 4 to 6) and ends there; the 3 lines are "
                                     "taken");
        EXPECT_EQ(std::count_if(m.mt.notes.begin(), m.mt.notes.end(),
                                [](const std::string& n) { return n.find("its header gives") != std::string::npos; }),
                  1);
    }
    // The count taken is that of the lines, before the check of a last line a year later.
    EXPECT_EQ(read_text(header(5) + data_line(2001, 1, 0) + "\n" + data_line(2001, 1, 1) + "\n" +
                        data_line(2003, 1, 2) + "\n")
                  .mt.nlines,
              2);

    const std::string holds3 = " data lines per block, its first block holds 3 (lines 4 to 6), stopping. !!!";
    struct Case { const char* what; std::string text; std::string want; };
    const Case cases[] = {
        {"far more, text line after", header(7) + three + "end of data\n", "its header gives 7" + holds3},
        {"one less, text line after a blank line", header(2) + three + "\nend of data\n", "its header gives 2" + holds3},
        {"one less, next block after", header(2, 2) + three + "3 32 41 -104 1500 2 2 0 1 -999 2\nt\nt\n" + three,
         "its header gives 2" + holds3},
        {"one more, two blocks in the header, one in the file", header(4, 2) + three, "its header gives 4" + holds3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(stop_text(c.text), "!!! Meteorological file test.met: " + c.want);
    }
}

TEST(MetFile, BlocksCutShortAndMissingValues) {
    // Two blocks of 3 lines, the second cut short after one line: its other lines stay missing.
    const std::string text = header(3, 2) + data_line(2001, 1, 0) + "\n" + data_line(2001, 1, 1) + "\n" +
                             data_line(2001, 1, 2) + "\n" + "3 32 41 -104 1500 2 2 0 1 -999 2\nt\nt\n" +
                             data_line(2001, 1, 0, 0, "2") + "\n";
    Met m = read_text(text);
    EXPECT_EQ(m.mt.nlines, 3);
    EXPECT_EQ(m.mt.VITD_INDEXM(2), 2);
    EXPECT_EQ(m.mt.LATM(2), r10(41.0));
    EXPECT_EQ(m.mt.METM(2, 1, met_col::air_temp), r15(2.0));
    EXPECT_EQ(m.mt.METM(2, 1, met_col::precip_type), r15(2.0));  // 2 mm is precipitation
    EXPECT_EQ(m.mt.METM(2, 2, met_col::year), -999.0);
    EXPECT_EQ(m.mt.METM(2, 2, met_col::precip_type), 1.0);  // the type rule applies to a missing amount too
    EXPECT_EQ(m.mt.METM(2, 3, met_col::precip2_type), 1.0);

    // A null value leaves its column missing.
    m = read_text(header(1) + "2001 1 0 0 ,, 5 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n");
    EXPECT_TRUE(is_missing(m.mt.METM(1, 1, met_col::pressure), -999.0));
    EXPECT_EQ(m.mt.METM(1, 1, met_col::air_temp), r15(5.0));
}

TEST(MetFile, TimeGaps) {
    struct Case { const char* what; std::string lines; int32 timstep; std::int64_t gaps; };
    const Case cases[] = {
        {"consecutive hours", data_line(2001, 100, 10) + "\n" + data_line(2001, 100, 11) + "\n", 1, 0},
        {"31 December 23:00 to 1 January 0:00", data_line(2001, 365, 23) + "\n" + data_line(2002, 1, 0) + "\n", 1, 0},
        {"10:00 to 13:00", data_line(2001, 100, 10) + "\n" + data_line(2001, 100, 13) + "\n", 1, 3},
        // g = 3.99999995: four record lengths add 3.
        {"10:00 to 14:00 in 2001", data_line(2001, 100, 10) + "\n" + data_line(2001, 100, 14) + "\n", 1, 3},
        // a leap year's date numbers (367 days): g = 4.0000008 (3.99999995 when 2004 as read counted as a
        // common year)
        {"10:00 to 14:00 in 2004", data_line(2004, 100, 10) + "\n" + data_line(2004, 100, 14) + "\n", 1, 4},
        {"a day apart at 3 hours", data_line(2001, 100, 0) + "\n" + data_line(2001, 101, 0) + "\n", 3, 8},
        {"100 days apart", data_line(2001, 100, 0) + "\n" + data_line(2001, 200, 0) + "\n", 1, 2399},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Met m = read_text(header(2, 1, c.timstep) + c.lines);
        EXPECT_EQ(time_gaps(*m.g, m.mt, 1), c.gaps);
        count_time_gaps(*m.g, m.mt, 1);
        EXPECT_EQ(m.g->maxlines, 2 + c.gaps);
    }
    // The continuation adds 16 rows.
    Met m = read_text(header(2) + data_line(2001, 100, 10) + "\n" + data_line(2001, 100, 13) + "\n", 1);
    count_time_gaps(*m.g, m.mt, 1);
    EXPECT_EQ(m.g->maxlines, 3 + 3 + 16);
    // A line without a date within the block would need a gap of millennia.
    EXPECT_EQ([&] {
        try {
            Met x = read_text(header(4) + data_line(2001, 100, 10) + "\n-x 100 11 0\n" + data_line(2001, 100, 12) +
                              "\n" + data_line(2001, 100, 13) + "\n");
            time_gaps(*x.g, x.mt, 1);
        } catch (const FatalStop& s) {
            return s.lines[1];
        }
        return std::string("no stop");
    }(),
              "!!! Meteorological file test.met, line 5 (year -999, day -999, hour -999, minute -999): no year or day "
              "of the year (the repair fills neither), stopping. !!!");
}

TEST(MetFile, HeaderErrors) {
    EXPECT_EQ(stop_text("72 32 45.3\n"),
              "!!! Meteorological file test.met ends after line 1: header: nlines, ncols, lat, long, elev, point id, "
              "met_count, timeoffset, timstep, mflag, iheight expected, stopping. !!!");
    EXPECT_EQ(stop_text("72 32 north 5.7 1 1 1 0 1 -999 2\n"),
              "!!! Meteorological file test.met, line 1: header: nlines, ncols, lat, long, elev, point id, met_count, "
              "timeoffset, timstep, mflag, iheight expected, found 'north', stopping. !!!");
    EXPECT_EQ(stop_text("1 32 45 5 1 1 1 0 1 -999 2\ntitle\n"),
              "!!! Meteorological file test.met ends after line 2: title line 2 expected, stopping. !!!");
    EXPECT_EQ(stop_text(header(3) + "\n"),
              "!!! Meteorological file test.met has no data lines in its first block, stopping. !!!");
    // More blocks than the file can hold are refused before anything is allocated.
    EXPECT_EQ(stop_text(header(1, 2000000000) + data_line(2001, 1, 0) + "\n"),
              "!!! Meteorological file test.met gives 2000000000 blocks of 1 data lines; its 4 lines can hold 0 to 1, "
              "stopping. !!!");
    EXPECT_EQ(stop_text(header(1, -1) + data_line(2001, 1, 0) + "\n"),
              "!!! Meteorological file test.met gives -1 blocks of 1 data lines; its 4 lines can hold 0 to 1, "
              "stopping. !!!");
    EXPECT_EQ(stop_text(header(1, 2) + data_line(2001, 1, 0) + "\n2 x\nt\nt\n" + data_line(2001, 1, 0) + "\n"),
              "!!! Meteorological file test.met, line 5: block 2 header: nlines, ncols, lat, long, elev, point id, "
              "met_count, timeoffset, timstep, mflag, iheight expected, found 'x', stopping. !!!");
    // ncols above 35 is taken as 35 (34 values per line).
    const Met m = read_text("1 99 45 5 1 1 1 0 1 -999 2\nt\nt\n" + data_line(2001, 1, 0) + " 7 8\n");
    EXPECT_EQ(m.g->ncols, 35);
    EXPECT_EQ(m.mt.METM(1, 1, met_col::visibility), r15(7.0));
    EXPECT_EQ(m.mt.METM(1, 1, met_col::aerosol), r15(8.0));
}

// A time stamp that cannot be placed, or that would make the gap repair insert years of records,
// stops with the file, line and values.
TEST(MetFile, DatesOutOfTheirDomainStop) {
    const std::string l1 = data_line(2005, 100, 10) + "\n";
    struct Case { const char* what; std::string lines, want; };
    const Case cases[] = {
        {"day 400", l1 + data_line(2005, 400, 11) + "\n", "line 5 (year 2005, day 400, hour 11, minute 0): the day of the year is outside 1 to 365"},
        {"day 366 of a common year", l1 + data_line(2005, 366, 11) + "\n", "the day of the year is outside 1 to 365"},
        {"hour 100", l1 + data_line(2005, 100, 100) + "\n", "the hour is outside 0 to 24"},
        {"minute 60", l1 + data_line(2005, 100, 11, 60) + "\n", "the minute is outside 0 to 59"},
        {"year 99999", l1 + data_line(99999, 100, 11) + "\n" + data_line(2005, 100, 12) + "\n", "the year is outside 1 to 9999"},
        {"going back in time", l1 + data_line(2005, 100, 5) + "\n", "line 5 (year 2005, day 100, hour 5, minute 0): the record is not later than the one before it (line 4, year 2005, day 100, hour 10, minute 0)"},
        {"the same time twice", l1 + data_line(2005, 100, 10) + "\n", "not later than the one before it"},
        {"2015 for 2005 in the middle", l1 + data_line(2015, 100, 11) + "\n" + data_line(2005, 100, 12) + "\n", "line 5 (year 2015, day 100, hour 11, minute 0): the record lies 3652 days after the one before it (line 4), more than the 366 days a gap may span"},
        {"year 1 on the first record", data_line(1, 100, 10) + "\n" + data_line(2005, 100, 11) + "\n" + data_line(2005, 100, 12) + "\n", "days after the one before it"},
        // A stray token shifts the free-format read by one value.
        {"stray token", l1 + "2005 x " + data_line(2005, 100, 11).substr(5) + "\n", "line 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = static_cast<int>(std::count(c.lines.begin(), c.lines.end(), '\n'));
        const std::string got = stop_text(header(n) + c.lines);
        EXPECT_NE(got.find(c.want), std::string::npos) << got;
        EXPECT_EQ(got.rfind("!!! Meteorological file test.met, line ", 0), 0u) << got;
    }
    // Day 366 of a leap year, hour 24 and a gap of 300 days are records the repair can place.
    const Met m = read_text(header(3) + data_line(2004, 366, 23) + "\n" + data_line(2004, 366, 24) + "\n" +
                            data_line(2005, 300, 0) + "\n");
    EXPECT_EQ(m.mt.nlines, 3);
}

// The header's record length must agree with the records' spacing: records closer than it, as
// hourly records under a header of 24 h (each was stepped as a day), stop naming both. Records
// further apart leave gaps, which the repair fills.
TEST(MetFile, RecordLengthThatDisagreesWithTheRecordsStops) {
    const auto lines = [](std::initializer_list<std::pair<int, int>> hour_minute) {
        std::string s;
        for (const auto& [h, m] : hour_minute) s += data_line(2005, 100, h, m) + "\n";
        return s;
    };
    struct Case { const char* what; double timstep; std::string lines, want; };
    const Case cases[] = {
        {"hourly records, a day in the header", 24.0, lines({{10, 0}, {11, 0}, {12, 0}}),
         "!!! Meteorological file test.met, line 5 (year 2005, day 100, hour 11, minute 0): the record lies 1 h "
         "after the one before it (line 4), less than the record length timstep of 24 h the header gives: the "
         "header's record length and the records' spacing disagree, stopping. !!!"},
        {"a record half an hour after the one before", 1.0, lines({{10, 0}, {11, 0}, {11, 30}, {12, 0}}),
         "line 6 (year 2005, day 100, hour 11, minute 30): the record lies 0.5 h after the one before it (line 5), "
         "less than the record length timstep of 1 h"},
        {"hourly records, three hours in the header", 3.0, lines({{9, 0}, {12, 0}, {13, 0}}),
         "line 6 (year 2005, day 100, hour 13, minute 0): the record lies 1 h after"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = static_cast<int>(std::count(c.lines.begin(), c.lines.end(), '\n'));
        const std::string got = stop_text(header(n, 1, c.timstep) + c.lines);
        EXPECT_NE(got.find(c.want), std::string::npos) << got;
    }
    // Records one record length apart, of a few minutes to a day, and gaps of whole records.
    struct Fine { double timstep; std::string lines; };
    const Fine fine[] = {
        {0.5, lines({{10, 0}, {10, 30}, {11, 0}})},
        {round(10.0 / 60.0, 10), lines({{10, 0}, {10, 10}, {10, 20}})},
        {1.0, lines({{10, 0}, {13, 0}, {14, 0}})},
        {3.0, lines({{0, 0}, {3, 0}, {9, 0}})},
        {24.0, data_line(2005, 100, 0) + "\n" + data_line(2005, 101, 0) + "\n" + data_line(2005, 103, 0) + "\n"},
    };
    for (const Fine& f : fine) {
        SCOPED_TRACE(f.timstep);
        EXPECT_EQ(stop_text(header(3, 1, f.timstep) + f.lines), "no stop");
    }
    // A record of the second block closer than the record length stops too.
    const std::string two = header(2, 2, 3.0) + data_line(2005, 100, 0) + "\n" + data_line(2005, 100, 3) + "\n" +
                            "2 32 41 -104 1500 2 2 0 3 -999 2\nt\nt\n" + data_line(2005, 100, 0) + "\n" +
                            data_line(2005, 100, 2) + "\n";
    EXPECT_NE(stop_text(two).find("line 10 (year 2005, day 100, hour 2, minute 0): the record lies 2 h after the one before it (line 9)"),
              std::string::npos)
        << stop_text(two);
}

TEST(MetFile, HeaderValuesOutsideTheirDomainStop) {
    const std::string line = data_line(2001, 1, 0) + "\n";
    struct Case { const char* head, *want; };
    const Case cases[] = {
        {"1 32 91 5 1600 1 1 0 1 -999 2", "latitude 91 is outside -90 to 90 degrees"},
        {"1 32 1e308 5 1600 1 1 0 1 -999 2", "latitude 1e+308 is outside -90 to 90 degrees"},
        {"1 32 45 5 1e308 1 1 0 1 -999 2", "elevation 1e+308 is outside -500 to 9000 m"},
        {"1 32 45 5 1600 1 1 0 0 -999 2", "record length timstep 0 is outside one minute to 24 h"},
        {"1 32 45 5 1600 1 1 0 1e-300 -999 2", "record length timstep 1e-300 is outside one minute to 24 h"},
        {"1 32 45 5 1600 1 1 0 25 -999 2", "record length timstep 25 is outside"},
        {"1 32 45 5 1600 1 1 0 / -999 2", "record length timstep 0 is outside"},
        {"1 32 45 1000 1600 1 1 0 1 -999 2", "longitude 1000 is outside -360 to 360 degrees"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        const std::string got = stop_text(std::string(c.head) + "\nt\nt\n" + line);
        EXPECT_EQ(got.rfind("!!! Meteorological file test.met, header of block 1: ", 0), 0u) << got;
        EXPECT_NE(got.find(c.want), std::string::npos) << got;
    }
    // Every block's position is checked.
    const std::string got = stop_text(header(1, 2) + line + "1 32 145 5 1600 2 2 0 1 -999 2\nt\nt\n" + line);
    EXPECT_NE(got.find("header of block 2: latitude 145 is outside"), std::string::npos) << got;
}

// Values outside their physical bounds become missing and are named for "inferred.out"; so is a
// value that cannot be read.
TEST(MetFile, UnphysicalValuesAreMissingAndNamed) {
    std::string bad = data_line(2001, 1, 1);
    const auto set = [&](int col, const std::string& v) {  // replaces the value of column col
        std::vector<std::string> t;
        std::istringstream in(bad);
        for (std::string x; in >> x;) t.push_back(x);
        t[static_cast<std::size_t>(col - 1)] = v;
        bad.clear();
        for (const auto& x : t) bad += (bad.empty() ? "" : " ") + x;
    };
    set(5, "0");       // air pressure
    set(6, "1e308");   // air temperature
    set(11, "1e308");  // precipitation type code
    set(32, "0");      // surface temperature in K
    const Met m = read_text(header(3) + data_line(2001, 1, 0) + "\n" + bad + "\n" + data_line(2001, 1, 2) +
                            " x\n" + "");
    for (int col : {5, 6, 11, 32}) EXPECT_TRUE(is_missing(m.mt.METM(1, 2, col), -999.0)) << col;
    EXPECT_EQ(m.mt.METM(1, 2, met_col::rel_humidity), r15(1.0));
    // (the filler "1" of the other lines is an impossible longwave and surface temperature: named too)
    std::vector<std::string> notes;
    for (const auto& n : m.mt.notes)
        if (n.find("line 5:") != std::string::npos) notes.push_back(n);
    ASSERT_EQ(notes.size(), 6u);
    EXPECT_EQ(notes[0], "Meteorological file test.met, line 5: APres 0 is outside 300 to 1100 hPa; taken as missing");
    EXPECT_EQ(notes[1], "Meteorological file test.met, line 5: ATemp 1e+308 is outside -90 to 60 C; taken as missing");
    EXPECT_EQ(notes[2], "Meteorological file test.met, line 5: PT 1e+308 is outside 1 to 4; taken as missing");
    EXPECT_EQ(notes[3], "Meteorological file test.met, line 5: IR 1 is outside 40 to 700 W/m2; taken as missing");
    EXPECT_EQ(notes[4], "Meteorological file test.met, line 5: IRUp 1 is outside 40 to 900 W/m2; taken as missing");
    EXPECT_EQ(notes[5],
              "Meteorological file test.met, line 5: Grtemp 0 is outside 175.15 to 353.15 K; taken as missing");

    const Met u = read_text(header(2) + data_line(2001, 1, 0) + "\n2001 1 1 0 850 " + std::string(100, '7') + "x\n");
    ASSERT_GE(u.mt.notes.size(), 1u);
    EXPECT_EQ(u.mt.notes.back(), "Meteorological file test.met, line 5: value 6 '" + std::string(40, '7') +
                                 "...' cannot be read; it and the rest of the line are taken as missing");
    EXPECT_TRUE(is_missing(u.mt.METM(1, 2, met_col::air_temp), -999.0));
}

TEST(MetFile, OpenFailure) {
    try {
        Met m = read_file(data_dir + "no_such_file.met");
        FAIL();
    } catch (const FatalStop& s) {
        ASSERT_EQ(s.lines.size(), 4u);
        EXPECT_EQ(s.lines[0], " Error opening met file, error=  2");
        EXPECT_EQ(s.lines[1], "");
        EXPECT_EQ(s.lines[2], data_dir + "no_such_file.met");
        // Then the file, where it is named and why it cannot be read, in words.
        EXPECT_EQ(s.lines[3], "!!! The meteorological file " + data_dir +
                                  "no_such_file.met (record 1 of the input file in.inp) cannot be read: no such "
                                  "file (a relative name is taken from the working directory), stopping. !!!");
    }
}

}  // namespace
}  // namespace zirta

namespace zirta {
namespace {

// The real zirta stops on a meteorological file it cannot use before it opens any other file.
TEST(MetFileEndToEnd, MessagesAndExitStatus) {
    const std::string input = "site.met !\n0 1 2.0 0\n-1 0 0 0 0 50 0\nsites.txt !\nsoils.inp !\n";
    struct Case { const char* what; std::string met, out; };
    const Case cases[] = {
        {"header value", "72 32 north 5.7 1 1 1 0 1 -999 2\n",
         "\n!!! Meteorological file site.met, line 1: header: nlines, ncols, lat, long, elev, point id, met_count, "
         "timeoffset, timstep, mflag, iheight expected, found 'north', stopping. !!!\n\n"},
        {"more blocks than lines", header(1, 3) + data_line(2001, 1, 0) + "\n",
         "\n!!! Meteorological file site.met gives 3 blocks of 1 data lines; its 4 lines can hold 0 to 1, stopping. "
         "!!!\n\n"},
        {"empty file", "", "\n!!! Meteorological file site.met ends after line 0: header: nlines, ncols, lat, long, elev, "
                           "point id, met_count, timeoffset, timstep, mflag, iheight expected, stopping. !!!\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::RunFolder dir("zirta_met");
        dir.write("in.inp", input);
        dir.write("site.met", c.met);
        const auto r = dir.run();
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace
}  // namespace zirta
