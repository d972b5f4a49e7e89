#include "vegetation/canopy_linalg.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "common/fatal.hpp"
#include "common/line_writer.hpp"
#include "common/numeric.hpp"

namespace zirta {

namespace {
// The arrays are fixed in size: an order outside them is a fault of the caller, stopped here
// rather than written past the end.
template <std::size_t N>
void check_order(std::int32_t n) {
    if (n < 1 || n > static_cast<std::int32_t>(N))
        fatal({"canopy linear algebra called with order " + std::to_string(n) + " for arrays of " + std::to_string(N)});
}
}  // namespace

template <std::size_t N>
void ludcmp(std::int32_t iw, std::int32_t n, PivotRecord<N>& indx, SmallMatrix<N>& a, double& d, LuStop stop) {
    check_order<N>(n);
    d = 1.0;
    // Element check, row by row, and the scale factor of each row. A value that is not a number
    // fails it like a small one, so that no NaN runs on into the solution. A row of zeros (singular
    // only) gets no scale: it offers no pivot, and its column stops below.
    SmallVector<N> vv;
    for (std::int32_t i = 1; i <= n; ++i) {
        double big = 0.0;
        for (std::int32_t j = 1; j <= n; ++j) {
            const double m = std::fabs(a(i, j));
            if (!std::isfinite(m) || (stop == LuStop::small_element && !(m > tiny_element)))
                fatal({(FreeLine() << "ludcmb" << iw << i << j << a(i, j)).str()});
            if (m > big) big = m;
        }
        vv(i) = big > 0.0 ? 1.0 / big : 0.0;
    }
    // Crout's method, column by column.
    for (std::int32_t j = 1; j <= n; ++j) {
        for (std::int32_t i = 1; i <= j - 1; ++i) {
            double s = a(i, j);
            for (std::int32_t k = 1; k <= i - 1; ++k) s -= a(i, k) * a(k, j);
            a(i, j) = s;
        }
        double best = 0.0;
        std::int32_t p = j;
        for (std::int32_t i = j; i <= n; ++i) {
            double s = a(i, j);
            for (std::int32_t k = 1; k <= j - 1; ++k) s -= a(i, k) * a(k, j);
            a(i, j) = s;
            const double cand = vv(i) * std::fabs(s);
            // Ties and near-ties go to the lower row.
            if (cand >= best || std::fabs(cand - best) < tiny_element) {
                best = cand;
                p = i;
            }
        }
        if (p != j) {
            for (std::int32_t k = 1; k <= n; ++k) {
                const double t = a(p, k);
                a(p, k) = a(j, k);
                a(j, k) = t;
            }
            d = -d;
            vv(p) = vv(j);
        }
        indx(j) = p;
        if (stop == LuStop::singular && !(std::fabs(a(j, j)) > singular_pivot))
            fatal({"singular canopy matrix at record " + std::to_string(iw) + ": no pivot in column " + std::to_string(j)});
        if (std::fabs(a(j, j)) <= tiny_element) a(j, j) = tiny_element;
        if (j < n) {
            const double r = 1.0 / a(j, j);
            for (std::int32_t i = j + 1; i <= n; ++i) a(i, j) *= r;
        }
    }
}

template <std::size_t N>
void lubksb(std::int32_t n, const PivotRecord<N>& indx, const SmallMatrix<N>& a, SmallVector<N>& b) {
    check_order<N>(n);
    std::int32_t m = 0;  // first row with a nonzero value; leading zeros are skipped in the sums
    for (std::int32_t i = 1; i <= n; ++i) {
        const std::int32_t p = indx(i);
        double s = b(p);
        b(p) = b(i);
        if (m != 0) {
            for (std::int32_t k = m; k <= i - 1; ++k) s -= a(i, k) * b(k);
        } else if (s != 0.0) {
            m = i;
        }
        b(i) = s;
    }
    for (std::int32_t i = n; i >= 1; --i) {
        double s = b(i);
        for (std::int32_t k = i + 1; k <= n; ++k) s -= a(i, k) * b(k);
        b(i) = std::fabs(a(i, i)) > tiny_element ? s / a(i, i) : s * 1e10;
    }
}

template <std::size_t N>
void matinv(std::int32_t iw, std::int32_t n, SmallMatrix<N>& a, SmallMatrix<N>& y, LuStop stop) {
    y.fill(0.0);
    for (std::int32_t i = 1; i <= n; ++i) y(i, i) = 1.0;
    PivotRecord<N> indx;
    double d = 1.0;
    ludcmp(iw, n, indx, a, d, stop);
    SmallVector<N> col;
    for (std::int32_t j = 1; j <= n; ++j) {
        for (std::int32_t i = 1; i <= n; ++i) col(i) = y(i, j);
        lubksb(n, indx, a, col);
        for (std::int32_t i = 1; i <= n; ++i) y(i, j) = col(i);
    }
}

template <std::size_t N>
void solve(std::int32_t iw, std::int32_t n, const SmallVector<N>& FX, const SmallMatrix<N>& DFX, SmallVector<N>& DX) {
    check_order<N>(n);
    SmallMatrix<N> T, Tinv;
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t j = 1; j <= n; ++j) {
            double s = 0.0;
            for (std::int32_t k = 1; k <= n; ++k) s += DFX(k, i) * DFX(k, j);
            T(i, j) = s;
        }
    matinv(iw, n, T, Tinv);
    SmallVector<N> V;
    for (std::int32_t i = 1; i <= n; ++i) {
        double s = 0.0;
        for (std::int32_t k = 1; k <= n; ++k) s += DFX(k, i) * (-FX(k));
        V(i) = s;
    }
    DX.fill(0.0);
    for (std::int32_t j = 1; j <= n; ++j)
        for (std::int32_t i = 1; i <= n; ++i) DX(i) = round(DX(i) + Tinv(i, j) * V(j), 15);
}

template void ludcmp<3>(std::int32_t, std::int32_t, PivotRecord<3>&, SmallMatrix<3>&, double&, LuStop);
template void ludcmp<4>(std::int32_t, std::int32_t, PivotRecord<4>&, SmallMatrix<4>&, double&, LuStop);
template void lubksb<3>(std::int32_t, const PivotRecord<3>&, const SmallMatrix<3>&, SmallVector<3>&);
template void lubksb<4>(std::int32_t, const PivotRecord<4>&, const SmallMatrix<4>&, SmallVector<4>&);
template void matinv<3>(std::int32_t, std::int32_t, SmallMatrix<3>&, SmallMatrix<3>&, LuStop);
template void matinv<4>(std::int32_t, std::int32_t, SmallMatrix<4>&, SmallMatrix<4>&, LuStop);
template void solve<3>(std::int32_t, std::int32_t, const SmallVector<3>&, const SmallMatrix<3>&, SmallVector<3>&);

}  // namespace zirta
