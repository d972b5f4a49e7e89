#include "soil/tridiag.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace zirta;

namespace {

// Residual of row j of the tridiagonal system with the solution x.
double row_residual(const ColumnArray& a, const ColumnArray& b, const ColumnArray& c, const ColumnArray& r,
                    const ColumnArray& x, int j, int lo, int hi) {
    double s = b(j) * x(j) - r(j);
    if (j > lo) s += a(j) * x(j - 1);
    if (j < hi) s += c(j) * x(j + 1);
    return s;
}

struct System {
    ColumnArray a{}, b{}, c{}, r{}, x{}, gam{};
};

System random_system(int n, unsigned seed) {
    System s;
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int j = 1; j <= n; ++j) {
        s.a(j) = u(gen);
        s.c(j) = u(gen);
        s.b(j) = 3.0 + u(gen);
        s.r(j) = 10.0 * u(gen);
    }
    return s;
}

}  // namespace

TEST(ThomasRuns, SolvesWholeColumnWithoutAir) {
    for (int n : {1, 2, 7, 102}) {
        SCOPED_TRACE(n);
        System s = random_system(n, 11u + static_cast<unsigned>(n));
        const int lowest = thomas_runs(n, 0, 0, s.a, s.b, s.c, s.r, s.x, s.gam, ZeroSubdiagonal::solve);
        EXPECT_EQ(lowest, 1);
        for (int j = 1; j <= n; ++j) EXPECT_NEAR(row_residual(s.a, s.b, s.c, s.r, s.x, j, 1, n), 0.0, 1e-12);
    }
}

TEST(ThomasRuns, AirLayersSplitTheColumnIntoTwoIndependentRuns) {
    // Air at 4..6 (node 5 is not air but lies between air layers, so it is not solved either).
    const int n = 10;
    System s = random_system(n, 5u);
    for (int j = 1; j <= n; ++j) s.x(j) = s.gam(j) = 99.0;  // left by an earlier solution
    const int lowest = thomas_runs(n, 4, 6, s.a, s.b, s.c, s.r, s.x, s.gam, ZeroSubdiagonal::solve);
    EXPECT_EQ(lowest, 1);
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(row_residual(s.a, s.b, s.c, s.r, s.x, j, 1, 3), 0.0, 1e-12);
    for (int j = 7; j <= n; ++j) EXPECT_NEAR(row_residual(s.a, s.b, s.c, s.r, s.x, j, 7, n), 0.0, 1e-12);
    for (int j = 4; j <= 6; ++j) EXPECT_EQ(s.x(j), 0.0);

    // Bottom node air: only the run above is solved; top node air: only the run below.
    System t = random_system(n, 6u);
    EXPECT_EQ(thomas_runs(n, 1, 2, t.a, t.b, t.c, t.r, t.x, t.gam, ZeroSubdiagonal::solve), 3);
    for (int j = 3; j <= n; ++j) EXPECT_NEAR(row_residual(t.a, t.b, t.c, t.r, t.x, j, 3, n), 0.0, 1e-12);
    System u = random_system(n, 7u);
    EXPECT_EQ(thomas_runs(n, 9, 10, u.a, u.b, u.c, u.r, u.x, u.gam, ZeroSubdiagonal::solve), 1);
    for (int j = 1; j <= 8; ++j) EXPECT_NEAR(row_residual(u.a, u.b, u.c, u.r, u.x, j, 1, 8), 0.0, 1e-12);
    EXPECT_EQ(u.x(9), 0.0);
    EXPECT_EQ(u.x(10), 0.0);
    // All air: nothing solved.
    System v = random_system(3, 8u);
    EXPECT_EQ(thomas_runs(3, 1, 3, v.a, v.b, v.c, v.r, v.x, v.gam, ZeroSubdiagonal::solve), 4);
}

TEST(ThomasRuns, PivotGuardTakesTheResidualWithThePivotSign) {
    // A vanishing first pivot: |r| with the pivot's sign (+ for an exact zero), and no NaN
    // reaches the rows above.
    struct Case { double b1; double want; };
    for (const Case& k : {Case{0.0, 2.0}, Case{-1e-11, -2.0}, Case{1e-11, 2.0}}) {
        SCOPED_TRACE(k.b1);
        System s;
        s.b(1) = k.b1;
        s.r(1) = -2.0;
        s.a(2) = 0.5;
        s.c(1) = 1.0;
        s.b(2) = 4.0;
        s.r(2) = 1.0;
        thomas_runs(2, 0, 0, s.a, s.b, s.c, s.r, s.x, s.gam, ZeroSubdiagonal::solve);
        EXPECT_TRUE(std::isfinite(s.x(1)));
        EXPECT_TRUE(std::isfinite(s.x(2)));
        if (k.b1 == 0.0) {
            EXPECT_EQ(s.x(1), k.want);  // decoupled from the row above
        }
    }
}

TEST(ThomasRuns, ZeroSubdiagonalFollowsTheSignRuleOnlyInTheHeatPass) {
    System s;
    s.b(1) = 2.0;
    s.r(1) = 4.0;
    s.c(1) = 0.0;
    s.a(2) = 0.0;
    s.b(2) = -5.0;
    s.r(2) = 3.0;
    System t = s;
    thomas_runs(2, 0, 0, s.a, s.b, s.c, s.r, s.x, s.gam, ZeroSubdiagonal::solve);
    EXPECT_DOUBLE_EQ(s.x(2), -0.6);
    thomas_runs(2, 0, 0, t.a, t.b, t.c, t.r, t.x, t.gam, ZeroSubdiagonal::sign_rule);
    EXPECT_DOUBLE_EQ(t.x(2), -3.0);
    EXPECT_DOUBLE_EQ(t.x(1), 2.0);
}
