#include "vegetation/canopy_solve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/numeric.hpp"
#include "vegetation/canopy_geometry.hpp"

using namespace zirta;

namespace {

constexpr double sigma = 5.669e-08;

// Two layers of a real geometry under a clear sky; the refresh stands in for the interception and
// exchange step and may move the precipitation heat from pass to pass.
struct Canopy {
    zirta_global g;
    std::int32_t n = 2;
    SurfaceTable SIJ;
    LayerReal X, EPSC, ALP, A, TAI;
    CanopyExchange ex;
    CanopyLayerBalance out;
    double SKYT4 = 280.0 / sigma, GRT4 = 330.0 / sigma;
    std::vector<LayerReal> seen;        // X at each refresh
    std::vector<double> heat_by_pass;   // PHEAT(1) the refresh sets at pass p (last value repeats)

    explicit Canopy(std::int32_t layers = 2) : n(layers) {
        g.iw = 17;
        LayerInt code;
        LayerReal lai, sai, clump;
        for (std::int32_t k = 1; k <= n; ++k) {
            code(k) = 6;
            lai(k) = 2.0 / k;
            sai(k) = 0.4;
            clump(k) = 1.0;
            X(k) = 3.0;
            EPSC(k) = ALP(k) = 0.96;
            A(k) = 150.0 / k;
            ex.EF(k) = -2e-5 / k;
            ex.DEF(k) = 0.0;  // the vapour flux is held fixed here, so its Jacobian is exact
            ex.CHF(k) = 12.0;
            ex.SIGFHI(k) = 0.7;
            TAI(k) = 8.0 - k;
        }
        scalc_2a(n, 30, 9, 9, code, lai, sai, clump, SIJ);
    }
    LayerBalanceInputs inputs() const { return {SIJ, EPSC, ALP, SKYT4, GRT4, A, TAI}; }
    CanopySolveResult run() {
        auto refresh = [this] {
            seen.push_back(X);
            if (!heat_by_pass.empty())
                ex.PHEAT(1) = heat_by_pass[std::min(seen.size(), heat_by_pass.size()) - 1];
        };
        return canopy_temperature_solve(g, n, refresh, inputs(), X, ex, out);
    }
};

}  // namespace

TEST(CanopySolve, ConvergesAndEndsWithTheBalanceOfTheFinalTemperatures) {
    Canopy c;
    const CanopySolveResult r = c.run();
    EXPECT_TRUE(r.converged);
    EXPECT_GT(r.passes, 1);
    EXPECT_EQ(c.seen.size(), static_cast<std::size_t>(r.passes));
    EXPECT_EQ(c.g.error_code, 0);
    EXPECT_EQ(c.g.error_type, 0);
    for (std::int32_t k = 1; k <= 2; ++k) {
        EXPECT_LT(std::fabs(c.out.FX(k)), 0.05);  // the final evaluation is at the solved temperatures
        double B = 0.0, DB = 0.0;
        bfunc(c.EPSC(k), c.X(k), B, DB);
        EXPECT_EQ(c.out.BX(k), B);
    }

    // Started from its own solution: one pass (one refresh) and the final evaluation.
    Canopy again;
    again.X = c.X;
    const CanopySolveResult r1 = again.run();
    EXPECT_TRUE(r1.converged);
    EXPECT_EQ(r1.passes, 1);
    EXPECT_EQ(again.seen.size(), 1u);
}

// A precipitation heat that jumps by 1 W/m² every pass moves the solution by more than the
// tolerance each time; when it settles only for the 10th pass, that pass still ends in failure.
TEST(CanopySolve, PassLimitIsTestedBeforeTheTolerance) {
    std::vector<double> settles_at_ten, never;
    for (int p = 1; p <= 9; ++p) settles_at_ten.push_back(p % 2 ? 1.0 : -1.0);
    settles_at_ten.push_back(settles_at_ten.back());  // pass 10 repeats pass 9: its step is tiny
    for (int p = 1; p <= 12; ++p) never.push_back(p % 2 ? 30.0 : -30.0);
    for (const auto& heat : {settles_at_ten, never}) {
        Canopy c;
        c.heat_by_pass = heat;
        const CanopySolveResult r = c.run();
        EXPECT_FALSE(r.converged);
        EXPECT_EQ(r.passes, 10);
        EXPECT_EQ(c.seen.size(), 10u);  // ten refreshes, eleven evaluations
        EXPECT_EQ(c.X, c.TAI);          // the air of each layer, in °C
        EXPECT_EQ(c.g.error_code, 1);
        EXPECT_EQ(c.g.error_type, 2);
        double B = 0.0, DB = 0.0;
        bfunc(c.EPSC(1), c.TAI(1), B, DB);
        EXPECT_EQ(c.out.BX(1), B);  // the last evaluation is at the air temperatures
    }
    // The settling case does meet the tolerance at its 10th step: the step from the temperatures
    // that pass starts from, with its precipitation heat, is tiny.
    Canopy c;
    c.heat_by_pass = settles_at_ten;
    c.run();
    Canopy probe;
    probe.X = c.seen[9];
    probe.ex.PHEAT(1) = settles_at_ten[9];
    feval(2, probe.inputs(), probe.X, probe.ex, probe.out);
    LayerReal DX;
    solve(1, 2, probe.out.FX, probe.out.DFX, DX);
    EXPECT_LE(std::fabs(DX(1)) + std::fabs(DX(2)), 0.01);
}

// One layer: the normal equations reduce to the plain Newton step -FX/DFX.
TEST(CanopySolve, OneLayerStepIsTheNewtonStep) {
    Canopy c(1);
    c.X(1) = -6.0;
    Canopy probe(1);
    probe.X(1) = -6.0;
    feval(1, probe.inputs(), probe.X, probe.ex, probe.out);
    c.run();
    ASSERT_GE(c.seen.size(), 2u);
    EXPECT_NEAR(c.seen[1](1) - -6.0, -probe.out.FX(1) / probe.out.DFX(1, 1), 1e-13);
}
