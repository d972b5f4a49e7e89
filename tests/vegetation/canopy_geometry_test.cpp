#include "vegetation/canopy_geometry.hpp"

#include "common/numeric.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

using namespace zirta;

namespace {

constexpr double six = 5e-7;  // agreement to six printed decimals

struct Grids {
    DirectionTable THETA, SINZ, COSZ;
    InclineTable THETAK;
    KernelTable KPROJ;
    Grids() { kernal(30, 30, 9, 9, THETA, THETAK, SINZ, COSZ, KPROJ); }
};

// Layers of the grid tests: codes, leaf and stem area, clumping.
struct Layers {
    std::int32_t n = 0;
    LayerInt code;
    LayerReal lai, sai, clump;
    void add(std::int32_t c, double l, double s, double k) {
        ++n;
        code(n) = c;
        lai(n) = l;
        sai(n) = s;
        clump(n) = k;
    }
};

LayerDirectionTable projections(const Grids& g, const Layers& L) {
    LayerInclineTable FLEAF;
    LayerDirectionTable GPROJ;
    leaf_slope(L.n, 30, 9, L.code, g.THETAK, FLEAF);
    mean_proj(L.n, 30, 30, 9, 9, g.KPROJ, FLEAF, GPROJ);
    return GPROJ;
}

LayerDirectionTable gaps(const Grids& g, const Layers& L) {
    const LayerDirectionTable GPROJ = projections(g, L);
    LayerDirectionTable PGAP;
    gap_prob(L.n, 30, 9, L.lai, L.sai, L.clump, GPROJ, g.COSZ, PGAP);
    return PGAP;
}

SurfaceTable sij(const Layers& L) {
    SurfaceTable S;
    scalc_2a(L.n, 30, 9, 9, L.code, L.lai, L.sai, L.clump, S);
    return S;
}

void expect_row(const std::vector<double>& want, auto got) {
    for (std::size_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(got(static_cast<std::int32_t>(k)), want[k], six);
    }
}

}  // namespace

TEST(CanopyGeometry, GridsAndKernel) {
    Grids g;
    EXPECT_EQ(g.THETA(0), 0.0017453292522222224);
    EXPECT_EQ(g.THETA(9), 1.569050997747778);
    EXPECT_EQ(g.COSZ(0), 0.9999984769132872);
    EXPECT_DOUBLE_EQ(g.THETA(3), 3.0 * (1.0 / 9.0) * 1.570796327);
    EXPECT_EQ(g.THETA(10), 0.0);  // slots above nz stay clear
    EXPECT_EQ(g.THETAK(9), 1.569050997747778);
    // The kernel is the mean |cos| between beam and leaf normal: cos z cos t for a beam from near the
    // zenith, 2/pi for a vertical leaf under a horizontal beam.
    for (std::int32_t i = 0; i <= 9; ++i) EXPECT_NEAR(g.KPROJ(0, i), g.COSZ(0) * std::cos(g.THETAK(i)), 1e-9);
    expect_row({0.001745, 0.110553, 0.217739, 0.318311, 0.409212, 0.487679, 0.551328, 0.598226, 0.626947, 0.636618},
               [&](std::int32_t i) { return g.KPROJ(9, i); });
}

// The mean projection of a layer's leaves is the mean |cos| between beam and leaf: 1/2 for spherical
// leaves from every direction, 2/pi (uniform) and 4/3 x 2/pi (planophile) from the zenith.
TEST(CanopyGeometry, LeafDensitiesAndMeanProjections) {
    Grids g;
    struct Law { std::vector<std::int32_t> codes; std::vector<double> gproj; };
    const std::vector<Law> laws = {
        {{6, 0, -3, 8}, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}},
        {{5}, {2.0 / std::numbers::pi, 0.631498, 0.617354, 0.594550, 0.564439, 0.528934, 0.490627, 0.453030, 0.421216, 0.404353}},
        {{1, 2}, {8.0 / (3.0 * std::numbers::pi), 0.835940, 0.798160, 0.737985, 0.659543, 0.568591, 0.472570, 0.380909, 0.306075, 0.268321}},
        {{3, 4}, {0.679100, 0.668784, 0.640147, 0.598674, 0.551961, 0.507776, 0.472192, 0.448286, 0.435840, 0.432329}},
    };
    for (const Law& law : laws) {
        for (std::int32_t code : law.codes) {
            SCOPED_TRACE(code);
            Layers L;
            L.add(code, 1, 0, 1);
            const LayerDirectionTable G = projections(g, L);
            for (std::int32_t j = 0; j <= 9; ++j) EXPECT_NEAR(G(1, j), law.gproj[static_cast<std::size_t>(j)], 0.004) << j;
        }
    }

    Layers L;
    L.add(5, 1, 0, 1);
    L.add(6, 1, 0, 1);
    L.add(1, 1, 0, 1);
    LayerInclineTable F;
    leaf_slope(3, 30, 9, L.code, g.THETAK, F);
    for (std::int32_t i = 0; i <= 9; ++i) EXPECT_NEAR(F(1, i), 0.636620, six);
    EXPECT_NEAR(F(2, 0), 0.001745, six);
    EXPECT_NEAR(F(2, 9), 0.999998, six);
    EXPECT_NEAR(F(3, 0), 1.273236, six);
    EXPECT_NEAR(F(3, 9), 0.000004, six);
    Layers P;
    P.add(3, 1, 0, 1);
    leaf_slope(1, 30, 9, P.code, g.THETAK, F);
    EXPECT_NEAR(F(1, 4), 1.234847, six);
    EXPECT_NEAR(F(1, 5), 1.234847, six);
    EXPECT_NEAR(F(1, 0), 0.000016, six);
    EXPECT_NEAR(F(1, 9), 0.000016, six);
}

// One spherical layer of leaf and stem area L passes exp(-L/2 / cos z) of a beam (Beer's law with the
// projection 1/2), up to L = 10 where it is all but opaque; clumping scales the area.
TEST(CanopyGeometry, GapProbabilityOfSingleLayers) {
    Grids g;
    for (const double area : {0.5, 2.0, 5.0, 10.0}) {
        for (const double clump : {1.0, 0.6}) {
            SCOPED_TRACE(area);
            Layers L;
            L.add(6, 0.8 * area, 0.2 * area, clump);
            const LayerDirectionTable P = gaps(g, L);
            for (std::int32_t j = 0; j <= 8; ++j) {
                // the exponent per unit of clumped area along the path: the projection, 1/2
                EXPECT_NEAR(-std::log(P(1, j)) * g.COSZ(j) / (clump * area), 0.5, 0.004) << j;
            }
        }
    }
    Layers dense;
    dense.add(6, 10, 0, 1);
    EXPECT_LT(gaps(g, dense)(1, 0), 0.01);
    {   // x above 50 at 89.9 degrees is formed again with the cosine of 80 degrees and 1.1
        Layers L;
        L.add(6, 0.4, 0.1, 1);
        const LayerDirectionTable G = projections(g, L);
        const LayerDirectionTable P = gaps(g, L);
        EXPECT_GT(0.5 * G(1, 9) / g.COSZ(9), 50.0);
        EXPECT_NEAR(P(1, 9), std::exp(-0.5 * 1.1 * G(1, 9) / g.COSZ(8)), 1e-15);
    }
    {   // clumping 0 counts as 0.01
        Layers L;
        L.add(6, 0.3, 0, 0);
        const LayerDirectionTable G = projections(g, L);
        const LayerDirectionTable P = gaps(g, L);
        EXPECT_NEAR(P(1, 0), std::exp(-0.01 * 0.3 * G(1, 0) / g.COSZ(0)), 1e-15);
    }
    {   // at the first direction, which has no previous one, a huge area is opaque
        Layers L;
        L.add(6, 400, 100, 1);
        const LayerDirectionTable P = gaps(g, L);
        for (std::int32_t j = 0; j <= 9; ++j) EXPECT_LT(P(1, j), 1e-100);
    }
}

// The directional factors from the gap probabilities of two layers.
TEST(CanopyGeometry, DirectionalFactorsOfTwoLayers) {
    LayerDirectionTable P;
    P(1, 0) = 0.605464;
    P(2, 0) = 0.466417 / 0.605464;
    P(1, 9) = P(2, 9) = std::exp(-1.0);
    TransferTable F;
    fmatrix(2, 30, 9, P, F);
    const std::vector<std::vector<double>> at0 = {{0, 0.394536, 0.139047, 0.466417},
                                                  {0.778116, 0.443769, 0.178697, 0.599419},
                                                  {0.531412, 0.346282, 0.244613, 0.877694},
                                                  {0.466417, 0.303929, 0.229654, 0}};
    const std::vector<std::vector<double>> at9 = {{0, 0.632121, 0.232544, 0.135335},
                                                  {0.606531, 0.786939, 0.383400, 0.223130},
                                                  {0.223130, 0.383400, 0.786939, 0.606531},
                                                  {0.135335, 0.232544, 0.632121, 0}};
    for (std::int32_t s = 0; s <= 3; ++s) {
        SCOPED_TRACE(s);
        for (std::int32_t r = 0; r <= 3; ++r) {
            EXPECT_NEAR(F(s, r, 0), at0[static_cast<std::size_t>(s)][static_cast<std::size_t>(r)], 2e-6);
            EXPECT_NEAR(F(s, r, 9), at9[static_cast<std::size_t>(s)][static_cast<std::size_t>(r)], 2e-6);
        }
    }
}

// The diffuse transmission of one spherical layer of area L is the hemispheric integral of its beam
// transmission, 2 E3(L/2); the quadrature of the grid (its end directions at 0.1 and 89.9 degrees)
// keeps it within a hundredth.
TEST(CanopyGeometry, DiffuseFactorsOfOneLayer) {
    for (const double area : {0.5, 1.0, 3.0, 8.0}) {
        SCOPED_TRACE(area);
        Layers L;
        L.add(6, area, 0.0, 1);
        const SurfaceTable S = sij(L);
        double exact = 0.0;  // 2 E3(L/2) = integral over mu in 0..1 of 2 mu exp(-L/(2 mu))
        const int steps = 200000;
        for (int i = 0; i < steps; ++i) {
            const double mu = (i + 0.5) / steps;
            exact += 2.0 * mu * std::exp(-0.5 * area / mu) / steps;
        }
        EXPECT_NEAR(S(0, 2), exact, 0.01);
        EXPECT_NEAR(S(0, 1) + S(0, 2), 0.990435, 1e-6);
        EXPECT_EQ(S(0, 3), 0.0);  // nothing beyond the floor of one layer
    }
}

// Whatever the layers, the rows close (sky and floor once, a layer twice, both faces), the
// corners are empty and sky-to-floor equals floor-to-sky; the equivalent codes and clumpings
// give identical tables and a layer without area is transparent.
TEST(CanopyGeometry, RandomLayeringsKeepTheirInvariants) {
    std::mt19937 gen(20261214);
    std::uniform_int_distribution<std::int32_t> nlay(1, 3), code(-1, 7), which(0, 5);
    std::uniform_real_distribution<double> area(0.0, 6.0), clump(-0.5, 1.2);
    for (int trial = 0; trial < 60; ++trial) {
        Layers L;
        const std::int32_t n = nlay(gen);
        for (std::int32_t k = 1; k <= n; ++k) {
            const std::int32_t w = which(gen);
            L.add(code(gen), w == 0 ? 0.0 : area(gen), w <= 1 ? 0.0 : area(gen) * 0.3, w == 2 ? 0.0 : clump(gen));
        }
        SCOPED_TRACE(trial);
        const SurfaceTable S = sij(L);
        for (std::int32_t s = 0; s <= n + 1; ++s) {
            double row = 0.0;
            for (std::int32_t r = 0; r <= n + 1; ++r) row += S(s, r);
            EXPECT_NEAR(row, (s == 0 || s == n + 1) ? 0.990435 : 1.980869, 1e-6);
        }
        EXPECT_EQ(S(0, 0), 0.0);
        EXPECT_EQ(S(n + 1, n + 1), 0.0);
        EXPECT_EQ(S(0, n + 1), S(n + 1, 0));
        for (std::int32_t k = 1; k <= n; ++k) {
            if (L.lai(k) + L.sai(k) == 0.0) {
                for (std::int32_t s = 0; s <= n + 1; ++s) EXPECT_EQ(S(s, k), 0.0);
            }
        }
        // Equivalent descriptions of the same layers.
        Layers E = L;
        for (std::int32_t k = 1; k <= n; ++k) {
            const std::int32_t c = L.code(k);
            E.code(k) = c == 1 ? 2 : c == 2 ? 1 : c == 3 ? 4 : c == 4 ? 3 : (c >= 1 && c <= 5) ? c : 6;
            if (L.clump(k) <= 0.0) E.clump(k) = 0.01;
        }
        EXPECT_EQ(sij(E), S);
    }
}

// The longwave exchange factors are reciprocal: what a surface takes from another it sends back to
// it. A layer's row is its emissivity as a whole, both faces: twice what one face of it intercepts of
// the radiation of the open side (the sky for the top layer, the floor for the bottom one); a layer
// without area exchanges nothing; the sky and the floor see each other through every gap, as in SIJ.
TEST(CanopyGeometry, LongwaveExchangeIsReciprocal) {
    std::mt19937 gen(20261215);
    std::uniform_int_distribution<std::int32_t> nlay(1, 3), code(1, 6), which(0, 4);
    std::uniform_real_distribution<double> area(0.0, 6.0), clump(0.3, 1.2);
    for (int trial = 0; trial < 40; ++trial) {
        Layers L;
        const std::int32_t n = nlay(gen);
        for (std::int32_t k = 1; k <= n; ++k) {
            const bool bare = which(gen) == 0;
            L.add(code(gen), bare ? 0.0 : area(gen), bare ? 0.0 : 0.2, clump(gen));
        }
        SCOPED_TRACE(trial);
        SurfaceTable S, X;
        scalc_2a(L.n, 30, 9, 9, L.code, L.lai, L.sai, L.clump, S, X);
        EXPECT_EQ(S, sij(L));  // the shortwave factors are those of the plain call
        const std::int32_t f = n + 1;
        for (std::int32_t s = 0; s <= f; ++s) {
            EXPECT_EQ(X(s, s), 0.0);
            for (std::int32_t r = 0; r <= f; ++r) EXPECT_EQ(X(s, r), X(r, s));
        }
        EXPECT_NEAR(X(0, f), S(0, f), 1e-15);
        double top = 0.0, bottom = 0.0;
        for (std::int32_t r = 0; r <= f; ++r) {
            top += X(1, r);
            bottom += X(n, r);
        }
        EXPECT_NEAR(top, 2.0 * S(0, 1), 1e-14);
        EXPECT_NEAR(bottom, 2.0 * S(f, n), 1e-14);
        for (std::int32_t k = 1; k <= n; ++k) {
            if (L.lai(k) + L.sai(k) > 0.0) continue;
            for (std::int32_t r = 0; r <= f; ++r) EXPECT_EQ(X(k, r), 0.0);
        }
    }
}
