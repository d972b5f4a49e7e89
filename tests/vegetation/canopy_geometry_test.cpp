#include "vegetation/canopy_geometry.hpp"

#include "common/numeric.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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
    expect_row({0.636618, 0.626947, 0.598226, 0.551328, 0.487678, 0.409211, 0.318309, 0.217736, 0.110548, 0.001111},
               [&](std::int32_t i) { return g.KPROJ(0, i); });
    expect_row({0.001111, 0.070380, 0.138617, 0.202643, 0.260512, 0.310466, 0.350987, 0.380843, 0.399127, 0.405283},
               [&](std::int32_t i) { return g.KPROJ(9, i); });
}

TEST(CanopyGeometry, LeafDensitiesAndMeanProjections) {
    Grids g;
    struct Law { std::vector<std::int32_t> codes; std::vector<double> gproj; };
    const std::vector<Law> laws = {
        {{6, 0, -3, 8}, {0.200704, 0.201504, 0.201603, 0.201701, 0.201816, 0.201950, 0.202101, 0.202267, 0.202446, 0.202642}},
        {{5}, {0.257396, 0.255936, 0.250204, 0.240962, 0.228758, 0.214369, 0.198844, 0.183606, 0.170712, 0.163878}},
        {{1, 2}, {0.344020, 0.338794, 0.323482, 0.299094, 0.267303, 0.230441, 0.191525, 0.154377, 0.124047, 0.108746}},
        {{3, 4}, {0.275230, 0.271049, 0.259442, 0.242634, 0.223702, 0.205794, 0.191373, 0.181684, 0.176640, 0.175217}},
    };
    for (const Law& law : laws) {
        for (std::int32_t code : law.codes) {
            SCOPED_TRACE(code);
            Layers L;
            L.add(code, 1, 0, 1);
            const LayerDirectionTable G = projections(g, L);
            expect_row(law.gproj, [&](std::int32_t j) { return G(1, j); });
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

TEST(CanopyGeometry, GapProbabilityOfSingleLayers) {
    Grids g;
    struct Case { double lai, sai, clump; std::vector<double> want; };
    const std::vector<Case> cases = {
        {2, 0.5, 1, {0.605464, 0.599577, 0.584877, 0.558633, 0.517560, 0.455917, 0.367879, 0.367879, 0.367879, 0.367879}},
    };
    for (const Case& c : cases) {
        Layers L;
        L.add(6, c.lai, c.sai, c.clump);
        const LayerDirectionTable P = gaps(g, L);
        expect_row(c.want, [&](std::int32_t j) { return P(1, j); });
    }
    {   // x above 50 at 89.9 degrees is formed again with the cosine of 80 degrees and 1.1
        Layers L;
        L.add(6, 0.4, 0.1, 1);
        const LayerDirectionTable G = projections(g, L);
        EXPECT_NEAR(1.0 * 0.5 * G(1, 9) / g.COSZ(9), 58.052800, six);
        const LayerDirectionTable P = gaps(g, L);
        EXPECT_NEAR(P(1, 9), 0.526326, six);
        EXPECT_NEAR(P(1, 8), 0.558266, six);
    }
    {   // clumping 0 counts as 0.01
        Layers L;
        L.add(6, 0.3, 0, 0);
        const LayerDirectionTable P = gaps(g, L);
        EXPECT_NEAR(P(1, 0), 0.999398, six);
        EXPECT_NEAR(P(1, 9), 0.705875, six);
    }
    {   // at the first direction, which has no previous one, an x above 50 is capped at 1 at once
        Layers L;
        L.add(6, 400, 100, 1);
        const LayerDirectionTable P = gaps(g, L);
        for (std::int32_t j = 0; j <= 9; ++j) EXPECT_EQ(P(1, j), zirta::round(std::exp(-1.0), 20));
    }
}

TEST(CanopyGeometry, DirectionalFactorsOfTwoLayers) {
    Grids g;
    Layers L;
    L.add(6, 2, 0.5, 1);
    L.add(6, 1, 0.3, 1);
    TransferTable F;
    fmatrix(2, 30, 9, gaps(g, L), F);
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
        expect_row(at0[static_cast<std::size_t>(s)], [&](std::int32_t r) { return F(s, r, 0); });
        expect_row(at9[static_cast<std::size_t>(s)], [&](std::int32_t r) { return F(s, r, 9); });
    }
}

TEST(CanopyGeometry, DiffuseFactorsOfTwoLayers) {
    Layers L;
    L.add(6, 2, 0.5, 1);
    L.add(6, 1, 0.3, 1);
    const SurfaceTable S = sij(L);
    const std::vector<std::vector<double>> want = {{0.000000, 0.518135, 0.157322, 0.314978},
                                                   {0.681054, 0.618761, 0.232994, 0.448060},
                                                   {0.384238, 0.409754, 0.392887, 0.793991},
                                                   {0.314978, 0.327290, 0.348166, 0.000000}};
    for (std::int32_t s = 0; s <= 3; ++s) {
        SCOPED_TRACE(s);
        expect_row(want[static_cast<std::size_t>(s)], [&](std::int32_t r) { return S(s, r); });
    }
    EXPECT_EQ(S(0, 4), 0.0);  // nothing beyond the floor of two layers
    EXPECT_EQ(S(4, 0), 0.0);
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
