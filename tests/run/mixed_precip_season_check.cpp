// Whole-season check (`make season-checks`, a release build; not part of `make test`): on every record
// of the example's 2005-06 season, bare, under short grass and under the forest, the precipitation
// reaching the ground has one home: what the snowpack takes and the rain the bare soil takes are what
// fell. Under the forest the foliage drips rain onto the ground while it snows below it: records that
// rain and snow at once, some on bare ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "common/numeric.hpp"
#include "support/season_run.hpp"

namespace zirta {
namespace {

struct Partition {
    int records = 0, mixed = 0, mixed_on_bare_ground = 0;
    double fallen = 0.0, to_pack = 0.0, to_soil = 0.0, worst = 0.0;  // m
};

Partition season(const char* name, const std::string& input) {
    test::InRunFolder dir("zirta_precip_season");
    Partition p;
    test::run_season_records(dir, input, [&](zirta_global& g, const std::function<void()>& land) {
        SnowWaterBudget& b = g.snowpack.budget;
        b = {};
        b.store_before = std::numeric_limits<double>::quiet_NaN();  // set by a snowpack step
        land();
        const int t = g.iw;
        ++p.records;
        const bool mixed = aint(g.met(t, met_col::precip_type)) == precip_code::rain &&
                           aint(g.met(t, met_col::precip2_type)) == precip_code::snow;
        p.mixed += mixed ? 1 : 0;
        p.mixed_on_bare_ground += mixed && g.ground_rain > 0.0 ? 1 : 0;
        if (t == 1) return;  // the soil column takes no precipitation at the run's first record
        const double fell = g.dmet1(t, forcing_slot::precip) + g.dmet1(t, forcing_slot::precip2);  // flat ground
        const double to_pack = std::isnan(b.store_before) ? 0.0 : 0.01 * (b.snowfall + b.rain);
        p.fallen += fell;
        p.to_pack += to_pack;
        p.to_soil += g.water_ledger.rain;
        p.worst = std::max(p.worst, std::fabs(to_pack + g.water_ledger.rain - fell));
    });
    std::printf("%s, 2005-06: %d records, %d raining and snowing at once (%d of them on bare ground); fell %.2f mm = "
                "pack %.2f mm + bare soil %.2f mm, largest record gap %.3e mm\n",
                name, p.records, p.mixed, p.mixed_on_bare_ground, 1e3 * p.fallen, 1e3 * p.to_pack, 1e3 * p.to_soil,
                1e3 * p.worst);
    return p;
}

TEST(PrecipitationSeason, EveryRecordsPrecipitationHasOneHome) {
    const std::string bare = test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/col-de-porte/input.txt");
    const std::string forest = test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/forest/input.txt");
    for (const auto& [name, input] : {std::pair<const char*, std::string>{"bare example point", bare},
                                      {"example soil under short grass", test::short_grass_input()},
                                      {"forest example", forest}}) {
        SCOPED_TRACE(name);
        const Partition p = season(name, input);
        EXPECT_EQ(p.records, 6552);
        EXPECT_LT(p.worst, 1e-11);
        EXPECT_NEAR(p.to_pack + p.to_soil, p.fallen, 1e-9);
    }
}

}  // namespace
}  // namespace zirta
