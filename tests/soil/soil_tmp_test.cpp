#include "soil/soil_tmp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "material/properties.hpp"
#include "soil/column_fixture.hpp"
#include "state/soil_columns.hpp"
#include "vegetation/lowveg.hpp"

using namespace zirta;
using zirta::testing::make_column;

namespace {

// The start-of-sub-step copies and work space of one heat pass over ntemp nodes.
struct HeatPass {
    ColumnArray grthcond_o{}, grspheat_o{}, z{}, dz{}, stt_o{}, ice_o{}, wvc_o{}, flowu_o{}, flowl_o{}, fv1_o{},
        sink_o{}, source_o{}, phead_o{}, moist_o{}, qv{}, dqv_dt{}, rhov{};
    Fixed1<double, n_forcing> f{};
    SoilTmpWork w{};
    double ground_flux = 0.0, airo = 0.0;
    SoilTmpArgs last{.ntemp = 0, .ice_flag = 0, .km_o = 0, .sphm_o = 0, .ground_flux = 0, .foliage_flux = 0,
                     .dground_dts = 0, .dfoliage_dtf = 0, .dfoliage_dts = 0, .dground_dtf = 0, .sigfl_o = 0,
                     .cover_density = 0, .airo = 0, .forcing = f, .grthcond_o = grthcond_o,
                     .grspheat_o = grspheat_o, .z = z, .dz = dz, .stt_o = stt_o, .ice_o = ice_o, .wvc_o = wvc_o,
                     .flowu_o = flowu_o, .flowl_o = flowl_o, .fv1_o = fv1_o, .sink_o = sink_o,
                     .source_o = source_o, .phead_o = phead_o, .soil_moist_o = moist_o, .qv = qv,
                     .dqv_dt = dqv_dt, .rhov = rhov, .resid_max = 0, .dt_max = 0,
                     .resid_signed = 0, .pass = 0};

    // Takes the column's current state as the start of the sub-step.
    explicit HeatPass(const zirta_global& g, double ta) {
        const int n = g.nnodes;
        for (int i = 1; i <= n; ++i) {
            grthcond_o(i) = g.grthcond(i);
            grspheat_o(i) = g.grspheat(i);
            z(i) = g.nz(i);
            dz(i) = g.delzs(i);
            stt_o(i) = g.stt(i);
            ice_o(i) = g.ice(i);
            wvc_o(i) = g.wvc(i);
            phead_o(i) = g.phead(i);
            moist_o(i) = g.soil_moist(i);
        }
        f(forcing_slot::air_temp) = ta;
        f(forcing_slot::rel_humidity) = 70.0;
        f(forcing_slot::pressure) = 1000.0;
        f(forcing_slot::surface_temp) = -9999.0;
        airo = ta;
    }

    // A surface node c at height h above the top soil node c - 1, starting at temperature t: the
    // control volumes of both nodes meet halfway.
    void surface_node(const zirta_global& g, int c, double h, double t) {
        const int n = c - 1;
        z(c) = g.elev + h;
        dz(n) = ((z(n) - z(n - 1)) + (z(c) - z(n))) * 0.5;
        dz(c) = (z(c) - z(n)) * 0.5;
        stt_o(c) = t;
    }

    // Passes 0 .. passes - 1 over the ntemp nodes of the column and its surface nodes.
    // Passes 0..passes-1 of a sub-step; the ground flux of each from `flux` of the state when given.
    SoilTmpArgs& run_passes(zirta_global& g, int ntemp, int passes,
                            const std::function<double(const zirta_global&)>& flux = {}) {
        for (int p = 0; p < passes; ++p) {
            last.ntemp = ntemp;
            if (flux) ground_flux = flux(g);
            last.ground_flux = ground_flux;
            last.airo = airo;
            last.pass = p;
            rate_limit_depths(g);
            soil_tmp(g, last, w);
        }
        return last;
    }

    SoilTmpArgs& run(zirta_global& g, int pass) {
        last.ntemp = g.nnodes;
        last.ground_flux = ground_flux;
        last.airo = airo;
        last.pass = pass;
        rate_limit_depths(g);
        soil_tmp(g, last, w);
        return last;
    }
};

// A column where heat only conducts: no air space (so no vapour) and no moisture capacity.
std::unique_ptr<zirta_global> conducting_column(int n, double depth, double t) {
    auto gp = make_column(n, depth, t, 0.3);
    for (int i = 1; i <= n; ++i) gp->nsoilp(i, soil_col::porosity) = 0.3;
    return gp;
}

}  // namespace

// A snow cover node c (type "HM") of depth h (m), density rho (kg/m³) and conductivity k (W/(m K))
// at t (K) over the column, in the state and in the heat pass's start-of-sub-step copies.
void lay_snow_cover(zirta_global& g, HeatPass& hp, int c, double h, double rho, double k, double t) {
    g.icase = 1;
    g.hm = h;
    g.met(g.iw, met_col::snow_depth) = h;
    g.km = k;
    g.sphm = 2090.0 * rho;
    g.node_type(c) = "HM";
    g.stt(c) = g.too(c) = t;
    hp.surface_node(g, c, h, t);
    hp.last.km_o = g.km;
    hp.last.sphm_o = g.sphm;
    hp.last.cover_density = rho;
}

TEST(SoilTmp, ConductionConservesEnergyAtConvergence) {
    // A flux of 50 W/m² at the start and at the end of the sub-step into a column at rest: the
    // converged Crank-Nicolson state holds exactly the energy that crossed the boundaries.
    auto gp = conducting_column(11, 1.0, 285.0);
    zirta_global& g = *gp;
    g.isurfoldg = 50.0;
    HeatPass hp(g, 285.0);
    hp.ground_flux = 50.0;
    hp.run(g, 0);
    const SoilTmpArgs& second = hp.run(g, 1);
    // What is left is the storage of temperatures to 10 decimals (C·dz·5e-11 per node).
    EXPECT_LT(second.resid_max, 1e-3);
    EXPECT_LT(second.dt_max, 1e-9);
    double stored = 0.0;
    for (int i = 1; i <= g.nnodes; ++i) stored += g.grspheat(i) * hp.dz(i) * (g.stt(i) - hp.stt_o(i));
    EXPECT_NEAR(stored, 0.5 * g.deltat * (100.0 - 0.15), 1e-3);
    // Heat went in at the top; the bottom node lost what left through the bottom.
    EXPECT_GT(g.stt(11), g.stt(10));
    EXPECT_NEAR(g.stt(1), 285.0 - 0.5 * g.deltat * 0.15 / (g.grspheat(1) * hp.dz(1)), 2e-5);
}

TEST(SoilTmp, ConductionThroughASnowCoverConservesEnergy) {
    // icase 1: a snow node at 265 K above the top soil node receives the ground flux.
    auto gp = conducting_column(11, 1.0, 285.0);
    zirta_global& g = *gp;
    const int n = 11, c = 12;
    g.isurfoldg = 10.0;
    HeatPass hp(g, 265.0);
    lay_snow_cover(g, hp, c, 0.1, 300.0, 0.3, 265.0);
    hp.ground_flux = 10.0;
    const SoilTmpArgs* a = &hp.run_passes(g, c, 6);
    EXPECT_LT(a->resid_max, 1e-3);
    double stored = 0.0;
    for (int i = 1; i <= n; ++i) stored += g.grspheat(i) * hp.dz(i) * (g.stt(i) - hp.stt_o(i));
    stored += g.sphm * hp.dz(c) * (g.stt(c) - hp.stt_o(c));
    EXPECT_NEAR(stored, 0.5 * g.deltat * (20.0 - 0.15), 1e-3);
    EXPECT_GT(g.stt(c), 265.0);       // warmed by the flux and the ground
    EXPECT_LT(g.stt(c), tfreeze);
    EXPECT_LT(g.stt(n), 285.0);       // and cooled the soil below
    EXPECT_NEAR(g.tmelt(g.iw), g.stt(c), 1e-9);
}

TEST(SoilTmp, AThinCoverOnWarmGroundSettlesItsPasses) {
    // 4 mm of new snow (100 kg/m³, 0.05 W/(m K)) at 270 K on soil at 276 K under a surface losing
    // 80 W/m², a loss that grows by 30 W/m² a kelvin the cover warms: the cover settles within the
    // sub-step's passes, and the column holds what crossed its boundaries.
    // (With the derivative of its surface flux weakening its diagonal instead, the cover's diagonal
    // was negative and each pass moved it further from its balance.)
    auto gp = conducting_column(11, 1.0, 276.0);
    zirta_global& g = *gp;
    const int n = 11, c = 12;
    g.isurfoldg = -80.0;
    HeatPass hp(g, 270.0);
    lay_snow_cover(g, hp, c, 0.004, 100.0, 0.05, 270.0);
    hp.ground_flux = -80.0;
    hp.last.dground_dts = -30.0;
    auto flux = [c](const zirta_global& s) { return -80.0 - 30.0 * (s.stt(c) - 270.0); };
    const SoilTmpArgs& a = hp.run_passes(g, c, 10, flux);
    EXPECT_LT(a.dt_max, 1e-6);
    double stored = g.sphm * hp.dz(c) * (g.stt(c) - hp.stt_o(c));
    for (int i = 1; i <= n; ++i) stored += g.grspheat(i) * hp.dz(i) * (g.stt(i) - hp.stt_o(i));
    const double crossed = 0.5 * g.deltat * (-80.0 + flux(g) - 0.15);
    EXPECT_NEAR(stored, crossed, 1e-3 * std::fabs(crossed));
    // The cover's own balance over the sub-step (Crank-Nicolson, its surface flux linear in its
    // temperature): its heat change is what its surface took in and the ground conducted up through
    // its 4 mm, given where the soil's top node ended; one temperature satisfies it.
    const double k = g.km / 0.004, cap = g.sphm * hp.dz(c), half = 0.5 * g.deltat;
    const double balanced = (cap * 270.0 + half * (-80.0 - 80.0 + 30.0 * 270.0 + k * (g.stt(n) + 276.0 - 270.0))) /
                            (cap + half * (30.0 + k));
    EXPECT_NEAR(g.stt(c), balanced, 1e-6);
    EXPECT_LT(g.stt(c), 270.0);  // the surface's loss outweighs what the warmer soil conducts up
}

TEST(SoilTmp, ACoverAtTheMeltingPointIsHeldThereAndWhatItWouldWarmByMelts) {
    // 10 cm of snow at the melting point on soil at 276 K, taking in 60 W/m² at its surface: it warms
    // no further; what its row leaves unspent, with what the soil stored, is what crossed the boundaries.
    auto gp = conducting_column(11, 1.0, 276.0);
    zirta_global& g = *gp;
    const int n = 11, c = 12;
    g.isurfoldg = 60.0;
    HeatPass hp(g, tfreeze);
    lay_snow_cover(g, hp, c, 0.1, 300.0, 0.3, tfreeze);
    hp.ground_flux = 60.0;
    const SoilTmpArgs& a = hp.run_passes(g, c, 6);
    EXPECT_EQ(g.stt(c), tfreeze);
    const CoverTerms ct = cover_terms(g, a);
    double stored = 0.0;
    for (int i = 1; i <= n; ++i) stored += g.grspheat(i) * hp.dz(i) * (g.stt(i) - hp.stt_o(i));
    EXPECT_LT(stored, 0.0);  // the soil gave heat to the cover
    const double crossed = 0.5 * g.deltat * (120.0 - 0.15);
    EXPECT_GT(ct.unspent, crossed);
    EXPECT_NEAR(stored + ct.unspent, crossed, 1e-3);
}

TEST(SoilTmp, GroundFluxUnderLowVegetationIsCountedOnce) {
    // icase 2: the low-vegetation node stands above the top soil node. The ground surface's net flux
    // warms the soil, the foliage's flux the foliage; the two nodes share heat only by conduction, so
    // the column gains exactly what the two surfaces take in (the ground flux once, not twice).
    auto gp = conducting_column(11, 1.0, 285.0);
    zirta_global& g = *gp;
    const int n = 11, v = 12;
    g.icase = 2;
    g.sigfl = 0.6;
    g.lail = 1.5;
    g.hfol = g.hfol_tot = 0.2;
    g.node_type(v) = "VG";
    g.stt(v) = g.too(v) = 285.0;
    g.isurfoldg = 40.0;
    g.isurfoldf = 5.0;
    HeatPass hp(g, 285.0);
    hp.surface_node(g, v, g.hfol_tot, 285.0);
    hp.ground_flux = 40.0;
    hp.last.foliage_flux = 5.0;
    hp.last.sigfl_o = g.sigfl;
    EXPECT_LT(hp.run_passes(g, v, 8).resid_max, 1e-3);
    double stored = 0.0;
    for (int i = 1; i <= n; ++i) stored += g.grspheat(i) * hp.dz(i) * (g.stt(i) - hp.stt_o(i));
    stored += foliage_heat_capacity(g, g.sigfl) * (g.stt(v) - hp.stt_o(v));  // the heat of its leaves
    // The soil's upper face is the vegetation's lower face, with one conductivity: what leaves the one
    // enters the other. Counting the ground flux in both nodes would store nearly twice as much.
    const double taken_in = 0.5 * g.deltat * (80.0 + 10.0 - 0.15);
    EXPECT_NEAR(stored, taken_in, 1e-3);
    // The foliage holds only the heat of its leaves: what it takes in warms it above the soil surface,
    // to which it conducts.
    EXPECT_GT(g.stt(v), g.stt(n));
}

TEST(SoilTmp, GroundAndFoliageExchangingHeatLinearlySettleInOnePass) {
    // icase 2 under short, light grass (2 cm, so the foliage holds little heat): the ground surface
    // takes in more the warmer the foliage above it (25 W/(m² K): its longwave and the canopy air it
    // warms) and less the warmer it is itself (−30 W/(m² K)); the foliage's flux likewise. Every
    // term of the two rows is then linear in the two temperatures, and the first pass, whose changes
    // stay within the 0.25 K it may move, is a Newton step on a linear system: it lands on the
    // solution, and the second pass finds nothing left to change (1e-6 K, the water's density
    // following its temperature). With the coupling's derivative entering the soil row with the
    // wrong sign, the first pass missed by 0.02 K of its 0.18 and the second moved the nodes again.
    auto gp = conducting_column(11, 1.0, 285.0);
    zirta_global& g = *gp;
    const int n = 11, v = 12;
    g.icase = 2;
    g.sigfl = 0.6;
    g.lail = 1.5;
    g.hfol = g.hfol_tot = 0.02;
    g.node_type(v) = "VG";
    g.stt(v) = g.too(v) = 285.0;
    HeatPass hp(g, 285.0);
    hp.surface_node(g, v, g.hfol_tot, 285.0);
    hp.last.sigfl_o = g.sigfl;
    const double dg_dts = -30.0, dg_dtf = 25.0, df_dtf = -30.0, df_dts = 25.0;  // W/(m² K)
    auto ground = [&] { return 20.0 + dg_dts * (g.stt(n) - 285.0) + dg_dtf * (g.stt(v) - 285.0); };
    // (The foliage, holding only the heat of its leaves, starts near its balance: a net flux of 10 W/m²
    // would move it by 0.6 K, beyond the first pass's limit.)
    auto foliage = [&] { return 0.0 + df_dtf * (g.stt(v) - 285.0) + df_dts * (g.stt(n) - 285.0); };
    g.isurfoldg = ground();
    g.isurfoldf = foliage();
    hp.last.dground_dts = dg_dts;
    hp.last.dground_dtf = dg_dtf;
    hp.last.dfoliage_dtf = df_dtf;
    hp.last.dfoliage_dts = df_dts;
    double moved[2] = {0.0, 0.0};
    for (int p = 0; p < 2; ++p) {
        hp.ground_flux = ground();
        hp.last.foliage_flux = foliage();
        const double ts = g.stt(n), tf = g.stt(v);
        hp.run_passes(g, v, 1);  // one pass, numbered 0
        moved[p] = std::max(std::fabs(g.stt(n) - ts), std::fabs(g.stt(v) - tf));
    }
    EXPECT_GT(moved[0], 0.02);
    EXPECT_LT(moved[0], 0.25);  // within the first pass's limit
    EXPECT_LT(moved[1], 1e-4 * moved[0]);
}

TEST(SoilTmp, VegetationStandingOutOfASnowCoverConservesEnergy) {
    // icase 3: the low vegetation stands out of a snow cover on the soil. Cover and vegetation are
    // warmer than the soil; heat conducts between the three and the two surfaces take in their
    // fluxes: the column stores exactly what the surfaces take in, less the bottom flux. The cover
    // node holds the heat of the snow of its uncovered share; the leaves' heat is the vegetation
    // node's, not the cover's as well.
    auto gp = conducting_column(11, 1.0, 270.0);
    zirta_global& g = *gp;
    const int n = 11, c = 12, v = 13;
    g.icase = 3;
    g.sigfl = 0.4;
    g.lail = 1.5;
    g.hm = 0.1;
    g.hfol = 0.2;
    g.hfol_tot = 0.3;
    g.met(g.iw, 31) = g.hm;
    g.km = 0.25;
    g.sphm = 2090.0 * 300.0;
    g.node_type(c) = "HM";
    g.node_type(v) = "VG";
    g.stt(c) = g.too(c) = 271.0;
    g.stt(v) = g.too(v) = 272.0;
    g.isurfoldg = 30.0;
    g.isurfoldf = 1.0;  // the foliage, holding the heat of its leaves, settles on a small net flux
    HeatPass hp(g, 272.0);
    hp.z(c) = g.elev + g.hm;
    hp.z(v) = g.elev + g.hfol_tot;
    hp.dz(n) = ((hp.z(n) - hp.z(n - 1)) + (hp.z(c) - hp.z(n))) * 0.5;
    hp.dz(c) = ((hp.z(c) - hp.z(n)) + (hp.z(v) - hp.z(c))) * 0.5;
    hp.dz(v) = (hp.z(v) - hp.z(c)) * 0.5;
    hp.stt_o(c) = 271.0;
    hp.stt_o(v) = 272.0;
    hp.ground_flux = 30.0;
    hp.last.foliage_flux = 1.0;
    hp.last.sigfl_o = g.sigfl;
    hp.last.km_o = g.km;
    hp.last.sphm_o = g.sphm;
    hp.last.cover_density = 300.0;
    EXPECT_LT(hp.run_passes(g, v, 8).resid_max, 1e-3);
    double stored = 0.0;
    for (int i = 1; i <= n; ++i) stored += g.grspheat(i) * hp.dz(i) * (g.stt(i) - hp.stt_o(i));
    stored += (1.0 - g.sigfl) * g.sphm * hp.dz(c) * (g.stt(c) - hp.stt_o(c));
    stored += foliage_heat_capacity(g, g.sigfl) * (g.stt(v) - hp.stt_o(v));
    EXPECT_NEAR(stored, 0.5 * g.deltat * (60.0 + 2.0 - 0.15), 1e-3);
    EXPECT_GT(g.stt(n), 270.0);  // the warmer cover warms the soil
}

TEST(SoilTmp, SnowOverBuriedGrassHoldsTheHeatOfItsSnowAndOfTheLeaves) {
    // icase 4: 30 cm of snow (300 kg/m3) at 265 K buries short grass (cover 0.8, leaf area 1.5) on soil
    // at 270 K, and takes in 40 W/m2 at its surface. The cover node holds the heat of the snow of its
    // uncovered share and of the buried leaves (0.84 kJ/(m2 K)), and the column stores what came in.
    // (With 1750 (sigma rho_w + sigma_o rho_wo) J/(m3 K) for the buried grass, 0.42 MJ/(m2 K), the heat
    // of 10 cm of water, the cover held 22 times as much heat and warmed by 0.09 K where it warms by 2.)
    auto gp = conducting_column(11, 1.0, 270.0);
    zirta_global& g = *gp;
    const int n = 11, c = 12;
    g.isurfoldg = 40.0;
    HeatPass hp(g, 265.0);
    lay_snow_cover(g, hp, c, 0.3, 300.0, 0.15, 265.0);
    g.icase = 4;
    g.sigfl = 0.8;
    g.lail = 1.5;
    g.hfol = g.hfol_tot = 0.1;
    hp.last.sigfl_o = g.sigfl;
    hp.ground_flux = 40.0;
    EXPECT_LT(hp.run_passes(g, c, 6).resid_max, 1e-3);
    const double held = (1.0 - g.sigfl) * g.sphm * hp.dz(c) + foliage_heat_capacity(g, g.sigfl);  // J/(m2 K)
    EXPECT_LT(held, 0.25 * g.sphm * hp.dz(c));  // less than the pack's own snow would hold
    double stored = 0.0;
    for (int i = 1; i <= n; ++i) stored += g.grspheat(i) * hp.dz(i) * (g.stt(i) - hp.stt_o(i));
    stored += held * (g.stt(c) - hp.stt_o(c));
    EXPECT_NEAR(stored, 0.5 * g.deltat * (80.0 - 0.15), 1e-3);
    EXPECT_GT(g.stt(c) - 265.0, 1.0);  // the surface's heat warms the snow and leaves
}

TEST(SoilTmp, GroundUnderADeepSnowCoverLosesOnlyWhatTheSnowConducts) {
    // A metre of snow (0.15 W/(m K)) at 263 K over soil at 285 K: the soil loses the conduction
    // through the snow, 0.15·22/1 ≈ 3.3 W/m², not a blend with the soil's far larger conductivity.
    auto gp = conducting_column(11, 1.0, 285.0);
    zirta_global& g = *gp;
    const int n = 11, c = 12;
    const double h = 1.0, k_snow = 0.15;
    HeatPass hp(g, 263.0);
    lay_snow_cover(g, hp, c, h, 250.0, k_snow, 263.0);
    ASSERT_GT(g.grthcond(n), 5.0 * k_snow);  // the soil conducts far better than the snow
    ASSERT_LT(hp.run_passes(g, c, 6).resid_max, 1e-3);
    // Crank-Nicolson flux through the snow, upward positive.
    const double up = 0.5 * k_snow * ((g.stt(n) - g.stt(c)) + (hp.stt_o(n) - hp.stt_o(c))) / h;
    EXPECT_GT(up, 3.0);
    EXPECT_LT(up, 3.5);
    double lost = 0.0;  // heat the soil nodes gave up in the sub-step (J/m²)
    for (int i = 1; i <= n; ++i) lost -= g.grspheat(i) * hp.dz(i) * (g.stt(i) - hp.stt_o(i));
    EXPECT_NEAR(lost, g.deltat * up + 0.5 * g.deltat * 0.15, 1e-3 * g.deltat * up);
}

TEST(SoilTmp, FirstPassCorrectionIsLimited) {
    auto gp = conducting_column(11, 1.0, 285.0);
    zirta_global& g = *gp;
    g.isurfoldg = 5000.0;
    HeatPass hp(g, 285.0);
    hp.ground_flux = 5000.0;
    const SoilTmpArgs& a = hp.run(g, 0);
    EXPECT_GT(a.dt_max, 0.25);                   // as solved
    EXPECT_NEAR(g.stt(11), 285.25, 1e-9);        // as applied
    EXPECT_NEAR(a.resid_max, std::fabs(a.resid_signed), 1e-9);
}

TEST(SoilTmp, MeasuredSurfaceTemperatureSetsTheTopNode) {
    auto gp = conducting_column(11, 1.0, 285.0);
    zirta_global& g = *gp;
    g.mstflag = 1;
    HeatPass hp(g, 285.0);
    hp.f(forcing_slot::surface_temp) = 290.0;
    hp.run(g, 0);
    EXPECT_EQ(g.stt(11), 290.0);
    EXPECT_EQ(g.tmelt(g.iw), 290.0);
    // A missing value leaves the node to the solution.
    hp.f(forcing_slot::surface_temp) = g.mflag;
    g.stt(11) = 285.0;
    hp.run(g, 0);
    EXPECT_NEAR(g.stt(11), 285.0, 0.01);
}

TEST(SoilTmp, NodesBelowAMeasuredSurfaceFollowItNotTheEnergyBalance) {
    // The surface energy balance would cool the top strongly; the measured surface is 5 K warmer.
    auto gp = conducting_column(11, 1.0, 285.0);
    zirta_global& g = *gp;
    g.mstflag = 1;
    g.isurfoldg = -500.0;
    HeatPass hp(g, 285.0);
    hp.ground_flux = -500.0;
    hp.f(forcing_slot::surface_temp) = 290.0;
    hp.run(g, 0);
    hp.run(g, 1);
    EXPECT_EQ(g.stt(11), 290.0);
    EXPECT_GT(g.stt(10), 285.0);
    EXPECT_GT(g.stt(10), g.stt(9));
}

TEST(SoilTmp, SurfaceFarFromTheAirIsSteppedBackIntoTheBand) {
    // A 0.2 m column: the rate limit at the surface is 40·0.2 = 8 K per step. A surface 50 K above
    // or below the air comes back in whole steps until it lies within 40 K of it.
    for (const auto& [start, back] : {std::pair{330.0, 314.0}, std::pair{230.0, 246.0}}) {
        SCOPED_TRACE(start);
        auto gp = conducting_column(5, 0.2, start);
        zirta_global& g = *gp;
        HeatPass hp(g, 280.0);
        hp.airo = 279.0;  // the air changed since the last record: the narrow limit applies
        hp.run(g, 0);
        EXPECT_NEAR(g.stt(5), back, 1e-9);
        EXPECT_NEAR(g.tmelt(g.iw), back, 1e-9);
    }
}

TEST(SoilTmp, ASurfaceBeyondAnyCountOfStepsEndsItsPassAtTheBand) {
    // A surface node that has run away (±1e20 K, more rate-limit steps from the band than a double
    // counts): the pass still ends, with the node at the edge of the band, where the steps would
    // have brought it. (Counting the steps one by one never got there: the run hung.)
    for (const double away : {1e20, -1e20}) {
        SCOPED_TRACE(away);
        auto gp = conducting_column(5, 0.2, 330.0);
        zirta_global& g = *gp;
        g.stt(5) = g.too(5) = away;
        HeatPass hp(g, 280.0);
        hp.airo = 279.0;
        hp.run(g, 0);
        const double edge = 280.0 + std::copysign(40.0, away);
        EXPECT_LE(std::fabs(g.stt(5) - edge), 8.0);
        EXPECT_LE(std::fabs(g.stt(5) - 280.0), 40.0);
    }
}

TEST(SoilTmp, OneNodeColumnEndsItsPass) {
    // The rate limit of a column without height is zero: the band takes no step and the pass
    // ends with the node where the record started.
    auto gp = conducting_column(1, 0.05, 300.0);
    zirta_global& g = *gp;
    HeatPass hp(g, 250.0);
    hp.airo = 260.0;
    hp.run(g, 0);
    EXPECT_EQ(g.stt(1), 300.0);
}

TEST(SoilTmp, AirLayerBetweenSoilNodesTakesTheMeanOfItsNeighbours) {
    auto gp = conducting_column(7, 0.6, 285.0);
    zirta_global& g = *gp;
    g.ntype(4) = 27;
    g.node_type(4) = "AI";
    for (int i = 1; i <= 7; ++i) g.stt(i) = g.too(i) = 280.0 + i;
    g.isurfoldg = 20.0;
    HeatPass hp(g, 285.0);
    hp.ground_flux = 20.0;
    const double below = g.stt(3);
    hp.run(g, 0);
    // Node 5 is already updated when node 4 is reached from the top; node 3 not yet.
    EXPECT_NEAR(g.stt(4), zirta::round(0.5 * (below + g.stt(5)), 10), 1e-10);
}

TEST(SoilTmp, ZeroResidualGivesZeroCorrections) {
    // A steady linear profile whose gradient carries the bottom flux: nothing changes. The
    // conduction terms sum both time levels while the bottom flux is taken once, so the
    // gradient carries half of it, and so do the surface fluxes of the two levels.
    auto gp = conducting_column(6, 0.5, 285.0);
    zirta_global& g = *gp;
    const double grad = 0.075 / 1.2;
    for (int i = 1; i <= 6; ++i) g.stt(i) = g.too(i) = 285.0 + grad * (g.nz(i) - g.nz(1));
    g.isurfoldg = 0.075;
    HeatPass hp(g, 285.0);
    hp.ground_flux = 0.075;
    std::array<double, 6> before{};
    for (int i = 1; i <= 6; ++i) before[i - 1] = g.stt(i);
    const SoilTmpArgs& a = hp.run(g, 0);
    EXPECT_LT(a.resid_max, 1e-6);
    for (int i = 1; i <= 6; ++i) EXPECT_NEAR(g.stt(i), before[i - 1], 1e-9);
}

namespace {

// A lake 0.8 m deep over a loam node at 0.05 K above the melting point: water nodes 2..6 (liquid 1),
// the top one at t holding liquid top_w and ice top_i, of heat capacity c_top and conductivity k_top.
std::unique_ptr<zirta_global> lake_column(double t, double top_w, double top_i, double c_top, double k_top) {
    auto gp = conducting_column(6, 1.0, tfreeze + 0.05);
    zirta_global& g = *gp;
    g.stt(6) = g.too(6) = t;
    for (int i = 2; i <= 6; ++i) {
        zirta::testing::set_water(g, i, i == 6 ? top_w : 1.0, i == 6 ? top_i : 0.0);
        g.grspheat(i) = i == 6 ? c_top : 4.2e6;
        g.grthcond(i) = i == 6 ? k_top : 0.57;
    }
    return gp;
}

// Heat the column took in over the passes (J/m²): the change of its sensible heat and the latent
// heat of the ice it lost (negative: formed).
double heat_taken(const zirta_global& g, const SoilTmpArgs& s) {
    double h = 0.0;
    for (int i = 1; i <= g.nnodes; ++i)
        h += s.dz(i) * (g.grspheat(i) * (g.stt(i) - s.stt_o(i)) -
                        dense(g.stt(i), 0.0, material::ice) * lfusion * (g.ice(i) - s.ice_o(i)));
    return h;
}

double water_volume(const zirta_global& g, const SoilTmpArgs& s) {  // m of liquid and ice
    double v = 0.0;
    for (int i = 2; i <= g.nnodes; ++i) v += s.dz(i) * (g.soil_moist(i) + g.ice(i));
    return v;
}

}  // namespace

TEST(SoilTmp, LakeSurfaceFreezesAtTheMeltingPointAndThawsInWarmth) {
    // A lake's top water node 0.05 K above the melting point loses 200 W/m² through a sub-step: it
    // cools to the melting point and then freezes, holding there, instead of cooling as liquid below
    // it; a top node of ice 0.05 K below it that takes in 300 W/m² warms to it and then thaws. Either
    // way the column stores, as sensible heat and the latent heat of its ice, what crossed its
    // surface (less the bottom flux), and keeps its nodes as full as they were (the water body gives or
    // takes what the ice's expansion displaces).
    struct Case {
        const char* what;
        double t, top_w, top_i, c_top, k_top, flux;
    };
    const Case cases[] = {
        {"liquid losing heat", tfreeze + 0.05, 1.0, 0.0, 4.2e6, 0.57, -200.0},
        {"ice taking in heat", tfreeze - 0.05, 0.0, 1.0, 1.9e6, 2.2, 300.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto gp = lake_column(k.t, k.top_w, k.top_i, k.c_top, k.k_top);
        zirta_global& g = *gp;
        g.isurfoldg = k.flux;
        HeatPass hp(g, k.t);
        hp.ground_flux = k.flux;
        const double volume0 = water_volume(g, hp.last);
        const SoilTmpArgs& s = hp.run_passes(g, 6, 8);
        EXPECT_LT(s.resid_max, 1.0);
        // Most of the heat went into the phase change, the top node at the melting point.
        const double latent = -dense(tfreeze, 0.0, material::ice) * lfusion * hp.dz(6) * (g.ice(6) - k.top_i);
        EXPECT_GT(latent * (k.flux > 0.0 ? 1.0 : -1.0), 0.5 * g.deltat * std::fabs(k.flux));
        EXPECT_NEAR(g.stt(6), tfreeze, 1e-6);
        EXPECT_GT(g.soil_moist(6), 0.0);
        EXPECT_GT(g.ice(6), 0.0);
        for (int i = 2; i < 6; ++i) EXPECT_EQ(g.ice(i), 0.0) << "node " << i;  // below, the lake stays liquid
        const double taken_in = 0.5 * g.deltat * (2.0 * k.flux - 0.15);
        EXPECT_NEAR(heat_taken(g, s), taken_in, 2e-3 * g.deltat * std::fabs(k.flux));
        EXPECT_NEAR(water_volume(g, s), volume0, 1e-9 * volume0);
    }
}
