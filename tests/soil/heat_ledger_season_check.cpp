// Whole-season check of the soil column's heat (`make season-checks`, a release build; not part of
// `make test`): the example point bare and under the forest example, through the 2005-06 season record by
// record. In every record without a snow or ice cover, the heat
// the soil nodes hold changes by what the ground surface and the foliage
// took in, the bottom flux and the heat of the water the surface gave, less the latent heat given to a
// thin pack's ice and the heat of the water drained and taken by the roots. Prints the worst record,
// when it was, and what the season's records left over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "soil/heat_ledger_support.hpp"
#include "support/season_run.hpp"

namespace zirta {
namespace {

using testing::HeldHeat;
using testing::SoilHeatLedger;

struct SeasonHeat {
    SoilHeatLedger ledger;
    int records = 0;
    std::string worst_at;
};

SeasonHeat run_season(const std::string& name, const std::string& input) {
    test::InRunFolder dir("zirta_heat_season");
    SeasonHeat s;
    std::vector<HeldHeat> before;
    test::run_season_records(dir, input, [&](zirta_global& g, const std::function<void()>& land) {
        land();
        const std::vector<HeldHeat> now = testing::held_heat(g);
        // From the second record (the first sets the surface terms' old level), where the column had
        // no cover.
        const bool counted = !before.empty() && !g.heat_ledger.cover.present;
        if (counted) {
            const double worst = s.ledger.worst;
            s.ledger.book(g, before, now);
            ++s.records;
            if (s.ledger.worst > worst) {
                char b[32];
                std::snprintf(b, sizeof b, "%d day %03d %02d:00", static_cast<int>(g.met(g.iw, 1)),
                              static_cast<int>(g.met(g.iw, 2)), static_cast<int>(g.met(g.iw, 3)));
                s.worst_at = b;
            }
        }
        before = now;
    });
    std::printf("%s, 2005-06: soil heat ledger over %d records without a cover: worst record %.2f W/m2 (%s), "
                "season %.3f MJ/m2\n",
                name.c_str(), s.records, s.ledger.worst, s.worst_at.c_str(), s.ledger.run * 1e-6);
    return s;
}

std::string example_input(const std::string& folder) {
    return test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/" + folder + "/input.txt");
}

// The passes of every sub-step end with the heat settled as well as the water: no record without a
// cover loses or makes more than a few W/m² (with passes taken on their water residuals alone, whatever
// their heat, the bare season's worst record, the morning of 30 April 2006 after the melt-out, lost
// 26.3 W/m²; what remains there is passes ended by their changes of 0.02 K while they still converge).
// Which record that leaves the most follows the smallest change of the column's water: since melt water
// beyond the densest pack leaves the pack in its own step, it is 22 November 2005 14:00 (7.35 W/m²,
// where a sub-step's first pass moved 0.017 K with its residual standing), 4.59 W/m² before.
TEST(SoilHeatSeason, Bare) {
    const SeasonHeat s = run_season("bare example point", example_input("col-de-porte"));
    EXPECT_GT(s.records, 1500);
    EXPECT_LT(s.ledger.worst, 7.5);
}

// Under the forest the ground lies bare from the pack's melt-out on 28 May: its worst record, the
// afternoon of 3 June 2006 (6.0 W/m²), is of the bare season's kind.
TEST(SoilHeatSeason, Forest) {
    const SeasonHeat s = run_season("forest example", example_input("forest"));
    EXPECT_GT(s.records, 1500);
    EXPECT_LT(s.ledger.worst, 7.0);
}

}  // namespace
}  // namespace zirta
