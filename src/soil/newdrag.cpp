#include "soil/newdrag.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"

namespace zirta {

namespace {
constexpr double karman = 0.4;
constexpr double karman_sq = 0.16000000000000003;
constexpr double prandtl_factor = 0.4210526315789474;  // 0.4/0.95
constexpr double cover_roughness = 0.007775;           // m, snow or ice
// Most unstable bulk Richardson number the stability law is taken at. Beyond the fit (Ri < -5) the
// stability parameter follows a straight line without end: as the wind dies over a surface warmer
// than the air, the stability terms of heat cancel ever more of the log-profile L_h (all but a few
// ten-thousandths of it at -1e8, all but round-off near -1e28), until the coefficient is infinite or
// not a number (a wind of 4e-16 m/s left over by the sub-step interpolation gives -2e30). Held at
// this value, the coefficient stays finite and the exchange it carries (coefficient times wind)
// falls with the wind to the calm value, none, instead of growing as the wind's inverse square root.
constexpr double ri_most_unstable = -1e8;

// Stability functions of momentum and heat: Beljaars-Holtslag for stable air, Paulson otherwise.
double psi_h(double s, bool stable) {
    if (stable)
        return -std::pow(1.0 + 2.0 * s / 3.0, 1.5) - 9.524285714285714 + 1.0 -
               0.6667 * (s - 14.285714285714286) * std::exp(-0.35 * s);
    return 2.0 * std::log((std::sqrt(1.0 - 11.6 * s) + 1.0) * 0.5);
}
// Both functions at s; the stable forms share their exponential, taken once.
struct Stability {
    double m, h;
};
Stability psi_mh(double s, bool stable) {
    if (stable) {
        const double decay = std::exp(-0.35 * s);
        return {-(s + 9.524285714285714) - 0.6667 * (s - 14.285714285714286) * decay,
                -std::pow(1.0 + 2.0 * s / 3.0, 1.5) - 9.524285714285714 + 1.0 -
                    0.6667 * (s - 14.285714285714286) * decay};
    }
    const double x = std::pow(1.0 - 19.0 * s, 0.25);
    return {std::log((x * x + 1.0) * 0.125 * ((x + 1.0) * (x + 1.0))) + 1.570796327 - 2.0 * std::atan(x),
            psi_h(s, false)};
}
}  // namespace

DragStart drag_start(const zirta_global& g, std::int32_t flag, double ta, double ts) {
    DragStart s;
    s.z = g.iheightn - g.hm;
    s.z0 = flag != 0 ? g.z0l : (g.hm <= eps ? g.rough : cover_roughness);
    if (s.z <= eps || s.z0 <= eps) return s;  // no logarithmic profile without height or roughness
    s.profile = true;
    const double z = s.z, z0 = s.z0;
    const double u = s.u = g.uaf;

    // Bulk Richardson number.
    double ri = 0.0;
    if (!(std::fabs(ta - ts) <= eps || u <= eps))
        ri = std::max(ri_most_unstable, 19.62 * z * (ta - ts) / (u * u * (ta + ts)));
    s.ri = ri;

    const double lm = s.lm = std::log(z / z0);
    const double cn = karman_sq / (lm * lm);  // neutral coefficient

    // First guess of the friction velocity.
    double f = 1.0;
    if (ri < 0.0) {
        f = 1.0 - 9.4 * ri / (1.0 + 69.56 * std::sqrt(std::fabs(ri)) * cn * std::sqrt(z / z0));
    } else if (ri > eps) {
        f = 1.0 / ((1.0 + 4.7 * ri) * (1.0 + 4.7 * ri));
    }
    s.ustar = std::sqrt(cn * f) * u;
    return s;
}

namespace {

// One step of the iteration at the scalar roughness z0h (m): the stability parameter from the bulk
// Richardson number, then the friction velocity and the coefficient it gives.
DragStep drag_step(const DragStart& s, double z0h) {
    const double z = s.z, u = s.u, ri = s.ri, lm = s.lm;
    const double lh = std::log(z / z0h);

    // Fitted stability parameter of the unstable range.
    auto unstable_zeta = [](double r, double lm_, double lh_) {
        return (((0.003 * lh_ + 0.0059) * lm_ + 0.045 * r + 0.8845 - 0.0828 * lh_) * lm_ +
                (0.1739 * lh_ - 0.9213) * lh_ - 0.1057) * r;
    };

    double zeta = 0.0;
    if (ri > 0.2) {
        zeta = (0.7529 * lm + 14.94) * ri - 1.303 + 0.1569 * lm - 0.3091 * lh;
    } else if (ri > 0.0) {
        zeta = std::max(0.0, (((0.5738 * lh - 0.4399) * lm + 52.5 - 4.901 * lh) * ri +
                              ((1.54 - 0.0539 * lh) * lm - 3.282) - 0.669 * lh) * ri);
    } else if (ri >= -5.0 && ri < 0.0) {
        zeta = unstable_zeta(ri, lm, lh);
    } else if (ri < -5.0) {
        // Beyond the fit: the straight line through its values at -2 and -5.
        const double f2 = unstable_zeta(-2.0, lm, lh), f5 = unstable_zeta(-5.0, lm, lh);
        zeta = f2 + (f5 - f2) * (ri + 2.0) / -3.0;
    }
    const double zeta0 = z0h * zeta / z;

    const bool stable = ri > 0.0;
    DragStep step;
    if (u > 0.001 || std::fabs(ri) >= eps) {
        const Stability at = psi_mh(zeta, stable), at0 = psi_mh(zeta0, stable);
        step.ustar = karman * u / (lh - at.m + at0.m);
        step.c = std::max(0.0, (step.ustar / u) * prandtl_factor / (lh - at.h + at0.h));
    } else {
        // Calm and neutral: the neutral coefficient of the scalar roughness, taken as converged.
        step.c = prandtl_factor / (lh - psi_h(zeta, stable) + psi_h(zeta0, stable));
        step.calm = true;
    }
    return step;
}

}  // namespace

double newdrag(DragStart& s, double d) {
    if (!s.profile) return 0.0;
    double ustar = s.ustar;
    double c = 0.0;
    for (int pass = 1; pass <= 6; ++pass) {
        // Scalar roughness length, never above the momentum one: at or above it, it is taken as
        // 0.9·z0, whatever the friction velocity and diffusivity, so that step is worked out once.
        const bool has_ustar = std::fabs(ustar) > eps;
        const double z0h = has_ustar ? d / (karman * ustar) : s.z0;
        DragStep step;
        if (has_ustar && z0h >= s.z0) {
            if (!s.capped) s.capped = drag_step(s, 0.9 * s.z0);
            step = *s.capped;
        } else {
            step = drag_step(s, z0h);
        }
        c = step.c;
        if (step.calm || std::fabs(step.ustar - ustar) <= 0.001) break;
        ustar = step.ustar;
    }
    return round(c, 20);
}

double newdrag(const zirta_global& g, std::int32_t flag, double ta, double ts, double d) {
    DragStart s = drag_start(g, flag, ta, ts);
    return newdrag(s, d);
}

double drag(const zirta_global& g, double ta, double ts, double d) {
    // Height, roughness, Richardson number and first-guess friction velocity as newdrag's, the ground's.
    const DragStart s = drag_start(g, 0, ta, ts);
    if (!s.profile) return 0.0;
    const double z = s.z, z0 = s.z0, ri = s.ri, lm = s.lm, ustar = s.ustar;
    double z0h = z0;
    if (std::fabs(ustar) > eps) {
        z0h = d / (karman * ustar);
        if (z0h >= z0) z0h = 0.9 * z0;
    }
    const double lh = std::log(z / z0h);
    const double chn = karman_sq / (0.74 * lm * lh);  // neutral heat coefficient

    // Stability factor: the stable law over a cover, else the fit in mu = ln(z0/z0h).
    const double stable = 1.0 / ((1.0 + 4.7 * ri) * (1.0 + 4.7 * ri));
    double f = stable;
    if (!(g.hm > eps && ri >= 0.0)) {
        const double mu = std::log(z0 / z0h);
        const double p = ((0.0327 - 0.0026 * mu) * mu - 0.1571) * mu + 0.5802;
        const double cstar = p > eps ? (((0.536 - 0.0781 * mu) * mu + 4.3431) * mu + 3.2165) * chn * 9.4 *
                                           (lm / lh) * std::pow(z / z0h, p)
                                     : 0.0;
        f = 1.0 - 10.0 * ri / (cstar * std::sqrt(std::fabs(ri)) + 1.0);
        if (!(f > eps)) f = stable;  // not positive (or not a number)
    }
    return round(std::max(0.0, (lm / lh) * f * (g.chnf * g.sigfl + (1.0 - g.sigfl) * chn)), 20);
}

}  // namespace zirta
