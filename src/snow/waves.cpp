#include "snow/waves.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"

namespace zirta {

namespace {

constexpr double least_wave = 1e-4;  // cm of water: less does not make a wave of its own
constexpr double front_tolerance = 0.005;  // an arrival is taken when its front lies within this share of the depth

void snow_failure(zirta_global& g) {
    ++g.snowpack.failures;
    g.error_type = 4;
    g.error_code = 1;
}

// Wake factor: how much faster a front moves in the drainage of a wave made D earlier.
double wake(double N, double t, double D) {
    return std::pow(1.0 - std::pow(t / (t + D), 1.0 / (N - 1.0)), -(N - 1.0) / N);
}

// Absolute time at which the front of row i reaches the base.
double arrival(const SnowpackMemory& s, int32 i) { return s.WAVE(i, WAVE_TRAVEL) - s.WAVE(i, WAVE_BORN); }

bool no_frozen_part(double f) { return std::fabs(1.0 + f) <= eps; }

// Frozen part of a wave of depth z whose column 5 holds f (0 unless there is one).
double frozen_part(const SnowpackMemory& s, double z, double f) {
    return (z > eps && std::fabs(s.KAPPA) > eps && f > eps) ? draining_volume(s.KAPPA, s.N, z, f) : 0.0;
}

// Newton slope of a front depth fd(t) = Zf(t)·G(t, D): its exact derivative.
double front_slope(double N, double fd, double t, double D) {
    if (t <= eps || std::fabs(t + D) <= eps) return 0.0;
    const double den = std::pow(t, -1.0 / (N - 1.0)) - std::pow(t + D, -1.0 / (N - 1.0));
    if (std::fabs(den) <= eps) return 0.0;
    return (fd / N) * (std::pow(t, -N / (N - 1.0)) - std::pow(t + D, -N / (N - 1.0))) / den;
}

// Front of wave i behind a predecessor without frozen part (elapsed time t, created D later).
double wake_front(zirta_global& g, double V, double t, double D) {
    const SnowpackMemory& s = g.snowpack;
    const double zf = free_front_depth(s.KAPPA, s.N, V, t);
    if (zf == 0.0) return 0.0;
    const double r = D > eps ? zf * wake(s.N, t, D) : s.SD;
    if (r < 0.99 * zf) snow_failure(g);
    return r;
}

// Draining volume with the elapsed time te, taken as 1 when it is not positive.
double drained_at(const SnowpackMemory& s, double z, double te) {
    if (!(z > eps && std::fabs(s.KAPPA) > eps && std::fabs(s.N - 1.0) > eps)) return 0.0;
    return draining_volume(s.KAPPA, s.N, z, te <= eps ? 1.0 : te);
}

}  // namespace

double free_front_depth(double C, double N, double V, double t) {
    const double v = V / (N - 1.0);
    if (std::fabs(t) <= eps || v <= eps) return 0.0;  // a negative volume has no front either
    return C * std::pow(v, (N - 1.0) / N) * std::pow(t, 1.0 / N);
}

double free_arrival_time(double C, double N, double V, double z) {
    return std::pow((N - 1.0) / V, N - 1.0) * std::pow(z / C, N);
}

double draining_volume(double C, double N, double z, double t) {
    return (N - 1.0) * std::pow(z / C, N / (N - 1.0)) * std::pow(t, -1.0 / (N - 1.0));
}

void removewave(zirta_global& g, int32 I, int32& n) {
    Fixed2<double, max_waves, n_wave_cols>& W = g.snowpack.WAVE;
    for (int32 r = I; r < n; ++r)
        for (int32 c = 1; c <= n_wave_cols; ++c) W(r, c) = W(r + 1, c);
    n -= 1;
}

void collide(zirta_global& g, int32 I, int32 J, int32 mode, double t) {
    SnowpackMemory& s = g.snowpack;
    auto& W = s.WAVE;
    if (mode == 1) {
        W(I, WAVE_BORN) = W(J, WAVE_BORN);
        W(I, WAVE_DEPTH) = W(J, WAVE_DEPTH);
        const double f = W(I, WAVE_FROZEN);
        if (no_frozen_part(f)) {
            W(I, WAVE_VOLUME) = W(I, WAVE_VOLUME) + W(J, WAVE_VOLUME);
        } else {  // the older wave's frozen part stays in the pack
            const double X = frozen_part(s, W(I, WAVE_DEPTH), f);
            W(I, WAVE_VOLUME) = std::max(0.0, W(I, WAVE_VOLUME) + W(J, WAVE_VOLUME) - X);
        }
        W(I, WAVE_FROZEN) = W(J, WAVE_FROZEN);
        removewave(g, J, s.SMWAVES);
        W(I, WAVE_TRAVEL) =
            (W(I, WAVE_DEPTH) > 0.0 && W(I, WAVE_VOLUME) > eps) ? bottom(g, I, W(I, WAVE_VOLUME)) : 0.0;
    } else if (mode == 2) {
        const double z = W(I, WAVE_DEPTH);
        double X = (z > eps && std::fabs(s.KAPPA) > eps) ? drained_at(s, z, t + W(I, WAVE_BORN)) : 0.0;
        const double f = W(I, WAVE_FROZEN);
        if (!no_frozen_part(f)) X = std::max(0.0, X - frozen_part(s, z, f));
        W(I, WAVE_BORN) = W(J, WAVE_BORN);
        W(I, WAVE_DEPTH) = W(J, WAVE_DEPTH);
        W(I, WAVE_FROZEN) = W(J, WAVE_FROZEN);
        W(I, WAVE_VOLUME) = X + W(J, WAVE_VOLUME);
        W(I, WAVE_TRAVEL) = W(J, WAVE_BORN) + t;
        removewave(g, J, s.SMWAVES);
    }
}

void checkwaves(zirta_global& g) {
    SnowpackMemory& s = g.snowpack;
    int32 n = s.SMWAVES;
    while (n > 1 && arrival(s, n - 1) > arrival(s, n)) {
        collide(g, n - 1, n, 1, 0.0);
        n = s.SMWAVES;
    }
}

double depth(zirta_global& g, int32 i, double t) {
    const SnowpackMemory& s = g.snowpack;
    const auto& W = s.WAVE;
    const double C = s.KAPPA, N = s.N, V = W(i, WAVE_VOLUME);
    if (i == 1) return free_front_depth(C, N, V, t);
    const double D = W(i - 1, WAVE_BORN) - W(i, WAVE_BORN);
    const double f = W(i - 1, WAVE_FROZEN);
    if (no_frozen_part(f)) return wake_front(g, V, t, D);
    const double F = frozen_part(s, W(i - 1, WAVE_DEPTH), f);
    if (V <= eps || F <= eps) return 0.0;
    const double ratio = std::pow(V / F, N - 1.0) - 1.0;
    if (std::fabs(ratio) <= eps) return 0.0;
    const double tc = D / ratio;  // when the front catches up with where the frozen part's would be
    if (t < tc || V < F) return free_front_depth(C, N, V, t);
    const double zf = free_front_depth(C, N, V - F, t);
    if (zf == 0.0) return 0.0;
    return D > eps ? zf * wake(N, t, D) : s.SD;
}

double bottom(zirta_global& g, int32 i, double V) {
    const SnowpackMemory& s = g.snowpack;
    const auto& W = s.WAVE;
    const double C = s.KAPPA, N = s.N, z = W(i, WAVE_DEPTH);
    const bool lone_defined = V > eps && z > eps && std::fabs(C) > eps && std::fabs(N - 1.0) > eps;
    if (i == 1) return (V > eps && z > eps && C > eps && std::fabs(N - 1.0) > eps) ? free_arrival_time(C, N, V, z) : 0.0;
    if (z <= 0.0) return 0.0;
    const double D = W(i - 1, WAVE_BORN) - W(i, WAVE_BORN);
    const double f = W(i - 1, WAVE_FROZEN);
    const double tstep = s.TIMESTP;

    // Newton iteration on the elapsed time t for front(t) = z, from half a step; a negative t
    // restarts at TIMESTP·base^-k. A hundred passes raise the snow failure.
    auto solve = [&](auto&& front, double base) {
        double t = 0.5 * tstep;
        double fd = front(t);
        int32 passes = 0, restarts = 0;
        while (!(std::fabs(fd - z) < front_tolerance * z) && passes < 100) {
            ++passes;
            const double sl = front_slope(N, fd, t, D);
            if (std::fabs(sl) > eps) t -= (fd - z) / sl;
            if (t < 0.0) t = tstep * std::pow(base, -(++restarts));
            fd = front(t);
        }
        if (passes == 100) snow_failure(g);
        return t;
    };
    double result = 0.0;
    if (no_frozen_part(f)) {
        result = solve([&](double t) { return wake_front(g, V, t, D); }, 4.0);
    } else {
        const double tfree = lone_defined ? free_arrival_time(C, N, V, z) : 0.0;
        // The predecessor's frozen part would reach the base first: the front moves alone all the way.
        if (f - W(i - 1, WAVE_BORN) <= tfree - W(i, WAVE_BORN)) return tfree;
        const double F = frozen_part(s, W(i - 1, WAVE_DEPTH), f);
        double fd = 0.0;  // an undefined front keeps its last depth
        auto front = [&](double t) {
            if (std::fabs(t) <= eps || std::fabs(t + D) <= eps || V <= eps || F <= eps) return fd;
            if (free_front_depth(C, N, V, t) > free_front_depth(C, N, F, t + D) && V > F) {
                const double zf = free_front_depth(C, N, V - F, t);  // in the wake, less the frozen part
                fd = D > eps ? zf * wake(N, t, D) : s.SD;
            } else {
                fd = free_front_depth(C, N, V, t);
            }
            return fd;
        };
        result = solve(front, 2.0);
    }
    // A front in a wake is never slower than a lone front. The iteration takes an arrival whose front
    // lies within its tolerance of the base, so the lone front is given the same: a slower front is
    // one the lone front would have carried beyond that tolerance by its arrival time.
    if (lone_defined && result > free_arrival_time(C, N, V, (1.0 + front_tolerance) * z)) snow_failure(g);
    return result;
}

void new_wave(zirta_global& g, double A) {
    SnowpackMemory& s = g.snowpack;
    auto& W = s.WAVE;
    if (A > least_wave) {
        if (s.SMWAVES < max_waves) {
            const int32 n = ++s.SMWAVES;
            W(n, WAVE_BORN) = -s.TOTTIM;
            W(n, WAVE_DEPTH) = s.SD;
            W(n, WAVE_VOLUME) = A;
            W(n, WAVE_FROZEN) = -1.0;
            W(n, WAVE_TRAVEL) = s.SD > eps ? bottom(g, n, A) : 0.0;
        } else {  // a full table: the water joins the newest wave, which travels anew
            const int32 n = s.SMWAVES;
            W(n, WAVE_VOLUME) += A;
            W(n, WAVE_TRAVEL) =
                (W(n, WAVE_DEPTH) > 0.0 && W(n, WAVE_VOLUME) > eps) ? bottom(g, n, W(n, WAVE_VOLUME)) : 0.0;
        }
        checkwaves(g);
    } else if (A > 0.0 && s.SMWAVES >= 2) {
        W(s.SMWAVES - 1, WAVE_VOLUME) += A;
    }
}

double water_in_waves(const SnowpackMemory& s) {
    double w = 0.0;
    for (int32 i = 1; i <= s.SMWAVES; ++i) {
        const double c = -s.WAVE(i, WAVE_BORN);
        w += arrival(s, i) < s.TOTTIM ? drained_at(s, s.WAVE(i, WAVE_DEPTH), s.TOTTIM - c) : s.WAVE(i, WAVE_VOLUME);
    }
    return w;
}

void shoveout(zirta_global& g, double& OUT, SnowWaterBudget& budget) {
    SnowpackMemory& s = g.snowpack;
    auto& W = s.WAVE;
    const double Tend = s.TOTTIM + s.TIMESTP;
    if (s.SD > 0.0 && s.SMWAVES > 0 && s.TIMESTP > 0) {
        int32 m = 0;
        for (int32 i = 1; i <= s.SMWAVES; ++i)
            if (arrival(s, i) < Tend) ++m;
        double t = s.TOTTIM;
        for (int32 j = 1; j <= m && t < Tend; ++j) {
            const double c = -W(1, WAVE_BORN), z = W(1, WAVE_DEPTH), f = W(1, WAVE_FROZEN);
            const double ta = std::max(t, arrival(s, 1));
            const double end = j == m ? Tend : arrival(s, 2);
            double tb = end;
            bool drained = false;
            if (!no_frozen_part(f)) {  // drains down to its frozen part, which stays in the pack
                const double fa = f + c;
                tb = std::min(tb, fa);
                drained = !(end < fa);
            }
            OUT += drained_at(s, z, ta - c) - drained_at(s, z, tb - c);
            if (drained) removewave(g, 1, s.SMWAVES);
            else if (j < m) collide(g, 1, 2, 2, tb);
            t = tb;
        }
    } else if (!(s.SD > 0.0) && s.SMWAVES > 0) {  // no pack left: every wave gives up its water
        OUT += water_in_waves(s);
        s.SMWAVES = 0;
    }
    // Water squeezed out of the pack at its densest left already: the waves that carried it give
    // that much less. Without waves nothing of it is left to drain.
    const double ahead = std::min(OUT, s.drained_ahead);
    OUT -= ahead;
    s.drained_ahead = s.SMWAVES > 0 ? s.drained_ahead - ahead : 0.0;

    if (OUT > 0.0) {
        if (s.RAIN2 > OUT) {
            s.RAIN2 -= OUT;
        } else if (s.SWE > eps) {
            s.SWE += s.RAIN2 - OUT;
            s.RAIN2 = 0.0;
        } else {
            budget.empty_outflow += OUT;
        }
        if (s.SWE < 0.0 || s.SD < 0.0) {
            budget.zeroing -= s.SWE;
            s.SWE = s.SD = s.RHO = 0.0;
        }
    }
}

}  // namespace zirta
