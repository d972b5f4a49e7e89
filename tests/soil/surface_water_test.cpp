#include "soil/surface_water.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/numeric.hpp"
#include "soil/column_fixture.hpp"
#include "state/soil_columns.hpp"

using namespace zirta;
using zirta::testing::make_column;

namespace {

SurfaceWaterIn inputs(const zirta_global& g) {
    return SurfaceWaterIn{.melt_sub = 0.0, .rt = zirta::round(1.0 / g.deltat, 20), .depress = 0.001, .rain0 = 0.0,
                          .rain2 = 0.0,
                          .psi_top = 0.0, .evap = 0.0, .kv_psi = 0.0, .kv_t = 0.0, .ta = g.stt(g.nnodes)};
}

}  // namespace

TEST(SurfaceWater, RainOnDryBareSoilEntersWhole) {
    auto gp = make_column(4, 1.0, 285.0, 0.2);
    zirta_global& g = *gp;
    g.met(g.iw, met_col::precip_type) = 2.0;
    SurfaceWaterIn in = inputs(g);
    in.rain0 = 1e-6;
    in.melt_sub = 0.0003;
    const SurfaceWaterOut out = surface_water(g, in, 0.2, 0.9);
    EXPECT_DOUBLE_EQ(out.supply, zirta::round(1e-6 + 0.0003 * in.rt, 20));
    EXPECT_EQ(g.hpond, 0.0);
    EXPECT_EQ(g.albedo, 0.2);
    EXPECT_EQ(g.emis, 0.9);

    // A full top node takes nothing: the rain runs off.
    g.soil_moist(4) = g.nsoilp(4, soil_col::theta_high);
    const SurfaceWaterOut full = surface_water(g, in, 0.2, 0.9);
    EXPECT_EQ(full.supply, 0.0);
    EXPECT_NEAR(full.runoff, (1e-6 + 0.0003 * in.rt) * g.deltat * g.step, 1e-15);  // the record's rain and melt
    EXPECT_EQ(g.hpond, 0.0);
}

TEST(SurfaceWater, PondInfiltratesWhatFitsAndKeepsAtMostTheDepressionStorage) {
    // Top node 0.02 m with room 0.1 (2 mm), 60 s sub-steps, 4 in the record: the pond's water is
    // shared among them, each takes at most the node's room.
    struct Case { double pond, depress, supply_mm, pond_want, runoff_want; };
    for (const Case& c : {Case{0.012, 0.01, 2.0, 0.004, 0.0}, Case{0.012, 0.001, 2.0, 0.001, 0.003},
                          Case{0.012, 0.0, 2.0, 0.0, 0.004}, Case{0.004, 0.01, 1.0, 0.0, 0.0}}) {
        SCOPED_TRACE(::testing::Message() << c.pond << " " << c.depress);
        auto gp = make_column(4, 0.06, 285.0, 0.3257);
        zirta_global& g = *gp;
        g.deltat = 60.0;
        g.hpond = c.pond;
        SurfaceWaterIn in = inputs(g);
        in.depress = c.depress;
        const SurfaceWaterOut out = surface_water(g, in, 0.2, 0.9);
        EXPECT_NEAR(out.supply, c.supply_mm * 1e-3 / 60.0, 1e-15);
        EXPECT_NEAR(g.hpond, c.pond_want, 1e-15);
        EXPECT_NEAR(out.runoff, c.runoff_want, 1e-15);
    }
}

TEST(SurfaceWater, TheRecordsWaterIsInfiltratedPondedRunOffOrEvaporated) {
    // Rain and melt of the record and the pond it starts with end in the soil (the supply over the
    // record), the pond, the run-off or the air, whatever the surface.
    struct Case { const char* name; double pond, rain, melt_sub, evap, hm, room; };
    for (const Case& c : {Case{"pond under rain", 0.003, 2e-6, 0.0, -1e-7, 0.0, 0.1},
                          Case{"pond dried by the air", 0.0002, 0.0, 0.0, -1e-7, 0.0, 0.1},
                          Case{"dew on a pond", 0.002, 0.0, 0.0, 1e-8, 0.0, 0.001},
                          Case{"pond and melt under snow", 0.003, 0.0, 0.0004, 0.0, 0.2, 0.01},
                          Case{"rain on a full node", 0.0, 2e-6, 0.0, 0.0, 0.0, 0.0}}) {
        SCOPED_TRACE(c.name);
        auto gp = make_column(4, 0.06, 285.0, 0.4257 - c.room);
        zirta_global& g = *gp;
        g.deltat = 60.0;
        g.hpond = c.pond;
        g.hm = c.hm;
        g.met(g.iw, met_col::precip_type) = c.rain > 0.0 ? 2.0 : 1.0;
        SurfaceWaterIn in = inputs(g);
        in.rain0 = c.rain;
        in.melt_sub = c.melt_sub;
        in.evap = c.evap;
        in.depress = 0.002;
        const SurfaceWaterOut out = surface_water(g, in, 0.2, 0.9);
        const double span = g.deltat * g.step;
        const double in_water = c.pond + out.rain * span + c.melt_sub * g.step;
        EXPECT_NEAR(out.supply * span + out.pond_evaporation + out.runoff + g.hpond, in_water, 1e-15);
        EXPECT_GE(g.hpond, 0.0);
        EXPECT_LE(g.hpond, 0.002);
        EXPECT_GE(out.runoff, 0.0);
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
    g.nsoilp(4, soil_col::albedo) = 0.25;
    g.nsoilp(4, soil_col::emissivity) = 0.95;
    g.albedo = 0.3;
    g.sgralbedo = 0.3;
    struct Case { double zenith, albedo; };
    for (const Case& c : {Case{60.0, 0.0591}, Case{85.0, 0.583}, Case{0.0, 0.25}, Case{95.0, 0.3}}) {
        SCOPED_TRACE(c.zenith);
        g.met(g.iw, met_col::zenith) = c.zenith;
        g.albedo = 0.3;
        pond_albedo(g, true);
        EXPECT_NEAR(g.albedo, c.albedo, 0.001);
        EXPECT_EQ(g.emis, 0.95);
    }
    EXPECT_EQ(g.sgralbedo, 0.0);  // no light reflected by the ground below the horizon
}
