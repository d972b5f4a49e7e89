// A continuation is the run it continues: two days of the bare example's season, cut where a pack too
// thin to stay has left with its ice on its way into the soil, continued from the carry-over files,
// write table by table and byte by byte what one unbroken run of those days writes from the cut on.
// (The whole seasons, bare, under grass and under the forest, are cut in the season checks.) Each
// run is the real program in a folder of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/continuation_cut.hpp"
#include "support/season_run.hpp"

namespace zirta {
namespace {

TEST(ContinuationCut, TwoDaysCutAfterAThinPackLeftContinueAsOneRun) {
    const std::string bare = test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/col-de-porte/input.txt");
    // Records 5254 to 5300 of the season file (1: 1 October 2005 00:00, hourly); the cut after 8 May
    // 2006 20:00. The clouds are missing on every record: the runs' first record, dry, takes half a sky
    // of low cloud, which each record after takes from the one before; the continuation's first
    // record, in snowfall, takes it from the record it continues, as the unbroken run does (not an
    // overcast sky, the default of a first record in precipitation).
    const int first = 5254, last = 5300;
    const test::Cut cut{5277, "8 May 2006 20:00: a pack too thin to stay has left, its ice on its way"};
    const test::SeasonRun full = test::run_season(bare, first, last);
    ASSERT_TRUE(full.ok) << full.message;
    const test::CutResult r = test::run_cut(bare, cut, full, first, last);
    ASSERT_TRUE(r.failure.empty()) << r.failure;
    // The four tables; of the records the continuation saves, the snowpack's statistics are not yet the
    // unbroken run's (its freezing history starts afresh with the continuation's first record).
    for (const char* table : {"cdp_main.out", "cdp_nodes.out", "cdp_flux.out", "cdp_snow.out"})
        EXPECT_NE(std::find(r.identical_files.begin(), r.identical_files.end(), table), r.identical_files.end())
            << table << "\n" << r.report();
}

}  // namespace
}  // namespace zirta
