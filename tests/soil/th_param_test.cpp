#include "soil/th_param.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "common/numeric.hpp"
#include "material/properties.hpp"
#include "site/layer_table.hpp"
#include "site/soil_column_fixture.hpp"
#include "soil/soil_water.hpp"
#include "state/soil_columns.hpp"

namespace zirta {
namespace {

// One soil node of class `type` with the given properties (sand, gravel, organic, k_dry, ...).
struct Node {
    std::unique_ptr<zirta_global> owner = std::make_unique<zirta_global>();
    zirta_global& g = *owner;
    RealC rhov{}, rhoda{};
    explicit Node(int32 type, const char* name = "SM") {
        g.nnodes = 1;
        g.ntype(1) = type;
        g.node_type(1) = name;
        for (int32 j = 1; j <= n_soil_props; ++j) g.nsoilp(1, j) = 999.0;
        g.nsoilp(1, soil_col::density) = 1.5;    // density g/cm³
        g.nsoilp(1, soil_col::porosity) = 0.4;    // porosity
        g.nsoilp(1, soil_col::k_dry) = 0.3;    // k_dry
        g.nsoilp(1, soil_col::theta_s) = 0.4;    // theta_s
        g.nsoilp(1, soil_col::solids_heat) = 800;   // c_s
        g.nsoilp(1, soil_col::organic) = 0.0;   // organic
        g.nsoilp(1, soil_col::sand) = 0.6;   // sand
        g.nsoilp(1, soil_col::gravel) = 0.1;   // gravel
        g.stt(1) = 283.15;
        rhov(1) = 0.008;
        rhoda(1) = 1.2;
    }
    void run(int32 mode = 1) {
        set_soil_law(g, 1);  // the properties as the test left them
        double cover = -1.0;
        th_param(g, mode, 100, 0.0, 0.0, rhov, rhoda, cover);
        EXPECT_EQ(cover, 0.0);
    }
};

TEST(ThParam, SoilConductivityLimits) {
    // Dry: the Kersten number vanishes and the conductivity is the dry one.
    Node dry(7);
    dry.run();
    EXPECT_EQ(dry.g.grthcond(1), 0.3);

    // Saturated and unfrozen: k_w^n k_s^(1-n).
    Node wet(7);
    wet.g.soil_moist(1) = 0.4;
    wet.run();
    const double q = 0.417 * (0.6 + 0.1) + 0.339;
    const double ks = std::pow(8.4, q) * std::pow(2.9, 1.0 - 0.0 - q);
    const double kw = thconds(283.15, material::water);
    EXPECT_DOUBLE_EQ(wet.g.grthcond(1), std::pow(kw, 0.4) * std::pow(ks, 0.6));

    // Organic soil with little water: Ke = Sr.
    Node peat(15);
    peat.g.soil_moist(1) = 0.01;
    peat.run();
    const double sat = std::pow(kw, 0.4) * std::pow(ks, 0.6);
    EXPECT_NEAR(peat.g.grthcond(1), 0.025 * (sat - 0.3) + 0.3, 1e-15);

    // Partly frozen fine soil: ice and water share the saturated conductivity; the Kersten number
    // follows the water of both phases (here it fills the pores: Ke = 1).
    Node frozen(9);
    frozen.g.soil_moist(1) = 0.1;
    frozen.g.ice(1) = 0.3;
    frozen.g.stt(1) = 272.0;
    frozen.run();
    const double kw0 = thconds(272.0, material::water), ki0 = thconds(272.0, material::ice);
    const double ksat = std::pow(ks, 0.6) * std::pow(ki0, 0.3) * std::pow(kw0, 0.4 - 0.3);
    EXPECT_DOUBLE_EQ(frozen.g.grthcond(1), ksat);
    // Frozen through, half the pores filled with ice: not the dry conductivity, but ice and solids
    // blended by the Kersten number of half saturation.
    frozen.g.soil_moist(1) = 0.0;
    frozen.g.ice(1) = 0.2;
    frozen.run();
    const double ksat_ice = std::pow(ks, 0.6) * std::pow(ki0, 0.2);
    const double ke = std::exp(0.37 * (1.0 - std::pow(0.5, -0.92)));
    EXPECT_DOUBLE_EQ(frozen.g.grthcond(1), round(ke * (ksat_ice - 0.3) + 0.3, 20));
    EXPECT_GT(frozen.g.grthcond(1), 1.0);
    // Ice opening the pores beyond the porosity (n = 0.5) leaves less room for the solids.
    frozen.g.soil_moist(1) = 0.1;
    frozen.g.ice(1) = 0.4;
    frozen.run();
    EXPECT_DOUBLE_EQ(frozen.g.grthcond(1), std::pow(ks, 0.5) * std::pow(ki0, 0.4) * std::pow(kw0, 0.5 - 0.4));

    // A sand fraction that is not given counts as none.
    Node nosand(7);
    nosand.g.nsoilp(1, soil_col::sand) = 999.0;
    nosand.g.soil_moist(1) = 0.4;
    nosand.run();
    EXPECT_TRUE(std::isfinite(nosand.g.grthcond(1)));
    EXPECT_GT(nosand.g.grthcond(1), 0.0);
}

TEST(ThParam, MaterialConductivities) {
    struct Case {
        int32 type;
        double kdry;
        double want;
    };
    const double T = 283.15;
    for (const Case& c : {Case{20, 1.3, 1.3}, Case{20, 999, 0.875}, Case{21, 999, 0.7}, Case{25, 999, 2.0},
                          Case{26, 999, thconds(T, material::water)}, Case{27, 999, thconds(T, material::air)},
                          Case{30, 999, thconds(T, material::ice)}, Case{30, 2.5, 2.5}, Case{22, 0.9, 0.9},
                          Case{19, 0.2, 0.2}, Case{28, 1.7, 1.7}}) {
        SCOPED_TRACE(c.type);
        Node n(c.type, "XX");
        n.g.nsoilp(1, soil_col::k_dry) = c.kdry;
        n.run();
        EXPECT_EQ(n.g.grthcond(1), round(c.want, 20));
    }
    // A type outside the laws keeps what it has.
    Node other(31, "XX");
    other.g.grthcond(1) = 0.123;
    other.run();
    EXPECT_EQ(other.g.grthcond(1), 0.123);
}

TEST(ThParam, HeatCapacity) {
    const double T = 283.15;
    Node soil(7);
    soil.g.soil_moist(1) = 0.2;
    soil.g.ice(1) = 0.05;
    soil.g.wvc(1) = 0.001;
    soil.run();
    const double n = 0.4, tha = n - 0.2 - 0.05 - 0.001;
    // The bulk dry density (1.5 g/cm³) already counts the pore space: the solids hold 1.5 t/m³.
    const double want = 1000.0 * 1.5 * 800 + 0.2 * dense(T, 0, material::water) * spheats(T, material::water) +
                        0.05 * dense(T, 0, material::ice) * spheats(T, material::ice) +
                        spheats(T, material::air) * tha * 1.2 + spheats(T, material::vapour) * 0.001 * 0.008;
    EXPECT_DOUBLE_EQ(soil.g.grspheat(1), want);

    // Ice that opens the pores beyond the porosity (n = 0.5) leaves 0.5/0.6 of the solids in the node.
    Node heaved(7);
    heaved.g.soil_moist(1) = 0.1;
    heaved.g.ice(1) = 0.4;
    heaved.run();
    EXPECT_DOUBLE_EQ(heaved.g.grspheat(1), 1000.0 * 1.5 * 800 * 0.5 / 0.6 +
                                               0.1 * dense(T, 0, material::water) * spheats(T, material::water) +
                                               0.4 * dense(T, 0, material::ice) * spheats(T, material::ice));

    // Water: no solids even with a specific heat; its liquid and its ice.
    Node water(26, "WA");
    water.g.nsoilp(1, soil_col::porosity) = 1.0;
    water.g.soil_moist(1) = 0.7;
    water.g.ice(1) = 0.3;
    water.run();
    EXPECT_DOUBLE_EQ(water.g.grspheat(1), 0.7 * dense(T, 0, material::water) * spheats(T, material::water) +
                                              0.3 * dense(T, 0, material::ice) * spheats(T, material::ice));

    // Air: the air and vapour it holds.
    Node air(27, "AI");
    air.g.nsoilp(1, soil_col::porosity) = 1.0;
    air.g.wvc(1) = 0.01;
    air.run();
    EXPECT_DOUBLE_EQ(air.g.grspheat(1),
                     round(spheats(T, material::air) * 0.99 * 1.2 + spheats(T, material::vapour) * 0.01 * 0.008, 20));
}

struct Cover {
    std::unique_ptr<zirta_global> owner = std::make_unique<zirta_global>();
    zirta_global& g = *owner;
    RealC none{};
    double density = -1.0;
    Cover() {
        allocate_records(g, 3);
        g.nnodes = 5;
        g.stt(5) = 272.0;
        g.toptemp = 265.0;
        g.iw = 2;
        g.sdens(1) = 250.0;
    }
    void run(double new_density = 100.0, double fallback = 400.0, int32 mode = 2) {
        th_param(g, mode, 102, new_density, fallback, none, none, density);
    }
};

TEST(ThParam, CoverOfSnowAndIce) {
    // Old snow: the previous record's density; on the first record 550.
    Cover old;
    old.g.hsaccum = 0.3;
    old.run();
    EXPECT_EQ(old.density, 250.0);
    EXPECT_EQ(old.g.km, round(snow_conductivity(250.0), 20));
    EXPECT_EQ(old.g.sphm, round(2090.0 * 250.0, 20));
    old.g.iw = 1;
    old.run();
    EXPECT_EQ(old.density, 550.0);
    old.g.iw = 2;
    old.g.sdens(1) = 0.0;  // no density after the previous record: the fallback
    old.run();
    EXPECT_EQ(old.density, 400.0);

    // Old and new snow without ice: series conductivity, thickness-weighted density and heat capacity.
    Cover both;
    both.g.hsaccum = 0.3;
    both.g.newsd = 0.1;
    both.run();
    const double k1 = snow_conductivity(250.0), k2 = snow_conductivity(100.0);
    EXPECT_DOUBLE_EQ(both.density, (0.3 * 250.0 + 0.1 * 100.0) / 0.4);
    EXPECT_DOUBLE_EQ(both.g.km, 0.4 / (0.3 / k1 + 0.1 / k2));
    EXPECT_DOUBLE_EQ(both.g.sphm, 2090.0 * both.density);

    // Ice alone: the ice properties at the surface temperature, density 0.
    Cover ice;
    ice.g.hi = 0.05;
    ice.run();
    EXPECT_EQ(ice.density, 0.0);
    EXPECT_EQ(ice.g.km, round(thconds(265.0, material::ice), 20));
    EXPECT_EQ(ice.g.sphm, round(spheats(265.0, material::ice) * dense(265.0, 0, material::ice), 20));

    // Snow on ice: interface temperature between the surface and the top soil node.
    Cover layered;
    layered.g.hsaccum = 0.2;
    layered.g.hi = 0.05;
    layered.run();
    const double a = 2.29 / 0.05, b = k1 / 0.2, Ti = (b * 265.0 + a * 272.0) / (a + b);
    const double ri = dense(Ti, 0, material::ice), ci = spheats(Ti, material::ice) * ri;
    EXPECT_DOUBLE_EQ(layered.density, (250.0 * 0.2 + ri * 0.05) / 0.25);
    EXPECT_DOUBLE_EQ(layered.g.km, 0.25 / (0.2 / k1 + 0.05 / thconds(Ti, material::ice)));
    EXPECT_NEAR(layered.g.sphm, (2090.0 * 250.0 * 0.2 + ci * 0.05) / 0.25, 1e-6);

    // Every part vanished: the ice values instead of 0/0.
    Cover gone;
    gone.g.hm = 0.01;
    gone.run();
    EXPECT_EQ(gone.g.km, round(thconds(265.0, material::ice), 20));
    EXPECT_TRUE(std::isfinite(gone.g.sphm));
    EXPECT_EQ(gone.density, 0.0);

    // Another mode changes nothing.
    Cover other;
    other.g.hsaccum = 0.3;
    other.g.km = 7.0;
    other.run(100.0, 400.0, 3);
    EXPECT_EQ(other.g.km, 7.0);
    EXPECT_EQ(other.density, 0.0);
}

// Every class of the shipped table, loaded through the layer rows, conducts and stores heat over
// the temperatures and water contents a column meets.
TEST(ThParam, EveryShippedClassHasFiniteParameters) {
    for (int32 cls = 1; cls <= 30; ++cls) {
        SCOPED_TRACE(cls);
        test::SoilPoint p;
        p.layer(cls, 2.0);
        if (conducts_by_dry_conductivity_only(cls)) p.g.isoilp(1, 6) = 0.5;
        RecordReader table(test::shipped_layer_table_path());
        RealL SPH{};
        build_layer_rows(p.g, table, p.STR_FLAG, SPH);
        zirta_global& g = p.g;
        g.nnodes = 1;
        g.ntype(1) = cls;
        g.node_type(1) = g.stype(1);
        for (int32 j = 1; j <= n_soil_props; ++j) g.nsoilp(1, j) = g.soilp(1, j);
        set_soil_law(g, 1);
        const double ths = g.nsoilp(1, soil_col::theta_s);
        RealC rhov{}, rhoda{};
        rhov(1) = 0.005;
        rhoda(1) = 1.25;
        for (double T = 230.0; T <= 300.0; T += 5.0) {
            for (double fw : {0.0, 0.25, 0.5, 1.0}) {
                for (double fi : {0.0, 0.5}) {
                    if (fw + fi > 1.0) continue;
                    g.stt(1) = T;
                    g.soil_moist(1) = fw * ths;
                    g.ice(1) = fi * ths;
                    g.wvc(1) = 1e-5;
                    double cover = 0.0;
                    th_param(g, 1, 100, 0.0, 0.0, rhov, rhoda, cover);
                    SCOPED_TRACE(testing::Message() << "T " << T << " water " << fw << " ice " << fi);
                    EXPECT_TRUE(std::isfinite(g.grthcond(1)));
                    EXPECT_GT(g.grthcond(1), 0.0);
                    EXPECT_TRUE(std::isfinite(g.grspheat(1)));
                    if (cls == 26 && fw == 0.0 && fi == 0.0) EXPECT_EQ(g.grspheat(1), 0.0);
                    else EXPECT_GT(g.grspheat(1), 0.0);
                }
            }
        }
    }
}

}  // namespace
}  // namespace zirta
