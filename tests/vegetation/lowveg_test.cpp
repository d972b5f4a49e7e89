#include "vegetation/lowveg.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "material/moist_air.hpp"
#include "site/soil_column_fixture.hpp"
#include "state/met_columns.hpp"
#include "state/soil_columns.hpp"
#include "vegetation/veg_tables.hpp"

namespace zirta {
namespace {

using test::SoilPoint;

// A point of low vegetation of class cls whose reference node (one of three soil nodes) is at t_ref,
// on the first record of a fresh start in early summer (day 200, north), measured at 2 m.
struct LowvegPoint : SoilPoint {
    explicit LowvegPoint(int32 cls, double t_ref = 288.0) {
        g.vegl_type = cls;
        g.veg_flagl = 1;
        g.nnodes = 3;
        g.refn = 2;
        for (int32 i = 1; i <= 5; ++i) g.stt(i) = 280.0;
        g.stt(2) = t_ref;
        g.iheightn = 2.0;
        g.istart = 1;
        g.iw = 1;
        g.met(1, met_col::day) = 200.0;
        g.met(1, met_col::wind_speed) = 3.0;
        g.lat = 45.0;
        row(vegp::rs_min) = 60;
        row(vegp::cover_grown) = 20;
        row(vegp::cover_dormant) = 80;
        row(vegp::z0_max) = 0.1;
        row(vegp::lai_max) = 4;
        row(vegp::lai_min) = 1;
        row(vegp::emis_dormant) = 0.95;
        row(vegp::emis_grown) = 0.98;
        row(vegp::absorp_dormant) = 0.7;
        row(vegp::absorp_grown) = 0.8;
        row(vegp::height_dormant) = 10;
        row(vegp::height_grown) = 60;
    }
    double& row(int32 j) { return g.veg_prp(g.vegl_type, j); }
};

TEST(LowVegProp, GrowthFactorSetsCoverLeafAreaAndHeight) {
    LowvegPoint p(7);
    low_veg_prop(p.g, 290.0);
    EXPECT_NEAR(p.g.lail, 3.52, 1e-12);
    EXPECT_NEAR(p.g.sigfl, 0.296, 1e-12);
    EXPECT_NEAR(p.g.hfol_tot, 0.52, 1e-12);
    EXPECT_NEAR(p.g.hfol, 0.52, 1e-12);
    // With p4 = 0.1, a 2 m measurement height and no cover on the ground.
    EXPECT_NEAR(p.g.z0l, 0.068254, 5e-7);
    EXPECT_NEAR(p.g.zd, 0.369560, 5e-7);
    EXPECT_NEAR(p.g.sqrt_chnf, 0.126049, 5e-7);
    EXPECT_NEAR(p.g.epf, 0.95 + 0.84 * 0.03, 1e-12);
    EXPECT_NEAR(p.g.fola, 0.8 - 0.16 * 0.1, 1e-12);
    EXPECT_NEAR(p.g.albf, 1.0 - p.g.fola, 1e-15);
    // First record of a fresh start.
    EXPECT_EQ(p.g.iseason, 3);
    EXPECT_NEAR(p.g.ilail, 3.52, 1e-12);
    EXPECT_EQ(p.g.ftemp, 290.0);
    EXPECT_EQ(p.g.uaf, 3.0);
}

TEST(LowVegProp, DormantValuesAndFixedShrubHeights) {
    LowvegPoint p(7, 273.0);  // f = 0
    low_veg_prop(p.g, 270.0);
    EXPECT_NEAR(p.g.lail, 1.0, 1e-12);
    EXPECT_NEAR(p.g.sigfl, 0.8, 1e-12);
    EXPECT_NEAR(p.g.hfol_tot, 0.1, 1e-12);
    EXPECT_NEAR(p.g.epf, 0.95, 1e-12);
    EXPECT_NEAR(p.g.fola, 0.7, 1e-12);

    LowvegPoint q(16, 273.0);  // shrubs keep p16 whatever the season
    low_veg_prop(q.g, 270.0);
    EXPECT_NEAR(q.g.hfol_tot, 0.1, 1e-12);
}

// A class that covers more in full growth (80 %) than dormant (30 %), as most of the shipped ones
// do: its cover reaches the first at f = 1, the second at f = 0, and stays between them beyond.
TEST(LowVegProp, CoverMovesBetweenItsDormantAndGrownValues) {
    struct Case { double t, cover; };
    for (const Case c : {Case{298.0, 0.80}, Case{288.0, 0.72}, Case{273.0, 0.30}, Case{323.0, 0.30},
                         Case{260.0, 0.30}}) {
        LowvegPoint p(7, c.t);
        p.row(vegp::cover_grown) = 80;
        p.row(vegp::cover_dormant) = 30;
        low_veg_prop(p.g, 280.0);
        EXPECT_NEAR(p.g.sigfl, c.cover, 1e-15) << c.t;
    }
}

TEST(LowVegProp, ShortGrassCoverFollowsItsLeafArea) {
    LowvegPoint p(2);
    low_veg_prop(p.g, 290.0);
    EXPECT_NEAR(p.g.lail, 3.52, 1e-12);
    EXPECT_NEAR(p.g.sigfl, 1.0 - std::exp(-2.64), 1e-12);
    EXPECT_NEAR(p.g.sigfl, 0.928639, 5e-7);
}

// A cover, height and emissivity given in the input hold in every record of the run, whatever the
// number of its season against the start's; the absorptivity given is the start's and moves halfway
// to the class's from record to record.
TEST(LowVegProp, GivenValuesHoldThroughTheRun) {
    LowvegPoint p(7);
    p.g.isigfl = 0.5;
    p.g.ihfol = 0.3;  // m
    p.g.iepf = 0.9;
    p.g.ifola = 0.6;
    low_veg_prop(p.g, 290.0);
    EXPECT_EQ(p.g.sigfl, 0.5);
    EXPECT_NEAR(p.g.hfol_tot, 0.3, 1e-12);
    EXPECT_NEAR(p.g.epf, 0.9, 1e-12);
    EXPECT_NEAR(p.g.fola, 0.6, 1e-12);
    EXPECT_EQ(p.g.iseason, 3);

    // A season numbered above the start's, then one numbered below it (the next winter): the class's
    // cover 0.296, height 52 cm and emissivity 0.9752 would differ either way.
    double fola = p.g.fola;
    for (const double day : {250.0, 20.0}) {
        const int iw = p.g.iw + 1;
        p.g.iw = iw;
        p.g.met(iw, met_col::day) = day;
        p.g.met(iw - 1, met_col::snow_depth) = 0.0;
        p.g.met(iw - 1, met_col::ice_thickness) = 0.0;
        low_veg_prop(p.g, 290.0);
        EXPECT_NEAR(p.g.sigfl, 0.5, 1e-15) << day;
        EXPECT_NEAR(p.g.hfol_tot, 0.3, 1e-12) << day;
        EXPECT_NEAR(p.g.hfol, 0.3, 1e-12) << day;
        EXPECT_NEAR(p.g.epf, 0.9, 1e-15) << day;
        EXPECT_NEAR(p.g.fola, (0.784 + fola) / 2.0, 1e-12) << day;
        fola = p.g.fola;
        EXPECT_EQ(p.g.iseason, 3);
    }
}

// Short grass of the class table started in October (season 4) in cool soil, then two days of June
// (season 3, numbered before the start's) in warm soil: its leaf area grows to the class's June value,
// 1.94 at 293 K, not held at the 1.22 of the October start (which capped it when seasons were judged
// by their numbers).
TEST(LowVegProp, ShortGrassStartedInOctoberGrowsItsJuneLeafArea) {
    constexpr int records = 2 * 24;
    LowvegPoint p(2, 280.0);
    allocate_records(p.g, records);
    p.row(vegp::lai_max) = 2.0;
    p.row(vegp::lai_min) = 0.5;
    p.g.met(1, met_col::day) = 280.0;
    p.g.met(1, met_col::wind_speed) = 3.0;
    low_veg_prop(p.g, 285.0);
    const double october = 0.5 + (1.0 - 0.0016 * 18.0 * 18.0) * 1.5;
    EXPECT_NEAR(p.g.lail, october, 1e-12);
    EXPECT_EQ(p.g.iseason, 4);
    p.g.stt(p.g.refn) = 293.0;
    for (int iw = 2; iw <= records; ++iw) {
        p.g.iw = iw;
        p.g.met(iw, met_col::day) = 152.0 + (iw - 2) / 24;
        low_veg_prop(p.g, 293.0);
    }
    const double june = 0.5 + (1.0 - 0.0016 * 5.0 * 5.0) * 1.5;
    EXPECT_NEAR(p.g.lail, june, 1e-12);
    EXPECT_NEAR(p.g.sigfl, 1.0 - std::exp(-0.75 * june), 1e-12);
}

TEST(LowVegProp, NoCoverClearsTheFoliage) {
    LowvegPoint p(7);
    p.g.isigfl = 0.0;
    p.g.fola = 0.33;
    low_veg_prop(p.g, 290.0);
    EXPECT_EQ(p.g.sigfl, 0.0);
    EXPECT_EQ(p.g.lail, 0.0);
    EXPECT_EQ(p.g.epf, 0.0);
    EXPECT_EQ(p.g.albf, 0.0);
    EXPECT_EQ(p.g.hfol, 0.0);
    EXPECT_EQ(p.g.hfol_tot, 0.0);
    EXPECT_EQ(p.g.fola, 0.33);
}

TEST(LowVegProp, BuriedAndTallFoliage) {
    {
        LowvegPoint p(7);
        p.g.hm = 1.0;  // snow above the 52 cm
        low_veg_prop(p.g, 270.0);
        EXPECT_EQ(p.g.hfol, 0.0);
        EXPECT_EQ(p.g.z0l, 0.007775);
        EXPECT_EQ(p.g.zd, 0.007775);
        EXPECT_EQ(p.g.sqrt_chnf, 0.0);
        EXPECT_NEAR(p.g.sigfl, 0.296, 1e-12);  // the cover stays: hm > 0
        EXPECT_NEAR(p.g.lail, 3.52, 1e-12);
    }
    {
        LowvegPoint p(7);
        p.g.iheightn = 0.4;  // the foliage reaches the instruments
        low_veg_prop(p.g, 270.0);
        EXPECT_NEAR(p.g.hfol, 0.2, 1e-15);
    }
    {
        // A snow surface a micrometre below the foliage top and the instruments: the wind-profile
        // logarithm has no positive argument, so the foliage counts as buried.
        LowvegPoint p(7);
        p.row(vegp::height_dormant) = p.row(vegp::height_grown) = 50;
        p.g.iheightn = 0.5;
        p.g.hm = 0.5 - 1e-6;
        low_veg_prop(p.g, 270.0);
        EXPECT_GT(p.g.hfol, 0.0);
        EXPECT_EQ(p.g.z0l, 0.007775);
        EXPECT_EQ(p.g.sqrt_chnf, 0.0);
    }
}

TEST(LowVegProp, GrowthTemperatureWithoutReferenceNode) {
    LowvegPoint p(7);
    p.g.refn = 0;
    p.g.stt(3) = 288.0;  // top soil node
    low_veg_prop(p.g, 290.0);
    EXPECT_NEAR(p.g.lail, 3.52, 1e-12);

    LowvegPoint w(7);  // open water: no soil nodes, the record's water temperature
    w.g.nnodes = 0;
    w.g.refn = 0;
    w.g.dmet1(1, forcing_slot::surface_temp) = 288.0;
    low_veg_prop(w.g, 290.0);
    EXPECT_NEAR(w.g.lail, 3.52, 1e-12);
}

// ---- exchange and interception ----

struct MetPoint : LowvegPoint {
    Forcing v{};
    MetPoint() : LowvegPoint(7) {
        low_veg_prop(g, 285.0);
        g.ftemp = 285.0;
        g.deltat = 3600.0;
        g.timstep = 1.0;
        g.stt(g.nnodes + 1) = 284.0;
        v(forcing_slot::solar) = 300.0;
        v(forcing_slot::wind_speed) = 2.0;
        v(forcing_slot::air_temp) = 285.0;
        v(forcing_slot::rel_humidity) = 70.0;
        v(forcing_slot::pressure) = 900.0;
        for (int32 i = 1; i <= 3; ++i) {
            g.nsoilp(i, soil_col::wilting) = 0.1;
            g.nsoilp(i, soil_col::field_capacity) = 0.3;
            g.soil_moist(i) = 0.25;
            g.rk(7, i) = 1.0;  // F = (0.75 − 0.3)/(0.9 − 0.3) = 0.75
        }
    }
    // Foliage of leaf area 2 and stem area 1 over half the ground, holding 0.2 mm per unit of area: a
    // capacity of 0.6 mm.
    void holding_foliage() {
        g.lail = 2.0;
        row(vegp::stem_area) = 1.0;
        row(vegp::interception) = 0.2;
        g.sigfl = 0.5;
    }
    LowvegMet call(int32 k = 1, int32 pass = 1, int32 a = 1, int32 b = 1, bool keeps_record = false) {
        return lowveg_met(g, k, pass, a, b, 0.008, 0.5, 285.0, v, keeps_record);
    }
};

TEST(LowvegMet, LeafTransferCoefficient) {
    MetPoint p;
    p.g.sigfl = 0.5;
    p.g.sqrt_chnf = 0.0;
    const LowvegMet r = p.call();  // uaf = 0.5 · 2 m/s = 1 m/s
    EXPECT_EQ(p.g.uaf, 1.0);
    EXPECT_NEAR(r.cf, 0.0065, 1e-18);

    // uaf 0.15 m/s, below the lightest wind the leaf transfer resolves: the leaves exchange as at
    // 0.2 m/s (Cf = 0.025, ra = 200 s/m), and with rsl = 0 deliver the whole potential evaporation.
    p.v(forcing_slot::wind_speed) = 0.3;
    p.g.lail = 0.0;
    const LowvegMet s = p.call();
    EXPECT_NEAR(p.g.uaf, 0.15, 1e-15);
    EXPECT_EQ(s.u_leaf, 0.2);
    EXPECT_NEAR(s.cf, 0.0125, 1e-17);
    EXPECT_EQ(s.hf, 1.0);
    EXPECT_EQ(p.g.rsl, 0.0);
}

TEST(LowvegMet, RootWaterAndStomata) {
    // Each node's root-water factor is its share of the roots times the share of its water above the
    // wilting point (θ 0.25 between 0.1 and 0.3: 0.75), none from a frozen node; the transpiration
    // limit sums a full root system's rate over the cover and the factors.
    MetPoint p;
    p.g.stt(1) = 273.0;  // frozen: no root water, and not in the root zone's water the stomata feel
    const LowvegMet r = p.call();
    EXPECT_EQ(p.g.frl(1), 0.0);
    EXPECT_NEAR(p.g.frl(2), 0.75, 1e-15);
    EXPECT_NEAR(p.g.trmlm, 1.5e-7 * p.g.sigfl * 2 * 0.75, 1e-20);
    EXPECT_GT(p.g.rsl, 0.0);
    EXPECT_GT(r.stomatal, 0.0);
    EXPECT_LT(r.stomatal, 1.0);
    const double open = p.g.rsl;

    // The root zone's water weighs the wilting points and field capacities with the roots, whatever the
    // node count: two nodes of θ 0.2 between 0.1 and 0.3 with half the roots each hold half their water
    // (F 0.5: the resistance of F 0.75 times 1.5). (Summed over the nodes, the wilting points and field
    // capacities made F 0 here, and the stomata stood wide open.)
    p.g.nnodes = 2;
    p.g.stt(1) = 280.0;
    p.g.soil_moist(1) = p.g.soil_moist(2) = 0.2;
    p.g.rk(7, 1) = p.g.rk(7, 2) = 0.5;
    p.call();
    EXPECT_NEAR(p.g.rsl, 1.5 * open, 1e-9 * open);

    // At the wilting point, or with every rooted node frozen, the stomata close: an infinite resistance
    // and no stomatal share.
    for (const bool frozen : {false, true}) {
        SCOPED_TRACE(frozen ? "frozen" : "wilting point");
        p.g.soil_moist(1) = p.g.soil_moist(2) = frozen ? 0.2 : 0.1;
        p.g.stt(1) = p.g.stt(2) = frozen ? 272.0 : 280.0;
        const LowvegMet s = p.call();
        EXPECT_TRUE(std::isinf(p.g.rsl));
        EXPECT_EQ(s.stomatal, 0.0);
    }

    // No light and a cold foliage.
    p.g.nnodes = 3;
    p.g.stt(1) = p.g.stt(2) = 280.0;
    p.g.rk(7, 1) = p.g.rk(7, 2) = 1.0;
    p.g.ftemp = 273.0;
    p.call();
    EXPECT_EQ(p.g.rsl, 0.0);
}

TEST(LowvegMet, LightAndVapourFactors) {
    // The resistance scales with 1/fr and exp(0.0003 Δe): compare two calls that change one factor.
    MetPoint p;
    p.v(forcing_slot::solar) = 0.0;
    p.call();
    const double dark = p.g.rsl;
    p.v(forcing_slot::solar) = 1e6;  // saturating light: fr = 1
    p.call();
    EXPECT_NEAR(dark / p.g.rsl, 0.81 / 0.005, 1e-6 * 0.81 / 0.005);
}

constexpr double hour = 3600.0;  // s: the records of the fixture

TEST(LowvegMet, InterceptionFillsTheStoreAndDrips) {
    MetPoint p;
    p.g.lail = 1.5;
    p.row(vegp::stem_area) = 0.5;
    p.row(vegp::interception) = 0.2;  // capacity (1.5 + 0.5) · 0.2 mm = 0.4 mm
    p.g.sigfl = 0.4;
    p.v(forcing_slot::rel_humidity) = 100.0;
    p.v(forcing_slot::precip) = 0.01 / hour;  // 10 mm in the hour
    const LowvegMet r = p.call(0, 0, 2, 1);
    EXPECT_NEAR(p.g.lowveg.INTERCO, 0.0004, 1e-18);  // 1 − e⁻¹ of 10 mm is capped at the capacity
    EXPECT_EQ(p.g.lowveg.INTERC1O, 0.0);
    EXPECT_GT(r.pf, 0.0);
    // What the foliage keeps does not reach the ground: 10 mm less the covered share of its store
    // (less what it took from the air, to the rounding of the rates to 15 decimals of m/s).
    EXPECT_NEAR(p.v(forcing_slot::precip) * hour, 0.01 - 0.4 * (p.g.stll - p.g.lowveg.air_gain), 1e-11);
    EXPECT_GT(p.g.stll, 0.0003);

    // A later pass of the record reuses its interception and holds its stores and forcing.
    const double v6 = p.v(forcing_slot::precip), held = p.g.stll;
    const LowvegMet later = p.call(3, 2, 2, 1);
    EXPECT_NEAR(p.g.lowveg.INTERCO, 0.0004, 1e-18);
    EXPECT_EQ(later.pf, r.pf);
    EXPECT_EQ(p.v(forcing_slot::precip), v6);
    EXPECT_EQ(p.g.stll, held);

    // A light shower: 1 − e⁻¹ of it is caught.
    p.v(forcing_slot::precip) = 0.0001 / hour;
    p.call(0, 0, 2, 1);
    EXPECT_NEAR(p.g.lowveg.INTERCO, 0.0001 * (1.0 - std::exp(-1.0)), 1e-18);

    // Codes: none then rain catches nothing; rain then snow catches only the rain.
    p.v(forcing_slot::precip) = 0.01 / hour;
    p.v(forcing_slot::precip2) = 0.01 / hour;
    p.call(0, 0, 1, 2);
    EXPECT_EQ(p.g.lowveg.INTERCO, 0.0);
    EXPECT_EQ(p.g.lowveg.INTERC1O, 0.0);
    p.call(0, 0, 2, 3);
    EXPECT_GT(p.g.lowveg.INTERCO, 0.0);
    EXPECT_EQ(p.g.lowveg.INTERC1O, 0.0);

    // A full store drips the whole catch over the record, weighted by the cover: the rain passes,
    // and the store gives the air what it evaporates.
    p.g.storll = 0.0004;
    p.v(forcing_slot::precip) = 0.01 / hour;
    p.g.lowveg.air_gain = 0.0;
    p.call(0, 0, 2, 1);
    EXPECT_LT(p.g.lowveg.air_gain, 0.0);
    EXPECT_NEAR(p.g.stll, 0.0004 + p.g.lowveg.air_gain, 1e-12);
    EXPECT_NEAR(p.v(forcing_slot::precip) * hour, 0.01, 1e-11);
}

TEST(LowvegMet, SnowStoreAndBuriedStart) {
    MetPoint p;
    p.g.lail = 1.5;
    p.row(vegp::stem_area) = 0.5;
    p.row(vegp::interception) = 0.2;
    p.v(forcing_slot::air_temp) = 270.0;  // cold: no melt
    p.v(forcing_slot::precip) = 0.01 / hour;
    p.call(0, 0, 3, 1);
    EXPECT_GT(p.g.lowveg.INTERC1O, 0.0004);  // snow: more water than the rain capacity
    EXPECT_GT(p.g.stls, 0.0004);
    EXPECT_EQ(p.g.stll, 0.0);

    // Foliage that lay buried in the previous record lets its stores fall to the ground: on a dry
    // record as one stream, here snow (mostly snow), into the pack that buried it.
    p.g.storll = 0.0003;
    p.g.storls = 0.001;
    p.g.icaseo = 4;
    p.v(forcing_slot::precip) = 0.0;
    p.call(0, 0, 1, 1);
    EXPECT_EQ(p.g.stll, 0.0);
    EXPECT_EQ(p.g.stls, 0.0);
    EXPECT_EQ(p.v(forcing_slot::precip), 0.0);
    EXPECT_NEAR(p.v(forcing_slot::precip2) * hour, p.g.sigfl * 0.0013, 1e-11);
}

// The low vegetation's water over a run of records, each starting from the stores the previous one
// left (as the record step keeps them), under a cover that changes: the precipitation reaching the
// foliage equals what reaches the ground, plus the change of the water held per unit of ground, less
// what the stores took from the air, record by record and in sum, to the rounding of the rates to 15
// decimals of m/s. The land column's record row and codes change alike.
TEST(LowvegMet, WaterIsConservedFromRecordToRecord) {
    struct Record { const char* what; double rain, snow, air, rh, cover; int32 buried_before; bool twice; };
    const Record records[] = {
        {"rain", 0.004, 0.0, 284.0, 95.0, 0.6, 0, false},
        {"heavy rain", 0.012, 0.0, 284.0, 98.0, 0.6, 0, true},
        {"dry, drying, more cover", 0.0, 0.0, 290.0, 40.0, 0.8, 0, false},
        {"dry, dew", 0.0, 0.0, 276.0, 100.0, 0.8, 0, false},
        {"snow, cold", 0.0, 0.006, 268.0, 90.0, 0.8, 0, false},
        {"snow, light, less cover", 0.0, 0.001, 270.0, 90.0, 0.4, 0, false},
        {"dry, thaw", 0.0, 0.0, 278.0, 80.0, 0.4, 0, false},
        {"rain on snow", 0.003, 0.0, 275.0, 95.0, 0.5, 0, false},
        {"snow again", 0.0, 0.004, 269.0, 90.0, 0.5, 0, true},
        {"after burial", 0.002, 0.0, 280.0, 90.0, 0.6, 1, false},
    };
    MetPoint p;
    p.g.lail = 2.0;
    p.row(vegp::stem_area) = 1.0;
    p.row(vegp::interception) = 0.2;
    p.g.storll = p.g.storls = 0.0;
    // Water the foliage holds per unit of ground: its stores over the cover they lie on.
    auto held = [&] { return p.g.lowveg.held_cover * (p.g.storll + p.g.storls); };
    double in = 0.0, out = 0.0, from_air = 0.0, carried = 0.0;
    for (const Record& r : records) {
        SCOPED_TRACE(r.what);
        const int32 a = r.rain > 0.0 ? 2 : 1, b = r.snow > 0.0 ? 3 : 1;
        p.g.sigfl = r.cover;
        p.g.icaseo = r.buried_before ? 4 : 2;
        p.v(forcing_slot::precip) = r.rain / hour;
        p.v(forcing_slot::precip2) = r.snow / hour;
        p.v(forcing_slot::air_temp) = r.air;
        p.v(forcing_slot::rel_humidity) = r.rh;
        p.g.ftemp = r.air;
        p.g.dmet1(1, forcing_slot::precip) = r.rain;
        p.g.dmet1(1, forcing_slot::precip2) = r.snow;
        p.g.met(1, met_col::precip_type) = a;
        p.g.met(1, met_col::precip2_type) = b;
        const double held0 = held();
        p.call(0, 0, a, b, true);
        if (r.twice) {  // the first record of a continuation has a second interception pass
            p.v(forcing_slot::precip) = r.rain / hour;
            p.v(forcing_slot::precip2) = r.snow / hour;
            p.call(0, 0, a, b, true);
        }
        p.call(2, 1, a, b, true);  // a later pass leaves water and stores alone
        lowveg_ground_row(p.g);    // as the land step does after the soil column
        p.g.storll = p.g.stll;     // the record step keeps the stores of the record's end
        p.g.storls = p.g.stls;
        const double ground = (p.v(forcing_slot::precip) + p.v(forcing_slot::precip2)) * hour;
        const double gained = r.cover * p.g.lowveg.air_gain;
        EXPECT_NEAR(r.rain + r.snow, ground + held() - held0 - gained, 1e-11);
        // The record's row holds the same amounts, in the stream of their phase.
        EXPECT_NEAR(p.g.dmet1(1, forcing_slot::precip), p.v(forcing_slot::precip) * hour, 1e-11);
        EXPECT_NEAR(p.g.dmet1(1, forcing_slot::precip2), p.v(forcing_slot::precip2) * hour, 1e-11);
        if (p.g.dmet1(1, forcing_slot::precip) > eps) {
            EXPECT_EQ(p.g.met(1, met_col::precip_type), 2.0);
        }
        if (p.g.dmet1(1, forcing_slot::precip2) > eps) {
            EXPECT_EQ(p.g.met(1, met_col::precip2_type), 3.0);
        }
        // What the foliage lets fall joins a stream the record has: no record gains a second kind.
        const int kinds = (r.rain > 0.0 ? 1 : 0) + (r.snow > 0.0 ? 1 : 0);
        const int kinds_below = (p.g.dmet1(1, forcing_slot::precip) > 0.0 ? 1 : 0) +
                                (p.g.dmet1(1, forcing_slot::precip2) > 0.0 ? 1 : 0);
        EXPECT_LE(kinds_below, std::max(1, kinds));
        carried = std::max(carried, held0);
        in += r.rain + r.snow;
        out += ground;
        from_air += gained;
    }
    EXPECT_NEAR(in, out + held() - from_air, 1e-10);
    EXPECT_GT(carried, 0.0003);  // the stores last from record to record
}

// Wet foliage over a root zone at field capacity loses its held water to dry air over the record; in
// saturated air over colder foliage it gains condensate (the store's sign follows the evaporation,
// E < 0 leaving).
TEST(LowvegMet, HeldWaterEvaporatesInDryAirAndGainsDew) {
    struct Case { const char* what; double air, rh, foliage; bool dries; };
    for (const Case c : {Case{"dry air", 292.0, 30.0, 292.0, true}, Case{"dew", 280.0, 100.0, 276.0, false}}) {
        SCOPED_TRACE(c.what);
        MetPoint p;
        p.holding_foliage();
        p.g.storll = 0.0003;
        for (int32 i = 1; i <= 3; ++i) {  // all the root water available (F = 1)
            p.g.nsoilp(i, soil_col::wilting) = 0.4;
            p.g.nsoilp(i, soil_col::field_capacity) = 0.6;
            p.g.soil_moist(i) = 0.6;
        }
        p.v(forcing_slot::air_temp) = c.air;
        p.v(forcing_slot::rel_humidity) = c.rh;
        p.g.ftemp = c.foliage;
        p.call(0, 0, 1, 1);
        if (c.dries) {
            EXPECT_LT(p.g.lowveg.air_gain, 0.0);
            EXPECT_LT(p.g.stll, 0.0003);
        } else {
            EXPECT_GT(p.g.lowveg.air_gain, 0.0);
            EXPECT_GT(p.g.stll, 0.0003);
        }
        EXPECT_NEAR(p.g.stll - 0.0003, p.g.lowveg.air_gain, 1e-18);  // nothing caught, nothing shed
    }
}

// A root zone at its wilting point closes the stomata: the foliage's stomatal share is 0 and no roots
// give it water, but wet foliage over it still loses its held water to dry air; a root zone above it
// keeps the stomata open. The answer is the same on 13 and on 30 nodes with the same soil and roots in
// proportion. (The root zone's water compared with the wilting points summed over all nodes was 0 on
// both columns, and opened the stomata wide.)
TEST(LowvegMet, RootZoneAtItsWiltingPointClosesTheStomataWhateverTheNodeCount) {
    double open = 0.0;  // the resistance over the moist root zone of 13 nodes
    for (const int32 n : {13, 30}) {
        for (const double theta : {0.1, 0.25}) {
            SCOPED_TRACE(std::to_string(n) + " nodes, water " + std::to_string(theta));
            MetPoint p;
            p.g.nnodes = n;
            p.holding_foliage();
            p.g.storll = 0.0003;
            for (int32 i = 1; i <= n; ++i) {
                p.g.stt(i) = 285.0;
                p.g.nsoilp(i, soil_col::wilting) = 0.1;
                p.g.nsoilp(i, soil_col::field_capacity) = 0.3;
                p.g.soil_moist(i) = theta;
                p.g.rk(7, i) = 1.0 / n;
            }
            p.g.stt(n + 1) = 284.0;
            p.v(forcing_slot::air_temp) = 292.0;
            p.v(forcing_slot::rel_humidity) = 30.0;
            p.g.ftemp = 292.0;
            p.g.lowveg.air_gain = 0.0;
            const LowvegMet r = p.call(0, 0, 1, 1);
            EXPECT_LT(p.g.lowveg.air_gain, 0.0);
            if (theta <= 0.1) {
                EXPECT_EQ(p.g.trmlm, 0.0);
                EXPECT_EQ(r.stomatal, 0.0);
                EXPECT_TRUE(std::isinf(p.g.rsl));
            } else {
                EXPECT_GT(p.g.trmlm, 0.0);
                EXPECT_GT(r.stomatal, 0.0);
                EXPECT_TRUE(std::isfinite(p.g.rsl));
                if (n == 13) {
                    open = p.g.rsl;
                } else {
                    EXPECT_NEAR(p.g.rsl, open, 1e-12 * open);
                }
            }
        }
    }
}

// At one balance of the land column's surface, the foliage exchanges its share of a wet leaf's vapour
// flux: dew on all of it, into its store as far as the store has room; a loss from its held water (its
// wet part δ, as far as the store holds it) and through its stomata (the dry part's stomatal share, as
// far as the roots give it). Closed stomata over a dry root zone transpire nothing, by day or night,
// and make no water. The store takes over the sub-step the mean of the rates its balances start and
// end with.
TEST(LowvegMet, FoliageExchangesItsShareOfAWetLeafsFlux) {
    struct Case { const char* what; double theta, sol, air, rh, foliage, held; };
    const Case cases[] = {
        {"moist root zone, day, dry foliage", 0.25, 600.0, 292.0, 40.0, 295.0, 0.0},
        {"moist root zone, night, dry foliage", 0.25, 0.0, 285.0, 60.0, 285.0, 0.0},
        {"dry root zone, day, dry foliage", 0.08, 600.0, 292.0, 40.0, 295.0, 0.0},
        {"dry root zone, night, dry foliage", 0.08, 0.0, 285.0, 60.0, 285.0, 0.0},
        {"dry root zone, day, wet foliage", 0.08, 600.0, 292.0, 40.0, 295.0, 0.0002},
        {"dew on dry foliage", 0.25, 0.0, 282.0, 100.0, 278.0, 0.0},
        {"dew on a full store", 0.25, 0.0, 282.0, 100.0, 278.0, 0.0006},
    };
    double day = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MetPoint p;
        p.holding_foliage();
        p.g.deltat = 300.0;
        p.g.lowveg.air_rate_o = 0.0;
        for (int32 i = 1; i <= 3; ++i) p.g.soil_moist(i) = c.theta;
        p.v(forcing_slot::solar) = c.sol;
        p.v(forcing_slot::air_temp) = c.air;
        p.v(forcing_slot::rel_humidity) = c.rh;
        p.g.ftemp = c.foliage;
        p.g.stll = c.held;
        const LowvegMet lv = p.call(1, 1, 1, 1, true);  // a pass of a sub-step: the stores stay as they are
        ASSERT_EQ(p.g.stll, c.held);
        // The wet leaf's vapour loss at this balance (kg/(m² s) per unit of ground), from the foliage's
        // own evaluation of the air among it.
        const double qaf = ((0.6 * lv.hf * lv.rf + 0.1 * 0.5 * 0.008) * 0.5 + (1.0 - 0.35) * lv.qa) /
                           (1.0 - (0.6 * (1.0 - lv.hf) + 0.1 * 0.5) * 0.5);
        const double wet_leaf = p.g.lail * lv.cf * lv.u_leaf * lv.rhof * (lv.rf - qaf);
        const double share = lowveg_exchange(p.g, lv, wet_leaf, 1000.0);
        const double exchanged = share * wet_leaf / 1000.0;  // m/s, leaving the foliage
        // Dew settles on the whole of the foliage; a loss takes its shares, no more than given.
        if (wet_leaf < 0.0) {
            EXPECT_EQ(p.g.etl, 0.0);
            EXPECT_NEAR(-exchanged, p.g.lowveg.air_rate, 1e-20);
            if (c.held + lv.room > 0.0 && c.held < 0.0006) {
                EXPECT_EQ(share, 1.0);
            }
            if (c.held >= 0.0006) {
                EXPECT_LT(share, 1e-9);  // a full store takes no more
            }
        } else {
            EXPECT_NEAR(exchanged, p.g.etl - p.g.lowveg.air_rate, 1e-12 * exchanged);
            EXPECT_LE(share, lv.hf + 1e-15);
        }
        if (c.theta < 0.1) {
            EXPECT_EQ(lv.stomatal, 0.0);
            EXPECT_EQ(p.g.etl, 0.0);
            if (c.held == 0.0) {
                EXPECT_EQ(exchanged, 0.0);
            }
        }
        if (c.theta > 0.1 && c.sol > 0.0 && c.held == 0.0 && wet_leaf > 0.0) {
            EXPECT_GT(p.g.etl, 0.0);
            day = p.g.etl;
        }
        if (c.theta > 0.1 && c.sol == 0.0 && wet_leaf > 0.0) {
            EXPECT_LT(p.g.etl, 0.05 * day);
        // The sub-step's end: the store takes the mean of this rate and the old one (none), never below 0.
        }
        const double rate = p.g.lowveg.air_rate;
        lowveg_air_exchange(p.g);
        EXPECT_NEAR(p.g.stll - c.held, 0.5 * rate * p.g.deltat / p.g.sigfl, 1e-18);
        EXPECT_GE(p.g.stll, 0.0);
        EXPECT_LE(p.g.stll, 0.0006 + 1e-18);
        EXPECT_EQ(p.g.lowveg.air_rate_o, rate);
    }
    EXPECT_GT(day, 0.0);
}

TEST(LowvegMet, OpenWaterPointHasNoRootWater) {
    MetPoint p;
    p.g.nnodes = 0;
    p.g.dmet1(1, forcing_slot::surface_temp) = 280.0;
    const LowvegMet r = p.call(0, 0, 1, 1);
    EXPECT_EQ(p.g.trmlm, 0.0);
    EXPECT_EQ(r.stomatal, 0.0);  // no root zone: the stomata stay closed
    EXPECT_TRUE(std::isfinite(r.rhof));
    EXPECT_GT(r.rhof, 1.0);
}

}  // namespace
}  // namespace zirta
