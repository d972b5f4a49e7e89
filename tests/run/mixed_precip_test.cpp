// A record that rains and snows at once (rain in the first precipitation stream, snow in the second),
// run through the real driver on the example's bare column: every drop of it has one home. Rain on
// bare ground enters the soil, the snow builds the pack, and a record whose snow covers the ground
// from its start, or that falls on snow lying, is the pack's whole. The water of the point closes:
// what fell is what the pack and the soil gained and what left them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "common/constants.hpp"
#include "soil/record_end.hpp"
#include "support/season_run.hpp"

namespace zirta {
namespace {

constexpr int records = 8, wet_record = 4;

// One hourly record at night: air at +0.5 °C, near saturation; rain (code 2, or code1) in the first
// stream and snow (code 3, or code2) in the second, in mm.
std::string met_row(int hour, double rain_mm, double snow_mm, int code1 = 2, int code2 = 3) {
    char b[400];
    std::snprintf(b, sizeof b,
                  "2005 330 %d 0 870.00 0.50 95.0 1.0 -9999.0 %.5f %d %.5f %d -9999.0 -9999.0 -9999.0 -9999.0 "
                  "-9999.0 -9999.0 -9999.0 -9999.0 -9999.0 0.0 -9999.0 -9999.0 -9999.0 300.0 -9999.0 -9999.0 -9999.0 "
                  "-9999.0 -9999.0\n",
                  hour, rain_mm, rain_mm > 0.0 ? code1 : 1, snow_mm, snow_mm > 0.0 ? code2 : 1);
    return b;
}

// Dry hours around one wet record.
std::string met(double rain_mm, double snow_mm, int code1 = 2, int code2 = 3) {
    std::string m = std::to_string(records) +
                    " 32 45.30 5.77 1325.0 1 1 0.0 1.0 -9999.0 2.0\nrain and snow\nYear JD Hr M APres ATemp RH WnSp "
                    "WDir Prec PT Prec2 PT2 LCAmt LCHt LCT MCAmt MCHt MCT HCAmt HCHt HCT STot SDir SDif UpSol IR IRUp "
                    "SZen SAz Snow Grtemp\n";
    for (int h = 0; h < records; ++h) m += h + 1 == wet_record ? met_row(h, rain_mm, snow_mm, code1, code2) : met_row(h, 0.0, 0.0);
    return m;
}

// The example's bare point (sandy loam 2 m, or the given soil layers), with the slope and the initial
// snow depth given.
std::string input(const std::string& slope, const std::string& snow, const std::string& layers) {
    return "cdp.met !\n0 0 1.0 -1\n-1.0 0.0 1 1 1 50 0\n1\nmain.out !\nnodes.out !\nflux.out !\nveg.out !\n"
           "snow.out !\n" +
           slope + "\n0.0\n0\n" + snow + "\n0.0\n0\n0\n" + layers + "\nn\nn\n";
}

// A user soil of snow (material class 19, named SNOW) with the dry conductivity the material needs
// (0.25 W/(m K)), the rest of its values from the class.
std::string snow_user_soil() {
    std::string b = "SNOW\n19\n";
    for (int k = 2; k <= 22; ++k) b += k == 10 ? "0.25\n" : "999\n";
    return b + "free line\n";
}

// All the water of the point (m): the pack's (water equivalent and rain held), the soil column's
// nodes, the pond, and the melt water of the pack and the ground ice on its way to the soil.
double point_water(const zirta_global& g) {
    return 0.01 * (g.snowpack.SWE + g.snowpack.RAIN2) + column_store(g).total() + g.hpond + g.vsmelt + g.vimelt;
}

struct Case {
    const char* name;
    double rain_mm, snow_mm;  // the wet record's two streams
    std::string slope, snow, layers;
    double to_soil_mm, to_pack_mm;  // where the wet record's water goes, per unit of sloping surface
    int code1 = 2, code2 = 3;       // the type codes of the two streams
    double made_bound = 1e-13;      // water the column's ledger may make or lose in a record (m)
};

TEST(MixedPrecipitation, EveryDropHasOneHomeAndThePointsWaterCloses) {
    const std::string sandy_loam = "1\n103 2.0";
    const double cos30 = std::cos(30.0 * 3.141592654 / 180.0);
    const Case cases[] = {
        // No snow lies and the snow stream is below the 2 mm that cover the ground: the ground is bare
        // through the record and takes the rain; the snow makes a thin pack (a pack that took the
        // rain as new snow too would make 1.5 mm of water).
        {"rain and a little snow on bare ground", 1.5, 1.0, "0.0 0.0", "0.0 999.0", sandy_loam, 1.5, 1.0},
        {"the same on a 30 degree slope", 1.5, 1.0, "30.0 180.0", "0.0 999.0", sandy_loam, 1.5 * cos30, 1.0 * cos30},
        // Snow enough to cover the ground from the record's start: the record is snow, all of it the pack's.
        {"rain and snow that covers bare ground", 1.5, 3.0, "0.0 0.0", "0.0 999.0", sandy_loam, 0.0, 4.5},
        // Snow lying: the pack takes the whole record as new snow.
        {"rain and a little snow on 30 cm of snow", 1.5, 1.0, "0.0 0.0", "0.3 999.0", sandy_loam, 0.0, 2.5},
        // A column topped by a layer of snow (material class 19) and no snow lying: the pack runs on
        // the rain record, but the ground took the rain (a pack that held it too would pass it to the
        // soil once more). The snow layer has no retention curve: it takes no water from the surface,
        // which runs off, gives none to the air and exchanges none with the soil under it. (The soil
        // below sent it vapour and liquid along the temperature gradient, which it never took: its
        // ledger lost some 3 µm a record, rain or not.) Its snow node's temperature, reset at the
        // second record's start to the column's record of it, moves the liquid its ice stands for
        // (at the ice's density at that temperature) by some 3e-8 m, once.
        {"rain on a column topped by snow material", 2.0, 0.0, "0.0 0.0", "0.0 999.0",
         "2\n-1 0.1\nSNOW\n103 1.9\nsoils.inp ! user soil file", 2.0, 0.0, 2, 3, 1e-7},
        // Rain under the file's further liquid code (4), and rain in the second stream (code 2): the
        // bare ground takes it as it takes rain; on snow lying, the pack. (Neither the soil nor the
        // pack took either: the water of the record was lost.)
        {"rain of the further liquid code on bare ground", 30.0, 0.0, "0.0 0.0", "0.0 999.0", sandy_loam, 30.0, 0.0,
         4},
        {"rain in the second stream on bare ground", 0.0, 30.0, "0.0 0.0", "0.0 999.0", sandy_loam, 30.0, 0.0, 2, 2},
        {"rain of the further liquid code on 30 cm of snow", 3.0, 0.0, "0.0 0.0", "0.3 999.0", sandy_loam, 0.0, 3.0,
         4},
        {"rain in the second stream on 30 cm of snow", 0.0, 3.0, "0.0 0.0", "0.3 999.0", sandy_loam, 0.0, 3.0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::InRunFolder dir("zirta_mixed_precip");
        dir.write("cdp.met", met(c.rain_mm, c.snow_mm, c.code1, c.code2));
        dir.write("soils.inp", snow_user_soil());
        const double cos_slope = std::cos(std::stod(c.slope) * 3.141592654 / 180.0);
        double before = 0.0, fallen = 0.0, left = 0.0, pack_terms = 0.0;
        double pack_in = 0.0, soil_in = 0.0;
        test::run_records(dir, input(c.slope, c.snow, c.layers), [&](zirta_global& g, const std::function<void()>& land) {
            SnowWaterBudget& b = g.snowpack.budget;
            b = {};
            b.store_before = std::numeric_limits<double>::quiet_NaN();  // set by a snowpack step
            land();
            const int t = g.iw;
            const bool pack = !std::isnan(b.store_before);
            const WaterLedger& l = g.water_ledger;
            EXPECT_LT(std::fabs(l.made), c.made_bound) << "record " << t;
            if (pack) {
                EXPECT_LT(std::fabs(b.residual()), 1e-11) << "record " << t;  // cm
            }
            if (t == 1) {  // the initial pack is laid by the first snowpack step: count from here
                before = point_water(g);
                return;
            }
            const double fell =
                cos_slope * (g.dmet1(t, forcing_slot::precip) + g.dmet1(t, forcing_slot::precip2));  // m
            const double to_pack = pack ? 0.01 * (b.snowfall + b.rain) : 0.0;
            // One home: the ground's rain (as its ledger has it) and the pack's precipitation are
            // what fell.
            EXPECT_NEAR(to_pack + l.rain, fell, 1e-11) << "record " << t;
            EXPECT_EQ(g.ground_rain, l.rain) << "record " << t;
            if (t == wet_record) {
                pack_in = to_pack;
                soil_in = l.rain;
            }
            fallen += fell;
            left += l.runoff + l.evaporation + l.root_uptake + l.drainage;
            if (pack)
                pack_terms += 0.01 * (-b.sublimation - b.erosion + b.measured + b.zeroing + b.empty_outflow +
                                      b.rounding);
            if (t == records) {
                // What fell is what the point gained and what left it (to the air, off the surface and
                // through the column's bottom).
                const double gained = point_water(g) - before;
                EXPECT_NEAR(gained, fallen - left + pack_terms, std::max(1e-10, c.made_bound));
            }
        });
        EXPECT_NEAR(1e3 * soil_in, c.to_soil_mm, 1e-8);
        EXPECT_NEAR(1e3 * pack_in, c.to_pack_mm, 1e-8);
        EXPECT_NEAR(1e3 * fallen, (c.rain_mm + c.snow_mm) * cos_slope, 1e-8);
    }
}

}  // namespace
}  // namespace zirta
