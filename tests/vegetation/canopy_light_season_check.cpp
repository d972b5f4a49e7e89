// Whole-season check of the light under the forest example's canopy (`make season-checks`): the share
// of the open's shortwave that reaches the ground follows the canopy's leaf area.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "common/numeric.hpp"
#include "support/season_run.hpp"
#include "vegetation/veg_tables.hpp"

namespace zirta {
namespace {

struct LightFigures {
    std::array<double, 13> above{}, below{};  // shortwave over the month (W/m2 summed over records)
    double sky = 0.0, floor = 0.0, canopy = 0.0;
    double share(int month) const { return above[month] > 0.0 ? below[month] / above[month] : 0.0; }
    double season() const { return sky > 0.0 ? floor / sky : 0.0; }
};

// Month of a day of the year 2005 or 2006 (neither is a leap year).
int month_of(double day) {
    static constexpr std::array<int, 12> ends = {31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
    const int d = static_cast<int>(day);
    for (int m = 0; m < 12; ++m)
        if (d <= ends[m]) return m + 1;
    return 12;
}

// Runs the forest example over the season; with per_layer > 0 every layer holds that leaf area all
// season (the stand's leaf area spread evenly over its three layers).
LightFigures run_light(const std::string& tag, double per_layer) {
    std::ifstream in(std::string(ZIRTA_SOURCE_DIR) + "/examples/forest/input.txt");
    std::ostringstream text;
    text << in.rdbuf();
    test::InRunFolder dir(tag);
    LightFigures f;
    test::run_season_records(dir, text.str(), [&](zirta_global& s, const std::function<void()>& land) {
        const int t = s.iw;
        if (per_layer > 0.0) {
            for (int k = 1; k <= 3; ++k) s.laif(k) = 1.0 / 3.0;
            s.veg_prp(s.vegh_type, vegp::lai_max) = 3.0 * per_layer;
            s.veg_prp(s.vegh_type, vegp::lai_min) = 3.0 * per_layer;
        }
        land();
        const double sol = s.met(t, met_col::solar);  // above the canopy
        if (!(sol > 0.0) || is_missing(sol, s.mflag)) return;
        const int m = month_of(s.met(t, 2));
        double absorbed = 0.0;
        for (int k = 1; k <= 3; ++k) absorbed += s.canopy.A(k);
        f.above[m] += sol;
        f.below[m] += s.dmet1(t, forcing_slot::solar);
        f.sky += sol;
        f.floor += s.dmet1(t, forcing_slot::solar);
        f.canopy += absorbed;
    });
    std::printf("%s: ground's share of the open's shortwave by month Oct..Jun", tag.c_str());
    for (int m : {10, 11, 12, 1, 2, 3, 4, 5, 6}) std::printf(" %.3f", f.share(m));
    std::printf("; season %.3f; canopy absorbs %.3f of the sky's shortwave\n", f.season(), f.canopy / f.sky);
    return f;
}

// A dense conifer stand passes some 5-30 % of the light to its floor; a stand of 0.5 leaf area a layer
// passes much more than one of 5.
TEST(ForestLightSeason, FloorShareFollowsTheLeafArea) {
    const LightFigures example = run_light("zirta_light_example", 0.0);
    EXPECT_GT(example.season(), 0.05);
    EXPECT_LT(example.season(), 0.35);
    EXPECT_GT(example.canopy, 0.0);
    EXPECT_LT(example.canopy + example.floor, example.sky);
    const LightFigures sparse = run_light("zirta_light_sparse", 0.5);
    const LightFigures dense = run_light("zirta_light_dense", 5.0);
    EXPECT_GT(sparse.season() - dense.season(), 0.2);
}

}  // namespace
}  // namespace zirta
