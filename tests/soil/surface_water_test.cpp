#include "soil/surface_water.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/numeric.hpp"
#include "soil/column_fixture.hpp"

using namespace zirta;
using zirta::testing::make_column;

namespace {

SurfaceWaterIn inputs(const zirta_global& g) {
    return SurfaceWaterIn{.melt_sub = 0.0, .rt = zirta::round(1.0 / g.deltat, 20), .depress = 0.001, .rain0 = 0.0,
                          .psi_top = 0.0, .evap = 0.0, .kv_psi = 0.0, .kv_t = 0.0, .ta = g.stt(g.nnodes)};
}

}  // namespace

TEST(SurfaceWater, RainOnDryBareSoilEntersWhole) {
    auto gp = make_column(4, 1.0, 285.0, 0.2);
    zirta_global& g = *gp;
    g.met(g.iw, 11) = 2.0;
    SurfaceWaterIn in = inputs(g);
    in.rain0 = 1e-6;
    in.melt_sub = 0.0003;
    const SurfaceWaterOut out = surface_water(g, in, 0.2, 0.9);
    EXPECT_DOUBLE_EQ(out.supply, zirta::round(1e-6 + 0.0003 * in.rt, 20));
    EXPECT_EQ(g.hpond, 0.0);
    EXPECT_EQ(g.albedo, 0.2);
    EXPECT_EQ(g.emis, 0.9);

    // A full top node takes nothing: the rain runs off.
    g.soil_moist(4) = g.nsoilp(4, 24);
    const SurfaceWaterOut full = surface_water(g, in, 0.2, 0.9);
    EXPECT_EQ(full.supply, 0.0);
    EXPECT_NEAR(full.runoff, (1e-6 + 0.0003 * in.rt) * g.deltat * g.step, 1e-15);  // the record's rain and melt
    EXPECT_EQ(g.hpond, 0.0);
}

TEST(SurfaceWater, PondInfiltratesWhatFitsAndKeepsAtMostTheDepressionStorage) {
    struct Case { double depress, pond_want; };
    for (const Case& c : {Case{0.01, 0.003}, Case{0.001, 0.001}, Case{0.0, 0.0}}) {
        SCOPED_TRACE(c.depress);
        auto gp = make_column(4, 0.06, 285.0, 0.3257);  // top node 0.02 m with room 0.1
        zirta_global& g = *gp;
        g.deltat = 60.0;
        g.hpond = 0.005;
        SurfaceWaterIn in = inputs(g);
        in.depress = c.depress;
        const SurfaceWaterOut out = surface_water(g, in, 0.2, 0.9);
        EXPECT_NEAR(out.supply, 0.002 / 60.0, 1e-15);
        EXPECT_NEAR(g.hpond, c.pond_want, 1e-15);
    }
}

TEST(SurfaceWater, WaterTopNodeAndCover) {
    auto gp = make_column(4, 1.0, 285.0, 0.2);
    zirta_global& g = *gp;
    g.node_type(4) = "WA";
    g.hpond = 0.004;
    SurfaceWaterIn in = inputs(g);
    in.melt_sub = 0.001;
    const SurfaceWaterOut wa = surface_water(g, in, 0.2, 0.9);
    EXPECT_EQ(wa.supply, 0.0);
    EXPECT_EQ(g.hpond, 0.0);

    // Under snow: no vapour, the supply is melt and pond water.
    auto hp = make_column(4, 1.0, 270.0, 0.2);
    zirta_global& h = *hp;
    h.hm = 0.2;
    h.hpond = 0.0;
    SurfaceWaterIn cin = inputs(h);
    cin.melt_sub = 0.001;
    cin.kv_psi = 1e-9;
    cin.psi_top = 5.0;
    const SurfaceWaterOut cov = surface_water(h, cin, 0.2, 0.9);
    EXPECT_EQ(cov.vapour, 0.0);
    EXPECT_DOUBLE_EQ(cov.supply, zirta::round(0.001 * cin.rt, 20));
}

TEST(SurfaceWater, VapourRateIsTheSurfaceEvaporation) {
    auto gp = make_column(4, 1.0, 285.0, 0.2);
    zirta_global& g = *gp;
    SurfaceWaterIn in = inputs(g);
    in.kv_psi = 1e-8;
    in.psi_top = g.phead(4) + 1.0;  // a head difference of 2 m draws 2e-8 m/s
    // Both rates downward positive: an evaporating surface (E < 0) takes water out of the top node,
    // dew (E > 0) brings it in; with no exchange with the air the vapour diffuses in along the head.
    struct Case { double evap, want; };
    for (const Case& c : {Case{0.0, 2e-8}, Case{5e-9, 5e-9}, Case{-5e-9, -5e-9}, Case{-1e-6, -1e-6}}) {
        SCOPED_TRACE(c.evap);
        in.evap = c.evap;
        EXPECT_NEAR(surface_water(g, in, 0.2, 0.9).vapour, c.want, 1e-20);
    }
}

TEST(SurfaceWater, PondAlbedoFollowsTheSun) {
    auto gp = make_column(4, 1.0, 285.0, 0.2);
    zirta_global& g = *gp;
    g.nsoilp(4, 3) = 0.25;
    g.nsoilp(4, 4) = 0.95;
    g.albedo = 0.3;
    g.sgralbedo = 0.3;
    struct Case { double zenith, albedo; };
    for (const Case& c : {Case{60.0, 0.0591}, Case{85.0, 0.583}, Case{0.0, 0.25}, Case{95.0, 0.3}}) {
        SCOPED_TRACE(c.zenith);
        g.met(g.iw, 29) = c.zenith;
        g.albedo = 0.3;
        pond_albedo(g, true);
        EXPECT_NEAR(g.albedo, c.albedo, 0.001);
        EXPECT_EQ(g.emis, 0.95);
    }
    EXPECT_EQ(g.sgralbedo, 0.0);  // no light reflected by the ground below the horizon
}
