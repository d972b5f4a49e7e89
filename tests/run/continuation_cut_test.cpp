// A continuation is the run it continues: some hours of the bare example's season, cut after a
// record and continued from the carry-over files, write table by table and byte by byte what one
// unbroken run of those hours writes from the cut on. (The whole seasons, bare, under grass and under
// the forest, are cut in the season checks.) Each run is the real program in a folder of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/continuation_cut.hpp"
#include "support/season_run.hpp"

namespace zirta {
namespace {

// Records first..last of the bare example's season file (1: 1 October 2005 00:00, hourly), cut after
// record cut.record: the four tables of the continuation are the unbroken run's. Of the records the
// continuation saves, the snowpack's statistics are not yet the unbroken run's (its freezing history
// starts afresh with the continuation's first record).
void expect_one_run(int first, int last, const test::Cut& cut,
                    const std::vector<std::string>& tables = {"cdp_main.out", "cdp_nodes.out", "cdp_flux.out",
                                                              "cdp_snow.out"},
                    const std::string& initial_snow = "0.0") {
    std::string bare = test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/col-de-porte/input.txt");
    const std::string snow = "0.0 999.0                        ! initial snow";
    bare.replace(bare.find(snow), 3, initial_snow);
    const test::SeasonRun full = test::run_season(bare, first, last);
    ASSERT_TRUE(full.ok) << full.message;
    const test::CutResult r = test::run_cut(bare, cut, full, first, last);
    ASSERT_TRUE(r.failure.empty()) << r.failure;
    for (const std::string& table : tables)
        EXPECT_NE(std::find(r.identical_files.begin(), r.identical_files.end(), table), r.identical_files.end())
            << table << "\n" << r.report();
}

TEST(ContinuationCut, TwoDaysCutAfterAThinPackLeftContinueAsOneRun) {
    // The cut after 8 May 2006 20:00, where a pack too thin to stay has left with its ice on its way
    // into the soil. The clouds are missing on every record: the runs' first record, dry, takes half a
    // sky of low cloud, which each record after takes from the one before; the continuation's first
    // record, in snowfall, takes it from the record it continues, as the unbroken run does (not an
    // overcast sky, the default of a first record in precipitation).
    expect_one_run(5254, 5300, {5277, "8 May 2006 20:00: a pack too thin to stay has left, its ice on its way"});
}

TEST(ContinuationCut, HalfADayCutAtNoonFillsItsShortwaveSplitAsOneRun) {
    // 3 October 2005 09:00 to 21:00, dry, cut after 11:00: by day, so the saved ground albedo is not
    // 0. The direct and diffuse shortwave are missing on every record: the model splits the measured
    // total under half a sky of low cloud, with the reflection between ground and clouds; the
    // continuation fills its records with the ground albedo the unbroken run filled them with, not
    // the saved record's, whose 6 daylight records would split otherwise (the unbroken run's 12:00:
    // direct 77.84 and diffuse 30.26 W/m2).
    expect_one_run(58, 72, {60, "3 October 2005 11:00: bare ground by day"});
}

TEST(ContinuationCut, ADayUnderAPackCutAtNightTakesThePacksDensity) {
    // 12 January 2006 18:00 to 13 January 14:00 under 50 cm of snow given at the start, cut after
    // 13 January 03:00. The first continued record's cover conductivity reads the pack's density as
    // the previous record left it (some 300 kg/m3 where the start's 550), which the continuation
    // restores: the main table is the unbroken run's (with the start's density its first record's
    // surface was 0.2 K warmer). The other tables are not yet: the snowpack's grain starts afresh, and
    // the record step's water passes (a deep node's water in the third record).
    expect_one_run(2490, 2510, {2500, "13 January 2006 03:00: under a pack"}, {"cdp_main.out"}, "0.5");
}

}  // namespace
}  // namespace zirta
