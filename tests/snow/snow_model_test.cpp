#include "snow/snow_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <tuple>
#include <utility>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "snow/waves.hpp"
#include "snow_fixture.hpp"

namespace zirta {
namespace {

using testing::make_snow_state;
using testing::set_rain;
using testing::set_snowfall;

// One step of the pack at record r; returns the snow-table row.
std::string step(zirta_global& g, int r, int32& first, double& hsaccum, int32 water_flag = 0) {
    g.iw = r;
    double porosity = 0.0;
    std::ostringstream table;
    snow_model(g, 1, water_flag, first, 550.0, hsaccum, porosity, &table);
    return table.str();
}

// A running pack of depth sd (cm) and density rho, dry, started long ago.
void lay_pack(zirta_global& g, double sd, double rho) {
    snow_start(g, 550.0, 999.0);
    SnowpackMemory& s = g.snowpack;
    s.SD = s.SDOLD = sd;
    s.RHO = rho;
    s.SWE = sd * rho;
    s.TOTTIM = 36000.0;
    g.hsaccum = 0.01 * sd;
}

TEST(SnowModel, InitialPackMatrix) {
    struct Case { double h, w, sd, swe, rho; };
    const Case cases[] = {
        {0.30, 0.06, 30.0, 6.0, 0.2},       // both given: density from their ratio
        {0.30, 999.0, 30.0, 10.0, 0.55},    // depth only: a third of it as water, preset density
        {999.0, 0.05, 15.0, 5.0, 0.55},     // water equivalent only
        {0.30, 0.0, 30.0, 10.0, 0.55},      // no water given with a depth
        {999.0, 999.0, 0.0, 0.0, 0.0},      // neither: no pack, and 999 is never a depth
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.h << " " << c.w);
        auto g = make_snow_state();
        g->iswe = c.w;
        g->snowpack.SD = 7.0;  // a previous point's pack is not carried over
        snow_start(*g, 550.0, c.h);
        const SnowpackMemory& s = g->snowpack;
        EXPECT_NEAR(s.SD, c.sd, 1e-12);
        EXPECT_NEAR(s.SWE, c.swe, 1e-12);
        EXPECT_NEAR(s.RHO, c.rho, 1e-12);
        EXPECT_EQ(s.SDOLD, s.SD);
        EXPECT_EQ(s.TIMESTP, 360);
    }
}

TEST(SnowModel, StepLengthAndRunningTime) {
    for (const double hours : {1.0, 0.25}) {
        auto g = make_snow_state();
        g->timstep = hours;
        double h = 0.3;
        int32 first = 0;
        step(*g, 1, first, h);
        EXPECT_EQ(first, 1);
        const int32 T = g->snowpack.TIMESTP;
        EXPECT_EQ(T, hours == 1.0 ? 360 : 90);
        EXPECT_EQ(g->snowpack.TOTTIM, T);
        step(*g, 2, first, h);
        EXPECT_EQ(g->snowpack.TOTTIM, 2.0 * T);
    }
}

TEST(SnowModel, ContinuationWithoutSnowStartsFresh) {
    auto g = make_snow_state();
    g->infer_test = 1;
    g->sn_istat(1) = 5;
    g->sn_istat(2) = 7;
    g->sn_stat(2) = 40.0;
    double h = 0.0;
    snow_start(*g, 550.0, h);
    EXPECT_EQ(g->snowpack.TIMS, 0);
    EXPECT_EQ(g->snowpack.SMWAVES, 0);
    EXPECT_EQ(g->snowpack.SD, 0.0);
    snow_start(*g, 550.0, 0.4);  // with snow the saved state comes back
    EXPECT_EQ(g->snowpack.SD, 40.0);
    EXPECT_EQ(g->snowpack.SMWAVES, 7);
}

TEST(SnowModel, ThinPackIsRemovedWithAllItsWater) {
    auto g = make_snow_state();
    int32 first = 1;
    lay_pack(*g, 0.09, 0.3);
    g->snowpack.RAIN2 = 0.01;
    double h = g->hsaccum;
    const std::string row = step(*g, 2, first, h);
    // The row still shows the depth before the removal (field 9).
    std::istringstream in(row);
    double f[9];
    for (double& x : f) in >> x;
    EXPECT_NEAR(f[8], 0.09, 1e-3);
    EXPECT_EQ(h, 0.0);
    EXPECT_EQ(g->sdens(2), 0.0);
    EXPECT_EQ(g->snowpack.SWE, 0.0);
    EXPECT_EQ(g->snowpack.RAIN2, 0.0);
    EXPECT_NEAR(g->vsmelt, 0.01 * (0.09 * 0.3 + 0.01), 1e-10);
    // Of it, the snow is ice, which the ground melts as it takes the water; the rain is liquid.
    EXPECT_NEAR(g->vsfrozen, 0.01 * 0.09 * 0.3, 1e-10);
    EXPECT_NEAR(g->snowpack.budget.frozen_out, 0.09 * 0.3, 1e-8);
    EXPECT_NEAR(g->snowpack.budget.residual(), 0.0, 1e-12);
}

TEST(SnowModel, CompactionStopsAtTheDensestPackAndKeepsItsWater) {
    // Three metres of snow a hair below 550 kg/m³, over ground at the melting point, settle past
    // 550 kg/m³ within the step: the pack stops at that density, at the depth its water takes there,
    // and keeps its water; the compaction of the snow table is the depth it lost. (The water beyond what
    // the compacted depth held at 550 kg/m³ was deleted: 1.5e-4 cm here, 9 to 46 mm a season at the
    // example's site.)
    auto g = make_snow_state();
    for (int i = 1; i <= 3; ++i) g->stt(i) = tfreeze;
    lay_pack(*g, 300.0, 0.549999);
    const double swe = g->snowpack.SWE;
    int32 first = 1;
    double h = g->hsaccum;
    step(*g, 2, first, h);
    const SnowpackMemory& s = g->snowpack;
    EXPECT_NEAR(s.SWE, swe, 1e-9);
    EXPECT_EQ(s.RHO, 0.55);
    EXPECT_NEAR(s.SD, swe / 0.55, 1e-9);
    EXPECT_LT(s.SD, 300.0 - 1e-4);  // it settled
    EXPECT_NEAR(s.amounts.meta, 300.0 - s.SD, 1e-9);
    EXPECT_NEAR(s.budget.residual(), 0.0, 1e-12);
}

TEST(SnowModel, APackLaidDenserThanTheDensestKeepsItsDepthAndGivesUpWhatItCannotHold) {
    // A pack given denser than the densest the pack settles to (550 kg/m³): a metre at 600 kg/m³ and
    // five metres at 917. Its depth stays (or settles); the water the densest pack of that depth cannot
    // hold leaves it at its base in the first step, and the pack's water ledger closes. (The depth
    // was raised to what its water takes at 550 kg/m³: 1.09 m and 8.34 m after the first record.)
    struct Case {
        double depth_m, swe_m;
    };
    for (const Case k : {Case{1.0, 0.6}, Case{5.0, 4.585}}) {
        SCOPED_TRACE(k.depth_m);
        auto g = make_snow_state();
        for (int i = 1; i <= 3; ++i) g->stt(i) = tfreeze;
        g->iswe = k.swe_m;
        int32 first = 0;
        double h = k.depth_m;
        step(*g, 1, first, h);
        const SnowpackMemory& s = g->snowpack;
        EXPECT_LE(h, k.depth_m);
        EXPECT_GE(s.amounts.meta, 0.0);
        EXPECT_EQ(s.RHO, 0.55);
        EXPECT_NEAR(s.SWE, 0.55 * s.SD, 1e-9);
        EXPECT_NEAR(g->vsmelt, k.swe_m - 0.0055 * s.SD, 1e-9);  // m of water
        EXPECT_NEAR(s.budget.residual(), 0.0, 1e-10);
    }
}

TEST(SnowModel, MeltWaterAPackAtItsDensestCannotHoldLeavesItOnce) {
    // A ripe pack of 30 cm at 550 kg/m³, wet throughout, over ground at the melting point melts 3 cm of
    // its top in an hour, then lies without melt. The melt water the densest pack of its depth cannot
    // hold leaves it at the next step, and the wave that carries it does not drain it a second time:
    // the pack gives out the water that melted, and what stays is snow at the densest. (Drained again
    // by its wave, it gave out 2.13 cm of water where 1.65 melted: snow lost without its heat.)
    auto g = make_snow_state(14, 0.0);
    for (int i = 1; i <= 3; ++i) g->stt(i) = tfreeze;
    g->toptemp = tfreeze;
    g->meltfl = "m";
    lay_pack(*g, 30.0, 0.55);
    SnowpackMemory& s = g->snowpack;
    s.SWI = 0.05;
    s.MAXWET = s.MAXWETOLD = s.SD;
    s.WATERHELD = s.SWI * s.SD;
    s.VD = s.VW = 4.2e-3;  // cm³: rounded grains 2 mm across
    const double melted = 3.0;  // cm of snow
    g->melt(2) = melted * 0.55 * 333.5e6 / (100.0 * g->deltati);
    int32 first = 1;
    double h = g->hsaccum, out = 0.0, squeezed = 0.0;
    for (int r = 2; r <= 13; ++r) {
        step(*g, r, first, h);
        out += g->vsmelt;
        squeezed += s.amounts.squeezed;
        EXPECT_NEAR(s.budget.residual(), 0.0, 1e-10) << "record " << r;
    }
    std::printf("a ripe pack melting 3 cm: %.6f m of water out (%.6f squeezed), %.6f m melted; water %.4f cm in "
                "%.4f cm of depth\n",
                out, 0.01 * squeezed, 0.01 * 0.55 * melted, s.SWE, s.SD);
    EXPECT_GT(squeezed, 0.0);
    EXPECT_NEAR(out, 0.01 * 0.55 * melted, 1e-9);
    EXPECT_NEAR(s.SWE, 0.55 * s.SD, 1e-9);
}

TEST(SnowModel, APackCompactedPastItsDepthInOneStepLeavesNoNegativeDepth) {
    // Overburden compaction over one hour is explicit in the depth: a pack heavy and light enough,
    // over ground warm enough, settles by more than its whole depth in a step (30 m of snow at
    // 50 kg/m³, the deepest and lightest pack an input may lay, holding 1.5 m of water, over soil at
    // 30 °C: the overburden term alone takes 1.08 times the depth). Such a depth is no pack: the
    // step ends without one, with no negative depth or density left behind, and the pack's water
    // ledger accounts for all its water. (At 10 °C the same pack settles by two fifths.)
    for (const auto& [ground, left] : {std::pair{283.15, true}, std::pair{303.15, false}}) {
        SCOPED_TRACE(ground);
        auto g = make_snow_state();
        for (int i = 1; i <= 3; ++i) g->stt(i) = ground;
        lay_pack(*g, 3000.0, 0.05);
        int32 first = 1;
        double h = g->hsaccum;
        step(*g, 2, first, h);
        const SnowpackMemory& s = g->snowpack;
        std::printf("30 m of snow at 50 kg/m3 over soil at %.0f C: depth %.2f m, water %.3f m, removed %.3f m\n",
                    ground - tfreeze, h, 0.01 * s.SWE, std::fabs(0.01 * s.budget.zeroing));
        EXPECT_EQ(h > 0.0, left);
        EXPECT_GE(s.SD, 0.0);
        EXPECT_GE(s.SWE, 0.0);
        EXPECT_GE(s.RHO, 0.0);
        if (!left) {
            EXPECT_EQ(s.SD, 0.0);
            EXPECT_EQ(s.SWE, 0.0);
        }
        EXPECT_NEAR(s.budget.residual(), 0.0, 1e-12);
    }
}

TEST(SnowModel, SlushAboveFifteenPercentWet) {
    for (const double extra : {0.0, 0.0625 * 0.02}) {
        auto g = make_snow_state(6, 0.0);
        g->ptemp = 273.15;
        int32 first = 1;
        lay_pack(*g, 20.0, 0.3);
        SnowpackMemory& s = g->snowpack;
        s.SWI = 0.0625;
        s.WATERHELD = 3.0 * 0.0625 + extra;
        s.MAXWET = s.MAXWETOLD = 3.0;
        g->met(2, met_col::snow_depth) = 0.2;  // a measured depth keeps it exactly 20 cm
        double h = g->hsaccum;
        step(*g, 2, first, h);
        EXPECT_EQ(g->slushy(2), extra > 0.0 ? 1 : 0) << s.MAXWET;
    }
}

TEST(SnowModel, DepthChangesAddUpWithinAStep) {
    auto g = make_snow_state(6, -3.0);
    int32 first = 1;
    lay_pack(*g, 40.0, 0.25);
    set_snowfall(*g, 2, 4.0);
    g->met(2, met_col::wind_speed) = g->dmet1(2, forcing_slot::wind_speed) = 25.0;  // a drifting wind
    g->cover_vapour = -2.0;  // kg/m² sublimated from the cover
    g->tmelt(2) = 272.0;
    g->meltfl = "s";
    double h = g->hsaccum;
    const std::string row = step(*g, 2, first, h);
    const SnowStepAmounts& a = g->snowpack.amounts;
    EXPECT_GT(a.add, 0.0);
    EXPECT_GT(a.meta, 0.0);
    EXPECT_GT(a.atop, 0.0);
    EXPECT_GT(a.dwind, 0.0);
    std::istringstream in(row);
    double f[10];
    for (double& x : f) in >> x;
    // sd = sdold + add - meta - dwind - atop - abot, to the table's 8 decimals
    EXPECT_NEAR(f[8], f[2] + f[3] - f[4] - f[5] - f[6] - f[7], 3e-8);
    EXPECT_NEAR(g->snowpack.budget.residual(), 0.0, 1e-12);
    // Sublimation takes its water out of the pack and gives none to the ground.
    EXPECT_NEAR(g->snowpack.budget.sublimation, 0.2, 1e-12);
    EXPECT_EQ(g->vsmelt, 0.0);
}

TEST(SnowModel, TopMeltUsesTheRecordsMeltEnergy) {
    auto g = make_snow_state(6, 2.0);
    int32 first = 1;
    lay_pack(*g, 50.0, 0.3);
    g->melt(2) = 40.0;  // W/m² times the sub-steps of the record
    g->tmelt(2) = 273.15;
    g->meltfl = "m";
    double h = g->hsaccum;
    step(*g, 2, first, h);
    // melt × deltati J/m² melts that over the latent heat of a m³ of water, in cm of this snow.
    const double expect = 100.0 * 40.0 * 900.0 / (g->snowpack.RHO * 333.5e6);  // RHO as compaction left it
    EXPECT_NEAR(g->snowpack.amounts.atop, expect, 1e-9);
    EXPECT_NEAR(g->snowpack.budget.residual(), 0.0, 1e-12);
}

TEST(SnowModel, WindErosionStartsAtTheThresholdAndGrowsWithTheWind) {
    double last = 0.0;
    bool seen_none = false, seen_some = false;
    for (double u = 0.5; u <= 20.0; u += 0.5) {
        auto g = make_snow_state(6, -8.0);
        lay_pack(*g, 30.0, 0.1);
        SnowpackMemory& s = g->snowpack;
        s.DEND = 0.8;
        s.SPH = 0.4;
        s.PHIE = 0.85;
        g->iw = 2;
        g->met(2, met_col::wind_speed) = g->dmet1(2, forcing_slot::wind_speed) = u;
        SnowWaterBudget b;
        const SnowStepAmounts a = getwave(*g, SnowBounds{265.15, 272.0}, b);
        EXPECT_GE(a.dwind, last) << u;  // never more drift in a lighter wind
        (a.dwind > 0.0 ? seen_some : seen_none) = true;
        last = a.dwind;
    }
    EXPECT_TRUE(seen_none);
    EXPECT_TRUE(seen_some);
}

// A pack above the wind instrument raises the wind height by half metres until it is positive: the
// one-step form gives the stepwise result exactly, also for a pack kilometres deep (which the
// stepwise form took millions of steps for).
TEST(SnowModel, WindHeightAbovePackRisesByHalfMetres) {
    const auto stepwise = [](double z) {
        while (z <= 0.0) z += 0.5;
        return z;
    };
    for (double z : {0.0, -0.0, -1e-300, -0.3, -0.5, -1.0, -3.2, -2.7000000000000002, -17.849999999999998,
                     -123456.789, -4.0e6 - 0.1}) {
        SCOPED_TRACE(z);
        const double h = wind_height_above_snow(z);
        EXPECT_EQ(h, stepwise(z));
        EXPECT_GT(h, 0.0);
        EXPECT_LE(h, 0.5);
    }
    EXPECT_EQ(wind_height_above_snow(0.3), 0.3);  // a positive height stays
    EXPECT_EQ(wind_height_above_snow(2.0), 2.0);
    EXPECT_EQ(wind_height_above_snow(-0.25), 0.25);
    EXPECT_EQ(wind_height_above_snow(-1.0), 0.5);  // 0 is not above the pack
}

TEST(SnowModel, RainAccumulatesInThePack) {
    auto g = make_snow_state(6, 1.0);
    int32 first = 1;
    lay_pack(*g, 50.0, 0.3);
    double h = g->hsaccum;
    set_rain(*g, 2, 0.0005);  // too little to make a wave, held
    set_rain(*g, 3, 0.0005);
    step(*g, 2, first, h);
    const double r1 = g->snowpack.RAIN2;
    step(*g, 3, first, h);
    EXPECT_GT(g->snowpack.RAIN2, r1);
}

TEST(SnowModel, FreezingFrontThroughThePackDeletesEveryWave) {
    auto g = make_snow_state(6, -20.0);
    lay_pack(*g, 2.0, 0.3);
    SnowpackMemory& s = g->snowpack;
    s.KAPPA = 2.0;
    s.SMWAVES = 3;
    s.TIMS = 50;
    s.TEMPHIST = 20.0;
    s.A = 0.0;
    g->iw = 2;
    satvolume(*g);
    EXPECT_GE(s.XF, s.SD);
    EXPECT_EQ(s.SMWAVES, 0);
}

TEST(SnowModel, ColdContentTakesAllArrivingWater) {
    // A frozen top layer 10 cm deep of 0.3 g/cm³ snow, 10 °C below the melting point on average
    // over 10 freezing steps: its cold content Q = 1.0405·ρ·XF·T. Water whose latent heat
    // L = 3330464·A is below Q refreezes whole, and what is left of the cold, as a mean temperature
    // of the layer, goes on into the freezing period with the step's air.
    const double Q = 1.0405 * 0.3 * 10.0 * 10.0;
    struct Case {
        double air_c, L;  // °C, latent heat of the arriving water
    };
    for (const Case c : {Case{-5.0, 0.5 * Q}, Case{3.0, 0.999 * Q}}) {
        SCOPED_TRACE(c.air_c);
        auto g = make_snow_state(6, c.air_c);
        lay_pack(*g, 30.0, 0.3);
        SnowpackMemory& s = g->snowpack;
        s.TIMS = 10;
        s.TEMPHIST = 10.0;
        s.XF = 10.0;
        s.A = c.L / 3330464.0;
        g->iw = 2;
        satvolume(*g);
        EXPECT_EQ(s.A, 0.0);
        EXPECT_EQ(s.WATERHELD, 0.0);  // no water is left to hold
        const double left = 0.9611 * (Q - c.L) / (0.3 * 10.0);
        if (c.air_c < 0.0) {
            EXPECT_EQ(s.XF, 10.0);
            EXPECT_EQ(s.TIMS, 11);
            EXPECT_NEAR(s.TEMPHIST, (left * 10.0 - c.air_c) / 11.0, 1e-12);
        } else {  // the little cold left is gone in air above the melting point: the layer clears
            ASSERT_LT(left * 10.0, c.air_c);
            EXPECT_EQ(s.XF, 0.0);
            EXPECT_EQ(s.TIMS, 0);
            EXPECT_EQ(s.TEMPHIST, 0.0);
        }
    }
    // A dry step at exactly 0 °C changes nothing but A.
    auto h = make_snow_state(6, 0.0);
    lay_pack(*h, 30.0, 0.3);
    h->snowpack.XF = 3.0;
    h->iw = 2;
    satvolume(*h);
    EXPECT_EQ(h->snowpack.XF, 3.0);
    EXPECT_EQ(h->snowpack.TIMS, 0);
}

TEST(SnowModel, FreshGrainsAndNewSnowShape) {
    auto g = make_snow_state(6, -5.0);
    lay_pack(*g, 10.0, 0.2);
    g->iw = 2;
    set_snowfall(*g, 2, 2.0);
    g->met(2, met_col::wind_speed) = 5.0;
    SnowpackMemory& s = g->snowpack;
    s.SD = 0.0;  // snowfall onto an empty pack takes the new snow's shape
    s.SDOLD = 0.0;
    grain_state(*g, SnowBounds{268.15, 268.15}, true);
    EXPECT_NEAR(s.DEND, 0.44, 1e-12);
    EXPECT_NEAR(s.SPH, 0.78, 1e-12);
    EXPECT_NEAR(s.VD, 1.28e-11 * 360, 1e-20);
}

TEST(SnowModel, RefreezeIsZeroWithoutAPack) {
    auto g = make_snow_state();
    int32 first = 0;
    double h = 999.0;
    step(*g, 1, first, h);
    EXPECT_EQ(g->refreeze, 0.0);
    EXPECT_EQ(h, 0.0);
    EXPECT_EQ(g->vsmelt, 0.0);
}

TEST(SnowModel, OpenWaterPackWithoutSoilNodes) {
    auto g = make_snow_state(6, -10.0);
    g->nnodes = 0;
    g->ntot = 2;
    int32 first = 0;
    double h = 0.0;
    set_snowfall(*g, 1, 5.0);
    step(*g, 1, first, h, 3);
    EXPECT_GT(h, 0.0);
    EXPECT_EQ(g->snowpack.amounts.abot, 0.0);
    // No ice: the pack goes into the water with all its water.
    const double water = g->snowpack.SWE + g->snowpack.RAIN2;
    g->iw = 2;
    snowpack_into_water(*g, first, 550.0, h);
    EXPECT_EQ(h, 0.0);
    EXPECT_NEAR(g->vsmelt, 0.01 * water, 1e-10);
    EXPECT_EQ(g->snowpack.SD, 0.0);
}

// Dry grain growth of a dry, non-dendritic pack 10 cm deep: D grows from the last step's diameter
// by 1.0417e-7 cm per time unit times the factors of the surface temperature, the density and the
// temperature gradient across the pack (the ground warmer than the top).
TEST(SnowModel, DryGrainGrowthFactors) {
    struct Case {
        double top_c, gradient, rho;  // °C, K/m, g/cm³
        double fT, fR, fG;
    };
    const Case cases[] = {
        // temperature factor (density 0.1, gradient 80: the other two are 1)
        {-45.0, 80.0, 0.1, 0.0, 1.0, 1.0},
        {-40.0, 80.0, 0.1, 0.0, 1.0, 1.0},
        {-30.0, 80.0, 0.1, 0.11, 1.0, 1.0},
        {-22.0, 80.0, 0.1, 0.198, 1.0, 1.0},
        {-14.0, 80.0, 0.1, 0.6, 1.0, 1.0},
        {-6.0, 80.0, 0.1, 1.0, 1.0, 1.0},
        {-5.0, 80.0, 0.1, 1.25, 1.0, 1.0},
        {-1.0, 80.0, 0.1, 1.05, 1.0, 1.0},
        // density factor
        {-6.0, 80.0, 0.15, 1.0, 1.0, 1.0},
        {-6.0, 80.0, 0.25, 1.0, 0.6, 1.0},
        {-6.0, 80.0, 0.4, 1.0, 0.0, 1.0},
        {-6.0, 80.0, 0.45, 1.0, 0.0, 1.0},
        // gradient factor
        {-6.0, 10.0, 0.1, 1.0, 1.0, 0.0},
        {-6.0, 15.0, 0.1, 1.0, 1.0, 0.0},
        {-6.0, 20.0, 0.1, 1.0, 1.0, 0.05},
        {-6.0, 25.0, 0.1, 1.0, 1.0, 0.1},
        {-6.0, 30.0, 0.1, 1.0, 1.0, 0.285},
        {-6.0, 40.0, 0.1, 1.0, 1.0, 0.65},
        {-6.0, 45.0, 0.1, 1.0, 1.0, 0.75},
        {-6.0, 50.0, 0.1, 1.0, 1.0, 0.85},
        {-6.0, 60.0, 0.1, 1.0, 1.0, 0.925},
        {-6.0, 70.0, 0.1, 1.0, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.top_c << " C, " << c.gradient << " K/m, " << c.rho);
        auto g = make_snow_state(6, c.top_c);
        lay_pack(*g, 10.0, c.rho);
        SnowpackMemory& s = g->snowpack;
        s.SPH = 0.5;
        s.DCOLD = 0.05;
        g->iw = 2;
        const double top = tfreeze + c.top_c;
        grain_state(*g, SnowBounds{top, top + 0.1 * c.gradient}, false);
        ASSERT_LT(s.SPH, 1.0);
        ASSERT_EQ(s.DEND, 0.0);
        EXPECT_NEAR(s.D - 0.05, 1.0417e-07 * 360.0 * c.fT * c.fR * c.fG, 1e-15);
        EXPECT_EQ(s.DCOLD, round(s.D, 15));
    }
    // A round grain (sphericity 1) or a dendritic one does not grow so: it keeps the diameter of its
    // mean volume, as does a pack that had no diameter the step before.
    for (const auto& [sph, dend, dcold] : {std::tuple{1.0, 0.0, 0.05}, std::tuple{0.5, 0.3, 0.05}, std::tuple{0.5, 0.0, 0.0}}) {
        auto g = make_snow_state(6, -6.0);
        lay_pack(*g, 10.0, 0.1);
        SnowpackMemory& s = g->snowpack;
        s.SPH = sph;
        s.DEND = dend;
        s.DCOLD = dcold;
        s.VD = 2e-6;
        g->iw = 2;
        grain_state(*g, SnowBounds{267.15, 275.15}, false);
        const double volume_diameter = 2.0 * std::cbrt(0.23873241460667102 * (2e-6 + 1.28e-11 * 360.0));
        EXPECT_NEAR(s.D, volume_diameter + (dcold == 0.0 ? 1.0417e-07 * 360.0 : 0.0), 1e-15) << sph << " " << dend;
    }
}

// The flux coefficient of the kinematic wave law from the permeability 0.077·D²·exp(−7.8·ρ) cm² of
// the step's volume diameter: KAPPA = N·(54700·k)^(1/N)/PHIE.
TEST(SnowModel, FluxCoefficientFromPermeability) {
    auto kappa_of = [](double k, double phie) { return 3.3 * std::pow(54700.0 * k, 1.0 / 3.3) / phie; };
    double last = 0.0;
    for (const double vd : {1e-7, 1e-6, 1e-5}) {  // coarser grains pass water faster
        auto g = make_snow_state(6, -6.0);
        lay_pack(*g, 10.0, 0.3);
        SnowpackMemory& s = g->snowpack;
        s.VD = vd;
        s.PHIE = 0.6;
        g->iw = 2;
        grain_state(*g, SnowBounds{267.15, 268.15}, false);
        const double d = 2.0 * std::cbrt(0.23873241460667102 * (vd + 1.28e-11 * 360.0));
        EXPECT_NEAR(s.KAPPA, kappa_of(0.077 * d * d * std::exp(-7.8 * 0.3), 0.6), 1e-12 * s.KAPPA);
        EXPECT_GT(s.KAPPA, last);
        last = s.KAPPA;
    }
    {  // a pack without depth has no grains: the permeability is 0.077 cm²
        auto g = make_snow_state(6, -6.0);
        lay_pack(*g, 0.0, 0.3);
        g->snowpack.PHIE = 0.6;
        g->iw = 2;
        grain_state(*g, SnowBounds{267.15, 268.15}, false);
        EXPECT_EQ(g->snowpack.D, 0.0);
        EXPECT_NEAR(g->snowpack.KAPPA, kappa_of(0.077, 0.6), 1e-12);
    }
    // Only a pack denser than ice reaches the law's two other branches (the input's initial water
    // equivalent above its initial depth is the one source of one): above 6.4 g/cm³ the permeability
    // is 0.077 cm² again; at 5 g/cm³ with fine grains it is below the program's zero, and KAPPA stays 0.
    for (const auto& [rho, want] : {std::pair{7.0, kappa_of(0.077, 0.6)}, std::pair{5.0, 0.0}}) {
        auto g = make_snow_state(6, -6.0);
        lay_pack(*g, 10.0, rho);
        g->snowpack.PHIE = 0.6;
        g->iw = 2;
        grain_state(*g, SnowBounds{267.15, 268.15}, false);
        EXPECT_NEAR(g->snowpack.KAPPA, want, 1e-12) << rho;
    }
}

}  // namespace
}  // namespace zirta
