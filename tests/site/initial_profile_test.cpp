#include "site/initial_profile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/fatal.hpp"
#include "common/numeric.hpp"
#include "material/properties.hpp"
#include "site/soil_column_fixture.hpp"
#include "soil/th_param.hpp"
#include "state/soil_columns.hpp"

namespace zirta {
namespace {

using test::SoilPoint;

void build(SoilPoint& p) {
    RecordReader table(test::shipped_layer_table_path());
    initprofile(p.g, p.TTEST, p.ntemps, p.MTEST, p.nmoist, p.STR_FLAG, p.NSTR_FLAG, table);
}

// Depth (m) of node i after set-up.
double depth(const SoilPoint& p, int32 i) { return p.g.elev - p.g.nz(i); }
// Node at depth d (m).
int32 node_at(const SoilPoint& p, double d) {
    for (int32 i = 1; i <= p.g.nnodes; ++i)
        if (std::fabs(depth(p, i) - d) < 1e-9) return i;
    ADD_FAILURE() << "no node at " << d;
    return 1;
}

void expect_finite_column(const zirta_global& g) {
    for (int32 i = 1; i <= g.nnodes; ++i) {
        SCOPED_TRACE(i);
        for (double v : {g.stt(i), g.soil_moist(i), g.ice(i), g.wvc(i), g.phead(i), g.grthcond(i), g.grspheat(i),
                         g.delzs(i), g.nz(i)})
            EXPECT_TRUE(std::isfinite(v));
        EXPECT_GT(g.delzs(i), 0.0);
    }
}

TEST(InitialProfile, SingleTwoMetreLayerOfSiltySand) {
    SoilPoint p;
    p.layer(7, 2.0);
    build(p);
    ASSERT_EQ(p.g.nnodes, 12);
    const double want[12] = {2.0, 1.785, 1.215, 0.96, 0.735, 0.54, 0.375, 0.24, 0.135, 0.06, 0.015, 0.0};
    for (int32 i = 1; i <= 12; ++i) {
        EXPECT_EQ(p.g.nz(i), round(100.0 - round(want[i - 1], 5), 5)) << i;
        EXPECT_EQ(p.g.nzi(i), p.g.nz(i));
        EXPECT_EQ(p.g.node_type(i), "SM");
        EXPECT_EQ(p.g.ntype(i), 7);
        EXPECT_EQ(p.g.icourse(i), 2);
    }
    EXPECT_EQ(p.g.node_type(13), "  ");
    expect_finite_column(p.g);
    // Bare ground: the dry surface of layer 1.
    EXPECT_EQ(p.g.albedo, p.g.soilp(1, 3));
    EXPECT_EQ(p.g.emis, p.g.soilp(1, 4));
    EXPECT_EQ(p.g.sgralbedo, p.g.soilp(1, 3));
    // Moisture 30% of the way from theta_r to theta_s above the water table.
    const double thr = p.g.soilp(1, 8), ths = p.g.soilp(1, 9);
    EXPECT_EQ(p.g.soil_moist(12), round(thr + 0.3 * (ths - thr), 10));
    EXPECT_LT(p.g.phead(12), 0.0);
    EXPECT_GT(p.g.wvc(12), 0.0);
    EXPECT_EQ(p.g.delzs(1), round(0.215, 5));
}

TEST(InitialProfile, DefaultTemperatureProfile) {
    SoilPoint p;
    p.layer(7, 2.0);
    p.g.met(1, met_col::air_temp) = 270.0 - 273.15;
    build(p);
    const int32 n = p.g.nnodes;
    EXPECT_NEAR(p.g.stt(n), 270.0, 1e-9);
    EXPECT_NEAR(p.g.stt(n + 1), 270.0, 1e-9);
    EXPECT_NEAR(p.g.ftemp, 270.0, 1e-9);
    EXPECT_NEAR(p.g.stt(node_at(p, 0.54)), 270.0 * 1.0135, 1e-9);
    const int32 k09 = node_at(p, 0.96);  // the shallowest node at or below 0.9 m
    EXPECT_NEAR(p.g.stt(k09), 270.0 * (1.0 + 0.025 * 0.96), 1e-9);
    for (int32 i = 1; i < k09; ++i) EXPECT_EQ(p.g.stt(i), p.g.stt(k09));
    EXPECT_EQ(p.g.toptemp, p.g.stt(n));
}

// The first record's measured surface temperature lays out the profile only when the input says the
// data carry one (mstflag 1), as the guide says and the record step has it: with mstflag 0 a column
// 32 of 353 K put the soil nodes at 353-361 K. Under snow it is at most the melting point.
TEST(InitialProfile, MeasuredSurfaceTemperatureOfTheFirstRecord) {
    struct Case {
        const char* what;
        int32 mstflag;
        double measured, snow;  // K, m
        double top;             // K
    };
    for (const Case c : {Case{"switch off", 0, 350.0, 0.0, 283.15}, Case{"switch on", 1, 275.0, 0.0, 275.0},
                         Case{"switch off, under snow", 0, 180.0, 0.2, 273.15},
                         Case{"switch on, under snow", 1, 280.0, 0.2, 273.15},
                         Case{"switch on, cold snow", 1, 250.0, 0.2, 250.0}}) {
        SCOPED_TRACE(c.what);
        SoilPoint q;
        q.layer(7, 2.0);
        q.g.mstflag = c.mstflag;
        q.g.met(1, met_col::air_temp) = 10.0;
        q.g.met(1, met_col::surface_temp) = c.measured;
        q.g.hsaccum = q.g.hm = c.snow;
        build(q);
        const int32 n = q.g.nnodes;
        EXPECT_DOUBLE_EQ(q.g.stt(n), c.top);
        EXPECT_NEAR(q.g.stt(node_at(q, 0.54)), c.top * (1.0 + (c.snow > 0.0 ? 0.015 : 0.025) * 0.54), 1e-9);
    }
}

TEST(InitialProfile, SnowOnTheGround) {
    SoilPoint p;
    p.layer(7, 2.0);
    p.g.hsaccum = 0.2;
    p.g.hm = 0.2;
    p.g.met(1, met_col::precip_type) = 3.0;
    p.g.met(1, met_col::precip2_type) = 3.0;
    p.g.met(1, met_col::precip) = 2.0;
    p.g.met(1, met_col::air_temp) = 5.0;
    build(p);
    const int32 n = p.g.nnodes;
    EXPECT_EQ(p.g.albedo, 0.8);
    EXPECT_EQ(p.g.emis, 0.92);
    EXPECT_EQ(p.g.node_type(n + 1), "HM");
    EXPECT_DOUBLE_EQ(p.g.stt(n), 273.15);  // under a cover the top node starts at most at freezing
    EXPECT_NEAR(p.g.stt(node_at(p, 0.54)), 273.15 * (1.0 + 0.015 * 0.54), 1e-9);
    EXPECT_EQ(p.g.toptemp, 273.15);
    EXPECT_EQ(p.g.phead(n + 1), 0.0);  // ihfol not given: both surface nodes at freezing, heads 0
    EXPECT_EQ(p.g.stt(n + 1), 273.15);

    SoilPoint ice;
    ice.layer(7, 2.0);
    ice.g.hi = 0.05;
    build(ice);
    EXPECT_EQ(ice.g.albedo, 0.7);
    EXPECT_EQ(ice.g.emis, 0.9);
}

TEST(InitialProfile, MeasuredTemperatures) {
    SoilPoint p;
    p.layer(7, 2.0);
    p.TTEST = "y";
    p.ntemps = 2;
    p.g.zti(1) = 0.05;
    p.g.tm(1) = 280.0;
    p.g.zti(2) = 1.0;
    p.g.tm(2) = 278.0;
    build(p);
    const int32 n = p.g.nnodes;
    const double Ta = 283.15;
    EXPECT_NEAR(depth(p, n - 1), 0.015, 1e-12);
    EXPECT_NEAR(p.g.stt(n), (280.0 * 0.015 + Ta * 2.0) / 2.015, 1e-9);
    // Below the last measurement the bottom value repeats it.
    EXPECT_EQ(p.ntemps, 3);
    EXPECT_NEAR(p.g.zti(3), 2.0, 1e-12);
    EXPECT_EQ(p.g.tm(3), 278.0);
    EXPECT_NEAR(p.g.stt(1), 278.0, 1e-9);
    // Linear between measurements: 0.54 m.
    EXPECT_NEAR(p.g.stt(node_at(p, 0.54)), 280.0 - 2.0 * (0.54 - 0.05) / 0.95, 1e-9);
    EXPECT_EQ(p.g.toptemp, 273.15);  // the first measurement lies below the surface

    // One measurement at the bottom of the column: a uniform profile.
    SoilPoint one;
    one.layer(7, 2.0);
    one.TTEST = "y";
    one.ntemps = 1;
    one.g.zti(1) = 2.5;
    one.g.tm(1) = 276.0;
    build(one);
    for (int32 i = 1; i < one.g.nnodes; ++i) EXPECT_EQ(one.g.stt(i), 276.0) << i;
}

TEST(InitialProfile, MeasuredFrozenGroundStartsWithItsWaterAsIce) {
    // Silty sand measured at -5 C at the surface and +3 C at 2 m (0 C at 1.25 m), its default water:
    // a node below the melting point holds that water as ice, as a record's end leaves a frozen node
    // (the same mass of water; no liquid, its head the lowest), a node above it as liquid; every node
    // keeps its measured temperature.
    SoilPoint p;
    p.layer(7, 2.0);
    p.TTEST = "y";
    p.ntemps = 2;
    p.g.zti(1) = 0.0;
    p.g.tm(1) = 268.15;
    p.g.zti(2) = 2.0;
    p.g.tm(2) = 276.15;
    build(p);
    const zirta_global& g = p.g;
    int frozen = 0, thawed = 0;
    for (int32 i = 1; i <= g.nnodes; ++i) {
        SCOPED_TRACE(i);
        const double t = 268.15 + 8.0 * depth(p, i) / 2.0;
        EXPECT_NEAR(g.stt(i), t, 1e-9);
        const double water = g.nsoilp(i, soil_col::theta_r) + 0.3 * (g.nsoilp(i, soil_col::theta_s) -
                                                                         g.nsoilp(i, soil_col::theta_r));
        if (t < tfreeze) {
            ++frozen;
            EXPECT_EQ(g.soil_moist(i), 0.0);
            EXPECT_NEAR(g.ice(i) * ice_as_liquid(g.stt(i)), water, 1e-10);
            EXPECT_NEAR(g.phead(i), g.pheadmin(i), 1e-12);
        } else {
            ++thawed;
            EXPECT_NEAR(g.soil_moist(i), water, 1e-10);
            EXPECT_EQ(g.ice(i), 0.0);
        }
    }
    EXPECT_GE(frozen, 8);
    EXPECT_GE(thawed, 2);
    // Frozen, a node conducts heat better than the same node thawed.
    SoilPoint warm;
    warm.layer(7, 2.0);
    build(warm);
    EXPECT_GT(g.grthcond(g.nnodes - 1), warm.g.grthcond(warm.g.nnodes - 1));
}

TEST(InitialProfile, MeasuredMoistures) {
    SoilPoint p;
    p.layer(9, 2.0);
    p.MTEST = "y";
    p.nmoist = 2;
    p.g.zm(1) = 0.0;
    p.g.sm(1) = 0.5;  // degrees of saturation in a table soil
    p.g.zm(2) = 0.5;
    p.g.sm(2) = 0.8;
    p.g.gwl = 50.0;  // the water table lies below the column
    build(p);
    const double thr = p.g.soilp(1, 8), ths = p.g.soilp(1, 9);
    EXPECT_EQ(p.nmoist, 3);
    EXPECT_NEAR(p.g.zm(3), 2.0, 1e-12);
    EXPECT_EQ(p.g.sm(3), (thr + ths) / 2.0);
    EXPECT_EQ(p.g.soil_moist(p.g.nnodes), round(0.5 * ths, 10));
    EXPECT_EQ(p.g.gwl, 100.0 - 50.0);
    for (int32 i = 1; i <= p.g.nnodes; ++i) {
        EXPECT_GE(p.g.soil_moist(i), thr);
        EXPECT_LE(p.g.soil_moist(i), ths);
    }
}

TEST(InitialProfile, WaterBodyIgnoresMeasuredMoistures) {
    SoilPoint p;
    p.g.water_flag = 1;
    p.layer(26, 0.02);
    p.layer(26, 1.48);
    p.layer(7, 1.0);
    p.g.hsaccum = 0.1;
    p.g.hm = 0.1;
    p.MTEST = "y";
    p.nmoist = 1;
    p.g.sm(1) = 0.1;
    build(p);
    EXPECT_EQ(p.MTEST, "3");
    const int32 n = p.g.nnodes;
    EXPECT_EQ(p.g.node_type(n), "WA");
    EXPECT_EQ(p.g.ice(n), 1.0);
    EXPECT_EQ(p.g.soil_moist(n), 0.0);
    for (int32 i = 1; i < n; ++i) {
        SCOPED_TRACE(i);
        if (p.g.ntype(i) == 26) EXPECT_EQ(p.g.soil_moist(i), 1.0);
        else EXPECT_EQ(p.g.soil_moist(i), p.g.nsoilp(i, soil_col::theta_s));
        EXPECT_EQ(p.g.ice(i), 0.0);
    }
    EXPECT_EQ(p.STR_FLAG(1), 4);
    EXPECT_EQ(p.NSTR_FLAG(n), 4);
    expect_finite_column(p.g);
    EXPECT_GE(p.g.stepi, 1);
}

TEST(InitialProfile, WaterBodyIceLiesInItsWaterNodesEachPhaseOnItsSideOfTheMeltingPoint) {
    // A pond 0.5 m deep under a cold first record (-6 °C): the ice layer given is the frozen top of its
    // water, laid into the water nodes from the top over their thicknesses (the node it ends in holds
    // both phases), at least the top node under snow. Ice lies no warmer than the melting point, the
    // water under it no colder (the soil's profile law laid it at 267-269 K), a node of both at it. No
    // ice layer is left above the water: a cover there would hold the day's heat at the melting point
    // and melt nothing.
    struct Case {
        double snow, ice, frozen;  // m; the ice the water nodes hold (m)
    };
    for (const Case& k : {Case{0.0, 0.05, 0.05}, Case{0.05, 0.0, 0.02}, Case{0.05, 0.005, 0.02}, Case{0.0, 0.2, 0.2}}) {
        SCOPED_TRACE(std::to_string(k.snow) + " m of snow, " + std::to_string(k.ice) + " m of ice");
        SoilPoint p;
        p.g.water_flag = 2;
        p.layer(26, 0.02);
        p.layer(26, 0.48);
        p.layer(7, 1.0);
        p.g.met(1, met_col::air_temp) = -6.0;
        p.g.hsaccum = k.snow;
        p.g.hi = k.ice;
        p.g.hm = k.snow + k.ice;
        build(p);
        const int32 n = p.g.nnodes;
        EXPECT_EQ(p.g.hi, 0.0);
        EXPECT_EQ(p.g.hm, k.snow);
        double frozen = 0.0;
        int32 liquid_nodes = 0;
        for (int32 i = n; i >= 1 && p.g.ntype(i) == 26; --i) {
            SCOPED_TRACE(i);
            const double up = i == n ? 0.0 : 0.5 * (depth(p, i + 1) + depth(p, i));
            const double down = i == n ? depth(p, n - 1) : 0.5 * (depth(p, i) + depth(p, i - 1));
            frozen += p.g.ice(i) * (down - up);  // over the node's thickness (the top node's reaches the next)
            EXPECT_NEAR(p.g.ice(i) + p.g.soil_moist(i), 1.0, 1e-10);
            if (p.g.ice(i) > 0.0) EXPECT_LE(p.g.stt(i), tfreeze + 1e-9);
            if (p.g.soil_moist(i) > 0.0) EXPECT_GE(p.g.stt(i), tfreeze - 1e-9);
            if (p.g.ice(i) == 0.0) ++liquid_nodes;
        }
        EXPECT_NEAR(frozen, k.frozen, 1e-9);
        EXPECT_GT(liquid_nodes, 0);
        EXPECT_LT(p.g.stt(n), tfreeze);  // the ice at the top takes the cold of the air
    }
}

TEST(InitialProfile, SoilUnderALiquidWaterBodyStartsNoColderThanTheMeltingPoint) {
    // A water body over soil under a first record at -45 °C. Where its bottom holds liquid the soil
    // under it lies under that water and starts no colder than the melting point: the profile law lays
    // soil from the air as under bare ground, at 234 K under 3 m of water, whose first record froze it
    // to 85 % ice. A pond frozen to its bottom keeps the law's cold soil under its ice.
    struct Case {
        double depth, ice;  // m
        bool liquid_bottom;
    };
    for (const Case& k : {Case{3.0, 0.0, true}, Case{3.0, 1.0, true}, Case{0.5, 1.0, false}}) {
        SCOPED_TRACE(std::to_string(k.depth) + " m of water, " + std::to_string(k.ice) + " m of ice");
        SoilPoint p;
        p.g.water_flag = 1;
        p.layer(26, 0.02);
        p.layer(26, k.depth - 0.02);
        p.layer(7, 1.0);
        p.g.met(1, met_col::air_temp) = -45.0;
        p.g.hi = k.ice;
        p.g.hm = k.ice;
        build(p);
        int32 soil = p.g.nnodes;
        while (soil >= 1 && p.g.ntype(soil) == 26) --soil;
        ASSERT_GE(soil, 1);
        EXPECT_EQ(p.g.soil_moist(soil + 1) > 0.0, k.liquid_bottom);
        for (int32 i = 1; i <= soil; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(p.g.stt(i) >= tfreeze, k.liquid_bottom);
            // Its water liquid; under a pond frozen to its bottom the cold soil starts frozen, all ice.
            EXPECT_EQ(p.g.ice(i) > 0.0, !k.liquid_bottom);
        }
    }
}

TEST(InitialProfile, SubStepBounds) {
    for (double hours : {0.5, 1.0, 3.0, 0.05}) {
        SCOPED_TRACE(hours);
        SoilPoint p;
        p.layer(7, 2.0);
        p.g.timstep = hours;
        build(p);
        EXPECT_GE(p.g.stepi, 1);
        EXPECT_EQ(p.g.step, p.g.stepi);
        EXPECT_DOUBLE_EQ(p.g.deltat * p.g.stepi, hours * 3600.0);
        EXPECT_EQ(p.g.deltati, p.g.deltat);
        if (hours < 1.0) {
            EXPECT_LE(p.g.deltat, 10.0 + 1e-9);
        } else {
            EXPECT_GE(p.g.deltat, 300.0 - 1e-9);
        }
    }
    // Half-hourly records over frozen water: the top node of ice stores the heat of its ice.
    SoilPoint w;
    w.g.water_flag = 1;
    w.g.timstep = 0.5;
    w.layer(26, 0.02);
    w.layer(26, 1.48);
    w.layer(7, 1.0);
    w.g.hi = 0.1;
    w.g.hm = 0.1;
    build(w);
    const double t_ice = w.g.stt(w.g.nnodes);
    EXPECT_DOUBLE_EQ(w.g.grspheat(w.g.nnodes), dense(t_ice, 0, material::ice) * spheats(t_ice, material::ice));
    EXPECT_GE(w.g.stepi, 180);
    EXPECT_LE(w.g.deltat, 10.0);
}

TEST(InitialProfile, GroundWaterEstimate) {
    SoilPoint p;
    p.layer(12, 2.0);
    build(p);
    const double psi = p.g.pheadmin(1), ths = p.g.nsoilp(1, soil_col::theta_s), thr = p.g.nsoilp(1, soil_col::theta_r);
    const double x = std::log(std::fabs(psi / -2.0)) / (ths - thr);
    ASSERT_GT(x, 0.0);
    EXPECT_DOUBLE_EQ(p.g.gwl, 100.0 - x);

    SoilPoint veg;
    veg.layer(12, 2.0);
    veg.g.vegl_type = 8;
    build(veg);
    EXPECT_EQ(veg.g.gwl, 50.0);
}

// The saturated conductivity of a node of soil within a metre of sea level or below rises by 2 % per
// metre below it: above 1 m plus the column's depth it is the class's, at sea level exp(0.02 z) of it
// at depth z, and a site below sea level counts as lying at sea level (at -430 m it was 5,400 times
// the class's value).
TEST(InitialProfile, ConductivityNearAndBelowSeaLevel) {
    const auto ksat = [](double elev) {
        SoilPoint p;
        p.layer(8, 2.0);
        p.g.elev = elev;
        build(p);
        std::vector<double> k;
        for (int32 i = 1; i <= p.g.nnodes; ++i) k.push_back(p.g.nsoilp(i, soil_col::ksat) / p.g.soilp(1, soil_col::ksat));
        return k;
    };
    const std::vector<double> high = ksat(100.0), sea = ksat(0.0);
    ASSERT_EQ(sea.size(), 12u);
    for (const double f : high) EXPECT_EQ(f, 1.0);
    EXPECT_NEAR(sea.front(), std::exp(0.02 * 2.0), 1e-12);  // the bottom node, 2 m down
    EXPECT_NEAR(sea.back(), 1.0, 1e-12);                    // the surface
    for (const double elev : {-0.5, -430.0, -500.0}) EXPECT_EQ(ksat(elev), sea) << elev;
}

TEST(InitialProfile, MoistureOutOfRangeStops) {
    // A water layer on land whose given density caps theta_s below its content of 1.
    for (int32 mode : {0, 1}) {
        SCOPED_TRACE(mode);
        SoilPoint p;
        p.g.single_multi_flag = mode;
        p.layer(26, 0.5);
        p.layer(7, 1.5);
        p.g.isoilp(1, 1) = 0.9;
        p.g.isoilp(1, 9) = 0.9;
        p.MTEST = "y";
        p.nmoist = 1;
        p.g.zm(1) = 1.0;
        p.g.sm(1) = 0.5;
        try {
            build(p);
            ADD_FAILURE() << "no stop";
        } catch (const FatalStop& s) {
            if (mode == 0)
                EXPECT_EQ(s.lines, std::vector<std::string>{
                                       " Initial soil moistures out of range for user soil type. Fix input file."});
            else
                EXPECT_TRUE(s.lines.empty());
        }
    }
}

// Every class of the shipped layer table, at the compaction factors the site records give (1.2 for
// any class, 0.8 for the default silty sand), builds a column whose state and parameters are finite.
TEST(InitialProfile, EveryShippedClassBuildsAFiniteColumn) {
    std::vector<std::pair<int32, double>> cases{{7, 0.8}};
    for (int32 cls = 1; cls <= 30; ++cls)
        for (double f : {1.0, 1.2}) cases.emplace_back(cls, f);
    for (const auto& [cls, f] : cases) {
        SCOPED_TRACE(testing::Message() << "class " << cls << " rho_fac " << f);
        SoilPoint p;
        p.layer(cls, 2.0, f);
        if (conducts_by_dry_conductivity_only(cls)) p.g.isoilp(1, 6) = 0.5;  // these need one given
        build(p);
        for (int32 j = 1; j <= n_soil_props; ++j) EXPECT_TRUE(std::isfinite(p.g.soilp(1, j))) << "column " << j;
        EXPECT_TRUE(std::isfinite(p.g.pheadmin(1)));
        EXPECT_GT(p.g.soilp(1, 1), 0.0);  // density
        EXPECT_GT(p.g.soilp(1, 2), 0.0);  // porosity
        EXPECT_LE(p.g.soilp(1, 2), 1.0);
        expect_finite_column(p.g);
        for (int32 i = 1; i <= p.g.nnodes; ++i) {
            EXPECT_GT(p.g.grthcond(i), 0.0) << i;
            EXPECT_GT(p.g.grspheat(i), 0.0) << i;
        }
        EXPECT_TRUE(std::isfinite(p.g.gwl));
        EXPECT_GE(p.g.stepi, 1);
        // A compacted soil keeps a retention curve (n > 1, so m > 0), else it runs the wrong way.
        if (cls <= 18) {
            EXPECT_GT(p.g.soilp(1, 11), 1.0);
        }
    }
}

TEST(InitialProfile, EqualWaterContentsStop) {
    SoilPoint p;
    p.layer(20, 2.0);
    p.g.isoilp(1, 8) = 0.1;
    p.g.isoilp(1, 9) = 0.1;
    try {
        build(p);
        ADD_FAILURE() << "no stop";
    } catch (const FatalStop& s) {
        EXPECT_EQ(s.lines, std::vector<std::string>{" minimum and maximum water contents are equal"});
    }
}

}  // namespace
}  // namespace zirta
