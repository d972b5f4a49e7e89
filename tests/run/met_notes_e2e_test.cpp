// The real zirta on the common mistakes of forcing files: each run says on standard output what the
// repair of the meteorological records did to the values the file gave (out of bounds, missing and
// filled, replaced), the measured shortwave it set to 0 by night, a pressure filled from the
// elevation, and the columns whose values look like another unit; the values themselves run as
// they did before the notes.
#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "run/met_file.hpp"
#include "run/met_notes.hpp"
#include "state/met_columns.hpp"
#include "state/zero_vars.hpp"
#include "support/run_folder.hpp"

namespace {

using zirta::test::lines_of;
using zirta::test::RunFolder;

// Records 6169-6192 of the example's season: the clear 15 June 2006 at Col de Porte (45.30 N,
// 5.77 E, 1325 m), hourly, stamps in UTC, shortwave up to 980 W/m², air 12.6 to 23.9 °C.
constexpr int june_first = 6169, june_last = 6192;

using ValueEdit = std::function<void(int record, std::vector<double>& v)>;  // v[0] is value 1
using HeaderEdit = std::function<void(std::vector<std::string>& h)>;        // h[0] is value 1

// The day's meteorological file (or records first..last of the season) with each record's values and
// the header's values edited.
std::string june_day(const ValueEdit& edit = {}, const HeaderEdit& header = {}, int first = june_first,
                     int last = june_last) {
    RunFolder cut("zirta_june");
    EXPECT_TRUE(zirta::test::write_col_de_porte_met(cut, "day.met", first, last));
    const std::vector<std::string> lines = lines_of(cut.read("day.met"));
    std::ostringstream out;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::istringstream in(lines[k]);
        if (k == 1 || k == 2) {
            out << lines[k] << '\n';
            continue;
        }
        if (k == 0) {
            std::vector<std::string> h;
            for (std::string v; in >> v;) h.push_back(v);
            if (header) header(h);
            for (std::size_t i = 0; i < h.size(); ++i) out << (i ? " " : "") << h[i];
            out << '\n';
            continue;
        }
        std::vector<double> v;
        for (double x; in >> x;) v.push_back(x);
        if (edit) edit(static_cast<int>(k) - 2, v);
        for (std::size_t i = 0; i < v.size(); ++i) out << (i ? " " : "") << std::setprecision(10) << v[i];
        out << '\n';
    }
    return out.str();
}

// A bare sandy-loam point of the file cdp.met, the main table only.
constexpr const char* land_input =
    "cdp.met !\n0 0 1.0 -1\n-1.0 0.0 0 0 0 50 0\n1\nmain.out !\nnodes.out !\nflux.out !\nveg.out !\nsnow.out !\n"
    "0 0\n0.0\n0\n0 999\n0\n0\n0\n1\n103 2.0\nn\nn\n";

struct DayRun {
    int status = -1;
    std::string out, inferred;
    std::vector<std::string> main;  // rows of the main table (its three header lines left out)
};

DayRun run_day(const std::string& met, const std::string& input = land_input, const std::string& table = "main.out") {
    RunFolder dir("zirta_met_notes");
    dir.write("cdp.met", met);
    dir.write("in.inp", input);
    if (input != land_input)
        dir.write("sites.txt", "site records\n201 1 0 0 3000 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 0\n");
    const auto r = dir.run();
    DayRun run{r.status, r.out, dir.read("inferred.out"), {}};
    const std::vector<std::string> rows = dir.lines(table);
    for (std::size_t k = 3; k < rows.size(); ++k) run.main.push_back(rows[k]);
    return run;
}

// Field `k` (1-based, up to STot) of a row of the main table, by the table's field widths.
double field(const std::string& row, int k) {
    constexpr int width[] = {4, 4, 4, 4, 8, 8, 8, 8, 8, 8, 5, 8, 5, 8, 8, 5, 8, 8, 5, 8, 8, 5, 8};
    std::size_t at = 0;
    for (int i = 0; i < k - 1; ++i) at += width[i];
    return std::stod(row.substr(at, width[k - 1]));
}

// The standard output line that starts with `head`, "" when none does.
std::string line_of(const std::string& out, const std::string& head) {
    for (const std::string& l : lines_of(out))
        if (l.rfind(head, 0) == 0) return l;
    return "";
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// The day as the file gives it: its columns missing on every record are named on one line, and no
// column gets a line of its own (its only night shortwave is 0).
TEST(MetNotesEndToEnd, TheDayAsGivenNamesOnlyTheAbsentColumns) {
    const DayRun r = run_day(june_day());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(line_of(r.out, " Missing on every record of point 1: "),
              " Missing on every record of point 1: WDir, LCAmt, LCT, MCAmt, MCT, HCAmt, HCT, SDir, SDif, SZen, SAz: "
              "filled by the program (the user guide, section 6, says how).");
    for (const char* name : {" APres", " ATemp", " RH", " WnSp", " STot", " UpSol"}) EXPECT_EQ(line_of(r.out, name), "");
    EXPECT_EQ(r.inferred, "");
}

// Mistakes that change values: temperatures in Fahrenheit and shortwave in kJ/m² per hour fall out
// of bounds and are filled, six hours without wind are filled, a reflected shortwave above the
// incoming is replaced: one line per column, the values out of bounds and replaced named in
// inferred.out, and the unit named where it is likely wrong.
TEST(MetNotesEndToEnd, ValuesOutOfBoundsFilledOrReplacedAreCountedPerColumn) {
    struct Case {
        const char* what;
        ValueEdit edit;
        const char* head;
        std::string line;
        int inferred_lines;
    };
    const Case cases[] = {
        {"Fahrenheit", [](int, std::vector<double>& v) { v[5] = v[5] * 1.8 + 32.0; }, " ATemp",
         " ATemp of point 1: 14 of 24 values outside -90 to 60 C, taken as missing; 14 filled (the longest stretch "
         "14 records from year 2006, day 166, hour 7); each is named in inferred.out. Most of its values are out of "
         "bounds: its unit is likely wrong (degrees Celsius are read: Fahrenheit or kelvin?).",
         14},
        {"kJ/m2 per hour", [](int, std::vector<double>& v) { v[22] *= 3.6; }, " STot",
         " STot of point 1: 8 of 24 values outside -4 to 2224.15 W/m2, taken as missing; 8 filled (the longest "
         "stretch 8 records from year 2006, day 166, hour 8); each is named in inferred.out. Its values bring 2.",
         8},
        {"six hours without wind",
         [](int k, std::vector<double>& v) {
             if (k >= 10 && k <= 15) v[7] = -9999.0;
         },
         " WnSp", " WnSp of point 1: 6 missing in the file; 6 filled (the longest stretch 6 records from year 2006, "
                  "day 166, hour 9).",
         0},
        {"reflected above the incoming",
         [](int k, std::vector<double>& v) {
             if (k == 13) v[25] = 1000.0;
         },
         " UpSol", " UpSol of point 1: 1 value the file gave replaced; each is named in inferred.out.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DayRun r = run_day(june_day(c.edit));
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string line = line_of(r.out, std::string(c.head) + " of point 1:");
        EXPECT_EQ(line.substr(0, c.line.size()), c.line);
        EXPECT_EQ(static_cast<int>(lines_of(r.inferred).size()), c.inferred_lines) << r.inferred;
    }
}

// Temperatures in Fahrenheit over a cold day and a warm one: most values lie within the bounds and
// the two days average below 55, but the warm day averages above 55, hotter than any air over a day
// in degrees Celsius: the line names the likely unit.
TEST(MetNotesEndToEnd, FahrenheitNamesItsUnitByTheWarmestDay) {
    const ValueEdit fahrenheit = [](int k, std::vector<double>& v) {
        v[5] = (k <= 24 ? v[5] - 15.0 : v[5]) * 1.8 + 32.0;  // 14 June 15 K colder
    };
    const DayRun r = run_day(june_day(fahrenheit, {}, june_first - 24, june_last));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string line = line_of(r.out, " ATemp of point 1:");
    EXPECT_TRUE(has(line, " ATemp of point 1: 14 of 48 values outside -90 to 60 C, taken as missing;")) << line;
    EXPECT_TRUE(has(line, "Its warmest day averages ")) << line;
    EXPECT_TRUE(has(line, "hotter than any air over a day, as if given in degrees Fahrenheit.")) << line;
}

// Shortwave in kJ/m² per hour: its line names the likely unit by the energy the values bring, more
// than the sun gives at the top of the atmosphere that day.
TEST(MetNotesEndToEnd, ShortwaveBringingMoreThanTheSunNamesItsUnit) {
    const DayRun r = run_day(june_day([](int, std::vector<double>& v) { v[22] *= 3.6; }));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string line = line_of(r.out, " STot of point 1:");
    EXPECT_TRUE(has(line, "times the sun's irradiance at the top of the atmosphere over the same records, as if "
                          "given in kJ/m2 per hour (3.6 times W/m2)."))
        << line;
}

// Time stamps 4 h off (a time offset of +4 h for stamps that are in UTC): the measured evening
// shortwave falls after the computed sunset and is set to 0, each record named in inferred.out, and
// the count comes with the hint on the time offset. With the right offset nothing is set to 0.
TEST(MetNotesEndToEnd, ShortwaveSetToZeroAfterTheComputedSunsetIsCountedWithAHint) {
    const DayRun wrong = run_day(june_day({}, [](std::vector<std::string>& h) { h[7] = "4.0"; }));
    ASSERT_EQ(wrong.status, 0) << wrong.out;
    const std::string line = line_of(wrong.out, " STot of point 1:");
    EXPECT_TRUE(has(line, " measured values above 10 W/m2 (the largest 506.1 W/m2) were set to 0")) << line;
    EXPECT_TRUE(has(line, "the time offset of the meteorological file's header (4 h) or the convention of its time "
                          "stamps (the end of each record's period) may be wrong."))
        << line;
    int noted = 0;
    for (const std::string& l : lines_of(wrong.inferred))
        if (has(l, "measured shortwave STot ") && has(l, " set to 0: the sun computed for its time stamp is below"))
            ++noted;
    EXPECT_GE(noted, 3);
    EXPECT_TRUE(has(line, ": " + std::to_string(noted) + " measured values")) << line;
    // The record of 18 h (141.1 W/m²) runs with no shortwave, as before the notes.
    ASSERT_EQ(wrong.main.size(), 24u);
    EXPECT_EQ(field(wrong.main[18], 3), 18.0);
    EXPECT_EQ(field(wrong.main[18], 23), 0.0);

    const DayRun right = run_day(june_day());
    EXPECT_EQ(line_of(right.out, " STot of point 1:"), "");
}

// A pressure missing on every record takes the standard atmosphere's at the site's elevation (the
// header's in a single-point run, the site record's in a multi-point run), said on standard output.
TEST(MetNotesEndToEnd, PressureMissingOnEveryRecordFollowsTheElevation) {
    const ValueEdit no_pressure = [](int, std::vector<double>& v) { v[4] = -9999.0; };
    const DayRun meadow = run_day(june_day(no_pressure, [](std::vector<std::string>& h) { h[4] = "1480"; }));
    ASSERT_EQ(meadow.status, 0) << meadow.out;
    EXPECT_EQ(line_of(meadow.out, " APres"),
              " APres of point 1: missing on every record: every record takes 847.64 hPa, the pressure of the "
              "standard atmosphere at the site's elevation of 1480 m.");
    ASSERT_EQ(meadow.main.size(), 24u);
    for (const std::string& row : meadow.main) EXPECT_EQ(field(row, 5), 847.64);

    const std::string multi = "cdp.met !\n0 1 1.0 -1\n-1.0 0.0 0 0 0 50 0\nsites.txt !\nusers.inp !\n";
    const DayRun summit = run_day(june_day(no_pressure), multi, "cdp.zrt");
    ASSERT_EQ(summit.status, 0) << summit.out;
    EXPECT_EQ(line_of(summit.out, " APres"),
              " APres of point 1: missing on every record: every record takes 701.09 hPa, the pressure of the "
              "standard atmosphere at the site's elevation of 3000 m.");
    ASSERT_EQ(summit.main.size(), 24u);
    EXPECT_EQ(field(summit.main[0], 5), 701.09);
}

// Valid values typical of another unit: humidity as a fraction, wind in km/h at a windy site,
// temperatures in Fahrenheit that stay within the bounds. Each gets one line; the values run as given.
TEST(MetNotesEndToEnd, ColumnsInAnotherUnitAreNotedAndRunAsGiven) {
    struct Case {
        const char* what;
        ValueEdit edit;
        std::string line;
        int field;
        double first;  // the first record's value in the main table
    };
    const Case cases[] = {
        {"humidity as a fraction", [](int, std::vector<double>& v) { v[6] /= 100.0; },
         " RH of point 1: Every value is at most 0.734 %, as if given as a fraction (0.7 for 70 %) where percent is "
         "read; the values are used as given.",
         7, 0.73},
        {"wind in km/h", [](int, std::vector<double>& v) { v[7] = (v[7] + 3.0) * 3.6; },
         " WnSp of point 1: Its values average 15.8 m/s, more than all but the windiest sites on Earth see, as if "
         "given in km/h (3.6 times m/s); the values are used as given.",
         8, 12.6},
        {"Fahrenheit of a mild, steady day (12 to 15.4 C, 53.6 to 59.7 F: all within the bounds)",
         [](int, std::vector<double>& v) { v[5] = (12.0 + 0.3 * (v[5] - 12.55)) * 1.8 + 32.0; },
         " ATemp of point 1: Its values average 56.",
         6, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DayRun r = run_day(june_day(c.edit));
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string head = c.line.substr(0, c.line.find(':') + 1);
        EXPECT_EQ(line_of(r.out, head).substr(0, c.line.size()), c.line);
        int lines = 0;  // once, at the end of the point
        for (const std::string& l : lines_of(r.out)) lines += l.rfind(head, 0) == 0 ? 1 : 0;
        EXPECT_EQ(lines, 1);
        if (c.first != 0.0) {
            ASSERT_FALSE(r.main.empty());
            EXPECT_EQ(field(r.main[0], c.field), c.first);
        }
    }
}

// The shipped example's season has none of these mistakes: no column of it looks like another unit.
TEST(MetNotes, TheExampleSeasonLooksLikeNoOtherUnit) {
    zirta::test::RunFolder dir("zirta_season_units");
    ASSERT_TRUE(zirta::test::write_season_met(dir, "season.met"));
    auto g = std::make_unique<zirta::zirta_global>();
    zirta::MetTable mt;
    g->istart = 1;
    zirta::read_met_file(*g, dir.file("season.met"), mt, "in.inp");
    zirta::allocate_records(*g, g->iend);
    zirta::copy_met_block(*g, mt, 1);
    zirta::OutFile inferred;
    inferred.open_in_memory();
    zirta::note_met_block(*g, mt, 1, inferred);
    std::ostringstream out;
    zirta::write_met_notes(*g, out);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(inferred.memory(), "");
    EXPECT_GT(g->met_repair.toa, 0.0);
    EXPECT_LT(g->met_repair.col(zirta::met_col::solar).sum, 0.6 * g->met_repair.toa);
}
