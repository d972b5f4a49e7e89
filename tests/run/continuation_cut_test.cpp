// A continuation is the run it continues: some hours of the example's season, cut after a record and
// continued from the carry-over files, write table by table and byte by byte what one unbroken run of
// those hours writes from the cut on. (The whole seasons, bare, under grass and under the forest, are
// cut in the season checks.) Each run is the real program in a folder of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "support/continuation_cut.hpp"
#include "support/season_run.hpp"

namespace zirta {
namespace {

// The bare example's input, with an initial snow depth (m; "0.0" none).
std::string bare_input(const std::string& initial_snow = "0.0") {
    std::string bare = test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/col-de-porte/input.txt");
    const std::string snow = "0.0 999.0                        ! initial snow";
    bare.replace(bare.find(snow), 3, initial_snow);
    return bare;
}
std::string bare() { return bare_input(); }
std::string bare_under_half_a_metre_of_snow() { return bare_input("0.5"); }

const std::vector<std::string> four_tables = {"cdp_main.out", "cdp_nodes.out", "cdp_flux.out", "cdp_snow.out"};
const std::vector<std::string> grass_files = {"cdp_main.out", "cdp_snow.out", "cdp_nodes.out", "cdp_flux.out",
                                              "cdp_veg.out", "zirta_ro_soil.dat"};
const std::vector<std::string> forest_files = {"forest_main.out", "forest_nodes.out", "forest_flux.out",
                                               "forest_snow.out", "forest_veg.out", "zirta_ro_soil.dat"};

// Records first..last of the example's season file (1: 1 October 2005 00:00, hourly) with the input
// `input` gives, cut after record cut.record (gap: records left out of the file, none by default):
// the files named of the continuation are the unbroken run's. (The carry-over files can be only where
// the continuation holds the 15 records they save.)
struct CutCase {
    const char* name;
    std::string (*input)();
    int first, last;
    test::Cut cut;
    std::vector<std::string> files = four_tables;
    test::Gap gap = {};
};

const std::vector<CutCase>& cut_cases() {
    static const std::vector<CutCase> all = {
        // The cut after 8 May 2006 20:00, where a pack too thin to stay has left with its ice on its
        // way into the soil. The clouds are missing on every record: the runs' first record, dry,
        // takes half a sky of low cloud, which each record after takes from the one before; the
        // continuation's first record, in snowfall, takes it from the record it continues, as the
        // unbroken run does (not an overcast sky, the default of a first record in precipitation).
        {"TwoDaysCutAfterAThinPackLeftContinueAsOneRun", bare, 5254, 5300,
         {5277, "8 May 2006 20:00: a pack too thin to stay has left, its ice on its way"}},
        // 3 October 2005 09:00 to 21:00, dry, cut after 11:00: by day, so the saved ground albedo is
        // not 0. The direct and diffuse shortwave are missing on every record: the model splits the
        // measured total under half a sky of low cloud, with the reflection between ground and clouds;
        // the continuation fills its records with the ground albedo the unbroken run filled them
        // with, not the saved record's, whose 6 daylight records would split otherwise (the unbroken
        // run's 12:00: direct 77.84 and diffuse 30.26 W/m2).
        {"HalfADayCutAtNoonFillsItsShortwaveSplitAsOneRun", bare, 58, 72, {60, "3 October 2005 11:00: bare ground by day"}},
        // 3 October 2005 01:00 to 4 October 07:00 with the records of 3 October 13:00 to 15:00 left
        // out of the file, cut after 11:00. The run fills the records its file lacks, by day with the
        // shortwave model, whose total holds the reflection between ground and clouds at the ground
        // albedo the run's start had; the continuation filled them at the saved record's (13:00 had
        // 157.11 W/m2 of sunlight where the run 167.57). It fills them with the start's albedo, which
        // the carry-over hands on: the four tables are the unbroken run's.
        {"RecordsTheFileLacksAreFilledAsTheRunFilledThem", bare, 50, 80, {60, "3 October 2005 11:00: by day"},
         four_tables, {62, 64}},
        // 12 January 2006 18:00 to 13 January 14:00 under 50 cm of snow given at the start, cut after
        // 13 January 03:00. The first continued record's cover conductivity reads the pack's density
        // as the previous record left it (some 300 kg/m3 where the start's 550: its surface was 0.2 K
        // warmer); the pack goes on with its own memory (its grain, held water and freezing history:
        // restarted from the saved statistics, every row of the snow table differed), the soil
        // column's record step with its own (the residual registers of its passes: a deep node's water
        // differed on two rows of the node table), and the flux table's first row shows the depth at
        // the record's start, the restored record's (0.77554 m where 0.77567 m, the record's own,
        // under the season's pack). The four tables are the unbroken run's.
        {"ADayUnderAPackCutAtNightGoesOnWithThePackAndTheColumn", bare_under_half_a_metre_of_snow, 2490, 2510,
         {2500, "13 January 2006 03:00: under a pack"}},
        // 10 April 2006 05:00 to 11 April 11:00 under 50 cm of snow given at the start, cut after
        // 14:00. The main table's snow-cover type of a row is the last one's while the pack neither
        // settles nor goes: the continuation's first rows show the type the unbroken run showed for
        // the record it continues (1, a settling pack), not the 0 of a table's start.
        {"AMeltingPackCutInTheAfternoonShowsTheCoverTypeOfOneRun", bare_under_half_a_metre_of_snow, 4585, 4615,
         {4599, "10 April 2006 14:00: a melting pack"}, {"cdp_main.out"}},
        // 1 October 2005 19:00 to 3 October 11:00 under short grass, cut after 2 October 11:00 with
        // water and snow held on it, a thin pack melting below it. The soil column's record step goes
        // on with what it keeps from one record to the next (started afresh, 14 rows of the main table
        // differed); the grass reads the cover's height the record before left (taken as none, the
        // first record's fluxes, snow and vegetation rows differed); and the restored record's missing
        // reflected shortwave is filled, as the unbroken run's end of that record filled it (left
        // missing, the first two rows of the snow table differed). Every table, and the carry-over of
        // the last 15 records, is the unbroken run's.
        {"GrassCutAtNoonAfterRainGoesOnWithTheRecordStepsMemory", test::short_grass_input, 20, 60,
         {36, "2 October 2005 11:00: water and snow held on the grass"}, grass_files},
        // 8 May 2006 19:00 under short grass, a pack too thin to stay gone, the sky dark: the run cut
        // there ends its file with the record, and the end of the record before it fills that
        // record's missing reflected shortwave (the ground albedo times the incoming) as in the
        // unbroken run, a record following it, so that its last record interpolates the reflected
        // shortwave as the unbroken run's did (filled only where two records followed, the record was
        // left missing and the last record took the model's albedo: every table parted, the
        // surface 278.29 K where 278.34 K at the next record).
        {"GrassCutWhereTheFileEndedFillsItsLastReflectedShortwave", test::short_grass_input, 5254, 5300,
         {5276, "8 May 2006 19:00: a pack too thin to stay has left"}, grass_files},
        // 18 May 2006 12:00 under short grass, continued by one record: the continuation's first
        // record is also its last, and fills the restored record's missing reflected shortwave all
        // the same, as the unbroken run's end of that record did (a record follows it). (Filled only
        // where a second record followed, the 13:00 row's surface was 291.410 K where 291.411 K.)
        {"GrassContinuedByOneRecordFillsTheRestoredReflectedShortwave", test::short_grass_input, 5490, 5510,
         {5509, "18 May 2006 12:00: grass by day"},
         {"cdp_main.out", "cdp_nodes.out", "cdp_flux.out", "cdp_veg.out", "cdp_snow.out"}},
        // 2 December 2005 01:00 to 3 December 17:00 under the forest, cut after 2 December 21:00 with
        // water and snow held in the canopy over a pack: the canopy reads the height of the cover the
        // record before left (taken as none, 19 rows of the snow table differed). Every table, and the
        // carry-over of the last 15 records, is the unbroken run's.
        {"ForestCutAtNightGoesOnWithTheCoverUnderIt", test::forest_input, 1490, 1530,
         {1510, "2 December 2005 21:00: water and snow held in the canopy"}, forest_files},
        // 9 April 2006 23:00 to 11 April 05:00 under the forest, cut after 10 April 14:00 in snowfall:
        // the canopy reads the new snow the record before laid (taken as none, the first record's
        // shortwave below the canopy was 7.26 where 7.33 W/m2, and every table parted from there).
        // Every table, and the carry-over of the last 15 records, is the unbroken run's.
        {"ForestCutInTheAfternoonTakesTheNewSnowOfTheRecordBefore", test::forest_input, 4585, 4615,
         {4599, "10 April 2006 14:00: snowfall in the forest"}, forest_files},
        // 24 November 2005 19:00 to 26 November 13:00 under short grass, cut after 25 November 09:00: a
        // snowfall has buried the grass with the snow it caught. Buried foliage keeps its stores from
        // record to record, and the continuation takes them as the run left them (taken as none, the
        // saved stores of the carry-over were 0 where the run holds some 3 mm, which the grass lets
        // fall on the pack when it comes out of it in May). Every table, and the carry-over of the
        // last 15 records, is the unbroken run's.
        {"GrassBuriedUnderSnowKeepsTheSnowItHolds", test::short_grass_input, 1300, 1350,
         {1330, "25 November 2005 09:00: snow held on buried grass"},
         {"cdp_main.out", "cdp_nodes.out", "cdp_flux.out", "cdp_snow.out", "cdp_veg.out", "zirta_ro_soil.dat",
          "zirta_ro_times.dat"}},
    };
    return all;
}

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class ContinuationCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(ContinuationCut, GoesOnAsTheUnbrokenRunFromTheCut) {
    const CutCase& c = GetParam();
    const std::string input = c.input();
    const test::SeasonRun full = test::run_season(input, c.first, c.last, c.gap);
    ASSERT_TRUE(full.ok) << full.message;
    const test::CutResult r = test::run_cut(input, c.cut, full, c.first, c.last, c.gap);
    ASSERT_TRUE(r.failure.empty()) << r.failure;
    for (const std::string& file : c.files)
        EXPECT_NE(std::find(r.identical_files.begin(), r.identical_files.end(), file), r.identical_files.end())
            << c.cut.what << ": " << file << "\n" << r.report();
}

INSTANTIATE_TEST_SUITE_P(Cuts, ContinuationCut, ::testing::ValuesIn(cut_cases()),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zirta
