// The real zirta on valid inputs at the edges of what it reads: the last day of a leap year, the turn
// of a century year, a site below sea level, a file cut short under its header.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_folder.hpp"

namespace {

using zirta::test::lines_of;
using zirta::test::RunFolder;

// A bare single land point of sandy loam on the meteorological file site.met, every table on.
std::string land_input() {
    return "site.met !\n0 0 1.0 -1\n-1.0 1.0 1 1 1 50 0\n1\nmain.out !\nnodes.out !\nflux.out !\nveg.out !\n"
           "snow.out !\n0 0\n0.0\n0\n0 999\n0\n0\n0\n1\n103 2.0\nn\nn\n";
}

// The time stamp (year, day, hour, minute) at the start of a table row.
std::string stamp_of(const std::string& row) {
    std::istringstream in(row);
    std::string y, d, h, m;
    in >> y >> d >> h >> m;
    return y + " " + d + " " + h + " " + m;
}

}  // namespace

// Day 366 of a leap year. A year read from the file carries the noise of its rounding to 15 decimals
// (2004.0000000000002), which the leap-year test took for a common year: the repair of missing values
// rolled day 366 over into day 1 of the next year, so the tables ran 2005 1 23 back to 2005 1 0, and
// with half-hourly records the step from day 365 to that day 1 made a false gap of a day, whose
// filling overran the record storage ("needs 56 records, more than the 8 rows") and stopped the run. The records keep their
// days, in time order, in every table.
TEST(ValidInputsEndToEnd, LastDayOfALeapYear) {
    // The Col de Porte hours from 30 December 2005 22:00, taken for 2004 day 365 on: hourly to
    // 1 January 2006 01:00 (2005 day 1), half-hourly (each hour twice) to 31 December 01:00 (day 366).
    const std::vector<std::string> lines = lines_of(zirta::test::data_text("met/cdp_new_year.met"));
    struct Case {
        const char* what;
        double timstep;
        std::size_t records;
    };
    for (const Case c : {Case{"hourly", 1.0, 28}, Case{"half-hourly", 0.5, 8}}) {
        SCOPED_TRACE(c.what);
        const bool half = c.timstep < 1.0;
        std::vector<std::string> records, stamps;
        for (std::size_t k = 3; k < lines.size(); ++k) {
            std::istringstream in(lines[k]);
            int year = 0, day = 0, hour = 0;
            std::string minute, rest;
            in >> year >> day >> hour >> minute;
            std::getline(in, rest);
            if (!((day == 364 && hour >= 22) || (day == 365 && (!half || hour <= 1)) ||
                  (!half && year == 2006 && hour <= 1)))
                continue;
            const int y = year == 2005 ? 2004 : 2005, d = year == 2005 ? day + 1 : 1;
            for (int m = 0; m < (half ? 60 : 1); m += 30) {
                const std::string stamp =
                    std::to_string(y) + " " + std::to_string(d) + " " + std::to_string(hour) + " " + std::to_string(m);
                records.push_back(stamp + rest);
                stamps.push_back(stamp);
            }
        }
        ASSERT_EQ(records.size(), c.records);
        std::ostringstream met;
        met << records.size() << " 32 45.30 5.77 1325.0 1 1 0.0 " << c.timstep << " -9999.0 2.0\n"
            << lines[1] << "\n" << lines[2] << "\n";
        for (const std::string& r : records) met << r << "\n";

        RunFolder dir("zirta_leap_day");
        dir.write("site.met", met.str());
        dir.write("in.inp", land_input());
        const auto r = dir.run();
        ASSERT_EQ(r.status, 0) << r.out;
        // Main and flux tables: one row per record, with the record's own time stamp; node table: the
        // records' stamps in order, one row per node; snow table: year and day of the year with its
        // fraction.
        for (const auto& [table, head] : {std::pair{"main.out", 3}, std::pair{"flux.out", 11}}) {
            SCOPED_TRACE(table);
            const std::vector<std::string> rows = dir.lines(table);
            ASSERT_EQ(rows.size(), stamps.size() + head);
            for (std::size_t k = 0; k < stamps.size(); ++k) EXPECT_EQ(stamp_of(rows[k + head]), stamps[k]);
        }
        std::vector<std::string> node_stamps;
        const std::vector<std::string> nodes = dir.lines("nodes.out");
        for (std::size_t k = 3; k < nodes.size(); ++k)
            if (node_stamps.empty() || node_stamps.back() != stamp_of(nodes[k])) node_stamps.push_back(stamp_of(nodes[k]));
        EXPECT_EQ(node_stamps, stamps);
        const std::vector<std::string> snow = dir.lines("snow.out");
        ASSERT_EQ(snow.size(), stamps.size() + 2);
        for (std::size_t k = 0; k < stamps.size(); ++k) {
            std::istringstream want(stamps[k]), got(snow[k + 2]);
            double y = 0, d = 0, h = 0, m = 0, year = 0, doy = 0;
            want >> y >> d >> h >> m;
            got >> year >> doy;
            EXPECT_EQ(year, y);
            EXPECT_NEAR(doy, d + (h + m / 60.0) / 24.0, 0.001);
        }
    }
}

// The turn of a century year. 2100 (and 1900) were taken for leap years: a record of 2100 day 366
// was run, and hourly records from 2100 day 365 23:00 to 2101 day 1 00:00 lay two days apart, so 48
// records were inserted between them (24 labelled 2100 day 366) with the "2 days apart" note. A
// century year is a leap year only when divisible by 400: the new-year hours of 1900, 2000 and 2100
// run as consecutive records, and day 366 of 1900 or 2100 stops naming the line.
TEST(ValidInputsEndToEnd, TurnOfACenturyYear) {
    // Col de Porte from 31 December 2005 22:00 to 1 January 2006 01:00, given the year y and its last
    // day, then the first hours of the year after.
    const std::vector<std::string> lines = lines_of(zirta::test::data_text("met/cdp_new_year.met"));
    const auto met_of = [&](int y, int last_day) {
        std::vector<std::string> records;
        for (std::size_t k = 3; k < lines.size(); ++k) {
            std::istringstream in(lines[k]);
            int year = 0, day = 0, hour = 0;
            std::string rest;
            in >> year >> day >> hour;
            std::getline(in, rest);
            if (!((day == 365 && hour >= 22) || (year == 2006 && hour <= 1))) continue;
            const int yy = year == 2005 ? y : y + 1, dd = year == 2005 ? last_day : day;
            records.push_back(std::to_string(yy) + " " + std::to_string(dd) + " " + std::to_string(hour) + rest);
        }
        std::ostringstream met;
        met << records.size() << " 32 45.30 5.77 1325.0 1 1 0.0 1.0 -9999.0 2.0\n" << lines[1] << "\n" << lines[2] << "\n";
        for (const std::string& r : records) met << r << "\n";
        return std::pair{met.str(), records.size()};
    };
    for (const auto& [year, last_day] : {std::pair{1900, 365}, std::pair{2000, 366}, std::pair{2100, 365}}) {
        SCOPED_TRACE(year);
        const auto [met, count] = met_of(year, last_day);
        ASSERT_EQ(count, 4u);
        RunFolder dir("zirta_century");
        dir.write("site.met", met);
        dir.write("in.inp", land_input());
        const auto r = dir.run();
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out.find("days apart"), std::string::npos) << r.out;
        EXPECT_EQ(dir.read("inferred.out").find("days apart"), std::string::npos);
        const std::vector<std::string> rows = dir.lines("main.out");
        ASSERT_EQ(rows.size(), 3u + count);
        EXPECT_EQ(stamp_of(rows[3 + 1]), std::to_string(year) + " " + std::to_string(last_day) + " 23 0");
        EXPECT_EQ(stamp_of(rows[3 + 2]), std::to_string(year + 1) + " 1 0 0");
    }
    // Day 366 of a common century year is no day of it.
    for (const int year : {1900, 2100}) {
        SCOPED_TRACE(year);
        RunFolder dir("zirta_century_day366");
        dir.write("site.met", met_of(year, 366).first);
        dir.write("in.inp", land_input());
        const auto r = dir.run();
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("!!! Meteorological file site.met, line 4 (year " + std::to_string(year) +
                             ", day 366, hour 22, minute 0): the day of the year is outside 1 to 365, stopping. !!!"),
                  std::string::npos)
            << r.out;
    }
}

namespace {

// Columns of the surface flux table after its time stamp: the ten energy terms (SDown ... Sum,
// W/m²), the snow depth and the two surface temperatures (K).
struct FluxRow {
    std::vector<double> terms;
    double surface = 0.0;
};

std::vector<FluxRow> flux_rows(const std::vector<std::string>& lines) {
    std::vector<FluxRow> rows;
    for (std::size_t k = 11; k < lines.size(); ++k) {
        std::istringstream in(lines[k]);
        double v = 0.0;
        FluxRow r;
        for (int c = 1; c <= 4 && in >> v; ++c) {}
        for (int c = 1; c <= 10 && in >> v; ++c) r.terms.push_back(v);
        in >> v >> v >> r.surface;
        rows.push_back(r);
    }
    return rows;
}

}  // namespace

// A site below sea level. The saturated conductivity of soil near or below sea level rises by 2 %
// per metre below it, and the whole depression counted: at -430 m the soil conducted 5,400 times its
// class's value and the surface ran away within the day (a flux-table sum of 6,784 W/m², 35,919 at
// -500 m, status 0). A site below sea level counts as lying at sea level: short grass over sandy
// clay loam with measured temperatures and moistures runs through an October day at every elevation
// the reader accepts down to -500 m with the surface terms of an ordinary day.
TEST(ValidInputsEndToEnd, SiteBelowSeaLevel) {
    const std::string input =
        "site.met !\n0 0 1.0 -1\n-1.0 0.0 0 1 0 50 0\n1\nmain.out !\nnodes.out !\nflux.out !\nveg.out !\n"
        "snow.out !\n0 0\n0.0\n0\n0 999\n0\n2\n999\n999\n999\n999\n0\n1\n107 2.0\n"
        "y\n3\n0.0 8.0\n0.5 9.0\n2.0 9.0\ny\n2\n0.0 0.9\n2.0 0.95\n";
    for (const char* elev : {"-500", "-430", "0"}) {
        SCOPED_TRACE(elev);
        RunFolder dir("zirta_below_sea");
        ASSERT_TRUE(zirta::test::write_col_de_porte_met(dir, "cdp.met", 1, 24));  // 1 October 2005
        std::vector<std::string> met = dir.lines("cdp.met");
        std::istringstream head(met[0]);
        std::vector<std::string> items;
        for (std::string v; head >> v;) items.push_back(v);
        items[4] = elev;  // the ground's elevation
        std::string text;
        for (const std::string& v : items) text += v + " ";
        text += "\n";
        for (std::size_t k = 1; k < met.size(); ++k) text += met[k] + "\n";
        dir.write("site.met", text);
        dir.write("in.inp", input);
        const auto r = dir.run();
        ASSERT_EQ(r.status, 0) << r.out;
        const std::vector<FluxRow> rows = flux_rows(dir.lines("flux.out"));
        ASSERT_EQ(rows.size(), 24u);
        for (const FluxRow& row : rows) {
            ASSERT_EQ(row.terms.size(), 10u);
            for (const double t : row.terms) EXPECT_LT(std::fabs(t), 500.0);
            EXPECT_GT(row.surface, 265.0);
            EXPECT_LT(row.surface, 300.0);
        }
    }
}

// A header record count that disagrees with the lines of a file of one block that ends after them:
// a file cut from a season keeps its header's 6552 records. The run stopped; it takes the six lines
// present, noting both counts in "inferred.out".
TEST(ValidInputsEndToEnd, HeaderCountOfAFileCutShort) {
    RunFolder dir("zirta_cut_file");
    ASSERT_TRUE(zirta::test::write_col_de_porte_met(dir, "cdp.met", 1, 6));
    std::string met = dir.read("cdp.met");
    met.replace(0, met.find(' '), "6552");
    dir.write("site.met", met);
    dir.write("in.inp", land_input());
    const auto r = dir.run();
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(dir.lines("main.out").size(), 3u + 6u);
    EXPECT_NE(dir.read("inferred.out")
                  .find("Meteorological file site.met: its header gives 6552 data lines, the file holds 6 (lines 4 "
                        "to 9) and ends there; the 6 lines are taken\n"),
              std::string::npos)
        << dir.read("inferred.out");
}
