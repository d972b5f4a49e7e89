#include "vegetation/canopy_met.hpp"

#include <gtest/gtest.h>

#include "vegetation/canopy_fixture.hpp"
#include "vegetation/veg_tables.hpp"

namespace zirta {
namespace {

TEST(CanopyActiveLayers, SnowAndIceBuryTheCanopyFromTheBottom) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    Fixed1<double, 3> dz{};
    // 11.2, 11.8 and 2.5 m under 3.0 m: the bottom layer is buried, layer 2 keeps 11.3 m.
    EXPECT_EQ(active_layers(g, 3.0, dz), 2);
    EXPECT_DOUBLE_EQ(dz(1), 11.2);
    EXPECT_NEAR(dz(2), 11.3, 1e-12);
    EXPECT_EQ(dz(3), 0.0);
    EXPECT_EQ(active_layers(g, 1.0, dz), 3);
    EXPECT_DOUBLE_EQ(dz(3), 1.5);
    EXPECT_EQ(active_layers(g, 20.0, dz), 1);
    EXPECT_NEAR(dz(1), 5.5, 1e-12);
    EXPECT_EQ(active_layers(g, 26.0, dz), 0);
    EXPECT_EQ(dz(1) + dz(2) + dz(3), 0.0);

    // A remainder of exactly 0 keeps a layer active with no thickness; the bottom layer needs more.
    g.dzveg(1) = 10.0;
    g.dzveg(2) = 12.0;
    g.dzveg(3) = 2.5;
    g.zh = 24.5;
    EXPECT_EQ(active_layers(g, 2.5, dz), 2);
    EXPECT_EQ(dz(2), 12.0);
    EXPECT_EQ(active_layers(g, 14.5, dz), 2);
    EXPECT_EQ(dz(2), 0.0);
    EXPECT_EQ(active_layers(g, 24.5, dz), 0);  // no exposed depth: buried
}

// At the end of the record a layer out of the step drops its stores to the ground and takes the
// temperature of its own air (no thickness in a three-layer step) or of what buries it; the others
// keep the stores the last interception call left.
TEST(CanopyLayersAtEnd, LayersOutOfTheStepDropTheirStores) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    CanopyMemory& m = g.canopy;
    for (int k = 1; k <= 3; ++k) {
        m.water.STCL(k) = 0.0001 * k;  // the last call's stores
        m.water.STCS(k) = 0.0002 * k;
        m.X(k) = 5.0 + k;
        m.TAI(k) = -1.0 * k;
        g.storcl(k) = 0.0003;  // those of the start of the record
        g.storcs(k) = 0.0004;
    }
    m.DZVEG1 = LayerReal{{11.2, 0.0, 2.5}};
    FallenStores fall = canopy_layers_at_end(g, 3, 10.0);
    EXPECT_EQ(fall.liquid, m.water.STCL(2));
    EXPECT_EQ(fall.snow, m.water.STCS(2));
    EXPECT_EQ(g.storcl(2) + g.storcs(2), 0.0);
    EXPECT_NEAR(g.storcl(1), 0.0001, 1e-18);
    EXPECT_NEAR(g.storcs(3), 0.0006, 1e-18);
    EXPECT_EQ(g.stor(1), g.storcl(1));
    EXPECT_EQ(g.stor(6), g.storcs(3));
    EXPECT_EQ(g.avect(2, 1), 6.0);   // the solved temperature enters the running mean
    EXPECT_EQ(g.avect(2, 2), -2.0);  // the layer's own air

    // One active layer, the others under low vegetation standing out of the snow: they drop the
    // stores of the start of the record and take the foliage's temperature.
    for (int k = 1; k <= 3; ++k) {
        g.storcl(k) = 0.0003;
        g.storcs(k) = 0.0004;
    }
    g.hfol_tot = 3.0;
    g.hsaccum = 1.0;
    g.ftemp = 270.15;
    fall = canopy_layers_at_end(g, 1, 10.0);
    EXPECT_NEAR(fall.liquid, 0.0006, 1e-18);
    EXPECT_NEAR(fall.snow, 0.0008, 1e-18);
    EXPECT_NEAR(g.storcl(1), 0.0001, 1e-18);
    for (int k = 2; k <= 3; ++k) {
        EXPECT_EQ(g.storcl(k) + g.storcs(k), 0.0);
        EXPECT_NEAR(g.avect(2, k), -3.0, 1e-12);
    }
}

TEST(CanopyRunningMean, TwoOrThreeRecentValues) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    // Hourly records of a fresh case: (0.9 TA, x1), (0.9 TA, x1, x2), (x1, x2, x3), (x2, x3, x4).
    g.timstep = 1.0;
    g.avect(1, 1) = 9.0;
    g.iw = 1;
    EXPECT_DOUBLE_EQ(canopy_running_mean(g, 1, 1.0), 5.0);
    g.iw = 2;
    EXPECT_DOUBLE_EQ(canopy_running_mean(g, 1, 2.0), 4.0);
    g.iw = 3;
    EXPECT_DOUBLE_EQ(canopy_running_mean(g, 1, 3.0), 2.0);
    g.iw = 4;
    EXPECT_DOUBLE_EQ(canopy_running_mean(g, 1, 7.0), 4.0);
    // Records of 2 h (and more): (0.9 TA, x1), (x1, x2), (x2, x3).
    g.timstep = 2.0;
    g.avect.fill(0.0);
    g.avect(1, 2) = 9.0;
    g.iw = 1;
    EXPECT_DOUBLE_EQ(canopy_running_mean(g, 2, 1.0), 5.0);
    g.iw = 2;
    EXPECT_DOUBLE_EQ(canopy_running_mean(g, 2, 3.0), 2.0);
    g.iw = 3;
    EXPECT_DOUBLE_EQ(canopy_running_mean(g, 2, 5.0), 4.0);
    // A continuation at its second record already shifts (the restored slots hold earlier values).
    g.timstep = 1.0;
    g.infer_test = 1;
    g.avect(1, 3) = 1.0;
    g.avect(2, 3) = 2.0;
    g.avect(3, 3) = 3.0;
    g.iw = 2;
    EXPECT_DOUBLE_EQ(canopy_running_mean(g, 3, 4.0), 3.0);
}

TEST(CanopyUpwellingLongwave, MeasuredModelledOrNone) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    g.met(1, met_col::ir_up) = 350.0;
    EXPECT_EQ(canopy_upwelling_longwave(g, 280.0), 350.0);
    g.met(1, met_col::ir_up) = g.mflag;
    g.ftemp = 0.0;  // no low-vegetation temperature: no modelled value
    EXPECT_EQ(canopy_upwelling_longwave(g, 280.0), 0.0);
    g.ftemp = 275.0;
    EXPECT_EQ(canopy_upwelling_longwave(g, 0.0), 0.0);
    g.sigfl = 0.0;
    g.emis = 1.0;
    EXPECT_NEAR(canopy_upwelling_longwave(g, 280.0), 5.669e-08 * 280.0 * 280.0 * 280.0 * 280.0, 1e-9);
}

TEST(CanopySeasonalArea, UserLeafAreaAndCoverHold) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    Fixed1<double, 3> lai{}, sai{};
    g.ilai(1) = 2.5;
    const double total = canopy_seasonal_area(g, 1.0, lai, sai);
    EXPECT_DOUBLE_EQ(total, 5.0);
    EXPECT_DOUBLE_EQ(lai(1), 2.5);
    EXPECT_DOUBLE_EQ(lai(2), 5.0 * 0.35);
    // The stand's stem area (0.5) from its column, shared by 1 - laif: 0.5, 0.65, 0.85 of 2.
    EXPECT_DOUBLE_EQ(sai(1), 0.5 * 0.5 / 2.0);
    EXPECT_DOUBLE_EQ(sai(3), 0.5 * 0.85 / 2.0);
    EXPECT_NEAR(sai(1) + sai(2) + sai(3), 0.5, 1e-15);
    EXPECT_DOUBLE_EQ(g.sigfh, 0.8);  // the class cover at full growth
    // Later records, and a continuation's first: the given leaf area, the others seasonal.
    g.iw = 2;
    canopy_seasonal_area(g, 0.0, lai, sai);
    EXPECT_DOUBLE_EQ(lai(1), 2.5);
    EXPECT_DOUBLE_EQ(lai(2), 4.0 * 0.35);
    g.iw = g.istart;
    g.infer_test = 1;
    canopy_seasonal_area(g, 0.0, lai, sai);
    EXPECT_DOUBLE_EQ(lai(1), 2.5);
    // A given cover, none included, holds whatever the growth.
    for (const double given : {0.0, 0.9, 0.5}) {
        g.isigfh = given;
        for (const double f : {1.0, 0.3, 0.0}) {
            canopy_seasonal_area(g, f, lai, sai);
            EXPECT_DOUBLE_EQ(g.sigfh, given) << f;
        }
    }
}

// The needleleaf class covers 80 % in full growth and 70 % when dormant: the canopy's cover reaches
// the first at f = 1, the second at f = 0, and stays between them beyond.
TEST(CanopySeasonalArea, CoverMovesBetweenItsDormantAndGrownValues) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    Fixed1<double, 3> lai{}, sai{};
    struct Case { double f, cover; };
    for (const Case c : {Case{1.0, 0.80}, Case{0.84, 0.784}, Case{0.0, 0.70}, Case{-1.3, 0.70}}) {
        canopy_seasonal_area(g, c.f, lai, sai);
        EXPECT_NEAR(g.sigfh, c.cover, 1e-15) << c.f;
    }
    // Columns the other way round (20 % grown, 80 % dormant): the 29.6 % of f = 0.84 as before.
    g.veg_prp(3, vegp::cover_grown) = 20.0;
    g.veg_prp(3, vegp::cover_dormant) = 80.0;
    canopy_seasonal_area(g, 0.84, lai, sai);
    EXPECT_NEAR(g.sigfh, 0.296, 1e-15);
}

TEST(BelowCanopyForcing, SolarSharesAndTypeCodes) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    g.met(1, met_col::solar) = 200.0;
    g.dmet1(1, forcing_slot::reflected) = 40.0;
    g.dmet1(1, forcing_slot::solar_direct) = 120.0;
    g.dmet1(1, forcing_slot::solar_diffuse) = 80.0;
    below_canopy_forcing(g, 2, {200.0, 0.25, 310.0, 0.001, 0.0, 0.5, 3.0, 80.0});
    EXPECT_DOUBLE_EQ(g.dmet1(1, forcing_slot::solar), 50.0);
    EXPECT_DOUBLE_EQ(g.dmet1(1, forcing_slot::ir_down), 310.0);
    EXPECT_DOUBLE_EQ(g.dmet1(1, forcing_slot::wind_speed), 0.5);
    EXPECT_DOUBLE_EQ(g.dmet1(1, forcing_slot::air_temp), 276.15);
    EXPECT_DOUBLE_EQ(g.dmet1(1, forcing_slot::reflected), 10.0);
    EXPECT_DOUBLE_EQ(g.dmet1(1, forcing_slot::solar_direct), 30.0);
    EXPECT_DOUBLE_EQ(g.dmet1(1, forcing_slot::solar_diffuse), 20.0);
    EXPECT_EQ(g.met(1, met_col::precip_type), 2.0);
    EXPECT_EQ(g.met(1, met_col::precip2_type), 1.0);

    // Under 0.01 W/m² reaches the floor: no solar below, reflected cleared unless missing.
    g.dmet1(1, forcing_slot::reflected) = g.mflag;
    g.dmet1(1, forcing_slot::solar_direct) = 120.0;
    below_canopy_forcing(g, 0, {200.0, 0.00004, 300.0, 0.0, 0.002, 0.0, 0.0, 0.0});
    EXPECT_EQ(g.dmet1(1, forcing_slot::solar), 0.0);
    EXPECT_EQ(g.dmet1(1, forcing_slot::reflected), g.mflag);
    EXPECT_EQ(g.dmet1(1, forcing_slot::solar_direct), 0.0);
    EXPECT_EQ(g.dmet1(1, forcing_slot::solar_diffuse), 0.0);
    EXPECT_DOUBLE_EQ(g.dmet1(1, forcing_slot::wind_speed), 0.5);  // no active layer: the air slots stay
    EXPECT_EQ(g.met(1, met_col::precip_type), 1.0);
    EXPECT_EQ(g.met(1, met_col::precip2_type), 3.0);
}

}  // namespace
}  // namespace zirta
