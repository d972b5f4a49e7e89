#include "vegetation/radiosity.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "common/fatal.hpp"
#include "common/numeric.hpp"
#include "vegetation/canopy_geometry.hpp"

using namespace zirta;

namespace {

// One layer over the floor: sky shares 0.6 and 0.4, each face of the pair sees the other by half.
SurfaceTable one_layer() {
    SurfaceTable S;
    S(1, 0) = 0.6;
    S(2, 0) = 0.4;
    S(1, 2) = 0.5;
    S(2, 1) = 0.5;
    S(0, 1) = 0.6;
    S(0, 2) = 0.4;
    return S;
}

SurfaceReal psi(double layer, double floor) {
    SurfaceReal p;
    p(1) = layer;
    p(2) = floor;
    return p;
}

}  // namespace

// Each face of the layer scatters half its PSI: R1 = 0.15 G1, R2 = 0.2 G2, G1 = 0.6 + R2/2,
// G2 = 0.4 + R1/2; the layer absorbs 0.7 G1 and the floor 0.8 G2.
TEST(Radiosity, OneLayerOverTheFloor) {
    SurfaceReal SABS;
    double FGROUND = -1.0;
    radiosity(1, 1, one_layer(), psi(0.3, 0.2), SABS, FGROUND);
    EXPECT_NEAR(FGROUND, 178.0 / 397.0, 1e-15);
    EXPECT_NEAR(SABS(1), 896.0 / 1985.0, 1e-15);
    EXPECT_NEAR(SABS(2), 712.0 / 1985.0, 1e-15);
    EXPECT_EQ(FGROUND, zirta::round(FGROUND, 20));
    EXPECT_EQ(SABS(1), zirta::round(SABS(1), 20));
    EXPECT_NEAR(SABS(2), FGROUND * (1 - 0.2), 1e-15);
    EXPECT_EQ(SABS(3), 0.0);
}

// A layer absorbs what its leaves do not scatter, 1 - PSI of what it intercepts: never a negative
// share, all of it when its leaves are black, none when they scatter everything.
TEST(Radiosity, LayerAbsorbsWhatItsLeavesDoNotScatter) {
    for (const double p : {0.0, 0.1, 0.36, 0.5, 0.7, 1.0}) {
        SCOPED_TRACE(p);
        SurfaceReal SABS;
        double FGROUND = 0.0;
        radiosity(1, 1, one_layer(), psi(p, 0.2), SABS, FGROUND);
        // G1 from the floor's radiosity: R2 = 0.2 FGROUND, G1 = 0.6 + 0.5 R2
        const double G1 = 0.6 + 0.5 * 0.2 * FGROUND;
        EXPECT_NEAR(SABS(1), (1.0 - p) * G1, 1e-15);
        EXPECT_GE(SABS(1), 0.0);
    }
}

// Black surfaces and surfaces hidden from each other behind an opaque layer leave zeros in the
// radiation system: it is solved all the same, and the floor under the opaque layer gets nothing.
TEST(Radiosity, BlackAndHiddenSurfaces) {
    SurfaceReal SABS;
    double FGROUND = 0.0;
    radiosity(1, 1, one_layer(), psi(0.0, 0.2), SABS, FGROUND);  // black leaves
    EXPECT_NEAR(FGROUND, 0.4, 1e-15);
    EXPECT_NEAR(SABS(1), 0.6 + 0.5 * 0.2 * 0.4, 1e-15);
    radiosity(1, 1, one_layer(), psi(0.0, 0.0), SABS, FGROUND);  // and a black floor
    EXPECT_NEAR(SABS(1), 0.6, 1e-15);
    EXPECT_NEAR(SABS(2), 0.4, 1e-15);

    LayerInt code;
    LayerReal lai, sai, clump;
    const double areas[3] = {1.0, 60.0, 1.0};
    for (std::int32_t k = 1; k <= 3; ++k) {
        code(k) = 6;
        lai(k) = areas[k - 1];
        sai(k) = 0.0;
        clump(k) = 1.0;
    }
    SurfaceTable S;
    scalc_2a(3, 30, 9, 9, code, lai, sai, clump, S);
    EXPECT_LT(S(1, 3), 1e-12);  // the top layer does not see the bottom one
    SurfaceReal p;
    p(1) = p(2) = p(3) = 0.2;
    p(4) = 0.8;
    radiosity(1, 3, S, p, SABS, FGROUND);
    EXPECT_LT(FGROUND, 1e-8);
    EXPECT_LT(SABS(3), 1e-8);
    double sky = 0.0, taken = 0.0;
    for (std::int32_t u = 1; u <= 4; ++u) {
        sky += S(0, u);
        taken += SABS(u);
        EXPECT_TRUE(std::isfinite(SABS(u)));
    }
    EXPECT_GT(taken, 0.7 * sky);
    EXPECT_LT(taken, sky);
}

// Leaves and floor that scatter more than they take in (PSI 2 and 4, beyond any real optics) make a
// system without a solution: the run stops naming the record rather than returning shares of inf.
TEST(Radiosity, SingularSystemStops) {
    SurfaceReal SABS;
    double FGROUND = 0.0;
    try {
        radiosity(9, 1, one_layer(), psi(2.0, 4.0), SABS, FGROUND);
        ADD_FAILURE() << "no stop";
    } catch (const FatalStop& stop) {
        EXPECT_EQ(stop.status, 1);
        EXPECT_EQ(stop.lines.at(0), "singular canopy matrix at record 9: no pivot in column 2");
    }
}

// Three real layers: the floor's share follows from what reaches it, and the layer shares stay
// within what their scattering allows.
TEST(Radiosity, ThreeLayersFromTheGeometry) {
    LayerInt code;
    LayerReal lai, sai, clump;
    for (std::int32_t k = 1; k <= 3; ++k) {
        code(k) = 6;
        lai(k) = 1.5 / k;
        sai(k) = 0.2;
        clump(k) = 0.8;
    }
    SurfaceTable S;
    scalc_2a(3, 30, 9, 9, code, lai, sai, clump, S);
    SurfaceReal p, SABS;
    p(1) = p(2) = p(3) = 0.2;
    p(4) = 0.15;
    double FGROUND = 0.0;
    radiosity(1, 3, S, p, SABS, FGROUND);
    EXPECT_GT(FGROUND, 0.0);
    EXPECT_LT(FGROUND, 1.0);
    EXPECT_NEAR(SABS(4), FGROUND * 0.85, 1e-15);
    for (std::int32_t k = 1; k <= 3; ++k) EXPECT_GT(SABS(k), 0.0);
}

// One layer of gap probability 0.6 over the floor, with factors whose rows close exactly (the sky and
// the floor send 1, the layer 2 from its two faces, half its scattering from each): the light the sky sends is absorbed by the layer
// and the floor or sent back to the sky, nothing more and nothing less.
TEST(Radiosity, SkyLightIsAbsorbedOrReturned) {
    const double p = 0.6, h = std::sqrt(p);
    SurfaceTable S;
    S(0, 1) = 1.0 - p;
    S(0, 2) = p;
    S(1, 0) = h;
    S(1, 1) = 2.0 * (1.0 - h);
    S(1, 2) = h;
    S(2, 0) = p;
    S(2, 1) = 1.0 - p;
    for (const auto& [layer, floor] : {std::pair{0.3, 0.2}, std::pair{0.1, 0.8}, std::pair{0.45, 0.05}}) {
        SCOPED_TRACE(layer);
        SurfaceReal SABS;
        double FGROUND = 0.0;
        radiosity(1, 1, S, psi(layer, floor), SABS, FGROUND);
        const double R1 = 0.5 * layer * SABS(1) / (1.0 - layer), R2 = floor * FGROUND;
        EXPECT_NEAR(SABS(1) + SABS(2) + S(1, 0) * R1 + S(2, 0) * R2, 1.0, 1e-15);
    }
}

// A sparse bottom layer under two dense ones takes little of the sky's light: it intercepts only
// what passes the layers above it.
TEST(Radiosity, SparseLayerUnderDenseOnesTakesLittle) {
    LayerInt code;
    LayerReal lai, sai, clump;
    const double areas[3] = {2.0, 2.5, 0.5};
    for (std::int32_t k = 1; k <= 3; ++k) {
        code(k) = 6;
        lai(k) = areas[k - 1];
        sai(k) = 0.1;
        clump(k) = 1.0;
    }
    SurfaceTable S;
    scalc_2a(3, 30, 9, 9, code, lai, sai, clump, S);
    SurfaceReal p, SABS;
    p(1) = p(2) = p(3) = 0.15;
    p(4) = 0.8;  // snow on the floor
    double FGROUND = 0.0;
    radiosity(1, 3, S, p, SABS, FGROUND);
    EXPECT_LT(SABS(3), 0.5 * SABS(1));
    EXPECT_LT(SABS(3), 0.1);
    double total = 0.0;
    for (std::int32_t u = 1; u <= 4; ++u) total += SABS(u);
    EXPECT_LT(total, 1.0);
}
