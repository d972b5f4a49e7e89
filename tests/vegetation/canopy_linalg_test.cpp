#include "vegetation/canopy_linalg.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "common/numeric.hpp"

using namespace zirta;

namespace {

using M2 = SmallMatrix<3>;

template <std::size_t N>
SmallMatrix<N> rows(const std::vector<std::vector<double>>& r) {
    SmallMatrix<N> a;
    for (std::size_t i = 0; i < r.size(); ++i)
        for (std::size_t j = 0; j < r[i].size(); ++j) a(static_cast<std::int32_t>(i + 1), static_cast<std::int32_t>(j + 1)) = r[i][j];
    return a;
}

// The stop of the element check: its one line and the exit status.
template <std::size_t N>
std::string stop_line(std::int32_t iw, std::int32_t n, SmallMatrix<N> a, LuStop stop = LuStop::small_element) {
    PivotRecord<N> indx;
    double d = 0.0;
    try {
        ludcmp(iw, n, indx, a, d, stop);
    } catch (const FatalStop& stop) {
        EXPECT_EQ(stop.status, 1);
        EXPECT_EQ(stop.lines.size(), 1u);
        return stop.lines.empty() ? "" : stop.lines.front();
    }
    return "no stop";
}

}  // namespace

TEST(CanopyLinearAlgebra, OrderOne) {
    SmallMatrix<3> a;
    a(1, 1) = -4.0;
    PivotRecord<3> indx;
    double d = 0.0;
    ludcmp(1, 1, indx, a, d);
    EXPECT_EQ(indx(1), 1);
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(a(1, 1), -4.0);
    SmallVector<3> b;
    b(1) = 3.0;
    lubksb(1, indx, a, b);
    EXPECT_EQ(b(1), 3.0 / -4.0);
    SmallMatrix<3> y;
    a(1, 1) = 8.0;
    matinv(1, 1, a, y);
    EXPECT_EQ(y(1, 1), 0.125);
}

// The element check scans row by row and stops at the first element of magnitude at most 1e-10,
// singular matrix or not; the record index is that of the caller. The line is the same in single-
// and multi-point runs: nothing of the run mode enters it.
TEST(CanopyLinearAlgebra, ElementCheckStopsTheRun) {
    EXPECT_EQ(stop_line<3>(7, 2, rows<3>({{2, 0}, {1, 3}})), "ludcmb 7 1 2 0");
    EXPECT_EQ(stop_line<3>(12, 3, rows<3>({{1, 2, 0}, {0, 1, 2}, {2, 1, 1}})), "ludcmb 12 1 3 0");
    EXPECT_EQ(stop_line<4>(3, 2, rows<4>({{1, 2}, {3, 1e-10}})), "ludcmb 3 2 2 1E-10");
    EXPECT_EQ(stop_line<4>(3, 2, rows<4>({{1, 2}, {3, 1.0000001e-10}})), "no stop");
    EXPECT_EQ(stop_line<3>(5, 2, rows<3>({{1, NAN}, {3, 1}})), "ludcmb 5 1 2 NAN");
    EXPECT_EQ(stop_line<3>(5, 2, rows<3>({{1, 2}, {-INFINITY, 1}})), "ludcmb 5 2 1 -INF");
}

// Stopped only by a singular matrix (the radiation system): zero elements, a zero diagonal included,
// are solved like any others; a column that leaves no pivot (the matrix has no inverse) or a row of
// zeros stops the run naming the record and the column; a value that is not finite still stops with
// the element's line. Under the element check the same singular matrix goes on with a floored pivot.
TEST(CanopyLinearAlgebra, SingularOnlyStop) {
    const std::vector<std::vector<std::vector<double>>> regular = {
        {{2, 0}, {1, 3}}, {{0, 1}, {1, 0}}, {{1, 0, 0}, {0, 0, 2}, {0, 3, 1e-12}}, {{4, 0, 0}, {0, 1e-200, 0}, {0, 0, 1}}};
    for (const auto& r : regular) {
        const std::int32_t n = static_cast<std::int32_t>(r.size());
        SCOPED_TRACE(n);
        SmallMatrix<4> a = rows<4>(r), keep = a, y;
        EXPECT_EQ(stop_line<4>(1, n, a, LuStop::singular), "no stop");
        if (r[1][1] == 1e-200) continue;  // a regular pivot below the floor: it becomes 1e-10, as ever
        matinv(1, n, a, y, LuStop::singular);
        for (std::int32_t i = 1; i <= n; ++i)
            for (std::int32_t j = 1; j <= n; ++j) {
                double e = 0.0;
                for (std::int32_t k = 1; k <= n; ++k) e += keep(i, k) * y(k, j);
                EXPECT_NEAR(e, i == j ? 1.0 : 0.0, 1e-12) << i << " " << j;
            }
    }
    EXPECT_EQ(stop_line<4>(8, 2, rows<4>({{1, 1}, {1, 1}}), LuStop::singular),
              "singular canopy matrix at record 8: no pivot in column 2");
    EXPECT_EQ(stop_line<4>(8, 3, rows<4>({{1, 2, 3}, {0, 0, 0}, {1, 0, 1}}), LuStop::singular),
              "singular canopy matrix at record 8: no pivot in column 3");
    EXPECT_EQ(stop_line<4>(8, 2, rows<4>({{0, 0}, {0, 0}}), LuStop::singular),
              "singular canopy matrix at record 8: no pivot in column 1");
    EXPECT_EQ(stop_line<4>(5, 2, rows<4>({{0, NAN}, {3, 1}}), LuStop::singular), "ludcmb 5 1 2 NAN");
    EXPECT_EQ(stop_line<4>(5, 2, rows<4>({{1, 2}, {INFINITY, 0}}), LuStop::singular), "ludcmb 5 2 1 INF");
    EXPECT_EQ(stop_line<4>(8, 2, rows<4>({{1, 1}, {1, 1}})), "no stop");
}

TEST(CanopyLinearAlgebra, PivotSearchGivesTiesToTheLowerRow) {
    struct Case { std::vector<std::vector<double>> a; std::int32_t pivot1; double d; };
    const std::vector<Case> cases = {
        {{{1, 0.5}, {0.5, 0.3}}, 2, -1.0},          // equal candidates 1 and 1
        {{{1, 0.5}, {0.5, 0.5 + 1e-11}}, 2, -1.0},  // second candidate smaller by 2e-11
        {{{1, 0.5}, {0.5, 0.5 + 1e-9}}, 1, 1.0},    // smaller by 2e-9: no longer a near-tie
        {{{2, 0.5}, {0.5, 1}}, 1, 1.0},             // candidates 1 and 0.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a[1][1]);
        M2 a = rows<3>(c.a);
        PivotRecord<3> indx;
        double d = 0.0;
        ludcmp(1, 2, indx, a, d);
        EXPECT_EQ(indx(1), c.pivot1);
        EXPECT_EQ(indx(2), 2);
        EXPECT_EQ(d, c.d);
    }
    M2 a = rows<3>({{1, 0.5}, {0.5, 0.3}});
    PivotRecord<3> indx;
    double d = 0.0;
    ludcmp(1, 2, indx, a, d);
    EXPECT_NEAR(a(2, 2), -0.1, 1e-15);  // the last pivot keeps its sign
    EXPECT_EQ(a(2, 1), 2.0);
}

TEST(CanopyLinearAlgebra, SmallPivotsBecomePlusTenToTheMinusTen) {
    for (double delta : {0.0, 5e-11}) {
        SCOPED_TRACE(delta);
        M2 a = rows<3>({{1, 1 - delta}, {1, 1}});
        PivotRecord<3> indx;
        double d = 0.0;
        ludcmp(1, 2, indx, a, d);
        EXPECT_EQ(a(2, 2), 1e-10);
        SmallVector<3> b;
        b(1) = 1.0;
        b(2) = 2.0;
        lubksb(2, indx, a, b);
        EXPECT_EQ(b(2), -1e10);  // multiplied by 1e10, not divided by the floored pivot
    }
}

TEST(CanopyLinearAlgebra, InverseAndSubstitutionSolve) {
    std::mt19937 gen(14);
    std::uniform_real_distribution<double> u(0.1, 2.0);
    for (int trial = 0; trial < 20; ++trial) {
        SmallMatrix<4> a;
        for (std::int32_t i = 1; i <= 4; ++i)
            for (std::int32_t j = 1; j <= 4; ++j) a(i, j) = (i + j) % 3 == 0 ? -u(gen) : u(gen);
        const SmallMatrix<4> keep = a;
        SmallMatrix<4> y;
        matinv(1, 4, a, y);
        for (std::int32_t i = 1; i <= 4; ++i)
            for (std::int32_t j = 1; j <= 4; ++j) {
                double s = 0.0;
                for (std::int32_t k = 1; k <= 4; ++k) s += keep(i, k) * y(k, j);
                EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-9);
            }
    }
}

TEST(CanopyLinearAlgebra, GaussNewtonStep) {
    // The identity: its normal matrix has zeros off the diagonal, which the element check stops on
    // like any small element; of order 1, or with the zeros filled by a trace of coupling, the step
    // is minus the residuals.
    SmallVector<3> FX, DX;
    FX(1) = 1.0;
    FX(2) = 2.0;
    try {
        solve(6, 2, FX, rows<3>({{1, 0}, {0, 1}}), DX);
        ADD_FAILURE() << "no stop";
    } catch (const FatalStop& stop) {
        EXPECT_EQ(stop.lines.at(0), "ludcmb 6 1 2 0");
    }
    solve(1, 1, FX, rows<3>({{1}}), DX);
    EXPECT_EQ(DX(1), -1.0);
    solve(1, 2, FX, rows<3>({{1, 1e-9}, {1e-9, 1}}), DX);
    EXPECT_NEAR(DX(1), -1.0, 1e-8);
    EXPECT_NEAR(DX(2), -2.0, 1e-8);

    // A square nonsingular Jacobian: the Newton step, each component to 15 decimals.
    const SmallMatrix<3> J = rows<3>({{-14.1, 2.3, 0.4}, {1.7, -11.9, 3.1}, {0.2, 2.8, -9.6}});
    FX(1) = 65.6;
    FX(2) = -12.25;
    FX(3) = 3.5;
    solve(1, 3, FX, J, DX);
    SmallMatrix<3> a = J, inv;
    matinv(1, 3, a, inv);
    for (std::int32_t i = 1; i <= 3; ++i) {
        double newton = 0.0;
        for (std::int32_t k = 1; k <= 3; ++k) newton -= inv(i, k) * FX(k);
        EXPECT_NEAR(DX(i), newton, 1e-12);
        EXPECT_EQ(DX(i), zirta::round(DX(i), 15));
    }
}
