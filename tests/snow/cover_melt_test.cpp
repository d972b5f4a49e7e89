// Snowpacks run record by record through the real driver: a cover melts nothing while its surface is
// below the melting point, however warm the air, and melts once its surface has reached it, with its
// heat accounted for; the warmth of the ground melts the pack only through the cover; a thin cover
// keeps its energy account while the sky clears and clouds over; the record a pack melts away takes no
// more heat than its water and shows the heat its cover passed down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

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

// The met file of the rows (one per hour, from met_row), under the title.
std::string met_file(const std::vector<std::string>& rows, const std::string& title) {
    std::string met = std::to_string(rows.size()) + " 32 45.30 5.77 1325.0 1 1 0.0 1.0 -9999.0 2.0\n" + title +
                      "\nYear JD Hr M APres ATemp RH WnSp WDir Prec PT Prec2 PT2 LCAmt LCHt LCT MCAmt MCHt MCT HCAmt "
                      "HCHt HCT STot SDir SDif UpSol IR IRUp SZen SAz Snow Grtemp\n";
    for (const std::string& r : rows) met += r;
    return met;
}

// 12 clear hours at -15 °C, then 36 overcast hours at +4 °C.
constexpr int cold_hours = 12, records = 48;
std::string cold_then_warm_met() {
    std::vector<std::string> rows;
    for (int h = 0; h < records; ++h)
        rows.push_back(h < cold_hours ? met_row(h, -15.0, 70.0, 1.0, 170.0) : met_row(h, 4.0, 90.0, 2.0, 320.0));
    return met_file(rows, "cold night, warm day");
}

// A bare column of sandy loam, 2 m, under `snow` metres of snow (its water equivalent from the depth),
// its initial temperatures `temperatures` ("n": laid out from the first record's weather).
std::string input_under(const std::string& snow, const std::string& temperatures = "n\n") {
    return "cdp.met !\n0 0 1.0 -1\n-1.0 0.0 1 1 1 50 0\n1\nmain.out !\nnodes.out !\nflux.out !\nveg.out !\n"
           "snow.out !\n0 0\n0.0\n0\n" +
           snow + " 999\n0\n0\n0\n1\n103 2.0\n" + temperatures + "n\n";
}
const std::string input = input_under("0.3");

// The cover's account of the latest record (J/m²): the net energy its surface took in and the heat
// of what crossed its faces, less the change of its heat, what it conducted to the ground and the
// latent heat of the snow the pack melted and of the vapour it gained or lost; what the passes left
// unspent.
double cover_imbalance(const zirta_global& g) {
    const CoverLedger& c = g.heat_ledger.cover;
    const SnowWaterBudget& b = g.snowpack.budget;
    const double melt = 10.0 * b.melt * lfusion, vapour = 10.0 * b.sublimation * g.lhes(g.iw);  // 10 kg/m² a cm
    return c.surface - c.latent + c.mass_heat - c.change - (c.to_ground - c.from_foliage) - melt - vapour;
}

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

TEST(CoverMelt, WarmGroundMeltsThePackOnlyThroughItsCover) {
    // The first snow of autumn, 10 cm, on ground at 4 °C at the surface and 8 °C at 2 m, under a day
    // and a half of overcast air at 0 °C. The ground's warmth reaches the pack through the cover
    // node: the cover warms to the melting point and melts the pack's base with heat the soil gives
    // up. The snow that melts is what that heat melts. (A base melt from the gradient of the two top
    // soil nodes besides, as the pack once had, melted the snow a second time with heat the soil
    // never gave up: the melt water then outweighed the melt heat.)
    test::InRunFolder dir("zirta_warm_ground_melt");
    std::vector<std::string> rows;
    for (int h = 0; h < 36; ++h) rows.push_back(met_row(h, 0.0, 95.0, 1.0, 310.0));
    dir.write("cdp.met", met_file(rows, "first snow on warm ground"));
    double melt_water = 0.0, melt_heat = 0.0, soil_gave = 0.0;
    test::run_records(dir, input_under("0.1", "y\n3\n0.0 4.0\n0.5 6.0\n2.0 8.0\n"),
                      [&](zirta_global& g, const std::function<void()>& land) {
                          land();
                          ASSERT_GT(cover_node(g), 0);
                          melt_water += 10.0 * g.snowpack.budget.melt;  // kg/m²
                          melt_heat += g.heat_ledger.cover.melt;        // J/m²
                          soil_gave -= g.heat_ledger.cover.to_ground;
                      });
    std::printf("warm ground under 10 cm of snow: the cover took %.3f MJ/m2 from the soil, melted %.2f kg/m2 of "
                "snow with %.3f MJ/m2\n",
                soil_gave * 1e-6, melt_water, melt_heat * 1e-6);
    EXPECT_GT(soil_gave, 0.0);   // the ground warmed the cover
    EXPECT_GT(melt_water, 0.1);  // and the pack melted, by the heat that held its cover at the melting point
    EXPECT_NEAR(melt_water * lfusion, melt_heat, 1e-6 * melt_heat);
}

TEST(CoverMelt, AThinCoverKeepsItsEnergyAccountWhileTheSkyClearsAndCloudsOver) {
    // 7 mm of snow on cold ground through a day of skies that clear (-10 °C, calm) and cloud over
    // (-3 °C, a light wind) every three hours: the cover's temperature swings by up to 4.5 K in an
    // hour, a tenth of a kelvin in each of the record's 48 sub-steps. Each sub-step's passes go on
    // until the cover settles, so that its account closes record by record within what the 0.02 K
    // they may leave it unsettled is worth over its heat capacity and the sub-steps (some 0.08 W/m²).
    // (When only the soil nodes' changes counted, a sub-step whose soil had settled ended after one
    // pass, the cover short of its balance by what a single Newton step leaves of its nonlinear
    // surface fluxes: up to 0.52 W/m² a record.)
    test::InRunFolder dir("zirta_thin_cover_skies");
    std::vector<std::string> rows;
    for (int h = 0; h < 24; ++h)
        rows.push_back((h / 3) % 2 == 0 ? met_row(h, -10.0, 70.0, 0.5, 170.0) : met_row(h, -3.0, 90.0, 2.0, 250.0));
    dir.write("cdp.met", met_file(rows, "clear and overcast skies"));
    int seen = 0;
    double worst = 0.0, swing = 0.0;
    test::run_records(dir, input_under("0.007"), [&](zirta_global& g, const std::function<void()>& land) {
        const double before = g.stt(g.nnodes + 1);  // the cover node, as the previous record left it
        land();
        ASSERT_TRUE(g.heat_ledger.cover.present) << "record " << g.iw;
        if (++seen == 1) return;  // the first record sets the surface terms' old level
        swing = std::max(swing, std::fabs(g.stt(cover_node(g)) - before));
        const double left = cover_imbalance(g) / (3600.0 * g.timstep);  // W/m²
        worst = std::max(worst, std::fabs(left));
        EXPECT_LT(std::fabs(left), 0.2) << "record " << g.iw;
    });
    std::printf("thin cover under changing skies: largest change in a record %.2f K, largest imbalance %.3f W/m2\n",
                swing, worst);
    EXPECT_EQ(seen, 24);
    EXPECT_GT(swing, 3.0);
}

TEST(CoverMelt, TheRecordAPackMeltsAwayShowsTheHeatItsCoverPassedDown) {
    // 1 mm of water as snow on the example's sandy loam at 8 to 10 C, under overcast air at +0.5 C: laid
    // by the input (3 mm deep), or fallen in the third hour. The warm ground melts it through its cover
    // within the hour. Once its snow is gone, the cover held at the melting point passes to the ground
    // what its balance leaves: the record's melt takes no more heat than the pack's water, and the flux
    // table's row of that record is the balance the record closes with, the surface keeping next to
    // nothing of what it takes in. (The row showed the conduction from the warming ground into a cover of
    // no snow, which grew with the heat the cover gave back: Sum 131 W/m2 where the pack's water takes 93
    // to melt in the hour, CHeat 137; a pack laid by the input melted in its first record with all the
    // heat its cover took, 250 W/m2, and its row showed Sum 133.)
    struct Case {
        const char* what;
        std::string snow;
        int snowfall_hour;  // -1: none
    };
    for (const Case& k : {Case{"laid by the input", "0.003", -1}, Case{"fallen", "0.0", 2}}) {
        SCOPED_TRACE(k.what);
        test::InRunFolder dir("zirta_melt_away_row");
        std::vector<std::string> rows;
        for (int h = 0; h < 8; ++h) {
            rows.push_back(met_row(h, 0.5, 90.0, 1.0, 310.0));
            if (h == k.snowfall_hour)  // 1 mm of snow in the second stream
                rows.back().replace(rows.back().find("0.00000 1 -9999"), 15, "1.00000 3 -9999");
        }
        dir.write("cdp.met", met_file(rows, "a thin pack on warm ground"));
        int melt_away = 0;
        test::run_records(dir, input_under(k.snow, "y\n3\n0.0 8.0\n0.5 9.0\n2.0 10.0\n"),
                          [&](zirta_global& g, const std::function<void()>& land) {
                              const bool had_pack = g.hsaccum > 0.0;
                              land();
                              if (!(had_pack && g.hsaccum == 0.0)) return;
                              ++melt_away;
                              const int iw = g.iw;
                              // Heat the pack's water takes to melt over the record (W/m²): 10 kg/m² a cm.
                              const double water = 10.0 * g.snowpack.budget.store_before * lfusion / 3600.0;
                              std::printf("%s: the pack melts away in record %d: its water takes %.2f W/m2, its "
                                          "cover melted with %.2f; the row's CHeat %.2f, Sum %.2f W/m2\n",
                                          k.what, iw, water, g.melt(iw) / g.stepi, g.cheat(iw), g.evap_heat(iw));
                              EXPECT_GT(water, 80.0);
                              EXPECT_LT(g.melt(iw) / g.stepi, water + 0.01);
                              EXPECT_LT(std::fabs(g.evap_heat(iw)), 0.05 * water);
                          });
        EXPECT_EQ(melt_away, 1);
    }
}

}  // namespace
}  // namespace zirta
