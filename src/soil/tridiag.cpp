#include "soil/tridiag.hpp"

#include <cmath>

#include "common/numeric.hpp"

namespace zirta {

namespace {

constexpr double tiny_pivot = 1e-10;

// |r| with the sign of the pivot (+ for a zero pivot).
double sign_rule(double r, double pivot) { return sign(r, pivot); }

template <ZeroSubdiagonal zero_sub>
void thomas_run(std::int32_t s, std::int32_t t, const ColumnArray& a, const ColumnArray& b, const ColumnArray& c,
                const ColumnArray& r, ColumnArray& x, ColumnArray& gam) {
    double beta = b(s);
    x(s) = std::fabs(beta) > tiny_pivot ? r(s) / beta : sign_rule(r(s), beta);
    for (std::int32_t j = s + 1; j <= t; ++j) {
        // A zero pivot would make the factor infinite and fill the column with NaN: the row
        // above is then decoupled instead (its correction already follows the sign rule).
        double gj = c(j - 1) / beta;
        if (!std::isfinite(gj)) gj = 0.0;
        gam(j) = gj;
        beta = b(j) - gj * a(j);
        const bool guard = std::fabs(beta) <= tiny_pivot || (zero_sub == ZeroSubdiagonal::sign_rule && a(j) == 0.0);
        x(j) = guard ? sign_rule(r(j), beta) : (r(j) - a(j) * x(j - 1)) / beta;
    }
    for (std::int32_t j = t - 1; j >= s; --j) x(j) = x(j) - gam(j + 1) * x(j + 1);
}

}  // namespace

std::int32_t thomas_runs(std::int32_t n, std::int32_t first_air, std::int32_t last_air, const ColumnArray& a,
                         const ColumnArray& b, const ColumnArray& c, const ColumnArray& r, ColumnArray& x,
                         ColumnArray& gam, ZeroSubdiagonal zero_sub) {
    // Each run writes the corrections and factors of its own nodes before it reads them.
    auto run = [&](std::int32_t s, std::int32_t t) {
        if (zero_sub == ZeroSubdiagonal::sign_rule)
            thomas_run<ZeroSubdiagonal::sign_rule>(s, t, a, b, c, r, x, gam);
        else
            thomas_run<ZeroSubdiagonal::solve>(s, t, a, b, c, r, x, gam);
    };
    if (first_air <= 0) {
        if (n >= 1) run(1, n);
        return n >= 1 ? 1 : n + 1;
    }
    for (std::int32_t j = first_air; j <= last_air; ++j) x(j) = 0.0;
    std::int32_t lowest = n + 1;
    if (first_air - 1 >= 1) {
        run(1, first_air - 1);
        lowest = 1;
    }
    if (last_air + 1 <= n) {
        run(last_air + 1, n);
        if (lowest > n) lowest = last_air + 1;
    }
    return lowest;
}

}  // namespace zirta
