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
    EXPECT_TRUE(has(line, " measured values (the largest 506.1 W/m2) were set to 0")) << line;
    EXPECT_TRUE(has(line, "the sun computed for the record's period gives less light than that: the time offset of "
                          "the meteorological file's header (4 h) or the convention of its time stamps (the end of "
                          "each record's period) may be wrong."))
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

// Polar twilight (78.2 N, 15.6 E, 17 to 19 February 2019, hourly in UTC): the sun, computed just
// below the horizon around noon, gives the 0.6 to 10.6 W/m2 of diffuse light measured then. Its
// records are set to 0 all the same, each named in inferred.out and counted as twilight; and the
// light, 17 times what the sun's computed position gives at the top of the atmosphere, is no
// shortwave in kJ/m2 (it was so named, and all but its largest values set to 0 without a word).
std::string polar_twilight() {
    std::ostringstream met;
    met << "72 32 78.2 15.6 10.0 1 1 0.0 1.0 -9999.0 2.0\nPolar twilight\nYear JD Hr M ...\n";
    const double light[] = {0.6, 2.4, 6.8, 10.6, 8.1, 3.9, 1.2};  // W/m2 in the hours ending at 8 to 14
    for (int k = 1; k <= 72; ++k) {
        const int day = 48 + k / 24, hour = k % 24;
        const double sw = hour >= 8 && hour <= 14 ? light[hour - 8] : 0.0;
        met << "2019 " << day << ' ' << hour << " 0 1005.0 -15.0 80 4.0 -9999.0 0.0 1 0.0 1";
        for (int c = 14; c <= 22; ++c) met << " -9999.0";
        met << ' ' << sw << " -9999.0 -9999.0 -9999.0 220.0";
        for (int c = 28; c <= 32; ++c) met << " -9999.0";
        met << '\n';
    }
    return met.str();
}

TEST(MetNotesEndToEnd, PolarTwilightSetToZeroIsNamedAndCountedAsTwilight) {
    const DayRun r = run_day(polar_twilight());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(line_of(r.out, " STot of point 1:"),
              " STot of point 1: 20 measured values (the largest 10.6 W/m2) were set to 0, the sun computed for their "
              "time stamp being below the horizon; each is named in inferred.out. In 1 of them the sun was above the "
              "horizon at the start of the record's period (its time stamp is the end of the period): light before "
              "sunset. In 19 of them the sun was at most 6 degrees below the horizon at its highest in the record's "
              "period: twilight.");
    const std::vector<std::string> noted = lines_of(r.inferred);
    ASSERT_EQ(noted.size(), 20u) << r.inferred;
    EXPECT_EQ(noted[0], "Meteorological record of point 1 (year 2019, day 48, hour 8, minute 0): measured shortwave STot "
                        "0.6 W/m2 set to 0: the sun computed for its time stamp is below the horizon (zenith 94.30 "
                        "degrees; 96.79 at the start of the record's period, one record length earlier)");
    for (const std::string& l : noted) EXPECT_TRUE(has(l, " W/m2 set to 0: the sun computed for its time stamp")) << l;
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
        {"wind in km/h of a storm at a ridge (11 to 19 m/s, 40 to 67 km/h)",
         [](int, std::vector<double>& v) { v[7] = (v[7] + 3.0) * 3.6 * 3.6; },
         " WnSp of point 1: Its windiest day averages 56.7 m/s (from year 2006, day 166, hour 0), more than any day's "
         "wind measured (46 m/s, Port Martin, Antarctica), as if given in km/h (3.6 times m/s); the values are used "
         "as given.",
         8, 45.36},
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

// Records 1321-1344 of the example's season: 24 November 2005 at Col de Porte, a day of snowfall
// (stream 2, 13 records from 0.1 to 4.0 mm) at -6.3 to -2.9 C; and 1297-1320, the day before.
constexpr int snowy_first = 1321, snowy_last = 1344;

// Valid data of real sites that looked like another unit: a windy ridge's storm (11 to 19 m/s, 15.8 on
// average: ridge and summit stations see such days every winter), polar twilight (shortwave many
// times the top of the atmosphere's at a sun computed at the horizon), a snowy day with its snow
// depth in metres and its precipitation per record. No unit is named.
TEST(MetNotesEndToEnd, ValidDataOfRealSitesNamesNoUnit) {
    struct Case {
        const char* what;
        std::string met;
        const char* head;  // a line that must not start so ("": none may name a unit)
    };
    const Case cases[] = {
        {"a storm at a ridge at 3000 m in m/s",
         june_day([](int, std::vector<double>& v) { v[7] = (v[7] + 3.0) * 3.6; },
                  [](std::vector<std::string>& h) { h[4] = "3000"; }),
         " WnSp"},
        {"polar twilight", polar_twilight(), ""},
        {"a snowy day, its depth in metres (0.12 to 0.27) and precipitation per record",
         june_day([](int k, std::vector<double>& v) { v[30] = 0.12 + 0.15 * k / 24.0; }, {}, snowy_first,
                  snowy_last),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DayRun r = run_day(c.met);
        ASSERT_EQ(r.status, 0) << r.out;
        if (*c.head != 0) {
            EXPECT_EQ(line_of(r.out, c.head), "");
        }
        for (const char* unit : {"as if given", "as if accumulated", "unit is likely wrong"})
            EXPECT_FALSE(has(r.out, unit)) << r.out;
    }
}

// Mistakes that ran in silence: a winter day in Fahrenheit (19 to 37, snow falling at "33 C") is no
// warm day of the warmest-day rule; a snow depth in cm (12 for 0.12 m) made a 12 m pack; a
// precipitation column given as a running total ran as rain. Each is named on standard output, and
// the values run as given.
TEST(MetNotesEndToEnd, MistakesWithValidValuesNameTheColumn) {
    struct Case {
        const char* what;
        std::string met;
        std::string line;
        int field;     // of the main table whose first row shows the value as given (0: none)
        double first;
    };
    const Case cases[] = {
        {"a snowy day in Fahrenheit",
         june_day([](int, std::vector<double>& v) { v[5] = v[5] * 1.8 + 32.0; }, {}, snowy_first, snowy_last),
         " ATemp of point 1: Snow falls at air temperatures above 10 C in 13 of its 13 records with snowfall (the "
         "warmest 26.9 C, year 2005, day 329, hour 6), warmer than any snowfall observed, as if given in degrees "
         "Fahrenheit; the values are used as given.",
         6, 296.6},  // K: 23.45 "C"
        {"a snow depth in cm",
         june_day([](int, std::vector<double>& v) { v[30] = 12.0; }, {}, snowy_first, snowy_last),
         " Snow of point 1: Its deepest day averages 12.00 m (from year 2005, day 329, hour 0), deeper than any snow "
         "measured (11.8 m, Mount Ibuki, Japan, 1927), as if given in cm; the values are used as given.",
         0, 0.0},
        {"a thin snow cover in cm, 0 then 4",
         june_day([](int k, std::vector<double>& v) { v[30] = k <= 24 ? 0.0 : 4.0; }, {}, snowy_first - 24,
                  snowy_last),
         " Snow of point 1: Its depth averages 4.00 m more over the day from year 2005, day 329, hour 0 than over the "
         "day before, more than any two days' snowfall measured (3.1 m, Thompson Pass, Alaska, 1955), as if given in "
         "cm; the values are used as given.",
         0, 0.0},
        {"precipitation as a running total",
         june_day([](int k, std::vector<double>& v) {
             v[9] = 0.4 * k;
             v[10] = 2.0;
         }),
         " Prec of point 1: Its values never fall from one record to the next over its 24 records with "
         "precipitation, as a running total's do (loggers store one so), as if accumulated where the precipitation "
         "of each record is read; the values are used as given.",
         10, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DayRun r = run_day(c.met);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string head = c.line.substr(0, c.line.find(':') + 1);
        EXPECT_EQ(line_of(r.out, head), c.line) << r.out;
        if (c.field != 0) {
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

// A value the file gives that the repair replaces is named in inferred.out with why: a solar zenith
// given without its azimuth (the sun's position is computed whole), a direct shortwave given
// without the total (the model's total, direct and diffuse replace the record's).
TEST(MetNotesEndToEnd, AGivenValueTheRepairReplacesIsNamedWithWhy) {
    struct Case {
        const char* what;
        ValueEdit edit;
        std::string line;  // of inferred.out, up to the value that replaces the given one
        std::string why;
    };
    const Case cases[] = {
        {"zenith without azimuth",
         [](int k, std::vector<double>& v) {
             if (k == 13) v[28] = 50.0;
         },
         "SZen 50 replaced by ", ": the record lacks its solar azimuth: the sun's position is computed"},
        {"direct shortwave without the total",
         [](int k, std::vector<double>& v) {
             if (k == 13) v[22] = -9999.0, v[23] = 300.0;
         },
         "SDir 300 replaced by ",
         ": the record lacks its total shortwave: the model's total, direct and diffuse replace it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DayRun r = run_day(june_day(c.edit));
        ASSERT_EQ(r.status, 0) << r.out;
        const std::size_t at = r.inferred.find(c.line);
        ASSERT_NE(at, std::string::npos) << r.inferred;
        EXPECT_EQ(r.inferred.substr(r.inferred.find(':', at + c.line.size()), c.why.size()), c.why) << r.inferred;
    }
}
