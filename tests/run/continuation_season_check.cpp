// Whole-season check of the continuation (`make season-checks`, a release build; not part of `make
// test`): the example's 2005-06 season, bare, under short grass and under the forest, cut after
// records that hold state in flight and continued from the carry-over files, writes from the cut on
// what the uninterrupted season writes, table by table and byte by byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "support/continuation_cut.hpp"
#include "support/season_run.hpp"

namespace zirta {
namespace {

using test::Cut;
using test::CutSeason;

// The bare example with an ice layer of 5 cm on the ground at the start: it melts over the first days.
std::string ice_layer_input() {
    std::string input = test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/col-de-porte/input.txt");
    const std::string ice = "0.0                              ! initial ice";
    input.replace(input.find(ice), 3, "0.05");
    return input;
}

// The records after which each season is cut (1: 1 October 2005 00:00, hourly), each for the state
// the uninterrupted run hands from it to the next record.
const std::vector<CutSeason>& seasons() {
    static const std::vector<CutSeason> all = {
        {"bare", test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/col-de-porte/input.txt"),
         {{2500, "13 January 2006 03:00: three frozen soil nodes under 78 cm of snow"},
          {4599, "10 April 2006 14:00: melt water of a 71 cm pack on its way into the soil, frozen nodes below"},
          {5038, "28 April 2006 21:00: the pack has just melted away, the soil thawing at the melting point"},
          {5277, "8 May 2006 20:00: a pack too thin to stay has left, its ice on its way into the soil"}}},
        {"bare under an ice layer", ice_layer_input(),
         {{12, "1 October 2005 11:00: an ice layer of 4.3 cm on the ground, its melt water on its way"}}},
        {"short grass", test::short_grass_input(),
         {{36, "2 October 2005 11:00: water and snow held on the grass"},
          {3001, "3 February 2006 00:00: snow held on the grass under a 92 cm pack"},
          {4599, "10 April 2006 14:00: melt water on its way, frozen nodes below"},
          {5126, "2 May 2006 13:00: the pack has just melted away, the soil thawing"},
          {5276, "8 May 2006 19:00: a pack too thin to stay has left"}}},
        {"forest", test::forest_input(),
         {{1510, "2 December 2005 21:00: water and snow held in the canopy"},
          {3302, "15 February 2006 13:00: water and snow held in the canopy over a 84 cm pack"},
          {4599, "10 April 2006 14:00: melt water on its way, frozen nodes below"},
          {5762, "29 May 2006 01:00: the pack under the trees has just melted away, the soil thawing"}}},
    };
    return all;
}

TEST(ContinuationSeasons, EveryTableOfAContinuationIsTheUninterruptedRunsFromTheCutOn) {
    int identical = 0, cuts = 0;
    for (const CutSeason& s : seasons()) {
        const test::SeasonRun full = test::run_season(s.input);
        ASSERT_TRUE(full.ok) << s.name << ": " << full.message;
        // The cuts of a season side by side: each runs in a folder of its own.
        std::vector<std::future<test::CutResult>> runs;
        for (const Cut& c : s.cuts)
            runs.push_back(std::async(std::launch::async, [&s, &full, c] { return test::run_cut(s.input, c, full); }));
        std::vector<test::CutResult> results;
        for (auto& run : runs) results.push_back(run.get());
        // Printed once the season's runs are over: a process started while standard output held
        // unwritten text would write it again.
        for (std::size_t k = 0; k < results.size(); ++k) {
            const test::CutResult& r = results[k];
            ++cuts;
            std::printf("%s, cut after record %d (%s):\n%s", s.name.c_str(), s.cuts[k].record, s.cuts[k].what.c_str(),
                        r.report().c_str());
            if (r.identical()) ++identical;
            if (s.cuts[k].remaining.empty()) {
                EXPECT_TRUE(r.identical()) << s.name << ", cut after record " << s.cuts[k].record;
            } else {
                // A difference not carried yet: it is shown, and its note goes when it is.
                std::printf("  not yet the same run: %s\n", s.cuts[k].remaining.c_str());
                EXPECT_FALSE(r.identical()) << s.name << ", cut after record " << s.cuts[k].record
                                            << " continues as the uninterrupted run: its note can go";
            }
        }
        std::fflush(stdout);
    }
    std::printf("%d of %d cuts continue as the uninterrupted runs, byte for byte\n", identical, cuts);
}

}  // namespace
}  // namespace zirta
