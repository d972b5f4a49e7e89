#include "vegetation/canopy_moist.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "material/properties.hpp"
#include "vegetation/canopy_fixture.hpp"
#include "vegetation/canopy_met.hpp"
#include "vegetation/veg_tables.hpp"

namespace zirta {
namespace {

// One call of the interception and exchange step on n layers.
struct Moist {
    std::int32_t n = 3;
    LayerReal LAI{}, SAI{}, X{}, FUL{}, RH{}, TAI{};
    CanopyExchange ex;
    CanopyWater w;
    Moist() {
        for (int i = 1; i <= 3; ++i) {
            LAI(i) = 2.0 - 0.5 * (i - 1);
            X(i) = 10.0;
            FUL(i) = 2.0 - 0.5 * (i - 1);
            RH(i) = 70.0;
            TAI(i) = 10.0;
        }
    }
    void run(zirta_global& g) { canopy_moist(g, {n, LAI, SAI, X, FUL, RH, TAI}, ex, w); }
};

void rain(zirta_global& g, double first, double code1, double second = 0.0, double code2 = 1.0) {
    g.dmet1(g.iw, forcing_slot::precip) = first;
    g.met(g.iw, met_col::precip_type) = code1;
    g.dmet1(g.iw, forcing_slot::precip2) = second;
    g.met(g.iw, met_col::precip2_type) = code2;
}

TEST(CanopyMoist, RootWaterFactorsOfTheSoilNodes) {
    // Each node's share of the roots times the share of its water above the wilting point: the roots
    // take from the wettest nodes first and nothing at or below the wilting point, nor from a frozen
    // node. (The factor was 1 - that share: largest at and below the wilting point, so the roots
    // drained the driest nodes first.)
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    g.rk(3, 1) = 0.3;
    g.stt(1) = 273.15;       // frozen: no uptake
    g.soil_moist(2) = 0.32;  // at field capacity: all of its share
    g.rk(3, 2) = 0.3;
    g.soil_moist(3) = 0.10;  // at the wilting point: none
    g.rk(3, 3) = 0.3;
    g.soil_moist(4) = 0.0;   // far below it: none
    g.rk(3, 4) = 0.8;
    g.soil_moist(5) = 0.21;  // halfway
    Moist m;
    m.run(g);
    EXPECT_EQ(g.frh(1), 0.0);
    EXPECT_NEAR(g.frh(2), 0.3, 1e-15);
    EXPECT_EQ(g.frh(3), 0.0);
    EXPECT_EQ(g.frh(4), 0.0);
    EXPECT_NEAR(g.frh(5), 0.05, 1e-15);
    double sf = 0.0;
    for (int k = 1; k <= g.nnodes; ++k) sf += g.frh(k);
    EXPECT_NEAR(g.trmhm, 1.5e-7 * g.sigfh * sf, 1e-20);
}

TEST(CanopyMoist, RadiationFactorAndSnowConductivity) {
    EXPECT_NEAR(stomatal_radiation_factor(0.0), 0.0061728, 1e-7);
    EXPECT_NEAR(stomatal_radiation_factor(500.0), 0.8251, 1e-4);
    EXPECT_EQ(stomatal_radiation_factor(1e6), 1.0);
    EXPECT_NEAR(held_snow_conductivity(0.55), 0.5604825, 1e-15);
    EXPECT_NEAR(held_snow_conductivity(0.1), 0.0464, 1e-15);
}

TEST(CanopyMoist, DryRootZoneOpensTheStomataButGivesNoTranspiration) {
    // Below the wilting point W = 0 opens the stomata (RL = 0, RPP = 1), but the roots give nothing: a
    // dry canopy over it transpires nothing and spends no latent heat (it spent that of the whole
    // saturation deficit, with no water behind it).
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    for (int k = 1; k <= g.nnodes; ++k) g.soil_moist(k) = 0.05;
    Moist m;
    m.FUL(1) = 1.0;
    m.X = LayerReal{{15.0, 15.0, 15.0}};  // foliage warmer than the air: it would lose water
    m.run(g);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(m.ex.RL(i), 0.0);
    EXPECT_NEAR(m.ex.RA(1), 1.0 / (0.01 * 1.3), 1e-12);  // the leaves' boundary layer at 1 m/s, as the grass's
    EXPECT_EQ(g.trmhm, 0.0);
    EXPECT_EQ(g.eth, 0.0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(m.ex.EF(i), 0.0);
        EXPECT_EQ(m.ex.DEF(i), 0.0);
    }
    EXPECT_EQ(m.ex.EVAPC, 0.0);
}

TEST(CanopyMoist, VapourFluxDerivativeMatchesAFiniteDifference) {
    // With RL 0 the air between the leaves mixes in saturated foliage air: RPP = 1; the vapour flux
    // then follows the saturation deficit, and its derivative matches a finite difference (the air
    // density varies a little with the foliage temperature, which the derivative holds fixed). Where
    // the roots cannot give a dry layer's transpiration, its flux is what they give: it no longer
    // follows the foliage, and neither does its derivative.
    for (const double theta : {0.25, 0.10 + 1e-6}) {
        SCOPED_TRACE(theta);
        auto gp = testing::make_canopy_point();
        zirta_global& g = *gp;
        for (int k = 1; k <= g.nnodes; ++k) {
            g.soil_moist(k) = theta;
            g.rk(3, k) = 0.39;  // roots that give what a layer transpires here, W still 0
        }
        Moist m;
        m.FUL(1) = 1.0;
        m.run(g);
        ASSERT_LT(m.ex.EF(1), 0.0);
        Moist hi = m;
        hi.X(1) += 0.01;
        hi.run(g);
        const double fd = (hi.ex.EF(1) - m.ex.EF(1)) / 0.01;
        if (theta > 0.2) {
            EXPECT_LT(m.ex.DEF(1), 0.0);
            EXPECT_NEAR(fd, m.ex.DEF(1), 0.01 * std::fabs(m.ex.DEF(1)));
        } else {
            EXPECT_EQ(m.ex.DEF(1), 0.0);
            EXPECT_NEAR(fd, 0.0, 1e-6 * std::fabs(m.ex.EF(1)));
        }
    }
}

TEST(CanopyMoist, DryCanopyTranspiresWhatItsRootsGive) {
    // A canopy holding no water transpires its vapour loss, which its roots give (eth), as far as they
    // can: here (W being 0, the stomata stand open) the loss exceeds their limit, which the layers share
    // by their leaf area. The latent heat the canopy spends is that of this water (EVAPC, the sum of its
    // layers' fluxes), and its stores stay empty. (Its foliage counted as wet, it transpired nothing,
    // and its whole saturation deficit evaporated from no water.)
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    for (const double theta : {0.25, 0.1001}) {
        SCOPED_TRACE(theta);
        for (int k = 1; k <= g.nnodes; ++k) g.soil_moist(k) = theta;
        Moist m;
        m.X = LayerReal{{15.0, 15.0, 15.0}};  // foliage warmer than the air: it loses water
        m.run(g);
        double sum = 0.0, water = 0.0;
        for (int i = 1; i <= 3; ++i) {
            EXPECT_LE(m.ex.EF(i), 0.0);
            sum += m.ex.EF(i);
            water -= m.ex.EF(i) / dense(283.15, 0.0, material::water);
            EXPECT_EQ(m.w.STCL(i), 0.0);
            EXPECT_EQ(m.w.STCS(i), 0.0);
            EXPECT_EQ(m.ex.PHEAT(i), 0.0);
            EXPECT_EQ(m.ex.DPHEAT(i), 0.0);
            EXPECT_GT(m.ex.CHF(i), 0.0);
        }
        EXPECT_LT(m.ex.EF(1), 0.0);
        EXPECT_NEAR(m.ex.EVAPC, sum, 1e-15);
        EXPECT_EQ(m.w.air_gain, 0.0);
        EXPECT_GT(g.eth, 0.0);
        EXPECT_NEAR(g.eth, g.trmhm, 1e-12 * g.trmhm);  // the roots give all they can
        EXPECT_NEAR(g.eth, water, 0.01 * water);
    }
}

// The foliage exchanges heat through its leaves' boundary layer: a kelvin between leaves and layer air
// carries some tens of W/m² of sensible heat (a leaf boundary-layer resistance of tens of s/m per unit
// of leaf area), not kilowatts.
TEST(CanopyMoist, FoliageExchangeHasTheSizeOfALeafBoundaryLayer) {
    auto gp = testing::make_canopy_point(298.15);
    zirta_global& g = *gp;
    Moist m;
    m.run(g);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        // W/(m² K), as the layer balance takes it
        const double per_kelvin = m.ex.CHF(i) * (1.0 - 0.65 * m.ex.SIGFHI(i));
        EXPECT_GT(per_kelvin, 3.0);
        EXPECT_LT(per_kelvin, 100.0);
        // Resistance per unit of leaf area (s/m), air of about 1.2 kg/m³ and 1005 J/(kg K).
        const double r = 1.2 * 1005.0 * m.LAI(i) / m.ex.CHF(i);
        EXPECT_GT(r, 10.0);
        EXPECT_LT(r, 300.0);
        // The boundary-layer resistance that shares the vapour flux with the stomata is that layer's,
        // 1/(0.01 (U + 0.3)), as the low vegetation's: 1/(U + 0.3) made it under 1 s/m.
        EXPECT_NEAR(m.ex.RA(i), 1.0 / (0.01 * (m.FUL(i) + 0.3)), 1e-12);
        EXPECT_GT(m.ex.RA(i), 10.0);
    }
}

TEST(CanopyMoist, CoverlessLayerBreathesTheLayerAir) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    g.laif(2) = 0.0;  // cover of layer 2 is 0, its leaf area is not
    for (int k = 1; k <= g.nnodes; ++k) g.rk(3, k) = 0.39;  // roots that give what layer 2 transpires (W still 0)
    Moist m;
    m.run(g);
    EXPECT_EQ(m.ex.SIGFHI(2), 0.0);
    EXPECT_EQ(m.ex.PHEAT(2), 0.0);
    // With no cover the air between the leaves is the layer air (D = 1, QAF = QA): the flux follows
    // QA − RPP·QS, and its derivative −DQS·LAI·U·RHOA·CH·RPP matches a finite difference (RPP is 1
    // here, W being 0; the air density's slight dependence on the foliage is held fixed) while the
    // roots give the layer's transpiration.
    Moist hi = m;
    hi.X(2) += 0.01;
    hi.run(g);
    EXPECT_LT(m.ex.DEF(2), 0.0);
    EXPECT_NEAR((hi.ex.EF(2) - m.ex.EF(2)) / 0.01, m.ex.DEF(2), 0.01 * std::fabs(m.ex.DEF(2)));
}

TEST(CanopyMoist, InterceptionUpToTheCapacity) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    g.veg_prp(3, vegp::interception) = 0.2;
    g.veg_prp(3, vegp::stem_area) = 0.5;
    g.laif(1) = 1.0;
    g.sigfh = 0.5;
    rain(g, 0.01, 2.0);
    Moist m;
    m.n = 1;
    m.LAI(1) = 1.5;
    m.SAI(1) = 0.5;   // the layer's stems
    m.RH(1) = 100.0;  // saturated layer air at the foliage temperature: no exchange with the store
    m.run(g);
    const CanopyWater& w = m.w;
    EXPECT_NEAR(w.air_gain, 0.0, 1e-12);
    EXPECT_NEAR(w.MAX_WETL(1), 0.0004, 1e-18);
    EXPECT_NEAR(w.INTERC(1), 0.0004, 1e-18);  // 0.5·0.01·(1 − e⁻¹) ≈ 0.00316 is capped
    EXPECT_EQ(w.DRIP(1), 0.0);
    EXPECT_NEAR(m.w.STCL(1), 0.0004, 1e-12);
    EXPECT_NEAR(m.w.PGROUND, 0.01 - 0.0004, 1e-18);
    EXPECT_LT(m.ex.DPHEAT(1), 0.0);

    // Already full: the whole interception drips and reaches the ground.
    g.storcl(1) = 0.0004;
    m.run(g);
    EXPECT_NEAR(w.DRIP(1), 0.0004, 1e-12);
    EXPECT_NEAR(m.w.PGROUND, 0.01, 1e-12);

    // Drier air evaporates from the store within the hour (the exchange runs large).
    m.RH(1) = 60.0;
    m.X(1) = 14.0;
    m.run(g);
    EXPECT_LT(w.air_gain, 0.0);
    EXPECT_LT(m.w.STCL(1), 0.0004);

    // The same call again gives the same stores and outputs.
    Moist again = m;
    again.run(g);
    EXPECT_EQ(again.w.STCL(1), m.w.STCL(1));
    EXPECT_EQ(again.w.PGROUND, m.w.PGROUND);
    EXPECT_EQ(again.ex.EF(1), m.ex.EF(1));
    EXPECT_EQ(again.ex.EVAPC, m.ex.EVAPC);
}

// Each layer holds water on its own leaf and stem area, the layer's share of the stand's stems as
// the light and the heat exchange take it, so the layers together hold what the stand's leaf and
// stem area holds, and no more: a downpour fills the three layers of the needleleaf stand to
// (leaf area + stand's stem area) x 0.2 mm. (Each layer adding the stand's whole stem area, they
// held two stem areas more: 0.2 mm, a fifth beyond.) A light rain is caught by the layer's own
// leaf and stem area too.
TEST(CanopyMoist, LayersTogetherHoldWhatTheStandsLeafAndStemAreaHolds) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    Moist m;
    canopy_seasonal_area(g, 1.0, m.LAI, m.SAI);
    for (int i = 1; i <= 3; ++i) m.RH(i) = 100.0;  // air saturated at the foliage temperature
    const double per_area = g.veg_prp(3, vegp::interception) * 0.001;  // m
    double leaf = 0.0, stems = 0.0;
    for (int i = 1; i <= 3; ++i) {
        leaf += m.LAI(i);
        stems += m.SAI(i);
    }
    ASSERT_NEAR(stems, g.veg_prp(3, vegp::stem_area), 1e-15);
    const double stand = (leaf + g.veg_prp(3, vegp::stem_area)) * per_area;

    rain(g, 0.05, 2.0);
    m.run(g);
    double capacity = 0.0, held = 0.0;
    for (int i = 1; i <= 3; ++i) {
        capacity += m.w.MAX_WETL(i);
        held += m.w.STCL(i);
        EXPECT_NEAR(m.w.STCL(i), m.w.MAX_WETL(i), 0.01 * m.w.MAX_WETL(i)) << "layer " << i << " is full";
    }
    EXPECT_NEAR(capacity, stand, 1e-15);
    EXPECT_LE(held, stand + 1e-15);
    EXPECT_GT(held, 0.99 * stand);

    rain(g, 0.0001, 2.0);
    m.run(g);
    const double caught = 0.0001 * m.ex.SIGFHI(1) * (1.0 - std::exp(-0.5 * (m.LAI(1) + m.SAI(1))));
    ASSERT_LT(caught, m.w.MAX_WETL(1));
    EXPECT_NEAR(m.w.INTERC(1), caught, 1e-18);
}

TEST(CanopyMoist, InterceptionExponentBounds) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    rain(g, 0.01, 2.0);
    g.veg_prp(3, vegp::stem_area) = 0.0;
    Moist m;
    m.n = 1;
    m.LAI(1) = 0.0;  // no leaf or stem area: nothing is caught
    m.run(g);
    EXPECT_EQ(m.w.INTERC(1), 0.0);
    EXPECT_NEAR(m.w.PGROUND, 0.01, 1e-18);
    g.veg_prp(3, vegp::interception) = 1e-6;
    m.LAI(1) = 150.0;  // exponent capped at 50: the cover's share is caught
    g.laif(1) = 1.0;
    m.run(g);
    EXPECT_NEAR(m.w.INTERC(1), std::min(0.01 * g.sigfh, m.w.MAX_WETL(1)), 1e-18);
}

TEST(CanopyMoist, LowerLayersGetWhatPassesTheUpperOnes) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    g.storcl(1) = 0.0009;  // nearly full top layer
    rain(g, 0.004, 4.0);
    Moist m;
    m.n = 2;
    m.run(g);
    const CanopyWater& w = m.w;
    EXPECT_GT(w.DRIP(1), 0.0);
    EXPECT_NEAR(w.PRECIP(2), w.PRECIP(1) - w.INTERC(1) + w.DRIP(1), 1e-18);
    EXPECT_NEAR(m.w.PGROUND, w.PRECIP(2) - w.INTERC(2) + w.DRIP(2), 1e-18);
}

TEST(CanopyMoist, HeldSnowMeltsOnlyInWarmLayerAir) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    g.storcs(1) = 0.002;
    Moist m;
    m.n = 1;
    m.TAI(1) = 0.0;
    m.X(1) = 0.0;
    m.run(g);
    EXPECT_EQ(m.w.MELTC(1), 0.0);
    m.TAI(1) = 2.0;
    m.run(g);
    // The heat conducted through the held snow, of depth S ρw/ρs (no snow falls: 550 kg/m³), melts
    // its water equivalent.
    const CanopyWater& w = m.w;
    EXPECT_GT(w.MELTC(1), 0.0);
    const double S = std::min(0.002, w.MAX_WETS(1)), depth = S * 1000.0 / 550.0;
    EXPECT_NEAR(w.MELTC(1), std::min(S, 2.0 * 3600.0 * (0.5604825 / depth) / (333500.0 * 1000.0)), 2e-3 * w.MELTC(1));
}

// Snow on the foliage, in water equivalent: a layer holds the volume of its water capacity, so under
// light new snow several times its rain capacity in water; what falls on it lasts beyond the
// smallest store kept, the capacity of settled snow (550 kg/m³) unloads the excess once the snow
// stops, and warm layer air melts the rest into the liquid store. Every record's water balances.
TEST(CanopyMoist, HeldSnowLastsUnloadsAndMelts) {
    auto gp = testing::make_canopy_point(268.15);
    zirta_global& g = *gp;
    Moist m;
    m.n = 1;
    m.RH(1) = 100.0;
    struct Record { double snow, tai; };
    const Record records[] = {{0.005, -5.0}, {0.0, -5.0}, {0.0, 3.0}};
    double unloaded = 0.0, melted = 0.0, held_at_most = 0.0;
    for (const Record& r : records) {
        rain(g, 0.0, 1.0, r.snow, r.snow > 0.0 ? 3.0 : 1.0);
        m.TAI(1) = r.tai;
        m.X(1) = r.tai;
        g.dmet1(g.iw, forcing_slot::air_temp) = r.tai + 273.15;
        const double before = g.storcl(1) + g.storcs(1);
        m.run(g);
        const CanopyWater& w = m.w;
        EXPECT_NEAR(r.snow, w.PGROUND + w.PGROUND1 + (w.STCL(1) + w.STCS(1) - before) - w.air_gain, 1e-15);
        if (r.snow > 0.0) {
            EXPECT_GT(w.MAX_WETS(1), 5.0 * w.MAX_WETL(1));
        }
        held_at_most = std::max(held_at_most, m.w.STCS(1));
        unloaded += w.DRIP1(1);
        melted += w.MELTC(1);
        g.storcl(1) = m.w.STCL(1);
        g.storcs(1) = m.w.STCS(1);
    }
    EXPECT_GT(held_at_most, 0.001);  // a millimetre of water and more, ten times the smallest store kept
    EXPECT_GT(unloaded, 0.0001);
    EXPECT_GT(melted, 0.0001);
    EXPECT_EQ(g.storcs(1), 0.0);  // melted through
}

// Stores below the smallest the foliage keeps leave it as unloading and drip and reach the ground,
// through the layers below: the canopy's water neither vanishes nor is made.
TEST(CanopyMoist, SmallStoresFallToTheGround) {
    auto gp = testing::make_canopy_point(263.15);  // frozen air: nothing melts
    zirta_global& g = *gp;
    g.storcs(1) = 0.00009;
    g.storcl(2) = 0.0000009;
    Moist m;
    m.n = 2;
    m.run(g);
    EXPECT_EQ(m.w.STCS(1), 0.0);
    EXPECT_EQ(m.w.STCS(2), 0.0);
    EXPECT_EQ(m.w.STCL(2), 0.0);
    EXPECT_NEAR(m.w.PGROUND1, 0.00009, 1e-18);
    EXPECT_NEAR(m.w.PGROUND, 0.0000009, 1e-18);
}

TEST(CanopyMoist, RainWithSnowInterceptsTheRainAndPassesTheSnow) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    rain(g, 0.003, 2.0, 0.002, 3.0);
    Moist m;
    m.run(g);
    const CanopyWater& w = m.w;
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(w.INTERC1(i), 0.0);
    EXPECT_GT(w.INTERC(1), 0.0);
    EXPECT_NEAR(m.w.PGROUND1, 0.002, 1e-18);  // the snow of the second stream reaches the ground
    // A second liquid stream is not intercepted either, and reaches the ground as liquid (in layer
    // air below freezing, where the held snow does not melt into it).
    rain(g, 0.003, 3.0, 0.002, 4.0);
    for (int i = 1; i <= 3; ++i) m.TAI(i) = -2.0;
    m.run(g);
    EXPECT_GT(w.INTERC1(1), 0.0);
    EXPECT_EQ(w.INTERC(1), 0.0);
    EXPECT_NEAR(m.w.PGROUND, 0.002, 1e-18);
    // Snow as the second stream alone enters the canopy.
    rain(g, 0.0, 1.0, 0.002, 3.0);
    m.run(g);
    EXPECT_NEAR(w.PRECIP1(1), 0.002, 1e-18);
}

// The canopy's water balance of one call: precipitation = what reaches the ground + the change of
// the stores − what the stores took from the air + what fell below the smallest stores kept.
TEST(CanopyMoist, WaterLedgerClosesOverPrecipitationStoresAndTemperatures) {
    struct Case { const char* name; double p1, c1, p2, c2; double fill; double tai; double x; int n; };
    const Case cases[] = {
        {"rain, empty, warm, 3", 0.004, 2, 0, 1, 0.0, 5.0, 6.0, 3},
        {"rain, half, warm, 2", 0.004, 2, 0, 1, 0.5, 5.0, 8.0, 2},
        {"rain, full, warm, 1", 0.004, 4, 0, 1, 1.0, 5.0, 4.0, 1},
        {"snow, empty, cold, 3", 0.003, 3, 0, 1, 0.0, -5.0, -4.0, 3},
        {"snow, half, warm, 3", 0.003, 3, 0, 1, 0.5, 1.5, 1.0, 3},
        {"snow, full, cold, 2", 0.003, 3, 0, 1, 1.0, -2.0, -1.0, 2},
        {"rain+snow, half, warm, 3", 0.002, 2, 0.003, 3, 0.5, 0.5, 1.0, 3},
        {"rain+snow, full, cold, 1", 0.002, 4, 0.003, 3, 1.0, -1.0, -3.0, 1},
        {"snow second, half, cold, 2", 0.0, 1, 0.003, 3, 0.5, -3.0, -3.0, 2},
        {"dry, full, warm, 3 (evaporating)", 0.0, 1, 0.0, 1, 1.0, 8.0, 14.0, 3},
        {"dry, half, cold, 2 (condensing)", 0.0, 1, 0.0, 1, 0.5, 2.0, -6.0, 2},
        {"heavy rain, half, warm, 3", 0.03, 2, 0.01, 2, 0.5, 12.0, 12.0, 3},
        {"dry, empty, cold, 3 (dew and hoar frost on dry foliage)", 0.0, 1, 0.0, 1, 0.0, 2.0, -6.0, 3},
        {"dry, empty, cool, 3 (dew on dry foliage)", 0.0, 1, 0.0, 1, 0.0, 8.0, 3.0, 3},
        {"dry, a trace, warm, 3 (evaporating what it holds)", 0.0, 1, 0.0, 1, 0.01, 8.0, 20.0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto gp = testing::make_canopy_point(c.tai + 273.15);
        zirta_global& g = *gp;
        rain(g, c.p1, c.c1, c.p2, c.c2);
        Moist m;
        m.n = c.n;
        for (int i = 1; i <= 3; ++i) {
            m.TAI(i) = c.tai;
            m.X(i) = c.x;
            m.RH(i) = 90.0;
            const double cap = (m.LAI(i) + m.SAI(i)) * g.veg_prp(3, vegp::interception) * 0.001;
            // Half the layers hold liquid, half snow (snow capacity in water at 550 kg/m³).
            g.storcl(i) = (i % 2 == 1) ? c.fill * cap : 0.0;
            g.storcs(i) = (i % 2 == 0) ? c.fill * cap / 0.55 : 0.0;
        }
        m.run(g);
        const CanopyWater& w = m.w;
        double change = 0.0;
        for (int i = 1; i <= 3; ++i) change += (m.w.STCL(i) + m.w.STCS(i)) - (g.storcl(i) + g.storcs(i));
        for (int i = m.n + 1; i <= 3; ++i) EXPECT_EQ(m.w.STCL(i) + m.w.STCS(i), g.storcl(i) + g.storcs(i));
        const double taken = c.p1 * (c.c1 > 1 ? 1 : 0) + c.p2 * (c.c2 > 1 ? 1 : 0);
        EXPECT_NEAR(taken, m.w.PGROUND + m.w.PGROUND1 + change - w.air_gain, 1e-15);
        // The canopy's vapour ledger: what its foliage exchanges with the air (EVAPC, kg/(m² s), water of
        // about 1000 kg/m³) is what its stores take and its roots give, nothing made or lost.
        const double DT = 3600.0 * g.timstep, exchanged = m.ex.EVAPC * DT / 1000.0;
        EXPECT_NEAR(exchanged, w.air_gain - g.eth * DT, 1e-3 * std::fabs(exchanged) + 1e-15);
        // No store gives more than it holds: the ledger above closes with no store, and no water
        // reaching the ground, below 0.
        EXPECT_GE(w.PGROUND, 0.0);
        EXPECT_GE(w.PGROUND1, 0.0);
        for (int i = 1; i <= 3; ++i) EXPECT_GE(std::min(w.STCL(i), w.STCS(i)), 0.0);
        for (int i = 1; i <= m.n; ++i) {
            EXPECT_LE(m.w.STCL(i), w.MAX_WETL(i));
            EXPECT_LE(m.w.STCS(i), w.MAX_WETS(i));
        }
    }
}

}  // namespace
}  // namespace zirta
