// A snowpack through a cold night and then warm, overcast air, run record by record through the real
// driver: the cover melts nothing while its surface is below the melting point, however warm the air,
// and melts once its surface has reached it, with its heat accounted for.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "common/constants.hpp"
#include "soil/new_profile.hpp"
#include "support/season_run.hpp"

namespace zirta {
namespace {

// One hourly record of the met file: no sun, no precipitation.
std::string met_row(int hour, double air_c, double rel_humidity, double wind, double ir_down) {
    char b[400];
    std::snprintf(b, sizeof b,
                  "2006 %d %d 0 870.00 %.2f %.1f %.1f -9999.0 0.00000 1 0.00000 1 -9999.0 -9999.0 -9999.0 -9999.0 "
                  "-9999.0 -9999.0 -9999.0 -9999.0 -9999.0 0.0 -9999.0 -9999.0 -9999.0 %.1f -9999.0 -9999.0 -9999.0 "
                  "-9999.0 -9999.0\n",
                  20 + hour / 24, hour % 24, air_c, rel_humidity, wind, ir_down);
    return b;
}

// 12 clear hours at -15 °C, then 36 overcast hours at +4 °C.
constexpr int cold_hours = 12, records = 48;
std::string cold_then_warm_met() {
    std::string met = std::to_string(records) +
                      " 32 45.30 5.77 1325.0 1 1 0.0 1.0 -9999.0 2.0\ncold night, warm day\nYear JD Hr M APres ATemp RH "
                      "WnSp WDir Prec PT Prec2 PT2 LCAmt LCHt LCT MCAmt MCHt MCT HCAmt HCHt HCT STot SDir SDif UpSol IR "
                      "IRUp SZen SAz Snow Grtemp\n";
    for (int h = 0; h < records; ++h)
        met += h < cold_hours ? met_row(h, -15.0, 70.0, 1.0, 170.0) : met_row(h, 4.0, 90.0, 2.0, 320.0);
    return met;
}

// A bare column of sandy loam, 2 m, under 30 cm of snow (its water equivalent from the depth).
const std::string input = "cdp.met !\n0 0 1.0 -1\n-1.0 0.0 1 1 1 50 0\n1\nmain.out !\nnodes.out !\nflux.out !\n"
                          "veg.out !\nsnow.out !\n0 0\n0.0\n0\n0.3 999\n0\n0\n0\n1\n103 2.0\nn\nn\n";

TEST(CoverMelt, AColdPackUnderWarmAirMeltsNothingUntilItsSurfaceReachesTheMeltingPoint) {
    test::InRunFolder dir("zirta_cover_melt");
    dir.write("cdp.met", cold_then_warm_met());
    int warm_cold_cover = 0, melting = 0;
    double before = 0.0;  // the cover's temperature as the previous record left it (K)
    double melt_water = 0.0, melt_heat = 0.0;
    test::run_records(dir, input, [&](zirta_global& g, const std::function<void()>& land) {
        land();
        const int c = cover_node(g);
        ASSERT_GT(c, 0);
        const double t = g.stt(c);
        const bool warm_air = g.dmet1(g.iw, forcing_slot::air_temp) > tfreeze;
        // Below the melting point through the whole record (it warms steadily under the warm air).
        if (warm_air && g.iw > 1 && before < tfreeze - 0.01 && t < tfreeze - 0.01) {
            ++warm_cold_cover;
            EXPECT_EQ(g.melt(g.iw), 0.0) << "record " << g.iw;
            EXPECT_EQ(g.snowpack.AT, 0.0) << "record " << g.iw;
            EXPECT_EQ(g.snowpack.amounts.atop, 0.0) << "record " << g.iw;
        }
        if (g.melt(g.iw) > 0.0) {
            ++melting;
            EXPECT_GE(t, tfreeze - 0.5) << "record " << g.iw;
        }
        melt_water += 10.0 * g.snowpack.budget.melt;  // kg/m²
        melt_heat += g.heat_ledger.cover.melt;        // J/m²
        before = t;
    });
    EXPECT_GE(warm_cold_cover, 3);  // the air was warm for hours while the cover was still cold
    EXPECT_GE(melting, 10);         // and then the pack melted
    // What melted took the heat that held the cover at the melting point.
    EXPECT_NEAR(melt_water * lfusion, melt_heat, 1e-6 * melt_heat);
}

}  // namespace
}  // namespace zirta
