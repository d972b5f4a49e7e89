#include "soil/soil_moisture.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "material/properties.hpp"
#include "soil/node_water.hpp"
#include "soil/soil_water.hpp"
#include "state/met_columns.hpp"
#include "state/soil_columns.hpp"

namespace zirta {

namespace {
constexpr double head_step_fraction = 0.025; // largest head step as a fraction of |pheadmin|
constexpr double default_change = 0.01;      // largest content change of a node without flux

// Head (m) of soil node i at liquid content theta: its kept head when that is of the same content
// (a node a pass leaves as it was), else the retention law's, kept for the next time.
double node_head(zirta_global& g, std::int32_t i, double theta) {
    KeptHead& k = g.record_step.heads(i);
    if (!k.set || !(k.theta == theta)) k = {true, theta, head(g, i, theta)};
    assert(same_bits(k.psi, head(g, i, theta)));
    return k.psi;
}
}  // namespace

void soil_moisture(zirta_global& g, SoilMoistureArgs& s, SoilMoistureWork& w) {
    const std::int32_t n = g.nnodes;
    const double dt = g.deltat;
    s.resid_max = s.dpsi_max = -std::fabs(g.mflag);
    s.resid_signed = 0.0;
    auto is_air = [&](std::int32_t i) { return g.ntype(i) == soil_class::air; };

    // Root uptake of the low vegetation and the canopy, none from frozen nodes.
    for (std::int32_t i = 1; i <= n; ++i) {
        if (is_air(i)) {
            g.sinkr(i) = 0.0;
            continue;
        }
        if (g.veg_flagl == 0 || is_zero(g.sigfl)) g.frl(i) = 0.0;
        if (g.veg_flagh == 0) g.frh(i) = 0.0;
        g.sinkr(i) = root_draw(g, i) * dt / g.delzs(i);
    }

    // ---- assembly ----
    std::int32_t first_air = 0, last_air = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        if (is_air(i)) {  // outside the solved runs: no row (the solver sets their corrections to 0)
            w.a(i) = w.b(i) = w.c(i) = w.r(i) = 0.0;
            if (first_air == 0) first_air = i;
            last_air = i;
            continue;
        }
        const double e = dt / (2.0 * g.delzs(i));
        const double t = g.stt(i), to = s.stt_o(i);
        double rwi = 0.0, riw = 0.0, ji = 0.0, jv = 0.0;
        if (g.ice(i) + s.ice_o(i) > eps) {
            const double rw = dense(t, 0.0, 1), ri = dense(t, 0.0, 2);
            const double rwo = dense(to, 0.0, 1), rio = dense(to, 0.0, 2);
            rwi = 0.5 * (rw / ri + rwo / rio);
            riw = 0.5 * (ri / rw + rio / rwo);
            ji = -rwi * g.dsmdh(i);
        }
        if (g.wvc(i) + s.wvc_o(i) > eps)
            jv = (g.nsoilp(i, soil_col::porosity) - g.soil_moist(i) - g.ice(i)) * s.dqv_dpsi(i) -
                 (1.0 - rwi) * s.qv(i) * g.dsmdh(i);
        w.a(i) = round(-g.khl(i) * e, 15);
        w.c(i) = round(-g.khu(i) * e, 15);
        w.b(i) = round(g.dsmdh(i) + ji + jv + (g.khl(i) + g.khu(i)) * e, 15);
        w.r(i) = round((g.source(i) + s.source_o(i)) * e - 0.5 * (g.sinkr(i) + s.sinkr_o(i)) - (g.vin(i) + s.vin_o(i)) * e -
                           ((g.soil_moist(i) - s.soil_moist_o(i)) + (g.wvc(i) - s.wvc_o(i)) + riw * (g.ice(i) - s.ice_o(i))),
                       15);
        if (std::fabs(w.r(i)) > s.resid_max) {
            s.resid_max = std::fabs(w.r(i));
            s.resid_signed = w.r(i);
        }
    }

    // ---- solution ----
    const std::int32_t first_solved =
        thomas_runs(n, first_air, last_air, w.a, w.b, w.c, w.r, w.x, w.gam, ZeroSubdiagonal::solve);

    // ---- update, from the top down ----
    for (std::int32_t i = n; i >= 1; --i) {
        double x = round(w.x(i), 15);
        if (is_air(i)) {
            g.soil_moist(i) = 0.01 * g.met(g.iw, met_col::rel_humidity);
            s.dpsi_max = std::max(s.dpsi_max, std::fabs(x));
            continue;
        }
        if (g.ntype(i) == soil_class::water) {
            // A water node holds the lake's water, liquid and ice, which the heat pass divides: no
            // retention law of a soil moves it or its head (its law's parameters are not given).
            g.sink(i) = round(g.sinkr(i) * g.delzs(i) / dt, 10);
            continue;
        }
        const double t = g.stt(i);
        const double thiw = ice_liquid_content(g.ice(i), t);
        const double thw = g.soil_moist(i);
        const double wb = thw + thiw;

        const double max_step = head_step_fraction * std::fabs(g.pheadmin(i));
        const bool limited = std::fabs(x) > max_step;
        if (limited) {
            // The cut step follows the node's net flux when it has one.
            const double dir = std::fabs(g.vin(i)) > eps ? -sign(1.0, g.vin(i)) : sign(1.0, x);
            x = round(max_step * dir, 15);
        }
        s.dpsi_max = std::max(s.dpsi_max, std::fabs(x));

        double theta = thw;
        if (i >= first_solved) {
            const double psi = g.phead(i) + x;
            g.phead(i) = psi;
            double cand;
            bool vg_used = false;
            if (g.ice(i) + s.ice_o(i) < eps && g.pheadmin(i) < psi && psi < 0.0 && !limited) {
                const double tr = g.nsoilp(i, soil_col::theta_r), ts = g.nsoilp(i, soil_col::theta_s);
                const double se =
                    1.0 / std::pow(1.0 + std::pow(g.nsoilp(i, soil_col::vg_alpha) * std::fabs(100.0 * psi),
                                                  g.nsoilp(i, soil_col::vg_n)),
                                   g.nsoilp(i, soil_col::vg_m));
                const double thvg = std::max(0.0, tr + (ts - tr) * std::max(0.0, se));
                if (thvg <= g.nsoilp(i, soil_col::theta_high)) {
                    cand = thvg;
                    vg_used = true;
                }
            }
            if (!vg_used) {
                // A saturated node takes its highest content during rain.
                if (psi >= 0.0 && anint(g.met(g.iw, met_col::precip_type)) == precip_code::rain)
                    cand = g.nsoilp(i, soil_col::theta_high) - thiw;
                else
                    cand = std::max(0.0, thw + g.dsmdh(i) * x);
            }
            const auto& nt = g.node_type(i);
            if (nt == "CO" || nt == "AS" || nt == "RO") cand = std::max(0.0, thw - g.vin(i) * dt / g.delzs(i));
            cand = round(cand, 10);

            // Change limit per pass, then the bounds of the liquid content (what lies beyond them the
            // sub-step's closing routes out).
            double lth = std::fabs(g.vin(i) * dt / g.delzs(i));
            if (!(lth > eps)) lth = default_change;
            const double change = (cand + thiw) - wb;
            if (std::fabs(change) > lth) cand = round(wb + sign(lth, change) - thiw, 10);
            const double lo = g.nsoilp(i, soil_col::theta_low), hi = g.nsoilp(i, soil_col::theta_high);
            if (!(g.ice(i) > eps)) {
                if (cand - lo < eps) {
                    theta = lo;
                } else if (cand - hi > eps) {
                    theta = hi;
                } else {
                    theta = cand;
                }
            } else if (cand < eps) {
                theta = 0.0;
            } else {
                theta = std::min(cand, hi);
            }
            theta = round(theta, 10);
        }
        g.sink(i) = round(g.sinkr(i) * g.delzs(i) / dt, 10);
        g.soil_moist(i) = theta;
        g.phead(i) = node_head(g, i, theta);
    }
}

ClosedBalances close_node_balances(zirta_global& g, const SoilMoistureArgs& s, double bottom, double bottom_o,
                                   SoilMoistureWork& w) {
    const double dt = g.deltat;
    const std::int32_t n = g.nnodes;
    ClosedBalances out;
    auto soil = [&](std::int32_t i) { return i >= 1 && i <= n && soil_class::holds_soil_water(g.ntype(i)); };
    // The water each node's fluxes leave it with, and the water through the upper face of each node
    // over the sub-step (m, upward positive; old and new level averaged), from the bottom up.
    auto& theta = w.x;
    auto& face = w.r;
    double below = 0.5 * (bottom + bottom_o) * dt;  // through the bottom face of the column
    double f = below;
    for (std::int32_t i = 1; i <= n; ++i) {
        f += 0.5 * (g.vin(i) + s.vin_o(i)) * dt;
        face(i) = f;
        theta(i) = g.soil_moist(i);
        if (!soil(i)) continue;  // water, air and ice nodes hold no soil water
        const double e = dt / (2.0 * g.delzs(i));
        const double delivered = (g.source(i) + s.source_o(i)) * e - 0.5 * (g.sinkr(i) + s.sinkr_o(i)) -
                                 (g.vin(i) + s.vin_o(i)) * e;
        const double other = (g.wvc(i) - s.wvc_o(i)) +
                             (ice_liquid_content(g.ice(i), g.stt(i)) - ice_liquid_content(s.ice_o(i), s.stt_o(i)));
        theta(i) = s.soil_moist_o(i) + delivered - other;
    }
    // The heat passes charged each node the heat its fluxes and roots carry, but priced its change of
    // stored water at what the water passes left it: were that not what the fluxes delivered, the
    // difference in the water's heat (from the melting point) would be made or lost. The node takes
    // its temperature as if its water had changed by what the fluxes delivered; what the closing below
    // keeps in it or routes out of it then moves at its temperature. (A node holding ice sits at the
    // melting point, where its water carries no heat.)
    for (std::int32_t i = 1; i <= n; ++i) {
        const double cap = g.grspheat(i);
        if (!soil(i) || theta(i) == g.soil_moist(i) || g.ice(i) > 0.0 || !(cap > eps)) continue;
        const double t = g.stt(i);
        g.stt(i) = round(t + node_water(g, i).heat_w * (t - tfreeze) * (g.soil_moist(i) - theta(i)) / cap, 10);
    }
    // The water the roots draw from each node over the sub-step (m; old and new level averaged).
    auto& drawn = w.gam;
    for (std::int32_t i = 1; i <= n; ++i) drawn(i) = soil(i) ? 0.5 * (g.sinkr(i) + s.sinkr_o(i)) * g.delzs(i) : 0.0;
    // A node the fluxes would take below its lowest content (a frozen node: below no liquid, once
    // its ice has given what it lacks; never above where it started) gives no more. Its roots draw
    // less first; then it gives less through each face water left it by, at most what left by that
    // face, so no face's flow turns round: the node beyond gets that much less, and at the top that
    // is evaporation, at the bottom drainage. A node still short after all its outflows are refused
    // had less delivered than its pore air took up as vapour (a dry node warming): its pore air
    // gains that much less. Only what even that cannot give is missing.
    for (std::int32_t sweep = 0, moved = 1; moved != 0 && sweep <= 2 * n; ++sweep) {
        moved = 0;
        for (std::int32_t i = 1; i <= n; ++i) {
            if (!soil(i)) continue;
            const double dz = g.delzs(i);
            if (theta(i) < 0.0 && g.ice(i) > eps) {  // the ice gives the liquid it lacks
                const double t = g.stt(i), to_liquid = ice_as_liquid(t);
                const double melt = std::min(-theta(i) / to_liquid, g.ice(i));
                if (melt < g.ice(i)) {
                    g.ice(i) -= melt;
                    theta(i) = 0.0;
                } else {
                    theta(i) += g.ice(i) * to_liquid;
                    g.ice(i) = 0.0;
                }
                // The node's heat pays the latent heat of the ice melted; the ice left keeps its
                // water (as liquid) through the cooling.
                const double cap = g.grspheat(i);
                if (cap > eps) {
                    const double left = g.ice(i) * to_liquid;
                    g.stt(i) = round(t - melt * dense(t, 0.0, 2) * lfusion / cap, 10);
                    if (g.ice(i) > 0.0) g.ice(i) = left / ice_as_liquid(g.stt(i));
                }
            }
            const double floor = lowest_liquid(g, i, s.soil_moist_o(i));
            if (!(theta(i) < floor)) continue;
            double d = (floor - theta(i)) * dz;
            theta(i) = floor;
            ++moved;
            const double roots = std::min(d, drawn(i));
            drawn(i) -= roots;
            out.refused_roots += roots;
            d -= roots;
            if (d > 0.0 && face(i) > 0.0 && (i == n || soil(i + 1))) {  // up, out of the node
                const double x = std::min(d, face(i));
                face(i) -= x;
                d -= x;
                if (i == n)
                    out.refused += x;
                else
                    theta(i + 1) -= x / g.delzs(i + 1);
            }
            const double low = i > 1 ? face(i - 1) : below;
            if (d > 0.0 && low < 0.0 && (i == 1 || soil(i - 1))) {  // down, out of the node
                const double x = std::min(d, -low);
                d -= x;
                if (i == 1) {
                    out.refused_drainage += x;
                    below += x;
                } else {
                    theta(i - 1) -= x / g.delzs(i - 1);
                    face(i - 1) += x;
                }
            }
            if (d > 0.0) {  // its pore air gains only the vapour water delivered to it
                const double vapour = std::min(d, std::max(0.0, g.wvc(i) - s.wvc_o(i)) * dz);
                g.wvc(i) -= vapour / dz;
                out.missing += d - vapour;
            }
        }
    }
    // What the roots drew: a node that drew less keeps its sub-step's draw as its uptake, which the
    // heat of the sink and the next sub-step's old level read.
    for (std::int32_t i = 1; i <= n; ++i) {
        if (!soil(i)) continue;
        out.roots += drawn(i);
        if (drawn(i) == 0.5 * (g.sinkr(i) + s.sinkr_o(i)) * g.delzs(i)) continue;
        g.sinkr(i) = drawn(i) / g.delzs(i);
        g.sink(i) = round(drawn(i) / dt, 10);
    }
    // Water beyond the highest content leaves the column.
    for (std::int32_t i = 1; i <= n; ++i) {
        if (!soil(i)) continue;
        const double hi = g.nsoilp(i, soil_col::theta_high);
        if (theta(i) > hi) {
            out.excess += (theta(i) - hi) * g.delzs(i);
            theta(i) = hi;
        }
        if (theta(i) == g.soil_moist(i)) continue;
        g.soil_moist(i) = theta(i);
        g.phead(i) = node_head(g, i, theta(i));
    }
    return out;
}

}  // namespace zirta
