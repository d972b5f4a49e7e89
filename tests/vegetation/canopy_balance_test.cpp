#include "vegetation/canopy_balance.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "material/properties.hpp"
#include "vegetation/canopy_geometry.hpp"

using namespace zirta;

namespace {

constexpr double sigma = 5.669e-08;

// Everything feval reads, with the outputs beside it.
struct Balance {
    std::int32_t n = 1;
    SurfaceTable SIJ;
    LayerReal X, EPSC, ALP, A, TAI;
    double SKYT4 = 0.0, GRT4 = 0.0;
    CanopyExchange ex;
    CanopyLayerBalance out;
    void run() { feval(n, {SIJ, EPSC, ALP, SKYT4, GRT4, A, TAI}, X, ex, out); }
};

// The one-layer case: a layer at 10 °C in air at 12 °C, sky 300 and floor 380 W/m².
Balance one_layer() {
    Balance b;
    b.X(1) = 10.0;
    b.EPSC(1) = b.ALP(1) = 0.95;
    b.A(1) = 100.0;
    b.ex.EF(1) = -1e-5;
    b.ex.DEF(1) = -1e-6;
    b.ex.CHF(1) = 10.0;
    b.ex.SIGFHI(1) = 0.5;
    b.TAI(1) = 12.0;
    b.SIJ(1, 0) = b.SIJ(1, 2) = b.SIJ(0, 1) = b.SIJ(2, 1) = 0.5;
    b.SKYT4 = 300.0 / sigma;
    b.GRT4 = 380.0 / sigma;
    return b;
}

}  // namespace

TEST(CanopyBalance, OneLayer) {
    Balance b = one_layer();
    b.run();
    EXPECT_NEAR(lvaporisation_celsius(12.0), 2472338.852, 1e-8);
    EXPECT_NEAR(b.out.RX(1), -24.72338852, 1e-12);
    EXPECT_NEAR(b.out.QX(1), 13.5, 1e-13);
    EXPECT_NEAR(b.out.BX(1), 0.95 * std::pow(283.15, 4), 1e-3);
    EXPECT_NEAR(b.out.FX(1), 65.6011, 5e-5);
    EXPECT_NEAR(b.out.DFX(1, 1), -14.1127, 5e-5);
    for (double v : {b.out.FX(1), b.out.DFX(1, 1), b.out.BX(1), b.out.QX(1), b.out.RX(1)})
        EXPECT_EQ(v, zirta::round(v, 20));

    SurfaceTable S = b.SIJ;
    S(2, 0) = 0.5;
    double R = 0.0;
    output(1, S, b.out.BX, 300.0 / sigma, R);
    EXPECT_NEAR(R, 323.0877, 5e-5);
    EXPECT_NEAR(R, 150.0 + 0.5 * sigma * b.out.BX(1), 1e-12);

    // The latent heat follows the air of the layer only.
    const double rx = b.out.RX(1);
    b.X(1) = -3.0;
    b.run();
    EXPECT_EQ(b.out.RX(1), rx);
    b.ex.EF(1) = b.ex.DEF(1) = 0.0;
    b.run();
    EXPECT_EQ(b.out.RX(1), 0.0);
    double Q = 0.0, DQ = 0.0;
    qfunc(-3.0, 10.0, 0.5, Q, DQ, 12.0);
    double B = 0.0, DB = 0.0;
    bfunc(0.95, -3.0, B, DB);
    EXPECT_EQ(b.out.DFX(1, 1), zirta::round(sigma * (0.95 * 0.0 - 1.0) * DB + DQ, 20));
}

TEST(CanopyBalance, CoverOfTheLayer) {
    struct Case { double s, share; };
    for (const Case& c : {Case{0.0, 1.0}, Case{1.0, 0.35}, Case{0.5, 0.675}}) {
        SCOPED_TRACE(c.s);
        double Q = 0.0, DQ = 0.0;
        qfunc(4.0, 8.0, c.s, Q, DQ, 10.0);
        EXPECT_NEAR(Q, c.share * 8.0 * 6.0, 1e-13);
        EXPECT_NEAR(DQ, -c.share * 8.0, 1e-14);
    }
}

TEST(CanopyBalance, ColdAndUnseenLayers) {
    Balance b;
    b.n = 2;
    for (std::int32_t i = 1; i <= 2; ++i) {
        b.X(i) = 5.0;
        b.EPSC(i) = b.ALP(i) = 0.97;
        b.ex.CHF(i) = 6.0;
        b.TAI(i) = 4.0;
        b.ex.DEF(i) = -2e-6;
        b.ex.DPHEAT(i) = -0.3;
    }
    b.SIJ(0, 1) = 0.5;  b.SIJ(0, 2) = 0.2;  b.SIJ(0, 3) = 0.29;
    b.SIJ(1, 0) = 0.6;  b.SIJ(1, 1) = 0.5;  b.SIJ(1, 2) = 0.3;  b.SIJ(1, 3) = 0.5;
    b.SIJ(2, 0) = 0.4;  b.SIJ(2, 1) = 0.3;  b.SIJ(2, 2) = 0.4;  b.SIJ(2, 3) = 0.8;
    b.SIJ(3, 0) = 0.29; b.SIJ(3, 1) = 0.3;  b.SIJ(3, 2) = 0.4;
    b.X(2) = -273.15;  // no emission from a layer at or below absolute zero
    b.run();
    EXPECT_EQ(b.out.BX(2), 0.0);
    EXPECT_EQ(b.out.DFX(1, 2), 0.0);
    double Q = 0.0, DQ = 0.0;
    qfunc(-273.15, 6.0, 0.0, Q, DQ, 4.0);
    EXPECT_EQ(b.out.DFX(2, 2), zirta::round(DQ + zirta::round(-2e-6 * lvaporisation_celsius(4.0), 20) + -0.3, 20));
    EXPECT_NE(b.out.DFX(2, 1), 0.0);

    b.X(2) = 5.0;
    b.SIJ(1, 2) = b.SIJ(2, 1) = 0.0;  // layers that do not see each other
    b.run();
    EXPECT_EQ(b.out.DFX(1, 2), 0.0);
    EXPECT_EQ(b.out.DFX(2, 1), 0.0);
}

// The Jacobian is the derivative of the residuals that feval itself forms: compared with central
// differences on three layers of a real geometry (the vapour flux and the precipitation heat are
// held fixed within a call, so their derivatives, which feval cannot see, are set to 0 here).
TEST(CanopyBalance, JacobianMatchesDifferences) {
    Balance b;
    b.n = 3;
    LayerInt code;
    LayerReal lai, sai, clump;
    for (std::int32_t k = 1; k <= 3; ++k) {
        code(k) = k == 2 ? 1 : 6;
        lai(k) = 0.8 * k;
        sai(k) = 0.2;
        clump(k) = 0.9;
        b.X(k) = 2.0 + 3.0 * k;
        b.EPSC(k) = 0.96;
        b.ALP(k) = 0.93;
        b.A(k) = 80.0 / k;
        b.ex.EF(k) = -3e-6 * k;
        b.ex.CHF(k) = 5.0 + k;
        b.ex.SIGFHI(k) = 0.3 * k;
        b.TAI(k) = 6.0;
        b.ex.PHEAT(k) = 1.5;
    }
    scalc_2a(3, 30, 9, 9, code, lai, sai, clump, b.SIJ);
    b.SKYT4 = 290.0 / sigma;
    b.GRT4 = 340.0 / sigma;
    b.run();
    const LayerMatrix J = b.out.DFX;
    for (std::int32_t c = 1; c <= 3; ++c) {
        const double h = 1e-3, x = b.X(c);
        b.X(c) = x + h;
        b.run();
        const LayerReal up = b.out.FX;
        b.X(c) = x - h;
        b.run();
        const LayerReal down = b.out.FX;
        b.X(c) = x;
        for (std::int32_t r = 1; r <= 3; ++r) {
            SCOPED_TRACE(r * 10 + c);
            EXPECT_NEAR(J(r, c), (up(r) - down(r)) / (2 * h), 1e-6 * (1.0 + std::fabs(J(r, c))));
        }
    }
}

// Longwave of three layers of a forest-like canopy with black leaves, on the reciprocal exchange
// factors the canopy step uses: layers at the temperature of the sky, the floor and each other
// neither gain nor lose, and whatever their temperatures the exchange among the layers cancels, so
// that together they gain what they take from the sky and the floor less what they send to them.
TEST(CanopyBalance, LongwaveOfLayersInTheirSurroundingsCloses) {
    Balance b;
    b.n = 3;
    LayerInt code;
    LayerReal lai, sai, clump;
    const double areas[3] = {2.0, 2.5, 0.5};
    SurfaceTable S;
    for (std::int32_t k = 1; k <= 3; ++k) {
        code(k) = 6;
        lai(k) = areas[k - 1];
        sai(k) = 0.1;
        clump(k) = 1.0;
        b.EPSC(k) = b.ALP(k) = 1.0;
        b.X(k) = 5.0;
    }
    scalc_2a(3, 30, 9, 9, code, lai, sai, clump, S, b.SIJ);
    const double t4 = std::pow(5.0 + 273.15, 4);
    b.SKYT4 = b.GRT4 = t4;
    b.run();
    for (std::int32_t k = 1; k <= 3; ++k) EXPECT_NEAR(b.out.FX(k), 0.0, 1e-9) << k;

    const double temps[3] = {-3.0, 9.0, 21.0};
    for (std::int32_t k = 1; k <= 3; ++k) b.X(k) = temps[k - 1];
    b.SKYT4 = 250.0 / sigma;
    b.GRT4 = 330.0 / sigma;
    b.run();
    double net = 0.0, outer = 0.0;
    for (std::int32_t k = 1; k <= 3; ++k) {
        net += b.out.FX(k);
        outer += sigma * ((b.SKYT4 - b.out.BX(k)) * b.SIJ(k, 0) + (b.GRT4 - b.out.BX(k)) * b.SIJ(k, 4));
    }
    EXPECT_NEAR(net, outer, 1e-9);
}
