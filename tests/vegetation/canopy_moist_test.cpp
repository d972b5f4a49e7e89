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

// A root zone at or below its wilting point (all its rooted nodes dry, or all frozen) closes the
// stomata: an infinite resistance, no stomatal share. Dry foliage over it neither transpires nor
// gains water by day or night, and spends no latent heat; wet foliage over it still evaporates what
// it holds, all of which its store gives. (Compared with the wilting points summed over every node,
// the root zone counted as dry in any column, and its W of 0 opened the stomata wide: the forest lost
// 37-40 % of its season's water in the dark. With the leaf's flux proportional to QAF - RPP QS, closed
// stomata made the layer condense the air between the leaves: 807 mm over the season.)
TEST(CanopyMoist, RootZoneAtItsWiltingPointClosesTheStomata) {
    struct Case { const char* what; double theta, t_soil, sol, x, fill; };
    const Case cases[] = {
        {"dry soil, dry foliage, day", 0.05, 283.15, 500.0, 15.0, 0.0},
        {"dry soil, dry foliage, night", 0.05, 283.15, 0.0, 12.0, 0.0},
        {"at the wilting point, dry foliage, cool (the air above saturation at the leaves)", 0.10, 283.15, 0.0, 8.0, 0.0},
        {"frozen moist soil, dry foliage, day", 0.25, 272.0, 500.0, 15.0, 0.0},
        {"dry soil, wet foliage, day", 0.05, 283.15, 500.0, 11.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto gp = testing::make_canopy_point();
        zirta_global& g = *gp;
        for (int k = 1; k <= g.nnodes; ++k) {
            g.soil_moist(k) = c.theta;
            g.stt(k) = c.t_soil;
        }
        g.dmet1(g.iw, forcing_slot::solar) = c.sol;
        Moist m;
        m.FUL(1) = 1.0;
        for (int i = 1; i <= 3; ++i) {
            m.X(i) = c.x;
            g.storcl(i) = c.fill * (m.LAI(i) + g.veg_prp(3, vegp::stem_area)) * g.veg_prp(3, vegp::interception) * 0.001;
        }
        m.run(g);
        EXPECT_NEAR(m.ex.RA(1), 1.0 / (0.01 * 1.3), 1e-12);  // the leaves' boundary layer at 1 m/s, as the grass's
        EXPECT_EQ(g.eth, 0.0);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_TRUE(std::isinf(m.ex.RL(i)));
            if (c.fill > 0.0) {
                EXPECT_LT(m.ex.EF(i), 0.0);  // the held water evaporates
                EXPECT_LT(m.ex.DEF(i), 0.0);
            } else {
                EXPECT_EQ(m.ex.EF(i), 0.0);
                EXPECT_EQ(m.ex.DEF(i), 0.0);
            }
        }
        // What the foliage exchanges is what its stores give: nothing without them.
        EXPECT_NEAR(m.ex.EVAPC * 3600.0 / 1000.0, m.w.air_gain, 1e-3 * std::fabs(m.w.air_gain) + 1e-15);
        if (c.fill == 0.0) {
            EXPECT_EQ(m.ex.EVAPC, 0.0);
        }
    }
}

// Over a moist root zone the stomata open by day and close in the dark: a dry canopy transpires in the
// sun, and in the dark a fiftieth of that at most (its light factor 0.005/0.81 of a saturating sun's).
TEST(CanopyMoist, MoistRootZoneTranspiresByDayAndLittleInTheDark) {
    double transpired[2] = {0.0, 0.0};
    for (const int day : {1, 0}) {
        auto gp = testing::make_canopy_point();
        zirta_global& g = *gp;
        for (int k = 1; k <= g.nnodes; ++k) g.rk(3, k) = 1.0;  // roots that give what the layers transpire
        g.dmet1(g.iw, forcing_slot::solar) = day ? 700.0 : 0.0;
        Moist m;
        m.X = LayerReal{{12.0, 12.0, 12.0}};
        m.run(g);
        for (int i = 1; i <= 3; ++i) EXPECT_TRUE(std::isfinite(m.ex.RL(i)));
        transpired[day] = g.eth;
        EXPECT_NEAR(-m.ex.EVAPC / dense(283.15, 0.0, material::water), g.eth, 0.01 * g.eth);
    }
    EXPECT_GT(transpired[1], 0.0);
    EXPECT_LT(transpired[0], 0.02 * transpired[1]);
    EXPECT_GT(transpired[0], 0.0);
}

// The vapour flux of a layer, EF = F K (QAF - QS), and its derivative DEF agree with a finite
// difference in the layer temperature, F the share of the foliage that exchanges (its wet part and
// the stomatal share of its dry part while it evaporates, all of it while it gains dew): for a layer
// of dry, half-wet and wet foliage, and one gaining dew. The derivative follows the stomatal share,
// which falls as the deficit at the leaf grows, and the air's density (held fixed, the stomatal share
// left out 18 % of a dry layer's slope). Where the roots cannot give a dry layer's transpiration, its
// flux is what they give: it no longer follows the foliage, and neither does its derivative.
TEST(CanopyMoist, VapourFluxDerivativeMatchesAFiniteDifference) {
    struct Case { const char* what; double x, fill, roots, tolerance; };
    const Case cases[] = {
        {"dry foliage", 15.0, 0.0, 1.0, 0.001},
        {"half-wet foliage", 11.0, 0.35, 1.0, 0.001},
        {"wet foliage", 11.0, 1.0, 1.0, 0.001},
        {"dew on cold foliage", 2.0, 0.0, 1.0, 0.001},
        {"roots that give little", 15.0, 0.0, 1e-5, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto gp = testing::make_canopy_point();
        zirta_global& g = *gp;
        for (int k = 1; k <= g.nnodes; ++k) g.rk(3, k) = c.roots;
        Moist m;
        m.FUL(1) = 1.0;
        m.X(1) = c.x;
        g.storcl(1) = c.fill * (m.LAI(1) + g.veg_prp(3, vegp::stem_area)) * g.veg_prp(3, vegp::interception) * 0.001;
        m.run(g);
        ASSERT_NE(m.ex.EF(1), 0.0);
        Moist lo = m, hi = m;
        lo.X(1) -= 0.005;
        hi.X(1) += 0.005;
        lo.run(g);
        hi.run(g);
        const double fd = (hi.ex.EF(1) - lo.ex.EF(1)) / 0.01;
        if (c.tolerance > 0.0) {
            EXPECT_LT(m.ex.DEF(1), 0.0);
            EXPECT_NEAR(fd, m.ex.DEF(1), c.tolerance * std::fabs(m.ex.DEF(1)));
        } else {
            EXPECT_EQ(m.ex.DEF(1), 0.0);
            EXPECT_NEAR(fd, 0.0, 1e-6 * std::fabs(m.ex.EF(1)));
        }
    }
}

TEST(CanopyMoist, DryCanopyTranspiresWhatItsRootsGive) {
    // A canopy holding no water transpires the stomatal share of a wet leaf's vapour loss, which its
    // roots give (eth) as far as they can: all of it from roots that reach a moist soil, their limit
    // (which the layers share by their leaf area) from roots that reach little of it. The latent heat
    // the canopy spends is that of this water (EVAPC, the sum of its layers' fluxes), and its stores
    // stay empty. (Its foliage counted as wet, it transpired nothing, and its whole saturation deficit
    // evaporated from no water.)
    for (const double roots : {1.0, 1e-4}) {
        SCOPED_TRACE(roots);
        auto gp = testing::make_canopy_point();
        zirta_global& g = *gp;
        for (int k = 1; k <= g.nnodes; ++k) g.rk(3, k) = roots;
        g.dmet1(g.iw, forcing_slot::solar) = 700.0;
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
        EXPECT_NEAR(g.eth, water, 0.01 * water);
        if (roots < 0.01) {
            EXPECT_NEAR(g.eth, g.trmhm, 1e-12 * g.trmhm);  // the roots give all they can
        } else {
            EXPECT_LT(g.eth, 0.2 * g.trmhm);
        }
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
    for (int k = 1; k <= g.nnodes; ++k) g.rk(3, k) = 1.0;  // roots that give what the layer transpires
    g.dmet1(g.iw, forcing_slot::solar) = 700.0;
    Moist m;
    m.X(2) = 14.0;
    m.run(g);
    EXPECT_EQ(m.ex.SIGFHI(2), 0.0);
    EXPECT_EQ(m.ex.PHEAT(2), 0.0);
    // With no cover the air between the leaves is the layer air (D = 1, QAF = QA): the dry layer's
    // flux is its stomatal share of a wet leaf's, RPP K (QA - QS), and its derivative agrees with a
    // finite difference while the roots give the layer's transpiration.
    Moist lo = m, hi = m;
    lo.X(2) -= 0.005;
    hi.X(2) += 0.005;
    lo.run(g);
    hi.run(g);
    EXPECT_LT(m.ex.EF(2), 0.0);
    EXPECT_LT(m.ex.DEF(2), 0.0);
    EXPECT_NEAR((hi.ex.EF(2) - lo.ex.EF(2)) / 0.01, m.ex.DEF(2), 1e-3 * std::fabs(m.ex.DEF(2)));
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
